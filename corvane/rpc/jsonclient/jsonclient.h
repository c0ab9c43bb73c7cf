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
// Thread contract: immutable after New; one client may serve calls from
// several threads. A call's target belongs to its caller.
#ifndef CORVANE_RPC_JSONCLIENT_JSONCLIENT_H_
#define CORVANE_RPC_JSONCLIENT_JSONCLIENT_H_

#include <google/protobuf/message.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "corvane/common/error.h"
#include "corvane/rpc/jsonclient/json_record.h"

namespace corvane::jsonclient {

namespace internal {
class HttpClient;
}

// `name` unchanged when it holds a dot anywhere, else prefix + "." + name.
std::string addPrefix(std::string_view prefix, std::string_view name);

class JSONClient {
 public:
  // A URL that contains "https" anywhere gets an HTTP client of its own,
  // which checks the server's certificate when `tlsVerify` is set; any other
  // URL uses the process's shared client. Never fails.
  [[nodiscard]] static Result<JSONClient> New(std::string prefix, std::string url, bool tlsVerify);
  // New with the prefix "Corvane" and the certificate check on.
  [[nodiscard]] static Result<JSONClient> NewJSONClient(std::string url);

  // Calls `method` with `params` and decodes the result into `*resp`. The
  // target is changed only when the call succeeds, except for a ListSink,
  // whose callback sees each element as it is decoded.
  template <typename P, typename T>
  [[nodiscard]] Status Call(std::string_view method, const P& params, T* resp) const {
    auto params_json = ToJson(params);
    if (!params_json) return Fail(params_json.error());
    if constexpr (std::is_base_of_v<google::protobuf::Message, T>) {
      return CallMessage(method, *params_json, resp);
    } else if constexpr (std::is_copy_constructible_v<T> && std::is_copy_assignable_v<T>) {
      // Decode into a copy, so that a failed call leaves the target as it was.
      T result = *resp;
      CORVANE_RETURN_IF_ERROR(CallDecoded(method, *params_json, internal::OpsFor<T>(), &result));
      *resp = std::move(result);
      return {};
    } else {
      // A ListSink: elements go to its callback as they are decoded.
      return CallDecoded(method, *params_json, internal::OpsFor<T>(), resp);
    }
  }

  const std::string& url() const { return url_; }
  const std::string& prefix() const { return prefix_; }
  bool tlsVerify() const { return tlsVerify_; }
  // True when the client uses the process's shared HTTP client.
  bool usesSharedClient() const;

 private:
  JSONClient(std::string prefix, std::string url, bool tlsVerify, std::shared_ptr<const internal::HttpClient> client);

  // Sends the request and decodes the result with the plain JSON reader.
  Status CallDecoded(std::string_view method, const std::string& params_json, const internal::TypeOps* ops,
                     void* target) const;
  // Sends the request and decodes the result in the chain's JSON form.
  Status CallMessage(std::string_view method, const std::string& params_json, google::protobuf::Message* resp) const;

  std::string url_;
  std::string prefix_;
  bool tlsVerify_;
  std::shared_ptr<const internal::HttpClient> client_;
};

}  // namespace corvane::jsonclient

#endif  // CORVANE_RPC_JSONCLIENT_JSONCLIENT_H_
