/*
 * Makes unary gRPC calls on already encoded bytes and offers them to the tool as a table of
 * function pointers. Open allocates a Conn and hands it out as an opaque pointer; Connect and Call
 * cast it back, and Close deletes it, so the pointer must come from Open and is dead after Close.
 * Connect sets off the connection and waits for it, while Call runs one request to its end on a
 * completion queue of its own.
 */
#include "tools/corvane-cli/grpc_module.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <grpc/support/log.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

namespace corvane::cli {
namespace {

struct Conn {
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<grpc::GenericStub> stub;
};

std::chrono::system_clock::time_point After(long ms) {
  return std::chrono::system_clock::now() + std::chrono::milliseconds(ms);
}

// gRPC's log function is process-wide: once installed, this stays in force for later connections
// too, even those opened with log_lines.
void DropLogLine(gpr_log_func_args*) {}

void* Open(const std::string& target, bool tls, const std::string& ca_pem, bool log_lines,
           std::string* err) {
  // The tool's failure is its own one line; gRPC's lines (a failed
  // handshake, say) only when asked for.
  if (!log_lines) gpr_set_log_function(DropLogLine);
  std::shared_ptr<grpc::ChannelCredentials> creds;
  if (tls) {
    grpc::SslCredentialsOptions ssl;
    ssl.pem_root_certs = ca_pem;
    creds = grpc::SslCredentials(ssl);
  } else {
    creds = grpc::InsecureChannelCredentials();
  }
  if (!creds) {
    *err = "no channel credentials";
    return nullptr;
  }
  grpc::ChannelArguments args;
  // A block range may be large: up to the size of the largest answer the
  // node sends at once.
  args.SetMaxReceiveMessageSize(256 << 20);
  auto* c = new Conn;
  c->channel = grpc::CreateCustomChannel(target, creds, args);
  c->stub = std::make_unique<grpc::GenericStub>(c->channel);
  return c;
}

bool Connect(void* conn, long timeout_ms, std::string* err) {
  auto* c = static_cast<Conn*>(conn);
  // Fixed once before the loop, so all state changes share one time budget.
  const auto deadline = After(timeout_ms);
  for (;;) {
    // Passing true makes an idle channel start connecting; otherwise it could sit idle until the
    // deadline.
    grpc_connectivity_state state = c->channel->GetState(true);
    if (state == GRPC_CHANNEL_READY) return true;
    if (state == GRPC_CHANNEL_TRANSIENT_FAILURE || state == GRPC_CHANNEL_SHUTDOWN) {
      *err = "failed";
      return false;
    }
    if (!c->channel->WaitForStateChange(state, deadline)) {
      *err = "no connection within " + std::to_string(timeout_ms / 1000) + " s";
      return false;
    }
  }
}

GrpcCallResult Call(void* conn, const std::string& path, const std::string& request,
                    std::string* reply, long timeout_ms) {
  auto* c = static_cast<Conn*>(conn);
  grpc::ClientContext ctx;
  ctx.set_deadline(After(timeout_ms));
  grpc::Slice slice(request.data(), request.size());
  grpc::ByteBuffer req(&slice, 1);
  grpc::ByteBuffer rep;
  grpc::CompletionQueue cq;
  auto rpc = c->stub->PrepareUnaryCall(&ctx, path, req, &cq);
  GrpcCallResult result;
  if (!rpc) {
    result.code = static_cast<int>(grpc::StatusCode::INTERNAL);
    result.message = "the call could not be made";
    return result;
  }
  rpc->StartCall();
  grpc::Status status;
  // rep and status are filled only once this operation's event leaves cq. The tag's value is
  // arbitrary, as nothing else is queued here.
  rpc->Finish(&rep, &status, reinterpret_cast<void*>(1));
  void* tag = nullptr;
  bool ok = false;
  // Blocks without a timeout of its own; the deadline set on ctx is what ends the wait.
  cq.Next(&tag, &ok);
  // gRPC requires a queue to be shut down and drained before it is destroyed.
  cq.Shutdown();
  while (cq.Next(&tag, &ok)) {
  }
  result.ok = status.ok();
  result.code = static_cast<int>(status.error_code());
  result.message = status.error_message();
  // Cleared before the status is looked at, so a failed RPC does not leave old bytes behind.
  reply->clear();
  if (result.ok) {
    std::vector<grpc::Slice> slices;
    if (!rep.Dump(&slices).ok()) {
      result.ok = false;
      result.code = static_cast<int>(grpc::StatusCode::INTERNAL);
      result.message = "the answer could not be read";
      return result;
    }
    for (const grpc::Slice& s : slices)
      reply->append(reinterpret_cast<const char*>(s.begin()), s.size());
  }
  return result;
}

void Close(void* conn) { delete static_cast<Conn*>(conn); }

constexpr GrpcModule kModule = {kGrpcModuleVersion, Open, Connect, Call, Close};

}  // namespace
}  // namespace corvane::cli

// C linkage keeps the symbol unmangled, so it matches kGrpcModuleEntry.
extern "C" __attribute__((visibility("default"))) const corvane::cli::GrpcModule*
corvane_cli_grpc_module() {
  return &corvane::cli::kModule;
}
