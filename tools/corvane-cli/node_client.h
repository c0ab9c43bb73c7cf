// The node commands' client of the node service `types.corvane` over gRPC,
// through the tool's gRPC module (grpc_module.h), loaded by the first Open.
//
// Every call waits at most ConnectTimeout for the connection and
// CallTimeout for its answer, the limits of the library's JSON-RPC client.
// With TLS the server's certificate is checked against the system's roots
// or the given CA file, and its name against the host of the target.
//
// Thread contract: a NodeClient may be used by one thread at a time.
#ifndef CORVANE_TOOLS_CORVANE_CLI_NODE_CLIENT_H_
#define CORVANE_TOOLS_CORVANE_CLI_NODE_CLIENT_H_

#include <chrono>
#include <memory>
#include <string>

#include "corvane/common/error.h"
#include "proto/blockchain.pb.h"
#include "proto/common.pb.h"
#include "proto/transaction.pb.h"

namespace corvane::cli {

inline constexpr std::chrono::seconds ConnectTimeout{10};
inline constexpr std::chrono::seconds CallTimeout{60};

struct NodeOptions {
  std::string target;      // HOST:PORT
  bool tls = false;        // TLS, checked against the system's roots
  std::string ca_file;     // TLS, checked against this CA (PEM); implies tls
  bool log_lines = false;  // gRPC's own log lines on standard error
};

// A node's answer to the status commands.
struct NodeStatus {
  types::Header header;
  bool is_sync = false;
  types::VersionInfo version;
};

class NodeClient {
 public:
  // A client for the node at options.target; nothing is sent yet.
  [[nodiscard]] static Result<std::unique_ptr<NodeClient>> Open(const NodeOptions& options);
  virtual ~NodeClient() = default;

  // GetLastHeader, IsSync and Version.
  [[nodiscard]] virtual Result<NodeStatus> Status() = 0;
  // GetBlocks of heights start..end with details; the reply's message is
  // the encoded BlockDetails.
  [[nodiscard]] virtual Result<types::BlockDetails> Blocks(int64_t start, int64_t end) = 0;
  // QueryTransaction.
  [[nodiscard]] virtual Result<types::TransactionDetail> Transaction(const std::string& hash) = 0;
  // SendTransaction: the hash the node reports.
  [[nodiscard]] virtual Result<std::string> Send(const types::Transaction& tx) = 0;
};

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CORVANE_CLI_NODE_CLIENT_H_
