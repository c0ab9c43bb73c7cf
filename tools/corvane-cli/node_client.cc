#include "tools/corvane-cli/node_client.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <grpcpp/grpcpp.h>

#include "proto/rpc.grpc.pb.h"
#include "tools/corvane-cli/platform.h"

namespace corvane::cli {
namespace {

Error CallError(const char* method, const grpc::Status& st) {
  std::string why = st.error_message();
  if (st.error_code() == grpc::StatusCode::DEADLINE_EXCEEDED) why = "no answer within the call's limit";
  if (why.empty()) why = "status " + std::to_string(static_cast<int>(st.error_code()));
  return Error::New(std::string(method) + ": " + why);
}

class GrpcNodeClient final : public NodeClient {
 public:
  GrpcNodeClient(std::string target, std::shared_ptr<grpc::Channel> channel)
      : target_(std::move(target)), channel_(std::move(channel)),
        stub_(types::corvane::NewStub(channel_)) {}

  Result<NodeStatus> Status() override {
    CORVANE_RETURN_IF_ERROR(Connect());
    NodeStatus s;
    types::ReqNil nil;
    CORVANE_RETURN_IF_ERROR(Call("GetLastHeader", &types::corvane::Stub::GetLastHeader, nil, &s.header));
    types::Reply sync;
    CORVANE_RETURN_IF_ERROR(Call("IsSync", &types::corvane::Stub::IsSync, nil, &sync));
    s.is_sync = sync.isok();
    CORVANE_RETURN_IF_ERROR(Call("Version", &types::corvane::Stub::Version, nil, &s.version));
    return s;
  }

  Result<types::BlockDetails> Blocks(int64_t start, int64_t end) override {
    CORVANE_RETURN_IF_ERROR(Connect());
    types::ReqBlocks req;
    req.set_start(start);
    req.set_end(end);
    req.set_isdetail(true);
    types::Reply reply;
    CORVANE_RETURN_IF_ERROR(Call("GetBlocks", &types::corvane::Stub::GetBlocks, req, &reply));
    if (!reply.isok()) return Fail(ErrorFromText(reply.msg().empty() ? "GetBlocks: refused" : reply.msg()));
    types::BlockDetails details;
    if (!details.ParseFromString(reply.msg())) return Fail("GetBlocks: the answer is not an encoded types.BlockDetails");
    return details;
  }

  Result<types::TransactionDetail> Transaction(const std::string& hash) override {
    CORVANE_RETURN_IF_ERROR(Connect());
    types::ReqHash req;
    req.set_hash(hash);
    types::TransactionDetail detail;
    CORVANE_RETURN_IF_ERROR(Call("QueryTransaction", &types::corvane::Stub::QueryTransaction, req, &detail));
    return detail;
  }

  Result<std::string> Send(const types::Transaction& tx) override {
    CORVANE_RETURN_IF_ERROR(Connect());
    types::Reply reply;
    CORVANE_RETURN_IF_ERROR(Call("SendTransaction", &types::corvane::Stub::SendTransaction, tx, &reply));
    if (!reply.isok()) return Fail(ErrorFromText(reply.msg().empty() ? "SendTransaction: refused" : reply.msg()));
    return reply.msg();
  }

 private:
  // Waits for the channel to connect; a refused or failed attempt ends
  // the wait at once instead of retrying until the limit.
  corvane::Status Connect() {
    const auto deadline = std::chrono::system_clock::now() + ConnectTimeout;
    for (;;) {
      grpc_connectivity_state state = channel_->GetState(true);
      if (state == GRPC_CHANNEL_READY) return {};
      if (state == GRPC_CHANNEL_TRANSIENT_FAILURE || state == GRPC_CHANNEL_SHUTDOWN) {
        return Fail("connect to " + target_ + ": failed");
      }
      if (!channel_->WaitForStateChange(state, deadline)) {
        return Fail("connect to " + target_ + ": no connection within " +
                    std::to_string(ConnectTimeout.count()) + " s");
      }
    }
  }

  template <typename Req, typename Rep>
  corvane::Status Call(const char* method,
                       grpc::Status (types::corvane::Stub::*fn)(grpc::ClientContext*, const Req&, Rep*),
                       const Req& req, Rep* rep) {
    grpc::ClientContext ctx;
    ctx.set_deadline(std::chrono::system_clock::now() + CallTimeout);
    grpc::Status st = (stub_.get()->*fn)(&ctx, req, rep);
    if (!st.ok()) {
      // A node that answers with a catalogue error's name passes it on
      // as the whole text, so the tool can print it first on its line.
      if (st.error_code() == grpc::StatusCode::NOT_FOUND ||
          st.error_code() == grpc::StatusCode::INVALID_ARGUMENT) {
        return Fail(ErrorFromText(st.error_message()));
      }
      return Fail(CallError(method, st));
    }
    return {};
  }

  std::string target_;
  std::shared_ptr<grpc::Channel> channel_;
  std::unique_ptr<types::corvane::Stub> stub_;
};

}  // namespace

Result<std::unique_ptr<NodeClient>> NodeClient::Open(const NodeOptions& options) {
  if (options.target.empty() || options.target.find(':') == std::string::npos) {
    return Fail("--node: want HOST:PORT, not \"" + options.target + "\"");
  }
  std::shared_ptr<grpc::ChannelCredentials> creds;
  if (options.tls || !options.ca_file.empty()) {
    grpc::SslCredentialsOptions ssl;
    if (!options.ca_file.empty()) {
      std::ifstream in(options.ca_file, std::ios::binary);
      if (!in) return Fail("open " + options.ca_file + ": " + std::strerror(errno));
      ssl.pem_root_certs.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (ssl.pem_root_certs.empty()) return Fail(options.ca_file + ": no certificate");
    }
    creds = grpc::SslCredentials(ssl);
  } else {
    creds = grpc::InsecureChannelCredentials();
  }
  grpc::ChannelArguments args;
  // A node's block range may be large; the receiving limit is the size
  // of the largest block detail list the node sends at once.
  args.SetMaxReceiveMessageSize(256 << 20);
  auto channel = grpc::CreateCustomChannel(options.target, creds, args);
  return std::unique_ptr<NodeClient>(new GrpcNodeClient(options.target, std::move(channel)));
}

}  // namespace corvane::cli
