// The client's own HTTP/1.1 over a plain TCP socket, for "http://" URLs:
// no library to load, so a small call costs little more than its
// exchange. It keeps libcurl's rules and texts for what it shares with it
// (limits, one request per call, kept connections, error messages); https,
// proxies and URLs outside its plain form stay with libcurl.
//
// Thread contract: PostPlain may run on any number of threads; the kept
// connections are guarded by a lock of their own.
#ifndef CORVANE_RPC_JSONCLIENT_INTERNAL_PLAIN_HTTP_H_
#define CORVANE_RPC_JSONCLIENT_INTERNAL_PLAIN_HTTP_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/rpc/jsonclient/internal/http_post.h"

namespace corvane::jsonclient::internal {

// A URL split for the own client.
struct PlainURL {
  std::string host;  // a name or an address; an IPv6 address without its brackets
  uint16_t port = 80;
  std::string
      host_header;     // the "Host" header's value: the host as written, and the port unless 80
  std::string target;  // the path and query sent in the request line ("/" when none)
};

// `url` split when it has the plain form: "http://" (in any case), a host
// (a name, an IPv4 address or an IPv6 one in brackets), an optional port
// of 1 to 65535, then the path and query; a fragment is dropped. Nothing
// for any other URL (user info, another scheme or none, a bad port, blanks
// or non-ASCII bytes, dot segments in the path), which libcurl then takes
// with its own rules.
std::optional<PlainURL> ParsePlainURL(std::string_view url);

// Whether the environment names a proxy that libcurl would use for a plain
// http URL ("http_proxy", "all_proxy" or "ALL_PROXY"; libcurl itself then
// applies "no_proxy").
bool ProxyFromEnvironment();

// Post over the own stack; see Post. `keep` keeps the connection for a
// later call to the same host and port (the shared client).
PostOutcome PostPlain(bool keep, const PlainURL& target, const std::string& url,
                      const std::string& body, const CallLimits& limits,
                      const std::function<void(ChunkSource*)>& consume);

}  // namespace corvane::jsonclient::internal

#endif  // CORVANE_RPC_JSONCLIENT_INTERNAL_PLAIN_HTTP_H_
