#include "corvane/rpc/jsonclient/jsonclient.h"

#include <cstdlib>

#include "corvane/common/text/json_escape.h"
#include "corvane/rpc/jsonclient/internal/http_post.h"
#include "corvane/types/errors.h"

namespace corvane::jsonclient {

using internal::Envelope;

namespace {

bool ContainsHttps(std::string_view url) {
  constexpr std::string_view kHttps = "https";
  for (size_t i = 0; i + kHttps.size() <= url.size(); ++i) {
    size_t k = 0;
    while (k < kHttps.size() && (url[i + k] | 0x20) == kHttps[k]) ++k;
    if (k == kHttps.size()) return true;
  }
  return false;
}

}  // namespace

std::string addPrefix(std::string_view prefix, std::string_view name) {
  if (name.find('.') != std::string_view::npos) return std::string(name);
  std::string s(prefix);
  s.push_back('.');
  s.append(name);
  return s;
}

JSONClient::JSONClient(std::string prefix, std::string url, bool tlsVerify, CallLimits limits,
                       std::shared_ptr<const internal::HttpClient> client)
    : url_(std::move(url)),
      prefix_(std::move(prefix)),
      tlsVerify_(tlsVerify),
      limits_(limits),
      client_(std::move(client)) {}

Result<JSONClient> JSONClient::New(std::string prefix, std::string url, bool tlsVerify) {
  return New(std::move(prefix), std::move(url), tlsVerify, CallLimits());
}

Result<JSONClient> JSONClient::New(std::string prefix, std::string url, bool tlsVerify,
                                   CallLimits limits) {
  return New(std::move(prefix), std::move(url), tlsVerify, limits, ClientSettings());
}

Result<JSONClient> JSONClient::New(std::string prefix, std::string url, bool tlsVerify,
                                   CallLimits limits, ClientSettings settings) {
  // Schemes are matched without regard to case, as the transport matches
  // them: "HTTPS://" is TLS too, and gets the certificate setting asked for.
  auto client = ContainsHttps(url) ? internal::HttpClient::Own(tlsVerify, settings)
                                   : internal::HttpClient::Shared(settings);
  return JSONClient(std::move(prefix), std::move(url), tlsVerify, limits, std::move(client));
}

Result<JSONClient> JSONClient::NewJSONClient(std::string url) {
  return New("Corvane", std::move(url), true);
}

bool JSONClient::usesSharedClient() const { return client_->shared(); }

const ClientSettings& JSONClient::settings() const { return client_->settings(); }

ClientSettings ToolSettings() {
  ClientSettings s;
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr) s.caFile = file;
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr) s.caDir = dir;
  return s;
}

Status JSONClient::WriteRequest(std::string_view method, const internal::TypeOps* ops,
                                const void* params, std::string* body) const {
  body->append("{\"method\":");
  text::AppendJsonString(addPrefix(prefix_, method), body);
  body->append(",\"params\":[");
  std::string err = internal::WriteValue(ops, params, 0, 0, body);
  if (!err.empty()) return Fail(std::move(err));
  body->append("],\"id\":0}");
  return {};
}

Status JSONClient::CallDecoded(const std::string& body, const internal::TypeOps* ops,
                               void* target) const {
  Envelope env;
  internal::PostOutcome post =
      internal::Post(*client_, url_, body, limits_, [&](internal::ChunkSource* source) {
        env =
            internal::DecodeEnvelope(source, ops, target, {limits_.maxAnswer, limits_.maxBlankRun});
      });
  // A failed transfer explains a broken body better than the decoder can.
  if (post.transport_error) return Fail(*post.transport_error);
  if (post.read_error) return Fail(*post.read_error);
  if (env.syntax_error) return Fail(*env.syntax_error);
  if (env.envelope_error) return Fail(*env.envelope_error);
  if (env.has_error) {
    if (!env.error_is_string) return Fail("invalid error " + env.error_text);
    if (env.error_text.empty()) return Fail("unspecified error");
    return Fail(std::move(env.error_text));
  }
  if (!env.has_result) return Fail(types::ErrEmpty());
  if (env.result_error) return Fail(*env.result_error);
  return {};
}

}  // namespace corvane::jsonclient
