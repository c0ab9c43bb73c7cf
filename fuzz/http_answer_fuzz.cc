// The client's own HTTP/1.1 on arbitrary answers from a real server on the
// loopback: never a crash or a hang, and never more body than the answer
// holds. The first byte picks how the server ends the connection.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvane/common/thread_annotations.h"
#include "corvane/rpc/jsonclient/internal/http_post.h"
#include "corvane/rpc/jsonclient/testing/raw_server.h"

namespace {

using corvane::jsonclient::CallLimits;
using corvane::jsonclient::testing::RawServer;
namespace internal = corvane::jsonclient::internal;

corvane::Mutex mu;
std::string answer GUARDED_BY(mu);
bool reset GUARDED_BY(mu) = false;

RawServer& Server() {
  static RawServer* server = new RawServer([](const std::string&, int) {
    corvane::MutexLock lock(&mu);
    RawServer::Reply r;
    r.bytes = answer;
    r.then = reset ? RawServer::Reply::Then::kReset : RawServer::Reply::Then::kClose;
    return r;
  });
  return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  {
    corvane::MutexLock lock(&mu);
    answer.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    reset = (data[0] & 1) != 0;
  }
  CallLimits limits;
  limits.connect = std::chrono::seconds(2);
  limits.stall = std::chrono::seconds(2);
  limits.afterFailure = std::chrono::milliseconds(100);
  const auto client = internal::HttpClient::Own(true);
  size_t body = 0;
  internal::Post(
      *client, Server().url(), R"({"method":"M.x","params":[{}],"id":0})", limits,
      [&](internal::ChunkSource* source) {
        internal::Chunk chunk;
        while (source->Next(&chunk)) body += chunk.size;
      },
      internal::HttpStack::kOwn);
  if (body > size - 1) std::abort();
  return 0;
}
