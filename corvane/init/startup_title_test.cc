// A process that starts for the chain "corvane": start-up run by two threads
// at once (it runs once and both return after it), the title fixed from
// then on, and the rules that read forks following that chain's table.
#include <gtest/gtest.h>

#include <thread>

#include "corvane/common/hex.h"
#include "corvane/init/startup.h"
#include "corvane/types/block.h"
#include "corvane/types/config.h"
#include "corvane/types/fork.h"

namespace corvane {
namespace {

// This binary's main does not start the library: the first test does, from
// two threads.
class StartupTitle : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const StartupOptions options{.title = "corvane"};
    std::thread a([&] { Startup(options); });
    std::thread b([&] { Startup(options); });
    a.join();
    b.join();
  }
};

TEST_F(StartupTitle, TwoThreadsRunTheStepsOnce) {
  const std::vector<std::string> want = {"sha3",    "log",    "common",  "crypto",
                                         "address", "jsonpb", "drivers", "types"};
  EXPECT_EQ(StartupTrace(), want);
  EXPECT_EQ(types::GetTitle(), "corvane");
}

TEST_F(StartupTitle, ALaterCallWithOtherOptionsChangesNothing) {
  Startup(StartupOptions{.title = "local", .output = &DiscardOutputSink()});
  Startup();
  EXPECT_EQ(types::GetTitle(), "corvane");
  EXPECT_EQ(&Output(), &StandardOutputSink());
  EXPECT_EQ(StartupTrace().size(), 8u);
}

TEST_F(StartupTitle, ForksFollowTheChainsTable) {
  EXPECT_FALSE(types::IsFork(209185, "ForkBlockHash"));
  EXPECT_TRUE(types::IsFork(209186, "ForkBlockHash"));
  EXPECT_FALSE(types::IsFork(806577, "ForkTxHeight"));
  EXPECT_TRUE(types::IsFork(806578, "ForkTxHeight"));
  EXPECT_TRUE(types::IsFork(0, "ForkEnableParaRegExec"));
}

// The block hash switches rules at "ForkBlockHash" (209186). The expected
// digests are SHA-256 over header encodings written out field by field:
// the old rule encodes version (1), parentHash (2), txHash (3), height (5)
// and blockTime (6); the new one adds stateHash (4), txCount (9) and
// difficulty (11).
TEST_F(StartupTitle, BlockHashRuleChangesAtTheFork) {
  struct Case {
    int64_t height;
    const char* old_rule;
    const char* new_rule;
    bool new_in_force;
  } cases[] = {
      {209185, "e302513bc5d766b470367cc32963816e2303645e2f4e9639b7e48c160a10e389",
       "659505c2792b7d4044440e98ec711993993c33bdc75088985bab03e91b120477", false},
      {209186, "6327845a0f1268e99092073b1eed95e00c21d833d1c76cefd2b75d81c10311b8",
       "2ed9836e7d10f09cf95ef3ea9619e795c88eeee11bd4e1c1d77f47d1ba68665e", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    types::Block block;
    block.set_version(1);
    block.set_parenthash("parent");
    block.set_txhash("txhash");
    block.set_statehash("state");
    block.set_height(c.height);
    block.set_blocktime(1700000000);
    block.set_difficulty(7);
    block.add_txs()->set_execer("coins");
    EXPECT_EQ(ToHex(types::HashOld(block)), std::string("0x") + c.old_rule);
    EXPECT_EQ(ToHex(types::HashNew(block)), std::string("0x") + c.new_rule);
    EXPECT_EQ(ToHex(types::Hash(block)),
              std::string("0x") + (c.new_in_force ? c.new_rule : c.old_rule));
  }
}

}  // namespace
}  // namespace corvane
