// One HTTP POST, through the client's own HTTP/1.1 for plain http or
// through libcurl (https, proxies, other URL forms), whose answer is handed to a consumer as it
// arrives, so that no body is ever held whole.
//
// Thread contract: an HttpClient is immutable, and Post may run on any
// number of threads with one client; the shared client's connection cache
// takes its own locks.
#ifndef CORVANE_RPC_JSONCLIENT_INTERNAL_HTTP_POST_H_
#define CORVANE_RPC_JSONCLIENT_INTERNAL_HTTP_POST_H_

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/common/error.h"
#include "corvane/rpc/jsonclient/internal/envelope_decoder.h"
#include "corvane/rpc/jsonclient/jsonclient.h"

namespace corvane::jsonclient::internal {

// An HTTP client: the process's shared one (connections kept between
// calls), or one of its own with its certificate check on or off.
class HttpClient {
 public:
  // The shared client: the one object of the process for the default
  // settings, a fresh one for others (the kept connections are shared all
  // the same).
  static std::shared_ptr<const HttpClient> Shared(const ClientSettings& settings = {});
  static std::shared_ptr<const HttpClient> Own(bool tls_verify,
                                               const ClientSettings& settings = {});

  bool shared() const { return shared_; }
  bool tls_verify() const { return tls_verify_; }
  const ClientSettings& settings() const { return settings_; }

  HttpClient(bool shared, bool tls_verify, ClientSettings settings = {})
      : shared_(shared), tls_verify_(tls_verify), settings_(std::move(settings)) {}

 private:
  bool shared_;
  bool tls_verify_;
  ClientSettings settings_;
};

struct PostOutcome {
  std::optional<Error> transport_error;  // no answer at all: "Post \"URL\": cause"
  std::optional<Error> read_error;       // the answer broke off while its body was read
  long status = 0;                       // HTTP status code, 0 when none came
};

// POSTs `body` with the content type "application/json", once: a request
// is never sent again on a new connection. `consume` runs on the calling
// thread and reads the body. Whatever it leaves unread is read and dropped,
// so a broken-off body is noticed, for at most `limits.afterFailure` once
// the consumer has called CallFailed (or has returned); a transfer that the
// reader cuts short that way reports no error of its own.
//
// `stack` picks the HTTP stack: kChosen is the own one for a URL that
// ParsePlainURL takes when no proxy is set in the environment, libcurl for
// any other; tests name one to compare the two.
enum class HttpStack {
  kChosen,
  kCurl,
  kOwn
};
PostOutcome Post(const HttpClient& client, const std::string& url, const std::string& body,
                 const CallLimits& limits, const std::function<void(ChunkSource*)>& consume,
                 HttpStack stack = HttpStack::kChosen);

// `url` with the password of its user part shown as "***", as every message
// that names a URL shows it.
std::string RedactedURL(std::string_view url);

// The failure texts that both stacks give, in one place so that they read
// the same whichever stack ran.
inline constexpr std::string_view kNoRequestCause = "cannot create an HTTP request";
inline constexpr std::string_view kResendRefusedCause =
    "the connection closed before an answer came; the request is not sent again";
// Nothing moved for the stall limit.
std::string StallCause(std::chrono::milliseconds stall);
// The transfer thread could not be started.
std::string NoThreadCause(std::string_view what);

// "Post \"URL\": cause", the URL shown as RedactedURL shows it.
Error TransportError(std::string_view url, std::string_view cause);
// Records `cause` in `out`: with no status yet it is a transport error,
// otherwise a read error of the answer.
void SetFailure(std::string_view url, std::string cause, PostOutcome* out);

}  // namespace corvane::jsonclient::internal

#endif  // CORVANE_RPC_JSONCLIENT_INTERNAL_HTTP_POST_H_
