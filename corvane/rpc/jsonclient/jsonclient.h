// JSONClient: the library's client for a chain node's JSON-RPC service.
//
// Each Call sends one request, {"method": M, "params": [P], "id": 0}, as an
// HTTP POST and decodes the answer's "result" into the caller's target: a
// record or list with a JsonRecord binding (see json_record.h), a ListSink,
// a RawJson, or a protocol message (read in the chain's JSON form).
//
//   auto client = JSONClient::NewJSONClient("http://localhost:20012/pelmora");
//   std::vector<Account> accounts;
//   Status st = client->Call("MinerAccount.ShowAccounts", req, &accounts);
//
// Every call sends exactly one HTTP request: a request is never sent again,
// not even when a kept connection turns out to be closed. Waits are bounded
// by CallLimits. A URL in an error message shows its password as "***".
//
// Thread contract: immutable after New; one client may serve calls from
// several threads. A call's target belongs to its caller.
#ifndef CORVANE_RPC_JSONCLIENT_JSONCLIENT_H_
#define CORVANE_RPC_JSONCLIENT_JSONCLIENT_H_

#include <google/protobuf/message.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "corvane/common/error.h"
#include "corvane/rpc/jsonclient/json_record.h"

namespace corvane::jsonclient {

// The HTTP client a JSONClient holds, opaque here (internal/http_post.h).
namespace internal {
class HttpClient;
}

// `name` unchanged when it holds a dot anywhere, else prefix + "." + name.
std::string addPrefix(std::string_view prefix, std::string_view name);

// How long a call may wait, and how slowly it may move. By default there is
// no limit on a call's whole time: an answer of any size succeeds as long as
// it keeps moving at the low-speed rule's rate.
struct CallLimits {
  // Name resolution, the TCP connection and the TLS handshake together.
  // Longer, and several SYN retransmissions (at 1, 3 and 7 s) have gone
  // unanswered: the node is as good as unreachable.
  std::chrono::milliseconds connect{std::chrono::seconds(10)};
  // From the connection on, no byte sent or received for this long ends the
  // call: a node that accepts and never answers, or stops in mid-body.
  // Generous, because a node may think a while before the first byte of a
  // large answer.
  std::chrono::milliseconds stall{std::chrono::seconds(60)};
  // Once the answer is known to fail decoding, the rest of the body is read
  // for at most this long, so that a broken transfer (cut off, reset) or a
  // syntax error that comes soon after is still the one reported; a body
  // that goes on longer ends the call with the failure already found.
  std::chrono::milliseconds afterFailure{std::chrono::seconds(1)};
  // The low-speed rule: from the request on, fewer than `lowSpeedRate`
  // bytes a second (sent and received together) over a window of
  // `lowSpeedTime` end the call; the windows follow one another, so a drip
  // ends within two of them. The time a node thinks before the first byte
  // of its answer is left to the stall limit, and time spent waiting for
  // the reader does not count. 1 KiB/s over 60 s: a drip ends within two
  // minutes, while the slowest link a node is reached by carries a large
  // answer at many times that rate. A rate of 0 turns the rule off.
  uint64_t lowSpeedRate = 1024;
  std::chrono::milliseconds lowSpeedTime{std::chrono::seconds(60)};
  // The whole call, connecting included, at most this long; 0 for no
  // limit (the default: an answer of any size succeeds while it moves).
  std::chrono::milliseconds total{0};
  // An answer longer than this fails: a body that keeps coming without end.
  // 16 GiB, several times the largest answer of the report tool's largest
  // input (8,388,608 addresses at about 400 bytes each); the answer is read
  // as it comes, so only time, not memory, grows with it.
  uint64_t maxAnswer = uint64_t{16} << 30;
  // More blanks than this in one run between tokens fail the answer. 1 MiB:
  // indented JSON needs a few bytes per nesting level on a line.
  uint64_t maxBlankRun = uint64_t{1} << 20;
};

// Which proxy a client's requests go through: none (straight to the node,
// whatever the environment says), the one the environment names
// ("http_proxy", "https_proxy", "all_proxy", "ALL_PROXY", with "no_proxy";
// the default), or the one given here ("http://proxy:3128"). Through a
// proxy, plain http (credentials of the node's URL included) is readable
// by the proxy.
struct ProxySetting {
  enum class Kind {
    kNone,
    kEnvironment,
    kURL
  };
  Kind kind = Kind::kEnvironment;
  std::string url;  // kURL only

  static ProxySetting None() { return {Kind::kNone, {}}; }
  static ProxySetting FromEnvironment() { return {Kind::kEnvironment, {}}; }
  static ProxySetting URL(std::string url) { return {Kind::kURL, std::move(url)}; }
};

// A client's transport settings beside its limits.
struct ClientSettings {
  ProxySetting proxy;
  // The certificates of the authorities that an https node's certificate is
  // checked against: a PEM file, and/or a directory of them under their hash
  // names (as c_rehash makes). Either replaces the system's store; both
  // empty: the system's store.
  std::string caFile;
  std::string caDir;

  bool IsDefault() const {
    return proxy.kind == ProxySetting::Kind::kEnvironment && caFile.empty() && caDir.empty();
  }
};

// The settings a command-line tool uses: the system's store, unless
// SSL_CERT_FILE or SSL_CERT_DIR name other certificates, as the platform's
// own HTTP clients honour them; the proxy from the environment.
ClientSettings ToolSettings();

class JSONClient {
 public:
  // A URL that contains "https" anywhere, in any mix of cases, gets an HTTP
  // client of its own,
  // which checks the server's certificate when `tlsVerify` is set; any other
  // URL uses the process's shared client. Never fails.
  [[nodiscard]] static Result<JSONClient> New(std::string prefix, std::string url, bool tlsVerify);
  // The same with limits of one's own instead of the defaults.
  [[nodiscard]] static Result<JSONClient> New(std::string prefix, std::string url, bool tlsVerify,
                                              CallLimits limits);
  // The same with transport settings of one's own.
  [[nodiscard]] static Result<JSONClient> New(std::string prefix, std::string url, bool tlsVerify,
                                              CallLimits limits, ClientSettings settings);
  // New with the prefix "Corvane" and the certificate check on.
  [[nodiscard]] static Result<JSONClient> NewJSONClient(std::string url);

  // Calls `method` with `params` and decodes the result into `*resp`. The
  // target is changed only when the call succeeds, except for a ListSink,
  // whose callback sees each element as it is decoded.
  template <typename P, typename T>
  [[nodiscard]] Status Call(std::string_view method, const P& params, T* resp) const {
    std::string body;
    CORVANE_RETURN_IF_ERROR(WriteRequest(method, internal::OpsFor<P>(), &params, &body));
    if constexpr (std::is_base_of_v<google::protobuf::Message, T>) {
      return CallMessage(body, resp);
    } else if constexpr (std::is_copy_constructible_v<T> && std::is_copy_assignable_v<T>) {
      // Decode into a copy, so that a failed call leaves the target as it was.
      T result = *resp;
      CORVANE_RETURN_IF_ERROR(CallDecoded(body, internal::OpsFor<T>(), &result));
      *resp = std::move(result);
      return {};
    } else {
      // A ListSink: elements go to its callback as they are decoded.
      return CallDecoded(body, internal::OpsFor<T>(), resp);
    }
  }

  const std::string& url() const { return url_; }
  const std::string& prefix() const { return prefix_; }
  bool tlsVerify() const { return tlsVerify_; }
  const CallLimits& limits() const { return limits_; }
  const ClientSettings& settings() const;
  // True when the client uses the process's shared HTTP client.
  bool usesSharedClient() const;

 private:
  JSONClient(std::string prefix, std::string url, bool tlsVerify, CallLimits limits,
             std::shared_ptr<const internal::HttpClient> client);

  // Writes the request envelope, the parameter in place.
  [[nodiscard]] Status WriteRequest(std::string_view method, const internal::TypeOps* ops,
                                    const void* params, std::string* body) const;
  // Sends the request and decodes the result with the plain JSON reader.
  [[nodiscard]] Status CallDecoded(const std::string& body, const internal::TypeOps* ops,
                                   void* target) const;
  // Sends the request and decodes the result in the chain's JSON form.
  [[nodiscard]] Status CallMessage(const std::string& body, google::protobuf::Message* resp) const;

  std::string url_;
  std::string prefix_;
  bool tlsVerify_;
  CallLimits limits_;
  std::shared_ptr<const internal::HttpClient> client_;
};

}  // namespace corvane::jsonclient

#endif  // CORVANE_RPC_JSONCLIENT_JSONCLIENT_H_
