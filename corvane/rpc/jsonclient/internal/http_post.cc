#include "corvane/rpc/jsonclient/internal/http_post.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "corvane/common/fault.h"
#include "corvane/common/no_destructor.h"
#include "corvane/rpc/jsonclient/internal/chunk_queue.h"
#include "corvane/rpc/jsonclient/internal/curl_api.h"
#include "corvane/rpc/jsonclient/internal/pace.h"
#include "corvane/rpc/jsonclient/internal/plain_http.h"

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
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Share*>(user)->locks[data].unlock();
  }
};

Share& TheShare(const CurlApi& api) {
  static NoDestructor<Share> share(api);
  return *share;
}

// The transfer thread's view of one request: the body to send and when
// anything last moved.
struct Transfer {
  ChunkQueue* queue;
  Pace* pace;
  const std::string* body;
  size_t sent = 0;
  int requests = 0;             // times a request was about to go out
  bool connected = false;       // a connection is up and the request goes out
  bool resend_refused = false;  // curl wanted to send the request again
  bool stalled = false;
  std::optional<std::string> pace_failure;  // the low-speed rule or the whole-call limit struck
  Clock::time_point last_progress;

  void Progress() { last_progress = Clock::now(); }
};

size_t OnWrite(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  const Clock::time_point before = Clock::now();
  t->pace->Received(len, before);
  if (len > 0 && !t->queue->Push(data, len)) return 0;  // ends the transfer
  // After the hand-over: time spent waiting for the reader is not a stall,
  // nor slow progress.
  t->Progress();
  t->pace->Paused(t->last_progress - before);
  return len;
}

size_t OnRead(char* buffer, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = std::min(size * n, t->body->size() - t->sent);
  std::memcpy(buffer, t->body->data() + t->sent, len);
  t->sent += len;
  t->Progress();
  t->pace->Sent(len);
  if (t->sent == t->body->size()) t->pace->RequestSent(t->last_progress);
  return len;
}

// curl asks to rewind the body only to send the request again.
int OnSeek(void* user, curl_off_t, int) {
  static_cast<Transfer*>(user)->resend_refused = true;
  return CURL_SEEKFUNC_FAIL;
}

size_t OnHeader(char*, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->Progress();
  t->pace->Received(size * n, t->last_progress);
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
  t->pace->Open(t->last_progress);
  return CURL_PREREQFUNC_OK;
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

std::shared_ptr<const HttpClient> HttpClient::Shared(const ClientSettings& settings) {
  if (!settings.IsDefault()) return std::make_shared<const HttpClient>(true, true, settings);
  static NoDestructor<std::shared_ptr<const HttpClient>> shared(
      std::make_shared<const HttpClient>(true, true));
  return *shared;
}

std::shared_ptr<const HttpClient> HttpClient::Own(bool tls_verify, const ClientSettings& settings) {
  return std::make_shared<const HttpClient>(false, tls_verify, settings);
}

namespace {

bool IsAuthorityHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '%';
}

// Whether `authority` is a host (a name, or an address in brackets) with
// an optional port of digits, and nothing else.
bool PlainAuthority(std::string_view authority) {
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    const std::string_view inner = authority.substr(1, close - 1);
    if (inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return false;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return false;
    port = after.empty() ? after : after.substr(1);
  } else {
    const size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty()) return false;
    for (const char c : host) {
      if (!IsAuthorityHostChar(c)) return false;
    }
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  return port.size() <= 5 && port.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string RedactedURL(std::string_view url) {
  size_t start = url.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  const std::string_view rest = url.substr(start);
  // A URL parser ends the authority at the first "/", "?" or "#", and the
  // user part at its last "@". A password that holds one of those three
  // (unencoded, as people write them) ends the authority early: then the
  // authority is no plain host and port, or an "@" follows before the
  // query. Such a user part ends at the last "@" before the query, or at
  // the last "@" of all when the query begins inside the password. This
  // masks rather too much than too little: a path holding "@" shows less.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const size_t query = rest.find_first_of("?#");
  const std::string_view before_query = rest.substr(0, query);
  size_t at = before_query.rfind('@');
  if (at == std::string_view::npos) {
    if (authority.find('@') == std::string_view::npos && PlainAuthority(authority))
      return std::string(url);
    at = rest.rfind('@');
    if (at == std::string_view::npos) return std::string(url);
  }
  const size_t colon = rest.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, start + colon + 1));
  out += "***";
  out += url.substr(start + at);
  return out;
}

std::string StallCause(std::chrono::milliseconds stall) {
  return fmt::format("no data sent or received for {}", DurationText(stall));
}

std::string NoThreadCause(std::string_view what) {
  return fmt::format("cannot start the HTTP transfer: {}", what);
}

Error TransportError(std::string_view url, std::string_view cause) {
  return Error::New(fmt::format("Post \"{}\": {}", RedactedURL(url), cause));
}

void SetFailure(std::string_view url, std::string cause, PostOutcome* out) {
  if (out->status == 0) {
    out->transport_error = TransportError(url, cause);
  } else {
    out->read_error = Error::New(std::move(cause));
  }
}

namespace {

PostOutcome PostCurl(const HttpClient& client, const std::string& url, const std::string& body,
                     const CallLimits& limits, const std::function<void(ChunkSource*)>& consume) {
  PostOutcome out;
  auto transport_error = [&](std::string_view cause) {
    out.transport_error = TransportError(url, cause);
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
    transport_error(kNoRequestCause);
    return out;
  }
  CURL* c = easy.get();
  CURLM* m = multi.get();
  std::unique_ptr<curl_slist, ListDeleter> headers(
      api.slist_append(nullptr, "Content-Type: application/json"), ListDeleter{&api});
  // No "Expect: 100-continue" round trip for large requests.
  headers.reset(api.slist_append(headers.release(), "Expect:"));
  char errbuf[CURL_ERROR_SIZE] = {0};
  ChunkQueue queue(limits.afterFailure, [&api, m] { api.multi_wakeup(m); });
  Pace pace(limits);
  Transfer t{&queue, &pace, &body, 0, 0, false, false, false, std::nullopt, Clock::now()};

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
  const ClientSettings& settings = client.settings();
  switch (settings.proxy.kind) {
    case ProxySetting::Kind::kNone:
      api.easy_setopt(c, CURLOPT_PROXY, "");  // none, whatever the environment names
      break;
    case ProxySetting::Kind::kURL:
      api.easy_setopt(c, CURLOPT_PROXY, settings.proxy.url.c_str());
      break;
    case ProxySetting::Kind::kEnvironment: break;
  }
  if (!settings.caFile.empty()) api.easy_setopt(c, CURLOPT_CAINFO, settings.caFile.c_str());
  if (!settings.caDir.empty()) {
    api.easy_setopt(c, CURLOPT_CAPATH, settings.caDir.c_str());
    // A directory alone replaces the built-in file as well.
    if (settings.caFile.empty()) api.easy_setopt(c, CURLOPT_CAINFO, nullptr);
  }
  if (client.shared()) {
    api.easy_setopt(c, CURLOPT_SHARE, TheShare(api).handle);
  } else {
    const long verify = client.tls_verify() ? 1L : 0L;
    api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, verify);
    api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, client.tls_verify() ? 2L : 0L);
  }
  api.multi_add_handle(m, c);

  // The transfer runs on its own thread, which also watches for a stall
  // (from the connection on, nothing moving for `limits.stall` ends it) and
  // the call's pace.
  auto run = [&] {
    for (;;) {
      int running = 0;
      if (api.multi_perform(m, &running) != CURLM_OK || running == 0) break;
      if (queue.cut_short()) break;
      // What came in this round goes to the reader before the thread waits.
      queue.Flush();
      std::chrono::milliseconds wait(1000);
      if ((t.pace_failure = pace.Check(Clock::now(), &wait))) break;
      if (t.connected) {
        const auto idle =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.last_progress);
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
    transport_error(NoThreadCause(e.what()));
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
    cause = StallCause(limits.stall);
  } else if (t.pace_failure) {
    cause = *t.pace_failure;
  } else if (t.resend_refused) {
    cause = kResendRefusedCause;
  } else if (!done) {
    cause = "the HTTP transfer failed";
  } else if (rc != CURLE_OK) {
    cause = errbuf[0] != '\0' ? std::string(errbuf) : std::string(api.easy_strerror(rc));
  } else {
    return out;
  }
  SetFailure(url, std::move(cause), &out);
  return out;
}

}  // namespace

PostOutcome Post(const HttpClient& client, const std::string& url, const std::string& body,
                 const CallLimits& limits, const std::function<void(ChunkSource*)>& consume,
                 HttpStack stack) {
  if (stack != HttpStack::kCurl) {
    const std::optional<PlainURL> plain = ParsePlainURL(url);
    const ProxySetting::Kind proxy = client.settings().proxy.kind;
    const bool direct = proxy == ProxySetting::Kind::kNone ||
                        (proxy == ProxySetting::Kind::kEnvironment && !ProxyFromEnvironment());
    if (plain && (stack == HttpStack::kOwn || direct)) {
      return PostPlain(client.shared(), *plain, url, body, limits, consume);
    }
  }
  return PostCurl(client, url, body, limits, consume);
}

}  // namespace corvane::jsonclient::internal
