// RawServer: a one-thread HTTP server on 127.0.0.1 for tests, which answers
// every request with bytes the test chooses, so that broken answers (cut
// short, reset, garbage) can be sent exactly.
#ifndef CORVANE_RPC_JSONCLIENT_TESTING_RAW_SERVER_H_
#define CORVANE_RPC_JSONCLIENT_TESTING_RAW_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace corvane::jsonclient::testing {

class RawServer {
 public:
  // `answer` gets the request body and returns the bytes to write; with
  // `reset` set the connection is then reset instead of closed.
  using Answer = std::function<std::string(const std::string& body)>;

  explicit RawServer(Answer answer, bool reset = false) : answer_(std::move(answer)), reset_(reset) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { Loop(); });
  }
  ~RawServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/pelmora"; }
  std::string last_request() {
    std::lock_guard<std::mutex> l(mu_);
    return last_;
  }

  // An HTTP/1.1 answer with the given status line and body.
  static std::string Http(const std::string& body, const std::string& status = "200 OK") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  void Loop() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[65536];
      size_t need = std::string::npos;
      while (true) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<size_t>(n));
        size_t h = req.find("\r\n\r\n");
        if (h != std::string::npos && need == std::string::npos) {
          size_t cl = req.find("Content-Length: ");
          need = h + 4 + (cl != std::string::npos && cl < h ? std::stoul(req.substr(cl + 16)) : 0);
        }
        if (need != std::string::npos && req.size() >= need) break;
      }
      size_t h = req.find("\r\n\r\n");
      std::string body = h == std::string::npos ? "" : req.substr(h + 4);
      {
        std::lock_guard<std::mutex> l(mu_);
        last_ = req;
      }
      std::string out = answer_(body);
      size_t off = 0;
      while (off < out.size()) {
        ssize_t n = ::write(c, out.data() + off, out.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      if (reset_) {
        linger lg{1, 0};
        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
      }
      ::close(c);
    }
  }

  Answer answer_;
  bool reset_;
  int fd_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::string last_;
};

}  // namespace corvane::jsonclient::testing

#endif  // CORVANE_RPC_JSONCLIENT_TESTING_RAW_SERVER_H_
