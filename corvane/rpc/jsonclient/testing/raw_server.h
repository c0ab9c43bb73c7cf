// RawServer: a one-thread HTTP server on 127.0.0.1 for tests, which answers
// every request with bytes the test chooses, so that broken answers (cut
// short, reset, garbage, endless, silent) can be sent exactly. It counts
// the requests it receives.
//
// Thread contract: the server's own thread runs the answers; the test's
// thread may read last_request and requests beside it. Make and drop the
// server on one thread.
#ifndef CORVANE_RPC_JSONCLIENT_TESTING_RAW_SERVER_H_
#define CORVANE_RPC_JSONCLIENT_TESTING_RAW_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace corvane::jsonclient::testing {

// A TCP socket listening on a free port of 127.0.0.1 with `backlog`; its
// address goes to `*addr`.
inline int ListenOnLoopback(int backlog, sockaddr_in* addr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  *addr = sockaddr_in{};
  addr->sin_family = AF_INET;
  addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(addr), sizeof *addr);
  socklen_t len = sizeof *addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(addr), &len);
  ::listen(fd, backlog);
  return fd;
}

class RawServer {
 public:
  // What the server does with one request.
  struct Reply {
    enum class Then {
      kClose,  // close the connection
      kReset,  // reset it
      kKeep,   // read the next request on it
      kHold,   // keep it open, silent, until the server stops
    };
    std::string bytes;  // written first
    // Then, when set: called again and again for further bytes to write,
    // `pause` apart, until it gives an empty text or the client goes.
    std::function<std::string()> more;
    std::chrono::milliseconds pause{0};
    Then then = Then::kClose;
  };
  // Gets the request body and the number of requests received before it.
  using Script = std::function<Reply(const std::string& body, int request)>;

  // `answer` gets the request body and returns the bytes to write; with
  // `reset` set the connection is then reset instead of closed.
  using Answer = std::function<std::string(const std::string& body)>;

  explicit RawServer(Answer answer, bool reset = false)
      : RawServer([answer = std::move(answer), reset](const std::string& body, int) {
          Reply r;
          r.bytes = answer(body);
          r.then = reset ? Reply::Then::kReset : Reply::Then::kClose;
          return r;
        }) {}

  explicit RawServer(Script script) : script_(std::move(script)) {
    sockaddr_in addr;
    fd_ = ListenOnLoopback(16, &addr);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  ~RawServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/pelmora"; }
  std::string last_request() {
    std::lock_guard<std::mutex> l(mu_);
    return last_;
  }
  // Requests received whole so far.
  int requests() const { return requests_; }

  // An HTTP/1.1 answer with the given status line and body.
  static std::string Http(const std::string& body, const std::string& status = "200 OK") {
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }
  // The same, leaving the connection open for another request.
  static std::string KeptHttp(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  // The head of an answer whose body runs until the connection closes.
  static std::string OpenEndedHead() {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
  }

 private:
  // Waits up to `ms` for `fd` to become readable (or writable); false when
  // the server is stopping.
  bool Wait(int fd, short events, int ms = 50) {
    for (;;) {
      if (stop_) return false;
      pollfd p{fd, events, 0};
      if (::poll(&p, 1, ms) != 0) return true;
    }
  }

  bool WriteAll(int c, const std::string& out) {
    size_t off = 0;
    while (off < out.size()) {
      if (!Wait(c, POLLOUT)) return false;
      ssize_t n = ::send(c, out.data() + off, out.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads one request; false when the client closed first.
  bool ReadRequest(int c, std::string* body) {
    std::string req;
    char buf[65536];
    size_t need = std::string::npos;
    while (need == std::string::npos || req.size() < need) {
      if (!Wait(c, POLLIN)) return false;
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) return false;
      req.append(buf, static_cast<size_t>(n));
      size_t h = req.find("\r\n\r\n");
      if (h != std::string::npos && need == std::string::npos) {
        size_t cl = req.find("Content-Length: ");
        need = h + 4 + (cl != std::string::npos && cl < h ? std::stoul(req.substr(cl + 16)) : 0);
      }
    }
    *body = req.substr(req.find("\r\n\r\n") + 4);
    std::lock_guard<std::mutex> l(mu_);
    last_ = req;
    return true;
  }

  void Serve(int c) {
    for (;;) {
      std::string body;
      if (!ReadRequest(c, &body)) return;
      Reply r = script_(body, requests_++);
      if (!WriteAll(c, r.bytes)) return;
      while (r.more) {
        if (r.pause.count() > 0) std::this_thread::sleep_for(r.pause);
        std::string piece = r.more();
        if (piece.empty() || !WriteAll(c, piece)) break;
      }
      switch (r.then) {
        case Reply::Then::kKeep: continue;
        case Reply::Then::kHold:
          // Silent until the client goes or the server stops.
          while (!stop_) {
            pollfd p{c, POLLRDHUP, 0};
            if (::poll(&p, 1, 50) > 0) return;
          }
          return;
        case Reply::Then::kReset: {
          linger lg{1, 0};
          ::setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
          return;
        }
        case Reply::Then::kClose: return;
      }
    }
  }

  void Loop() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      Serve(c);
      ::close(c);
    }
  }

  Script script_;
  int fd_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
  std::mutex mu_;
  std::string last_;
};

}  // namespace corvane::jsonclient::testing

#endif  // CORVANE_RPC_JSONCLIENT_TESTING_RAW_SERVER_H_
