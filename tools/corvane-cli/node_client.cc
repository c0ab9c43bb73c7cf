#include "tools/corvane-cli/node_client.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/corvane-cli/grpc_module.h"
#include "tools/corvane-cli/platform.h"

#ifndef CORVANE_CLI_MODULE_FROM_BIN
#define CORVANE_CLI_MODULE_FROM_BIN "."
#endif

namespace corvane::cli {
namespace {

// gRPC status codes the node answers with a catalogue error's name.
constexpr int kNotFound = 5;
constexpr int kInvalidArgument = 3;
constexpr int kDeadlineExceeded = 4;

constexpr long Ms(std::chrono::seconds s) { return static_cast<long>(s.count()) * 1000; }

// The module, loaded once: beside the program (the build tree), then in
// its installed folder relative to the program's.
Result<const GrpcModule*> LoadModule() {
  static const GrpcModule* loaded = nullptr;
  if (loaded != nullptr) return loaded;
  std::string exe(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  std::string dir = n > 0 ? exe.substr(0, static_cast<size_t>(n)) : std::string(".");
  dir = dir.substr(0, dir.rfind('/') + 1);
  std::string errors;
  for (const std::string& path :
       {dir + kGrpcModuleFile, dir + CORVANE_CLI_MODULE_FROM_BIN + "/" + kGrpcModuleFile}) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      errors = dlerror();
      continue;
    }
    using Entry = const GrpcModule* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, kGrpcModuleEntry));
    const GrpcModule* m = entry != nullptr ? entry() : nullptr;
    if (m == nullptr || m->version != kGrpcModuleVersion) {
      return Fail("gRPC module " + path + " is not of this version of corvane-cli");
    }
    loaded = m;
    return loaded;
  }
  return Fail("cannot load the gRPC module: " + errors);
}

class GrpcNodeClient final : public NodeClient {
 public:
  GrpcNodeClient(const GrpcModule* m, void* conn, std::string target)
      : m_(m), conn_(conn), target_(std::move(target)) {}
  ~GrpcNodeClient() override { m_->close(conn_); }

  Result<NodeStatus> Status() override {
    CORVANE_RETURN_IF_ERROR(Connect());
    NodeStatus s;
    types::ReqNil nil;
    CORVANE_RETURN_IF_ERROR(Call("GetLastHeader", nil, &s.header));
    types::Reply sync;
    CORVANE_RETURN_IF_ERROR(Call("IsSync", nil, &sync));
    s.is_sync = sync.isok();
    CORVANE_RETURN_IF_ERROR(Call("Version", nil, &s.version));
    return s;
  }

  Result<types::BlockDetails> Blocks(int64_t start, int64_t end) override {
    CORVANE_RETURN_IF_ERROR(Connect());
    types::ReqBlocks req;
    req.set_start(start);
    req.set_end(end);
    req.set_isdetail(true);
    types::Reply reply;
    CORVANE_RETURN_IF_ERROR(Call("GetBlocks", req, &reply));
    if (!reply.isok())
      return Fail(ErrorFromText(reply.msg().empty() ? "GetBlocks: refused" : reply.msg()));
    types::BlockDetails details;
    if (!details.ParseFromString(reply.msg()))
      return Fail("GetBlocks: the answer is not an encoded types.BlockDetails");
    return details;
  }

  Result<types::TransactionDetail> Transaction(const std::string& hash) override {
    CORVANE_RETURN_IF_ERROR(Connect());
    types::ReqHash req;
    req.set_hash(hash);
    types::TransactionDetail detail;
    CORVANE_RETURN_IF_ERROR(Call("QueryTransaction", req, &detail));
    return detail;
  }

  Result<std::string> Send(const types::Transaction& tx) override {
    CORVANE_RETURN_IF_ERROR(Connect());
    types::Reply reply;
    CORVANE_RETURN_IF_ERROR(Call("SendTransaction", tx, &reply));
    if (!reply.isok())
      return Fail(ErrorFromText(reply.msg().empty() ? "SendTransaction: refused" : reply.msg()));
    return reply.msg();
  }

 private:
  corvane::Status Connect() {
    if (connected_) return {};
    std::string err;
    if (!m_->connect(conn_, Ms(ConnectTimeout), &err))
      return Fail("connect to " + target_ + ": " + err);
    connected_ = true;
    return {};
  }

  corvane::Status Call(const char* method, const google::protobuf::Message& req,
                       google::protobuf::Message* rep) {
    std::string answer;
    GrpcCallResult r = m_->call(conn_, std::string("/types.corvane/") + method,
                                req.SerializeAsString(), &answer, Ms(CallTimeout));
    if (!r.ok) {
      // A node that refuses with a catalogue error's name passes it on as
      // the whole text, so the tool can print it first on its line.
      if (r.code == kNotFound || r.code == kInvalidArgument) return Fail(ErrorFromText(r.message));
      std::string why = r.message;
      if (r.code == kDeadlineExceeded)
        why = "no answer within " + std::to_string(CallTimeout.count()) + " s";
      if (why.empty()) why = "gRPC status " + std::to_string(r.code);
      return Fail(std::string(method) + ": " + why);
    }
    if (!rep->ParseFromString(answer)) {
      return Fail(std::string(method) + ": the answer is not an encoded " +
                  rep->GetDescriptor()->full_name());
    }
    return {};
  }

  const GrpcModule* m_;
  void* conn_;
  std::string target_;
  bool connected_ = false;
};

}  // namespace

Result<std::unique_ptr<NodeClient>> NodeClient::Open(const NodeOptions& options) {
  if (options.target.empty() || options.target.find(':') == std::string::npos) {
    return Fail("--node: want HOST:PORT, not \"" + options.target + "\"");
  }
  std::string ca_pem;
  if (!options.ca_file.empty()) {
    std::ifstream in(options.ca_file, std::ios::binary);
    if (!in) return Fail("open " + options.ca_file + ": " + std::strerror(errno));
    ca_pem.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (ca_pem.empty()) return Fail(options.ca_file + ": no certificate");
  }
  CORVANE_ASSIGN_OR_RETURN(const GrpcModule* m, LoadModule());
  std::string err;
  void* conn = m->open(options.target, options.tls || !options.ca_file.empty(), ca_pem,
                       options.log_lines, &err);
  if (conn == nullptr) return Fail("connect to " + options.target + ": " + err);
  return std::unique_ptr<NodeClient>(new GrpcNodeClient(m, conn, options.target));
}

}  // namespace corvane::cli
