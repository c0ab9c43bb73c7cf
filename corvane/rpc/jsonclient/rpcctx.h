// RPCCtx: one JSON-RPC call as a command-line tool makes it: node URL,
// method, parameter and target, with an optional step that reshapes the
// result, run in one of three ways (return it, print it as indented JSON,
// print it as a bare text).
//
//   std::vector<Account> accounts;
//   RPCCtx<Req, std::vector<Account>> ctx;
//   ctx.Addr = host + "/pelmora";
//   ctx.Method = "MinerAccount.ShowAccounts";
//   ctx.Params = Req{addresses};
//   ctx.Res = &accounts;
//   auto r = ctx.RunResult();
//
// Thread contract: a context and its target belong to one caller at a time.
#ifndef CORVANE_RPC_JSONCLIENT_RPCCTX_H_
#define CORVANE_RPC_JSONCLIENT_RPCCTX_H_

#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>

#include "corvane/common/fault.h"
#include "corvane/rpc/jsonclient/jsonclient.h"

namespace corvane::jsonclient {

// P: the parameter; T: the target's type; V: what RunResult hands back
// (the target itself unless a callback reshapes it).
template <typename P, typename T, typename V = T*>
class RPCCtx {
 public:
  using Callback = std::function<Result<V>(T*)>;

  std::string Addr;
  std::string Method;
  P Params{};
  T* Res = nullptr;

  void SetResultCb(Callback cb) { cb_ = std::move(cb); }

  // Calls the node; on success returns the target, or what the callback
  // makes of it.
  [[nodiscard]] Result<V> RunResult() {
    CORVANE_ASSIGN_OR_RETURN(const JSONClient client, NewClient());
    CORVANE_RETURN_IF_ERROR(client.Call(Method, Params, Res));
    if (cb_) return cb_(Res);
    if constexpr (std::is_same_v<V, T*>) {
      return Res;
    } else {
      Fault("RPCCtx: a result type other than the target needs a result callback");
    }
  }

  // RunResult, then the value as JSON indented by four blanks and a line end
  // on standard output; errors as their message on standard error.
  void Run() {
    auto r = RunResult();
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().message().c_str());
      return;
    }
    Result<std::string> text = [&] {
      if constexpr (std::is_pointer_v<V>) return ToJson(**r, 4);
      else return ToJson(*r, 4);
    }();
    if (!text) {
      std::fprintf(stderr, "%s\n", text.error().message().c_str());
      return;
    }
    std::fwrite(text->data(), 1, text->size(), stdout);
    std::fputc('\n', stdout);
  }

  // Decodes the result as a JSON string, ignoring the target and the
  // callback, and prints it with a line end on standard output.
  void RunWithoutMarshal() {
    auto client = NewClient();
    std::string text;
    Status st = client ? client->Call(Method, Params, &text) : Status(Fail(client.error()));
    if (!st) {
      std::fprintf(stderr, "%s\n", st.error().message().c_str());
      return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }

 private:
  // NewJSONClient(Addr), with the certificates a tool's environment names
  // (ToolSettings).
  Result<JSONClient> NewClient() const {
    return JSONClient::New("Corvane", Addr, true, CallLimits(), ToolSettings());
  }

  Callback cb_;
};

}  // namespace corvane::jsonclient

#endif  // CORVANE_RPC_JSONCLIENT_RPCCTX_H_
