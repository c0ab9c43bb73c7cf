/*
 * Answers the gRPC methods by handing requests to the Chain and turning its results into replies.
 * Failures travel in two ways: GetBlocks and SendTransaction return an OK status with isOk false
 * and the error's name in msg, while QueryTransaction returns a NOT_FOUND status. Calls may
 * overlap without a lock here, because the methods only read chain_ and title_.
 */
#include "tools/chain-node/service.h"

#include "corvane/version.h"
#include "corvane/types/errors.h"

namespace corvane::chainnode {
namespace {

// The catalogue name of `err`, else its message.
std::string NameOf(const Error& err) {
  std::string_view name = types::ErrorName(err);
  return name.empty() ? err.message() : std::string(name);
}

}  // namespace

grpc::Status Service::GetLastHeader(grpc::ServerContext*, const types::ReqNil*,
                                    types::Header* out) {
  *out = chain_->LastHeader();
  return grpc::Status::OK;
}

grpc::Status Service::IsSync(grpc::ServerContext*, const types::ReqNil*, types::Reply* out) {
  out->set_isok(true);
  return grpc::Status::OK;
}

grpc::Status Service::Version(grpc::ServerContext*, const types::ReqNil*, types::VersionInfo* out) {
  out->set_title(title_);
  out->set_app(std::string("chain-node ") + CORVANE_VERSION_STRING);
  out->set_corvane(CORVANE_VERSION_STRING);
  out->set_localdb("memory");
  return grpc::Status::OK;
}

grpc::Status Service::GetBlocks(grpc::ServerContext*, const types::ReqBlocks* req,
                                types::Reply* out) {
  auto blocks = chain_->Blocks(req->start(), req->end());
  if (!blocks) {
    out->set_isok(false);
    out->set_msg(NameOf(blocks.error()));
    return grpc::Status::OK;
  }
  // The Chain's answer includes receipts in each case. It is this call's own copy, so dropping
  // them leaves the stored blocks as they are.
  if (!req->isdetail()) {
    for (types::BlockDetail& d : *blocks->mutable_items()) d.clear_receipts();
  }
  out->set_isok(true);
  out->set_msg(blocks->SerializeAsString());
  return grpc::Status::OK;
}

grpc::Status Service::QueryTransaction(grpc::ServerContext*, const types::ReqHash* req,
                                       types::TransactionDetail* out) {
  auto detail = chain_->Query(req->hash());
  if (!detail) return grpc::Status(grpc::StatusCode::NOT_FOUND, NameOf(detail.error()));
  *out = std::move(*detail);
  return grpc::Status::OK;
}

grpc::Status Service::SendTransaction(grpc::ServerContext*, const types::Transaction* tx,
                                      types::Reply* out) {
  auto hash = chain_->Add(*tx);
  out->set_isok(hash.has_value());
  // On success msg carries the hash's raw bytes, not hex text.
  out->set_msg(hash ? *hash : NameOf(hash.error()));
  return grpc::Status::OK;
}

}  // namespace corvane::chainnode
