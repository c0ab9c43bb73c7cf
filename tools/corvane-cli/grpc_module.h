// The interface between corvane-cli and its gRPC module, a shared object
// that the tool loads only when a node command runs: gRPC and its forty
// libraries are then never loaded by the offline commands or --help.
//
// Messages cross this interface as their encoded bytes alone: the module
// holds no message classes and no protobuf runtime of its own (it calls the
// service's methods by name through gRPC's generic stub), so the tool's
// own copy of the runtime is the only one that ever sees a message.
//
// Thread contract: a connection is used by one thread at a time.
#ifndef CORVANE_TOOLS_CORVANE_CLI_GRPC_MODULE_H_
#define CORVANE_TOOLS_CORVANE_CLI_GRPC_MODULE_H_

#include <string>

namespace corvane::cli {

// The module's file name, and the one function it exports.
inline constexpr char kGrpcModuleFile[] = "corvane-cli-grpc.so";
inline constexpr char kGrpcModuleEntry[] = "corvane_cli_grpc_module";

struct GrpcCallResult {
  bool ok = false;
  int code = 0;         // the gRPC status code
  std::string message;  // the status's message when not ok
};

// The module's functions. Texts and bytes are std::string, shared by both
// sides through the one libstdc++ they load.
struct GrpcModule {
  int version;  // kGrpcModuleVersion
  // A channel to `target`; with `tls`, checked against `ca_pem` (empty:
  // the system's roots). gRPC's own log lines go to standard error only
  // with `log_lines`. Null and `err` set on failure.
  void* (*open)(const std::string& target, bool tls, const std::string& ca_pem, bool log_lines,
                std::string* err);
  // Waits up to `timeout_ms` for the channel to connect; a failed attempt
  // ends the wait at once. False and `err` set on failure.
  bool (*connect)(void* conn, long timeout_ms, std::string* err);
  // Calls the unary method `path` ("/types.corvane/GetLastHeader") with the
  // encoded request, waiting up to `timeout_ms`; the encoded reply.
  GrpcCallResult (*call)(void* conn, const std::string& path, const std::string& request,
                         std::string* reply, long timeout_ms);
  void (*close)(void* conn);
};

inline constexpr int kGrpcModuleVersion = 2;

}  // namespace corvane::cli

extern "C" const corvane::cli::GrpcModule* corvane_cli_grpc_module();

#endif  // CORVANE_TOOLS_CORVANE_CLI_GRPC_MODULE_H_
