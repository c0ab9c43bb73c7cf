#include "corvane/rpc/jsonclient/internal/http_post.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "corvane/common/fault.h"
#include "corvane/common/no_destructor.h"
#include "corvane/rpc/jsonclient/internal/curl_api.h"

namespace corvane::jsonclient::internal {
namespace {

// The shared client's connection cache, guarded by one lock per kind of data.
struct Share {
  CURLSH* handle;
  std::mutex locks[CURL_LOCK_DATA_LAST];

  explicit Share(const CurlApi& api) {
    handle = api.share_init();
    if (handle == nullptr) Fault("curl_share_init failed");
    api.share_setopt(handle, CURLSHOPT_LOCKFUNC, &Lock);
    api.share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Unlock);
    api.share_setopt(handle, CURLSHOPT_USERDATA, this);
    api.share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    api.share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Share*>(user)->locks[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) { static_cast<Share*>(user)->locks[data].unlock(); }
};

Share& TheShare(const CurlApi& api) {
  static NoDestructor<Share> share(api);
  return *share;
}

using Clock = std::chrono::steady_clock;

// Chunks handed from the transfer thread to the reading thread. Bounded, so
// a fast server never fills memory ahead of the reader; buffers are reused.
class ChunkQueue final : public ChunkSource {
 public:
  static constexpr size_t kMaxQueued = 16;

  // Pieces are gathered up to this size, or for as long as the socket has
  // more, before they are handed over, so the two threads meet seldom.
  static constexpr size_t kBatch = 256 * 1024;

  // `wake` rouses the transfer thread when the reader cuts it short.
  ChunkQueue(std::chrono::milliseconds after_failure, std::function<void()> wake)
      : after_failure_(after_failure), wake_(std::move(wake)) {}

  // Transfer side. False once the reader has cut the transfer short.
  bool Push(const char* data, size_t n) {
    if (cut_short_) return false;
    filling_.Append(data, n);
    if (filling_.size() >= kBatch) return Publish();
    return true;
  }
  void Flush() {
    if (filling_.size() > 0 && !cut_short_) Publish();
  }
  void Finish() {
    Flush();
    std::lock_guard<std::mutex> lock(mu_);
    finished_ = true;
    ready_.notify_one();
  }
  bool cut_short() const { return cut_short_; }

  // Reading side.
  bool Next(Chunk* chunk) override {
    std::unique_lock<std::mutex> lock(mu_);
    if (has_current_) {
      free_.push_back(std::move(current_));
      has_current_ = false;
    }
    auto ready = [&] { return !queued_.empty() || finished_; };
    if (deadline_) {
      // Past the deadline only what a finished transfer left is handed out.
      if (!ready_.wait_until(lock, *deadline_, ready) || (!finished_ && Clock::now() >= *deadline_)) {
        return CutShort(lock);
      }
    } else {
      ready_.wait(lock, ready);
    }
    if (queued_.empty()) return false;
    current_ = std::move(queued_.front());
    queued_.pop_front();
    has_current_ = true;
    space_.notify_one();
    *chunk = current_.chunk();
    return true;
  }
  void CallFailed() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!deadline_) deadline_ = Clock::now() + after_failure_;
  }
  bool Cut() const override { return cut_; }

  // Reads and drops the rest of the body, for a bounded time.
  void Drain() {
    CallFailed();
    Chunk ignored;
    while (Next(&ignored)) {
    }
  }

 private:
  // Hands the filled buffer over (waiting while the queue is full) and
  // takes a free one to fill next.
  bool Publish() {
    std::unique_lock<std::mutex> lock(mu_);
    space_.wait(lock, [&] { return queued_.size() < kMaxQueued || cut_short_; });
    if (cut_short_) return false;
    queued_.push_back(std::move(filling_));
    filling_ = ChunkBuffer();
    if (!free_.empty()) {
      filling_ = std::move(free_.back());
      free_.pop_back();
    }
    filling_.Clear();
    ready_.notify_one();
    return true;
  }

  bool CutShort(std::unique_lock<std::mutex>& lock) {
    cut_ = true;
    cut_short_ = true;
    space_.notify_all();
    lock.unlock();
    wake_();
    return false;
  }

  const std::chrono::milliseconds after_failure_;
  const std::function<void()> wake_;
  ChunkBuffer filling_;  // transfer thread only
  std::mutex mu_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::deque<ChunkBuffer> queued_;
  std::vector<ChunkBuffer> free_;
  ChunkBuffer current_;
  bool has_current_ = false;
  bool finished_ = false;
  std::optional<Clock::time_point> deadline_;
  bool cut_ = false;                     // reading side
  std::atomic<bool> cut_short_{false};  // read by the transfer thread
};

// The transfer thread's view of one request: the body to send and when
// anything last moved.
struct Transfer {
  ChunkQueue* queue;
  const std::string* body;
  size_t sent = 0;
  int requests = 0;             // times a request was about to go out
  bool connected = false;       // a connection is up and the request goes out
  bool resend_refused = false;  // curl wanted to send the request again
  bool stalled = false;
  Clock::time_point last_progress;

  void Progress() { last_progress = Clock::now(); }
};

size_t OnWrite(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  if (len > 0 && !t->queue->Push(data, len)) return 0;  // ends the transfer
  // After the hand-over: time spent waiting for the reader is not a stall.
  t->Progress();
  return len;
}

size_t OnRead(char* buffer, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = std::min(size * n, t->body->size() - t->sent);
  std::memcpy(buffer, t->body->data() + t->sent, len);
  t->sent += len;
  t->Progress();
  return len;
}

// curl asks to rewind the body only to send the request again.
int OnSeek(void* user, curl_off_t, int) {
  static_cast<Transfer*>(user)->resend_refused = true;
  return CURL_SEEKFUNC_FAIL;
}

size_t OnHeader(char*, size_t size, size_t n, void* user) {
  static_cast<Transfer*>(user)->Progress();
  return size * n;
}

// Runs when a connection is up and the request is about to go out. curl
// sends a request again when a kept connection turns out to be closed
// before any answer came; a call is never repeated, so that attempt is
// refused.
int OnPrerequest(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  if (++t->requests > 1) {
    t->resend_refused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  t->connected = true;
  t->Progress();
  return CURL_PREREQFUNC_OK;
}

std::string DurationText(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

struct EasyDeleter {
  const CurlApi* api;
  void operator()(CURL* c) const { api->easy_cleanup(c); }
};
struct MultiDeleter {
  const CurlApi* api;
  void operator()(CURLM* m) const { api->multi_cleanup(m); }
};
struct ListDeleter {
  const CurlApi* api;
  void operator()(curl_slist* l) const { api->slist_free_all(l); }
};

}  // namespace

std::shared_ptr<const HttpClient> HttpClient::Shared() {
  static NoDestructor<std::shared_ptr<const HttpClient>> shared(std::make_shared<const HttpClient>(true, true));
  return *shared;
}

std::shared_ptr<const HttpClient> HttpClient::Own(bool tls_verify) {
  return std::make_shared<const HttpClient>(false, tls_verify);
}

std::string RedactedURL(std::string_view url) {
  size_t start = url.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  const std::string_view authority = url.substr(start, end - start);
  const size_t at = authority.rfind('@');
  const size_t colon = authority.find(':');
  if (at == std::string_view::npos || colon == std::string_view::npos || colon > at) return std::string(url);
  std::string out(url.substr(0, start + colon + 1));
  out += "***";
  out += url.substr(start + at);
  return out;
}

PostOutcome Post(const HttpClient& client, const std::string& url, const std::string& body,
                 const CallLimits& limits, const std::function<void(ChunkSource*)>& consume) {
  PostOutcome out;
  auto transport_error = [&](std::string_view cause) {
    out.transport_error = Error::New(fmt::format("Post \"{}\": {}", RedactedURL(url), cause));
  };
  const Result<const CurlApi*> curl = Curl();
  if (!curl) {
    transport_error(curl.error().message());
    return out;
  }
  const CurlApi& api = **curl;
  std::unique_ptr<CURL, EasyDeleter> easy(api.easy_init(), EasyDeleter{&api});
  std::unique_ptr<CURLM, MultiDeleter> multi(api.multi_init(), MultiDeleter{&api});
  if (!easy || !multi) {
    transport_error("cannot create an HTTP request");
    return out;
  }
  CURL* c = easy.get();
  CURLM* m = multi.get();
  std::unique_ptr<curl_slist, ListDeleter> headers(api.slist_append(nullptr, "Content-Type: application/json"),
                                                   ListDeleter{&api});
  // No "Expect: 100-continue" round trip for large requests.
  headers.reset(api.slist_append(headers.release(), "Expect:"));
  char errbuf[CURL_ERROR_SIZE] = {0};
  ChunkQueue queue(limits.afterFailure, [&api, m] { api.multi_wakeup(m); });
  Transfer t{&queue, &body, 0, 0, false, false, false, Clock::now()};

  api.easy_setopt(c, CURLOPT_URL, url.c_str());
  // Only the web's schemes: the URL comes from the command line.
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_POST, 1L);
  // The body goes out through a read callback: curl cannot rewind it, so it
  // can never send it a second time.
  api.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  api.easy_setopt(c, CURLOPT_READFUNCTION, &OnRead);
  api.easy_setopt(c, CURLOPT_READDATA, &t);
  api.easy_setopt(c, CURLOPT_SEEKFUNCTION, &OnSeek);
  api.easy_setopt(c, CURLOPT_SEEKDATA, &t);
  api.easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
  api.easy_setopt(c, CURLOPT_PREREQFUNCTION, &OnPrerequest);
  api.easy_setopt(c, CURLOPT_PREREQDATA, &t);
  api.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  api.easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &t);
  api.easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
  api.easy_setopt(c, CURLOPT_HEADERDATA, &t);
  api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  if (client.shared()) {
    api.easy_setopt(c, CURLOPT_SHARE, TheShare(api).handle);
  } else {
    const long verify = client.tls_verify() ? 1L : 0L;
    api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, verify);
    api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, client.tls_verify() ? 2L : 0L);
  }
  api.multi_add_handle(m, c);

  // The transfer runs on its own thread, which also watches for a stall:
  // from the connection on, nothing moving for `limits.stall` ends it.
  auto run = [&] {
    for (;;) {
      int running = 0;
      if (api.multi_perform(m, &running) != CURLM_OK || running == 0) break;
      if (queue.cut_short()) break;
      // What came in this round goes to the reader before the thread waits.
      queue.Flush();
      std::chrono::milliseconds wait(1000);
      if (t.connected) {
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.last_progress);
        if (idle >= limits.stall) {
          t.stalled = true;
          break;
        }
        wait = std::min(wait, limits.stall - idle);
      }
      api.multi_poll(m, nullptr, 0, static_cast<int>(std::max<int64_t>(wait.count(), 1)), nullptr);
    }
    queue.Finish();
  };
  std::thread transfer;
  try {
    transfer = std::thread(run);
  } catch (const std::system_error& e) {
    api.multi_remove_handle(m, c);
    transport_error(fmt::format("cannot start the HTTP transfer: {}", e.what()));
    return out;
  }
  consume(&queue);
  queue.Drain();
  transfer.join();

  CURLcode rc = CURLE_OK;
  bool done = false;
  int left = 0;
  while (CURLMsg* msg = api.multi_info_read(m, &left)) {
    if (msg->msg == CURLMSG_DONE) {
      rc = msg->data.result;
      done = true;
    }
  }
  api.multi_remove_handle(m, c);
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  // Cut short by the reader: the decoding failure it found is the outcome.
  if (queue.cut_short()) return out;

  std::string cause;
  if (t.stalled) {
    cause = fmt::format("no data sent or received for {}", DurationText(limits.stall));
  } else if (t.resend_refused) {
    cause = "the connection closed before an answer came; the request is not sent again";
  } else if (!done) {
    cause = "the HTTP transfer failed";
  } else if (rc != CURLE_OK) {
    cause = errbuf[0] != '\0' ? std::string(errbuf) : std::string(api.easy_strerror(rc));
  } else {
    return out;
  }
  if (out.status == 0) {
    transport_error(cause);
  } else {
    out.read_error = Error::New(std::move(cause));
  }
  return out;
}

}  // namespace corvane::jsonclient::internal
