// Executor types and their registry.
//
// An application executor describes itself to the library by an
// ExecutorType: how its transactions are named, what they move and to whom,
// which log types its receipts carry. The library keeps one registry from
// executor name to type, created empty at start-up; the library itself
// registers none, so until an application registers its own, every lookup
// finds nothing and every rule takes its no-executor path.
//
//   // In main, after corvane::Startup() and before any lookup:
//   types::RegisterExecutorType("token", std::make_unique<TokenType>());
//   ...
//   if (const types::ExecutorType* t = types::LoadExecutorType(tx.execer())) {
//     auto amount = t->Amount(tx);
//   }
//
// Thread contract: the registry is written only on the start-up thread,
// after Startup() and before the first LoadExecutorType; from the first
// lookup on it is only read, without a lock, from any thread. Registering
// after a lookup is a programming fault, caught on the spot. A registered
// type is owned by the registry, lives until exit and is used through const
// operations only, from any thread: its implementation must allow that.
#ifndef CORVANE_TYPES_EXECUTOR_H_
#define CORVANE_TYPES_EXECUTOR_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <google/protobuf/message.h>

#include "corvane/common/error.h"
#include "corvane/common/hex.h"
#include "corvane/types/dynamic_value.h"
#include "corvane/types/execname.h"
#include "proto/transaction.pb.h"

namespace types {

class Forks;

// What one log type number means: its name and the payload to decode.
struct LogInfo {
  // The prototype of the payload's message type (a default instance, never
  // owned); null for a payload of raw bytes.
  const google::protobuf::Message* Ty = nullptr;
  // The log name, such as "LogFee".
  std::string Name;
};

// Log type number to its description.
using LogMap = std::map<int64_t, LogInfo>;

// A method that an executor type offers by name: it takes its arguments as
// dynamic values and gives one back, or an error.
using Method = std::function<corvane::Result<DynamicValue>(std::span<const DynamicValue> args)>;
using FuncMap = std::map<std::string, Method, std::less<>>;

// A payload value with the name of the action it holds.
struct PayloadValue {
  std::string name;
  DynamicValue value;
};

// The type description of an application executor. Operations in the
// order of the interface's slots. Everything but InitFuncList is const:
// once registered a type is shared by every thread.
//
// Errors: an operation that returns a Result reports an input it cannot
// serve (an unknown action or query, a payload that does not decode) as an
// error value of corvane/types/errors.h, never as a fault; the library passes
// such an error on to its caller unchanged. The other operations cannot
// fail.
class ExecutorType {
 public:
  virtual ~ExecutorType() = default;

  // The name of the action a transaction carries.
  virtual std::string ActionName(const Transaction& tx) const = 0;
  // The amount a transaction moves.
  [[nodiscard]] virtual corvane::Result<int64_t> Amount(const Transaction& tx) const = 0;
  // A transaction made from a creation request.
  [[nodiscard]] virtual corvane::Result<Transaction> AssertCreate(
      const types::CreateTx& req) const = 0;
  // A transaction of `action` with `param` as its payload.
  [[nodiscard]] virtual corvane::Result<Transaction> Create(
      std::string_view action, const google::protobuf::Message& param) const = 0;
  // The request message of the query `funcname`, read from JSON.
  [[nodiscard]] virtual corvane::Result<std::unique_ptr<google::protobuf::Message>> CreateQuery(
      std::string_view funcname, std::string_view json) const = 0;
  // A transaction of `action` whose payload is made from `data`, a message
  // of the action's own value type (GetValueTypeMap()[action]), with the
  // executor name GetName() and no signature, fee or nonce. Errors:
  // ErrActionNotSupport for an action the type does not know, and
  // ErrInvalidParam when `data` is not of the action's value type.
  [[nodiscard]] virtual corvane::Result<Transaction> CreateTransaction(
      std::string_view action, const google::protobuf::Message& data) const = 0;
  // A transaction of `action` with its parameters given as JSON.
  [[nodiscard]] virtual corvane::Result<Transaction> CreateTx(std::string_view action,
                                                              std::string_view json) const = 0;
  // The payload of a transaction, decoded.
  [[nodiscard]] virtual corvane::Result<std::unique_ptr<google::protobuf::Message>> DecodePayload(
      const Transaction& tx) const = 0;
  // The action a transaction carries: its name and its value.
  [[nodiscard]] virtual corvane::Result<PayloadValue> DecodePayloadValue(
      const Transaction& tx) const = 0;
  // An empty payload holding the action `action`.
  [[nodiscard]] virtual corvane::Result<std::unique_ptr<google::protobuf::Message>> GetAction(
      std::string_view action) const = 0;
  // The assets a transaction moves.
  [[nodiscard]] virtual corvane::Result<std::vector<Asset>> GetAssets(
      const Transaction& tx) const = 0;
  // The most derived type, when this one is a base that another extends;
  // else this one.
  virtual const ExecutorType* GetChild() const = 0;
  // The signature scheme name of a signature type number.
  [[nodiscard]] virtual corvane::Result<std::string> GetCryptoDriver(int32_t ty) const = 0;
  // The signature type number of a scheme name.
  [[nodiscard]] virtual corvane::Result<int32_t> GetCryptoType(std::string_view name) const = 0;
  // The methods the executor runs while executing its transactions, by
  // name. Never fails; empty when the type has none. The
  // table lives as long as the type and does not change once registered.
  virtual const FuncMap& GetExecFuncMap() const = 0;
  // The type's fork schedule; null when it has none.
  virtual const Forks* GetForks() const = 0;
  // The table InitFuncList received, by name: every method the type offers.
  // Never fails; empty before InitFuncList. It lives as long as the type and
  // does not change once registered.
  virtual const FuncMap& GetFuncMap() const = 0;
  // The log types that this executor's receipts carry.
  virtual const LogMap& GetLogMap() const = 0;
  // The executor name the type describes, as registered ("token"), which
  // its transactions carry in `execer` (or prefixed with a parallel-chain
  // title). Never fails; the same text on every call.
  virtual std::string GetName() const = 0;
  // A fresh, empty payload message.
  virtual std::unique_ptr<google::protobuf::Message> GetPayload() const = 0;
  // The methods the type serves to the node's RPC, by name. Never fails;
  // empty when the type serves none. The table lives as long as the type
  // and does not change once registered.
  virtual const FuncMap& GetRPCFuncMap() const = 0;
  // The address that really receives what a transaction moves.
  virtual std::string GetRealToAddr(const Transaction& tx) const = 0;
  // Action name to action type number.
  virtual const std::map<std::string, int32_t, std::less<>>& GetTypeMap() const = 0;
  // Action name to the prototype of its value's message type.
  virtual const std::map<std::string, const google::protobuf::Message*, std::less<>>&
  GetValueTypeMap() const = 0;
  // Sender and receiver of a transaction, for display.
  virtual std::pair<std::string, std::string> GetViewFromToAddr(const Transaction& tx) const = 0;
  // Takes the table of the executor's methods. Called while the type is
  // being set up, before it is registered.
  virtual void InitFuncList(FuncMap list) = 0;
  // Whether the type's own fork `fork` is in force at `height`: as its
  // schedule's IsDappFork(title, height, GetName(), fork) answers (true for
  // height -1 and from the fork's height on); false at every height when
  // the type has no schedule (GetForks() is null). Never fails.
  virtual bool IsFork(int64_t height, std::string_view fork) const = 0;
  // A query's answer as JSON.
  [[nodiscard]] virtual corvane::Result<corvane::Bytes> QueryToJSON(
      std::string_view funcname, const google::protobuf::Message& reply) const = 0;
};

// Registers `type` under the real executor name `name` (as GetRealExecName
// gives it: "token", not "user.p.alpha.token"). A null type, a name
// registered twice, a call before start-up and a call after the first
// lookup are programming faults.
void RegisterExecutorType(std::string_view name, std::unique_ptr<ExecutorType> type);

// The type registered under GetRealExecName(name), or null. Lock-free; a
// programming fault before start-up.
const ExecutorType* LoadExecutorType(std::string_view name);

// Creates the empty registry. Start-up calls it once.
void InitExecutorRegistry();

}  // namespace types

#endif  // CORVANE_TYPES_EXECUTOR_H_
