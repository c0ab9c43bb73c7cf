// The node service `types.corvane` over gRPC, answering from a Chain:
// GetLastHeader, IsSync, Version, GetBlocks, QueryTransaction and
// SendTransaction. Every other method answers UNIMPLEMENTED.
//
// GetBlocks answers a Reply whose msg is the encoded BlockDetails of the
// range (with or without isDetail), or isOk false and the error's name.
// SendTransaction answers isOk and the hash, or isOk false and the name of
// the error that refused it. QueryTransaction answers NOT_FOUND with the
// text "ErrTxNotExist" for a transaction in no block.
//
// Thread contract: the service is called from gRPC's threads at once; the
// Chain guards itself.
#ifndef CORVANE_TOOLS_CHAIN_NODE_SERVICE_H_
#define CORVANE_TOOLS_CHAIN_NODE_SERVICE_H_

#include <string>

// The library's headers come before the generated service: inside
// namespace types, the service class `types::corvane` hides the namespace
// `corvane` that the library's declarations there name.
#include "corvane/types/errors.h"
#include "tools/chain-node/chain.h"
// Last, for the reason above.
#include "proto/rpc.grpc.pb.h"

namespace corvane::chainnode {

class Service final : public types::corvane::Service {
 public:
  // `chain` outlives the service; `title` is the chain title Version names.
  Service(Chain* chain, std::string title) : chain_(chain), title_(std::move(title)) {}

  grpc::Status GetLastHeader(grpc::ServerContext*, const types::ReqNil*,
                             types::Header* out) override;
  grpc::Status IsSync(grpc::ServerContext*, const types::ReqNil*, types::Reply* out) override;
  grpc::Status Version(grpc::ServerContext*, const types::ReqNil*,
                       types::VersionInfo* out) override;
  grpc::Status GetBlocks(grpc::ServerContext*, const types::ReqBlocks* req,
                         types::Reply* out) override;
  grpc::Status QueryTransaction(grpc::ServerContext*, const types::ReqHash* req,
                                types::TransactionDetail* out) override;
  grpc::Status SendTransaction(grpc::ServerContext*, const types::Transaction* tx,
                               types::Reply* out) override;

 private:
  Chain* chain_;
  std::string title_;
};

}  // namespace corvane::chainnode

#endif  // CORVANE_TOOLS_CHAIN_NODE_SERVICE_H_
