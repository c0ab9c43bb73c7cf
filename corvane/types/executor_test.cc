/*
 * Exercises the executor registry through its public functions, with types registered once for the
 * whole test binary. A global environment fills the registry before the first test, because the
 * first lookup seals it and later registrations stop the process. One test then checks which type
 * a transaction's executor name leads to, and the death test checks the message of each misuse in
 * a child process, which leaves the registry of the parent as it was.
 */
#include "corvane/types/executor.h"

#include <gtest/gtest.h>

#include "corvane/types/executor_test_env.h"
#include "corvane/types/receipt.h"
#include "corvane/types/testing/test_executor.h"
#include "proto/account.pb.h"

namespace types {
namespace {

using testing::TestExecutorType;

// Registers the types of executor_test_env.h after start-up and before any
// test looks one up.
class RegisterTypes : public ::testing::Environment {
 public:
  // Runs inside RUN_ALL_TESTS, ahead of the tests. Each type is filled in completely before it is
  // moved into the registry, which hands it out only as const.
  void SetUp() override {
    auto token = std::make_unique<TestExecutorType>("token");
    // The prototypes are default instances, which LogInfo points to without owning; a null one
    // marks a payload of raw bytes.
    token->logs = {
        {testenv::TyLogTokenTransfer,
         {&ReceiptAccountTransfer::default_instance(), "LogTokenTransfer"}},
        {TyLogFee, {&ReceiptExecAccountTransfer::default_instance(), "LogTokenFee"}},
        {testenv::TyLogTokenRaw, {nullptr, "LogTokenRaw"}},
        {testenv::TyLogTokenReserved, {nullptr, "LogReserved"}},
    };
    token->action = "transfer";
    // An arbitrary value that the lookup test reads back through the interface.
    token->amount = 7;
    RegisterExecutorType("token", std::move(token));
    RegisterExecutorType("evm", std::make_unique<TestExecutorType>("evm"));
    // The empty name is a valid key, so an empty `execer` finds this type and not null.
    auto empty = std::make_unique<TestExecutorType>("");
    empty->logs = {{TyLogFee, {&ReceiptAccountMint::default_instance(), "LogEmptyName"}}};
    RegisterExecutorType("", std::move(empty));
  }
};
// Registered during static initialisation, before RUN_ALL_TESTS starts; GoogleTest takes ownership
// of the object.
[[maybe_unused]] ::testing::Environment* const env =
    ::testing::AddGlobalTestEnvironment(new RegisterTypes);

// In "user.p.alpha." nothing follows the third full stop, so no prefix is removed. The nested name
// loses only its outer prefix and leaves "user.p.beta.token", which nobody registered.
TEST(ExecutorRegistry, LooksUpTheRealExecutorName) {
  const struct {
    const char* name;
    const char* found;  // GetName of the type found, or null
  } cases[] = {
      {"token", "token"},
      {"user.p.alpha.token", "token"},
      {"user.token", "token"},
      {"user.token.sub", "token"},
      {"user.evm.x", "evm"},
      {"user.p.alpha.user.evm.x", "evm"},
      {"evm", "evm"},
      {"", ""},
      {"coins", nullptr},
      {"Token", nullptr},
      {"user.p.alpha.", nullptr},  // the real name is the whole text
      {"user.p.alpha.user.p.beta.token", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExecutorType* t = LoadExecutorType(c.name);
    // Null means no type at all, unlike "", which is the name of a registered type.
    if (c.found == nullptr) {
      EXPECT_EQ(t, nullptr);
    } else {
      // Stops the test on null, which the next line would dereference.
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->GetName(), c.found);
    }
  }
  // The same object every time, usable through the interface.
  EXPECT_EQ(LoadExecutorType("user.p.alpha.token"), LoadExecutorType("token"));
  EXPECT_EQ(LoadExecutorType("token")->ActionName(Transaction()), "transfer");
  EXPECT_EQ(*LoadExecutorType("token")->Amount(Transaction()), 7);
}

// GoogleTest runs suites whose names end in DeathTest first, so the registry is not yet sealed
// here. After a lookup, the first case would report the late registration instead, since that
// check precedes the one for duplicates.
TEST(ExecutorRegistryDeathTest, MisuseStops) {
  EXPECT_EXIT(RegisterExecutorType("token", std::make_unique<TestExecutorType>("token")),
              ::testing::ExitedWithCode(2),
              "^RegisterExecutorType called twice for executor token\n$");
  EXPECT_EXIT(RegisterExecutorType("other", nullptr), ::testing::ExitedWithCode(2),
              "^RegisterExecutorType: executor type is nil\n$");
  // The lookup finds nothing, yet it seals the registry. It runs inside the statement so that only
  // the child process is sealed.
  EXPECT_EXIT(
      {
        (void)LoadExecutorType("coins");
        RegisterExecutorType("other", std::make_unique<TestExecutorType>("other"));
      },
      ::testing::ExitedWithCode(2),
      "^RegisterExecutorType after the first executor lookup: other\n$");
}

}  // namespace
}  // namespace types
