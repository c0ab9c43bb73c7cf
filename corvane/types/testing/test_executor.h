// TestExecutorType: a plain executor type for tests, whose answers are set
// through its public members before it is registered. Operations it has no
// answer for fail with ErrActionNotSupport (or ErrNotSupport).
//
//   auto t = std::make_unique<types::testing::TestExecutorType>("token");
//   t->logs[100] = {&types::ReceiptAccountTransfer::default_instance(), "LogTokenTransfer"};
//   types::RegisterExecutorType("token", std::move(t));
//
// Thread contract: immutable once registered.
#ifndef CORVANE_TYPES_TESTING_TEST_EXECUTOR_H_
#define CORVANE_TYPES_TESTING_TEST_EXECUTOR_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corvane/types/errors.h"
#include "corvane/types/executor.h"

namespace types::testing {

// Answers the ExecutorType interface from plain data members, ignoring whatever transaction or
// message it is handed: an override returns a member, gives a fixed value or fails. The free
// functions Amount, Assets, GetRealToAddr, GetViewFromToAddr, ActionName and GetSignName look the
// type up with LoadExecutorType and pass its answer on, so a value stored here comes out for every
// transaction of that executor. The map getters return references into the object, so the members
// must stay unchanged while callers hold them.
class TestExecutorType : public ExecutorType {
 public:
  explicit TestExecutorType(std::string name) : name(std::move(name)) {}

  std::string name;
  LogMap logs;
  // With "withdraw" here, IsWithdraw answers true for a transaction whose execer is "coins" or
  // "token" and finds this type. The default equals what ActionName gives when no type is found.
  std::string action = "unknown";
  int64_t amount = 0;
  std::vector<Asset> assets;
  // Returned even while empty: once a type is found, the free GetRealToAddr no longer falls back
  // to the transaction's `to`. The same holds for view_from_to and its sender and receiver.
  std::string real_to;
  std::pair<std::string, std::string> view_from_to;
  // GetSignName asks this map before the driver registry, so an entry {1, "x"} makes CheckSign
  // verify type 1 signatures of this executor with the driver named "x".
  std::map<int32_t, std::string> crypto_drivers;  // signature type -> scheme name
  FuncMap funcs;

  std::string ActionName(const Transaction&) const override { return action; }
  [[nodiscard]] corvane::Result<int64_t> Amount(const Transaction&) const override {
    return amount;
  }
  [[nodiscard]] corvane::Result<Transaction> AssertCreate(const types::CreateTx&) const override {
    return corvane::Fail(ErrActionNotSupport());
  }
  [[nodiscard]] corvane::Result<Transaction> Create(
      std::string_view, const google::protobuf::Message&) const override {
    return corvane::Fail(ErrActionNotSupport());
  }
  [[nodiscard]] corvane::Result<std::unique_ptr<google::protobuf::Message>> CreateQuery(
      std::string_view, std::string_view) const override {
    return corvane::Fail(ErrQueryNotSupport());
  }
  [[nodiscard]] corvane::Result<Transaction> CreateTransaction(
      std::string_view, const google::protobuf::Message&) const override {
    return corvane::Fail(ErrActionNotSupport());
  }
  [[nodiscard]] corvane::Result<Transaction> CreateTx(std::string_view,
                                                      std::string_view) const override {
    return corvane::Fail(ErrActionNotSupport());
  }
  [[nodiscard]] corvane::Result<std::unique_ptr<google::protobuf::Message>> DecodePayload(
      const Transaction&) const override {
    return corvane::Fail(ErrActionNotSupport());
  }
  [[nodiscard]] corvane::Result<PayloadValue> DecodePayloadValue(
      const Transaction&) const override {
    return corvane::Fail(ErrActionNotSupport());
  }
  [[nodiscard]] corvane::Result<std::unique_ptr<google::protobuf::Message>> GetAction(
      std::string_view) const override {
    return corvane::Fail(ErrActionNotSupport());
  }
  [[nodiscard]] corvane::Result<std::vector<Asset>> GetAssets(const Transaction&) const override {
    return assets;
  }
  const ExecutorType* GetChild() const override { return this; }
  [[nodiscard]] corvane::Result<std::string> GetCryptoDriver(int32_t ty) const override {
    auto it = crypto_drivers.find(ty);
    // A missing number has to be an error, not an empty name: GetSignName takes the registry's
    // name only when this call fails.
    if (it == crypto_drivers.end()) return corvane::Fail(ErrNotSupport());
    return it->second;
  }
  [[nodiscard]] corvane::Result<int32_t> GetCryptoType(std::string_view scheme) const override {
    // A search by value in key order, so the lowest number wins when a scheme is listed twice: {1,
    // "a"} and {2, "a"} give 1 for "a".
    for (const auto& [ty, n] : crypto_drivers) {
      if (n == scheme) return ty;
    }
    return corvane::Fail(ErrNotSupport());
  }
  const FuncMap& GetExecFuncMap() const override { return funcs; }
  // No schedule of its own; IsFork accordingly answers false at every height, even while
  // AllForksFromZero is in scope.
  const Forks* GetForks() const override { return nullptr; }
  const FuncMap& GetFuncMap() const override { return funcs; }
  const LogMap& GetLogMap() const override { return logs; }
  std::string GetName() const override { return name; }
  std::unique_ptr<google::protobuf::Message> GetPayload() const override { return nullptr; }
  const FuncMap& GetRPCFuncMap() const override { return funcs; }
  std::string GetRealToAddr(const Transaction&) const override { return real_to; }
  const std::map<std::string, int32_t, std::less<>>& GetTypeMap() const override {
    return type_map_;
  }
  const std::map<std::string, const google::protobuf::Message*, std::less<>>& GetValueTypeMap()
      const override {
    return value_type_map_;
  }
  std::pair<std::string, std::string> GetViewFromToAddr(const Transaction&) const override {
    return view_from_to;
  }
  // Replaces the whole map, and the change shows through GetFuncMap, GetExecFuncMap and
  // GetRPCFuncMap alike, since all three return it.
  void InitFuncList(FuncMap list) override { funcs = std::move(list); }
  bool IsFork(int64_t, std::string_view) const override { return false; }
  [[nodiscard]] corvane::Result<corvane::Bytes> QueryToJSON(
      std::string_view, const google::protobuf::Message&) const override {
    return corvane::Fail(ErrQueryNotSupport());
  }

 private:
  // Stays empty; it exists because GetTypeMap returns a reference and needs an object that lives
  // as long as this one.
  std::map<std::string, int32_t, std::less<>> type_map_;
  std::map<std::string, const google::protobuf::Message*, std::less<>> value_type_map_;
};

}  // namespace types::testing

#endif  // CORVANE_TYPES_TESTING_TEST_EXECUTOR_H_
