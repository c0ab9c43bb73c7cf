#include "corvane/rpc/jsonclient/internal/plain_http.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/common/internal/hex_digit.h"
#include "corvane/common/no_destructor.h"
#include "corvane/rpc/jsonclient/internal/chunk_queue.h"
#include "corvane/rpc/jsonclient/internal/pace.h"

namespace corvane::jsonclient::internal {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::string ErrnoText(int err) {
  char buf[256];
  return std::string(strerror_r(err, buf, sizeof buf));
}

// A file descriptor closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Connections kept between calls of the shared client, by "host:port". One
// that the server has closed, or that holds unread bytes, is dropped when
// it is taken.
class IdleConnections {
 public:
  static constexpr size_t kMax = 8;

  Fd Take(const std::string& key) {
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = idle_.size(); i-- > 0;) {
      if (idle_[i].first != key) continue;
      Fd fd(idle_[i].second);
      idle_.erase(idle_.begin() + static_cast<ptrdiff_t>(i));
      pollfd p{fd.get(), POLLIN, 0};
      if (::poll(&p, 1, 0) == 0) return fd;
    }
    return Fd();
  }
  void Put(std::string key, Fd fd) {
    std::lock_guard<std::mutex> lock(mu_);
    if (idle_.size() >= kMax) {
      ::close(idle_.front().second);
      idle_.erase(idle_.begin());
    }
    idle_.emplace_back(std::move(key), fd.release());
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<std::string, int>> idle_;
};

IdleConnections& Idle() {
  static NoDestructor<IdleConnections> idle;
  return *idle;
}

struct Address {
  sockaddr_storage addr;
  socklen_t len;
};

Address V4(in_addr ip, uint16_t port) {
  Address a{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&a.addr);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(port);
  v4->sin_addr = ip;
  a.len = sizeof(sockaddr_in);
  return a;
}

Address V6(const in6_addr& ip, uint16_t port) {
  Address a{};
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.addr);
  v6->sin6_family = AF_INET6;
  v6->sin6_port = htons(port);
  v6->sin6_addr = ip;
  a.len = sizeof(sockaddr_in6);
  return a;
}

// A name lookup, bounded by `deadline`: getaddrinfo has no limit of its
// own, so it runs on a thread that is left to finish alone when time is up.
struct Lookup {
  std::mutex mu;
  std::condition_variable done_cv;
  bool done = false;
  bool abandoned = false;
  int rc = 0;
  addrinfo* res = nullptr;
};

// "localhost" or a name ending in ".localhost", without regard to case.
bool IsLocalhostName(std::string_view host) {
  constexpr std::string_view kName = "localhost";
  if (host.size() < kName.size() || !IEquals(host.substr(host.size() - kName.size()), kName)) {
    return false;
  }
  return host.size() == kName.size() || host[host.size() - kName.size() - 1] == '.';
}

// Fills `out`, or returns the cause as libcurl words it.
std::string Resolve(const PlainURL& u, Clock::time_point start, Clock::time_point deadline,
                    std::vector<Address>* out) {
  in_addr ip4{};
  if (::inet_pton(AF_INET, u.host.c_str(), &ip4) == 1) {
    out->push_back(V4(ip4, u.port));
    return {};
  }
  in6_addr ip6{};
  if (::inet_pton(AF_INET6, u.host.c_str(), &ip6) == 1) {
    out->push_back(V6(ip6, u.port));
    return {};
  }
  if (IsLocalhostName(u.host)) {
    // "localhost" and names under it are the loopback, whatever the system's
    // resolver says (a minimal system has no hosts file): 127.0.0.1, then
    // ::1, as libcurl answers them.
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    out->push_back(V4(loopback, u.port));
    out->push_back(V6(in6addr_loopback, u.port));
    return {};
  }
  auto lookup = std::make_shared<Lookup>();
  std::thread thread;
  try {
    thread = std::thread([lookup, host = u.host, port = std::to_string(u.port)] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* res = nullptr;
      const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
      std::lock_guard<std::mutex> lock(lookup->mu);
      if (lookup->abandoned) {
        if (res != nullptr) ::freeaddrinfo(res);
        return;
      }
      lookup->rc = rc;
      lookup->res = res;
      lookup->done = true;
      lookup->done_cv.notify_one();
    });
  } catch (const std::system_error& e) {
    return fmt::format("cannot start the name lookup: {}", e.what());
  }
  thread.detach();
  std::unique_lock<std::mutex> lock(lookup->mu);
  if (!lookup->done_cv.wait_until(lock, deadline, [&] { return lookup->done; })) {
    lookup->abandoned = true;
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return fmt::format("Resolving timed out after {} milliseconds", ms);
  }
  if (lookup->rc != 0 || lookup->res == nullptr) return "Could not resolve host: " + u.host;
  for (addrinfo* ai = lookup->res; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address b{};
    std::memcpy(&b.addr, ai->ai_addr, ai->ai_addrlen);
    b.len = ai->ai_addrlen;
    out->push_back(b);
  }
  ::freeaddrinfo(lookup->res);
  if (out->empty()) return "Could not resolve host: " + u.host;
  return {};
}

// A new connection to `u` within the connect limit, or the cause.
std::string Connect(const PlainURL& u, const CallLimits& limits, Fd* out) {
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + limits.connect;
  std::vector<Address> addresses;
  std::string cause = Resolve(u, start, deadline, &addresses);
  if (!cause.empty()) return cause;
  bool timed_out = false;
  for (const Address& a : addresses) {
    Fd fd(::socket(a.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) continue;
    int err = 0;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a.addr), a.len) != 0) {
      if (errno != EINPROGRESS) continue;
      for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
          timed_out = true;
          break;
        }
        pollfd p{fd.get(), POLLOUT, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) break;
        if (n < 0) {
          err = errno;
          break;
        }
      }
      if (timed_out) break;
      socklen_t len = sizeof err;
      if (err == 0 && ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      if (err != 0) continue;
    }
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    *out = std::move(fd);
    return {};
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return fmt::format("Failed to connect to {} port {} after {} ms: {}", u.host, u.port, ms,
                     timed_out ? "Timeout was reached" : "Couldn't connect to server");
}

// One request and its answer on one connection: the request goes out while
// the answer is read (a server may answer before it has read everything),
// and the body goes to the queue as it comes.
class Exchange {
 public:
  // Answer heads are bounded, as libcurl bounds them.
  static constexpr size_t kMaxHead = 300 * 1024;
  static constexpr size_t kMaxHeadLine = 100 * 1024;
  static constexpr size_t kReadSize = 64 * 1024;

  Exchange(int fd, bool reused, std::string head, const std::string& body, const CallLimits& limits,
           ChunkQueue* queue, int wake, Pace* pace)
      : fd_(fd),
        reused_(reused),
        head_out_(std::move(head)),
        body_(body),
        limits_(limits),
        queue_(queue),
        wake_(wake),
        buf_(new char[kReadSize]),
        pace_(pace) {}

  // Runs until the answer is whole, fails, stalls or is cut short; `cause`
  // then tells what went wrong ("" for nothing).
  void Run() {
    last_progress_ = Clock::now();
    pace_->Open(last_progress_);
    while (!Step()) {
    }
  }

  std::string cause;
  long status = 0;
  // Whether the connection can serve another call, once the exchange has
  // ended with no cause and was not cut short.
  bool reusable() const {
    return state_ == State::kDone && keep_ && sent_ == head_out_.size() + body_.size();
  }

 private:
  enum class State {
    kHead,
    kLength,
    kUntilClose,
    kChunkSize,
    kChunkData,
    kChunkEnd,
    kTrailer,
    kDone
  };

  void Progress() { last_progress_ = Clock::now(); }

  // One round; true when the exchange is over (the reader cutting it short
  // shows in the queue).
  bool Step() {
    if (queue_->cut_short()) return true;
    std::chrono::milliseconds pace_wait = limits_.stall;
    if (auto failure = pace_->Check(Clock::now(), &pace_wait)) {
      cause = std::move(*failure);
      return true;
    }
    bool moved = false;
    if (sending()) {
      const int sent = Send();
      if (sent < 0) return true;
      moved = sent > 0;
    }
    const int got = Receive();
    if (got < 0) return true;
    if (state_ == State::kDone) return true;
    if (got > 0 || moved) return false;
    // Nothing more for now: what came goes to the reader before the wait.
    queue_->Flush();
    if (queue_->cut_short()) return true;
    const auto idle =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_progress_);
    if (idle >= limits_.stall) {
      cause = StallCause(limits_.stall);
      return true;
    }
    pollfd p[2] = {{fd_, static_cast<short>(POLLIN | (sending() ? POLLOUT : 0)), 0},
                   {wake_, POLLIN, 0}};
    const auto wait = std::min(limits_.stall - idle, pace_wait);
    const int n = ::poll(p, 2, static_cast<int>(std::max<int64_t>(wait.count(), 1)));
    if (n < 0 && errno != EINTR) {
      cause = "poll failed: " + ErrnoText(errno);
      return true;
    }
    return false;
  }

  bool sending() const { return sent_ < head_out_.size() + body_.size(); }

  // Sends what the socket takes now: >0 bytes sent, 0 none, -1 failed.
  int Send() {
    iovec iov[2];
    int n = 0;
    if (sent_ < head_out_.size()) {
      iov[n++] = {const_cast<char*>(head_out_.data()) + sent_, head_out_.size() - sent_};
      iov[n++] = {const_cast<char*>(body_.data()), body_.size()};
    } else {
      const size_t at = sent_ - head_out_.size();
      iov[n++] = {const_cast<char*>(body_.data()) + at, body_.size() - at};
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(n);
    const ssize_t w = ::sendmsg(fd_, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      sent_ += static_cast<size_t>(w);
      Progress();
      pace_->Sent(static_cast<uint64_t>(w));
      if (!sending()) pace_->RequestSent(last_progress_);
      return 1;
    }
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    // The server may have answered and closed before taking the whole
    // request: its answer is still read.
    const int err = errno;
    if (Answered()) {
      sent_ = head_out_.size() + body_.size();
      keep_ = false;
      return 0;
    }
    Failed(fmt::format("Send failure: {}", ErrnoText(err)));
    return -1;
  }

  bool Answered() const { return answer_bytes_ > 0; }

  // Reads what the socket holds now: >0 bytes read, 0 none, -1 the
  // exchange is over (failed, or ended by the server's close).
  int Receive() {
    char* into;
    size_t want;
    const bool in_place = state_ == State::kLength || state_ == State::kUntilClose;
    if (in_place) {
      // The body goes straight into the buffer that the reader gets.
      want = ChunkQueue::kBatch;
      if (state_ == State::kLength) want = static_cast<size_t>(std::min<uint64_t>(want, left_));
      into = queue_->Space(want);
      if (into == nullptr) return -1;  // cut short
    } else {
      into = buf_.get();
      want = kReadSize;
    }
    const ssize_t r = ::recv(fd_, into, want, MSG_DONTWAIT);
    if (r < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
      Failed(fmt::format("Recv failure: {}", ErrnoText(errno)));
      return -1;
    }
    if (r == 0) {
      Closed();
      return -1;
    }
    answer_bytes_ += static_cast<size_t>(r);
    Progress();
    pace_->Received(static_cast<uint64_t>(r), last_progress_);
    if (in_place) {
      if (state_ == State::kLength) {
        left_ -= static_cast<uint64_t>(r);
        if (left_ == 0) state_ = State::kDone;
      }
      const Clock::time_point before = last_progress_;
      const bool more = queue_->Filled(static_cast<size_t>(r));
      // Time spent waiting for the reader is not a stall, nor slow progress.
      Progress();
      pace_->Paused(last_progress_ - before);
      if (!more) return -1;  // cut short
      return 1;
    }
    if (!Feed(into, static_cast<size_t>(r))) return -1;
    return 1;
  }

  // A failure; on a kept connection before any answer it is the server's
  // close of that connection, and the request is not sent again.
  void Failed(std::string why) {
    if (reused_ && !Answered()) {
      cause = kResendRefusedCause;
    } else {
      cause = std::move(why);
    }
  }

  void Closed() {
    switch (state_) {
      case State::kHead:
        // The head so far stands for all of it.
        if (!status_line_ || (status >= 100 && status < 200 && status != 101)) {
          Failed("Empty reply from server");
        } else if (chunked_) {
          cause = "transfer closed with outstanding read data remaining";
        } else if (length_ && *length_ > 0 && status != 204 && status != 304) {
          cause = fmt::format("transfer closed with {} bytes remaining to read", *length_);
        }
        break;
      case State::kLength:
        cause = fmt::format("transfer closed with {} bytes remaining to read", left_);
        break;
      case State::kUntilClose:
        state_ = State::kDone;
        keep_ = false;
        break;
      case State::kDone: break;
      default: cause = "transfer closed with outstanding read data remaining"; break;
    }
  }

  // Hands body bytes to the reader; false when it has cut the call short.
  bool Deliver(const char* p, size_t n) {
    if (n == 0) return true;
    const Clock::time_point before = Clock::now();
    const bool more = queue_->Push(p, n);
    Progress();
    pace_->Paused(last_progress_ - before);
    return more;
  }

  // Hands on the part of the `*n` bytes at `*p` that belongs to the counted
  // stretch still due (`left_`: a body of known length, or a chunk's data)
  // and moves past it. False when the reader will take no more.
  bool DeliverCounted(const char** p, size_t* n) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(*n, left_));
    if (!Deliver(*p, take)) return false;
    left_ -= take;
    *p += take;
    *n -= take;
    return true;
  }

  // Reads bytes of the head, of a chunked body, or of a body left in the
  // buffer behind the head. False when the exchange is over.
  bool Feed(const char* p, size_t n) {
    while (n > 0) {
      switch (state_) {
        case State::kHead: {
          const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
          const size_t take = lf == nullptr ? n : static_cast<size_t>(lf - p) + 1;
          if (line_.size() + take >= kMaxHeadLine) {
            cause = "Out of memory";
            return false;
          }
          line_.append(p, take);
          p += take;
          n -= take;
          if (!status_line_ && !CheckStart()) return false;
          if (lf == nullptr) break;
          if (!HeadLine()) return false;
          line_.clear();
          break;
        }
        case State::kLength:
          if (!DeliverCounted(&p, &n)) return false;
          if (left_ == 0) {
            state_ = State::kDone;
            if (n > 0) keep_ = false;  // more than promised: the connection is not reused
            return true;
          }
          break;
        case State::kUntilClose:
          if (!Deliver(p, n)) return false;
          n = 0;
          break;
        case State::kChunkSize: {
          const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
          const size_t take = lf == nullptr ? n : static_cast<size_t>(lf - p);
          // Only the digits matter; the rest of the line is skipped.
          if (line_.size() < 32) line_.append(p, std::min(take, 32 - line_.size()));
          p += take;
          n -= take;
          if (lf == nullptr) {
            if (!CheckChunkSize(false)) return false;
            break;
          }
          ++p, --n;
          if (!CheckChunkSize(true)) return false;
          break;
        }
        case State::kChunkData:
          if (!DeliverCounted(&p, &n)) return false;
          if (left_ == 0) state_ = State::kChunkEnd;
          break;
        case State::kChunkEnd:
          if (*p == '\r') {
            ++p, --n;
          } else if (*p == '\n') {
            ++p, --n;
            state_ = State::kChunkSize;
          } else {
            cause = "Malformed encoding found in chunked-encoding";
            return false;
          }
          break;
        case State::kTrailer: {
          const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
          const size_t take = lf == nullptr ? n : static_cast<size_t>(lf - p);
          if (line_.size() + take >= kMaxHeadLine) {
            cause = "Out of memory";
            return false;
          }
          line_.append(p, take);
          p += take;
          n -= take;
          if (lf == nullptr) break;
          ++p, --n;
          if (Trim(line_).empty()) {
            state_ = State::kDone;
            if (n > 0) keep_ = false;
            return true;
          }
          if (line_.find(':') == std::string::npos) {
            cause = "Failed reading the chunked-encoded stream";
            return false;
          }
          line_.clear();
          break;
        }
        case State::kDone: keep_ = false; return true;
      }
    }
    return true;
  }

  // An answer that does not start as HTTP does fails at once.
  bool CheckStart() {
    constexpr std::string_view kStart = "HTTP/";
    const size_t n = std::min(line_.size(), kStart.size());
    if (!IEquals(std::string_view(line_).substr(0, n), kStart.substr(0, n))) {
      cause = "Received HTTP/0.9 when not allowed";
      return false;
    }
    return true;
  }

  // One whole line of the head, its line end included, in line_.
  bool HeadLine() {
    head_bytes_ += line_.size();
    if (head_bytes_ > kMaxHead) {
      cause = fmt::format("Too large response headers: {} > {}", head_bytes_, kMaxHead);
      return false;
    }
    std::string_view line(line_);
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!status_line_) return StatusLine(line);
    if (line.empty()) return HeadEnded();
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      cause = "Header without colon";
      return false;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (IEquals(name, "content-length")) {
      // Digits after an optional plus; what follows them is ignored, and a
      // length too large for 63 bits is no length at all.
      std::string_view digits = value;
      if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
      size_t i = 0;
      uint64_t v = 0;
      bool overflow = false;
      for (; i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])); ++i) {
        const uint64_t d = static_cast<uint64_t>(digits[i] - '0');
        if (v > (uint64_t{INT64_MAX} - d) / 10) overflow = true;
        if (!overflow) v = v * 10 + d;
      }
      if (i == 0) {
        cause = "Invalid Content-Length: value";
        return false;
      }
      length_ = overflow ? std::nullopt : std::optional<uint64_t>(v);
    } else if (IEquals(name, "transfer-encoding")) {
      std::string_view list = value;
      while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view coding = Trim(list.substr(0, comma));
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        if (IEquals(coding, "chunked")) {
          chunked_ = true;
        } else if (!coding.empty() && !IEquals(coding, "identity")) {
          cause = fmt::format("unsupported transfer coding \"{}\"", coding);
          return false;
        }
      }
    } else if (IEquals(name, "connection")) {
      if (IEquals(value, "close")) close_ = true;
      if (IEquals(value, "keep-alive")) close_ = false;
    }
    return true;
  }

  // The status line, read the way libcurl reads it: "HTTP/" and a digit,
  // ".", a digit, one separator and a code of three digits; HTTP/2 with a
  // bare major version; and any other line that starts with "HTTP/" in
  // some case (and no digit after it) is taken as "HTTP/1.0 200".
  bool StatusLine(std::string_view line) {
    size_t at = 0;
    auto skip_space = [&] {
      while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    };
    auto digit = [&](int* d) {
      skip_space();
      if (at >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at]))) return false;
      *d = line[at++] - '0';
      return true;
    };
    int fields = 0;
    int major = 0, minor = 0, code = 0;
    char separator = 0, digit4 = 0;
    if (line.substr(0, 5) == "HTTP/") {
      at = 5;
      if (digit(&major)) {
        ++fields;
        if (at < line.size() && line[at] == '.') {
          ++at;
          if (digit(&minor)) {
            ++fields;
            if (at < line.size()) {
              separator = line[at++];
              ++fields;
              // Up to three characters: a sign, then digits.
              skip_space();
              const size_t start = at;
              bool negative = false;
              if (at < line.size() && (line[at] == '-' || line[at] == '+'))
                negative = line[at++] == '-';
              int value = 0, digits = 0;
              while (at < line.size() && at - start < 3 &&
                     std::isdigit(static_cast<unsigned char>(line[at]))) {
                value = value * 10 + (line[at++] - '0');
                ++digits;
              }
              if (digits > 0) {
                code = negative ? -value : value;
                ++fields;
                if (at < line.size()) {
                  digit4 = line[at];
                  ++fields;
                }
              }
            }
          }
        }
      }
    }
    if (fields == 1 && major >= 2 && (line[5] == '2' || line[5] == '3')) {
      // "HTTP/2 200": any blanks, then a number.
      at = 6;
      skip_space();
      const size_t start = at;
      bool negative = false;
      if (at < line.size() && (line[at] == '-' || line[at] == '+')) negative = line[at++] == '-';
      long value = 0;
      while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) &&
             value < 100000) {
        value = value * 10 + (line[at++] - '0');
      }
      if (at > start + (negative ? 1 : 0)) {
        code = static_cast<int>(negative ? -value : value);
        minor = 0;
        separator = ' ';
        fields = 4;
      }
    } else if (std::isdigit(static_cast<unsigned char>(digit4)) || (fields >= 4 && code < 100)) {
      cause = "Unsupported response code in HTTP response";
      return false;
    }
    if (fields >= 4 && separator == ' ') {
      const int version = major * 10 + minor;
      if (version != 10 && version != 11 && version != 20) {
        cause = fmt::format("Unsupported HTTP version ({}.{}) in response", major, minor);
        return false;
      }
      http11_ = version == 11;
    } else if (fields == 0) {
      code = 200;
      http11_ = false;
    } else {
      cause = "Unsupported HTTP version in response";
      return false;
    }
    status = code;
    status_line_ = true;
    close_ = !http11_;
    chunked_ = false;
    length_.reset();
    return true;
  }

  // The empty line after the head: the body's framing is known.
  bool HeadEnded() {
    if (status >= 100 && status < 200 && status != 101) {
      status_line_ = false;  // an interim answer; the real one follows
      return true;
    }
    keep_ = !close_;
    if (status == 204 || status == 304) {
      state_ = State::kDone;
    } else if (chunked_) {
      state_ = State::kChunkSize;
    } else if (length_) {
      left_ = *length_;
      state_ = left_ == 0 ? State::kDone : State::kLength;
    } else {
      keep_ = false;
      state_ = State::kUntilClose;
    }
    return true;
  }

  // Checks the chunk-size line read so far; once `whole`, starts the chunk.
  bool CheckChunkSize(bool whole) {
    size_t digits = 0;
    uint64_t v = 0;
    for (; digits < line_.size(); ++digits) {
      const int d = corvane::internal::kHexDigitValue[static_cast<unsigned char>(line_[digits])];
      if (d < 0) break;
      v = v * 16 + static_cast<uint64_t>(d);
    }
    if (digits > 16) {
      cause = "Too long hexadecimal number in chunked-encoding";
      return false;
    }
    if ((digits == 0 && !line_.empty()) || (whole && digits == 0)) {
      cause = "Illegal or missing hexadecimal sequence in chunked-encoding";
      return false;
    }
    if (!whole) return true;
    line_.clear();
    if (v == 0) {
      state_ = State::kTrailer;
    } else {
      left_ = v;
      state_ = State::kChunkData;
    }
    return true;
  }

  const int fd_;
  const bool reused_;
  const std::string head_out_;
  const std::string& body_;
  const CallLimits& limits_;
  ChunkQueue* const queue_;
  const int wake_;
  std::unique_ptr<char[]> buf_;
  size_t sent_ = 0;
  size_t answer_bytes_ = 0;
  State state_ = State::kHead;
  std::string line_;          // the head's or a chunk's line so far
  size_t head_bytes_ = 0;     // of all heads, interim ones included
  bool status_line_ = false;  // the current head's status line has come
  bool http11_ = false;
  bool close_ = false;
  bool chunked_ = false;
  std::optional<uint64_t> length_;
  uint64_t left_ = 0;
  bool keep_ = false;
  Pace* pace_;
  Clock::time_point last_progress_;
};

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

std::optional<PlainURL> ParsePlainURL(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (url.size() < kScheme.size() || !IEquals(url.substr(0, kScheme.size()), kScheme))
    return std::nullopt;
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f ||
        c == '\\') {
      return std::nullopt;
    }
  }
  std::string_view rest = url.substr(kScheme.size());
  const size_t end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  PlainURL u;
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view inner = authority.substr(1, close - 1);
    if (inner.empty() ||
        inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
      return std::nullopt;
    }
    u.host = std::string(inner);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port_text = after.substr(1);
      if (port_text.empty()) return std::nullopt;
    }
  } else {
    const size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) return std::nullopt;
    for (const char c : host) {
      if (!IsHostChar(c)) return std::nullopt;
    }
    u.host = std::string(host);
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return std::nullopt;
    }
  }
  if (!port_text.empty()) {
    if (port_text.size() > 5 ||
        port_text.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    const int port = std::atoi(std::string(port_text).c_str());
    if (port < 1 || port > 65535) return std::nullopt;
    u.port = static_cast<uint16_t>(port);
  }
  u.host_header = std::string(authority);
  if (u.port == 80 && !port_text.empty())
    u.host_header = authority.substr(0, authority.size() - port_text.size() - 1);
  const size_t hash = rest.find('#');
  std::string_view target = rest.substr(0, hash);
  // Dot segments are left to libcurl, which removes them.
  const std::string_view path = target.substr(0, target.find('?'));
  if (path.find("/./") != std::string_view::npos || path.find("/../") != std::string_view::npos ||
      path.ends_with("/.") || path.ends_with("/..")) {
    return std::nullopt;
  }
  if (target.empty() || target.front() == '?') u.target = "/";
  u.target += target;
  return u;
}

bool ProxyFromEnvironment() {
  for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && v[0] != '\0') return true;
  }
  return false;
}

PostOutcome PostPlain(bool keep, const PlainURL& target, const std::string& url,
                      const std::string& body, const CallLimits& limits,
                      const std::function<void(ChunkSource*)>& consume) {
  PostOutcome out;
  Fd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (wake.get() < 0) {
    out.transport_error = TransportError(url, kNoRequestCause);
    return out;
  }
  const int wake_fd = wake.get();
  ChunkQueue queue(limits.afterFailure, [wake_fd] {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(wake_fd, &one, sizeof one);
  });
  std::string head = fmt::format(
      "POST {} HTTP/1.1\r\nHost: {}\r\nAccept: */*\r\nContent-Type: "
      "application/json\r\nContent-Length: {}\r\n\r\n",
      target.target, target.host_header, body.size());
  const std::string key = fmt::format("{}:{}", target.host, target.port);

  std::string cause;
  Fd conn;
  std::optional<Exchange> exchange;
  Pace pace(limits);
  // The exchange runs on its own thread, the reader on this one.
  auto run = [&] {
    bool reused = false;
    if (keep) {
      conn = Idle().Take(key);
      reused = conn.get() >= 0;
    }
    if (!reused) cause = Connect(target, limits, &conn);
    if (cause.empty()) {
      exchange.emplace(conn.get(), reused, std::move(head), body, limits, &queue, wake_fd, &pace);
      exchange->Run();
    }
    queue.Finish();
  };
  std::thread transfer;
  try {
    transfer = std::thread(run);
  } catch (const std::system_error& e) {
    out.transport_error = TransportError(url, NoThreadCause(e.what()));
    return out;
  }
  consume(&queue);
  queue.Drain();
  transfer.join();

  if (exchange) {
    out.status = exchange->status;
    if (queue.cut_short()) return out;
    cause = exchange->cause;
    if (cause.empty()) {
      if (keep && exchange->reusable()) Idle().Put(key, std::move(conn));
      return out;
    }
  }
  SetFailure(url, std::move(cause), &out);
  return out;
}

}  // namespace corvane::jsonclient::internal
