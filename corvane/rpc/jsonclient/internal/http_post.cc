#include "corvane/rpc/jsonclient/internal/http_post.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "corvane/common/fault.h"
#include "corvane/common/no_destructor.h"

namespace corvane::jsonclient::internal {
namespace {

void GlobalInit() {
  static const bool done = [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) Fault("curl_global_init failed");
    return true;
  }();
  (void)done;
}

// The shared client's connection cache, guarded by one lock per kind of data.
struct Share {
  CURLSH* handle;
  std::mutex locks[CURL_LOCK_DATA_LAST];

  Share() {
    GlobalInit();
    handle = curl_share_init();
    if (handle == nullptr) Fault("curl_share_init failed");
    curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Share*>(user)->locks[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) { static_cast<Share*>(user)->locks[data].unlock(); }
};

Share& TheShare() {
  static NoDestructor<Share> share;
  return *share;
}

// Chunks handed from the transfer thread to the reading thread. Bounded, so
// a fast server never fills memory ahead of the reader; buffers are reused.
class ChunkQueue final : public ChunkSource {
 public:
  static constexpr size_t kMaxQueued = 16;

  // Pieces are gathered up to this size before they are handed over, so
  // the two threads meet seldom.
  static constexpr size_t kBatch = 256 * 1024;

  // Transfer side.
  void Push(const char* data, size_t n) {
    filling_.Append(data, n);
    if (filling_.size() >= kBatch) Publish();
  }
  void Finish() {
    if (filling_.size() > 0) Publish();
    std::lock_guard<std::mutex> lock(mu_);
    finished_ = true;
    ready_.notify_one();
  }

  // Reading side.
  bool Next(Chunk* chunk) override {
    std::unique_lock<std::mutex> lock(mu_);
    if (has_current_) {
      free_.push_back(std::move(current_));
      has_current_ = false;
    }
    ready_.wait(lock, [&] { return !queued_.empty() || finished_; });
    if (queued_.empty()) return false;
    current_ = std::move(queued_.front());
    queued_.pop_front();
    has_current_ = true;
    space_.notify_one();
    *chunk = current_.chunk();
    return true;
  }
  void Drain() {
    Chunk ignored;
    while (Next(&ignored)) {
    }
  }

 private:
  // Hands the filled buffer over (waiting while the queue is full) and
  // takes a free one to fill next.
  void Publish() {
    std::unique_lock<std::mutex> lock(mu_);
    space_.wait(lock, [&] { return queued_.size() < kMaxQueued; });
    queued_.push_back(std::move(filling_));
    filling_ = ChunkBuffer();
    if (!free_.empty()) {
      filling_ = std::move(free_.back());
      free_.pop_back();
    }
    filling_.Clear();
    ready_.notify_one();
  }

  ChunkBuffer filling_;  // transfer thread only
  std::mutex mu_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::deque<ChunkBuffer> queued_;
  std::vector<ChunkBuffer> free_;
  ChunkBuffer current_;
  bool has_current_ = false;
  bool finished_ = false;
};

size_t OnWrite(char* data, size_t size, size_t n, void* user) {
  auto* q = static_cast<ChunkQueue*>(user);
  const size_t len = size * n;
  if (len > 0) q->Push(data, len);
  return len;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::shared_ptr<const HttpClient> HttpClient::Shared() {
  static NoDestructor<std::shared_ptr<const HttpClient>> shared(std::make_shared<const HttpClient>(true, true));
  return *shared;
}

std::shared_ptr<const HttpClient> HttpClient::Own(bool tls_verify) {
  return std::make_shared<const HttpClient>(false, tls_verify);
}

PostOutcome Post(const HttpClient& client, const std::string& url, const std::string& body,
                 const std::function<void(ChunkSource*)>& consume) {
  GlobalInit();
  PostOutcome out;
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    out.transport_error = Error::New(fmt::format("Post \"{}\": cannot create an HTTP request", url));
    return out;
  }
  CURL* c = easy.get();
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  // No "Expect: 100-continue" round trip for large requests.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));
  char errbuf[CURL_ERROR_SIZE] = {0};
  ChunkQueue queue;

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Only the web's schemes: the URL comes from the command line.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &queue);
  if (client.shared()) {
    curl_easy_setopt(c, CURLOPT_SHARE, TheShare().handle);
  } else {
    const long verify = client.tls_verify() ? 1L : 0L;
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, verify);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, client.tls_verify() ? 2L : 0L);
  }

  CURLcode rc = CURLE_OK;
  std::thread transfer([&] {
    rc = curl_easy_perform(c);
    queue.Finish();
  });
  consume(&queue);
  queue.Drain();
  transfer.join();

  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &out.status);
  if (rc != CURLE_OK) {
    std::string cause = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    if (out.status == 0) {
      out.transport_error = Error::New(fmt::format("Post \"{}\": {}", url, cause));
    } else {
      out.read_error = Error::New(cause);
    }
  }
  return out;
}

}  // namespace corvane::jsonclient::internal
