/*
 * Pins down the fork schedule from two sides: the process-wide system schedule as start-up leaves
 * it, and local Forks objects that each test fills itself. The system tests never lay the schedule
 * down themselves, so they depend on start-up having already done it, and they only read it, since
 * the one attempt to write to it runs inside a death test. Lookups are checked for their answer
 * and for the exact log lines they leave, while faults that stop the process are checked by exit
 * code and message. The remaining tests change, clone and bulk-edit tables, then read the heights
 * back to show which tables were touched.
 */
#include "corvane/types/fork.h"

#include <gtest/gtest.h>

#include "corvane/common/log/internal/capture.h"
#include "corvane/types/errors.h"

namespace types {
namespace {

using corvane::log::internal::CaptureRoot;
using Lines = std::vector<std::string>;

TEST(SystemFork, CorvaneScheduleAfterStartup) {
  const std::pair<const char*, int64_t> want[] = {
      {"ForkChainParamV1", 110000},
      {"ForkChainParamV2", 1692674},
      {"ForkCheckTxDup", 75260},
      {"ForkBlockHash", 209186},
      {"ForkMinerTime", 350000},
      {"ForkTransferExec", 408400},
      {"ForkExecKey", 408400},
      {"ForkWithdraw", 480000},
      {"ForkTxGroup", 408400},
      {"ForkResetTx0", 453400},
      {"ForkExecRollback", 706531},
      {"ForkTxHeight", 806578},
      {"ForkCheckBlockTime", 1200000},
      {"ForkMultiSignAddress", 1298600},
      {"ForkStateDBSet", 1572391},
      {"ForkBlockCheck", 1560000},
      {"ForkLocalDBAccess", 1572391},
      {"ForkTxGroupPara", 1687250},
      {"ForkBase58AddressCheck", 1800000},
      {"ForkEnableParaRegExec", 0},
      {"ForkCacheDriver", 2580000},
  };
  const Forks::Table* all = SystemFork().GetAll("corvane");
  ASSERT_NE(all, nullptr);
  // The equal size rules out extra forks and the loop below rules out missing ones, because an
  // absent name would answer MaxHeight and match no row.
  EXPECT_EQ(all->size(), std::size(want));
  for (const auto& [name, height] : want)
    EXPECT_EQ(SystemFork().GetFork("corvane", name), height) << name;
  // The "local title" death case below relies on this table being absent.
  EXPECT_EQ(SystemFork().GetAll("local"), nullptr);
  EXPECT_EQ(SystemFork().GetAll(""), nullptr);
}

TEST(SystemFork, InForceIsInclusive) {
  const Forks& f = SystemFork();
  EXPECT_FALSE(f.IsFork("corvane", 806577, "ForkTxHeight"));
  EXPECT_TRUE(f.IsFork("corvane", 806578, "ForkTxHeight"));
  EXPECT_TRUE(f.IsFork("corvane", -1, "ForkTxHeight"));
  EXPECT_TRUE(f.IsFork("corvane", 0, "ForkEnableParaRegExec"));
  // Only -1 is special: -2 is compared like a real height and falls below the fork's 0.
  EXPECT_FALSE(f.IsFork("corvane", -2, "ForkEnableParaRegExec"));
}

TEST(SystemFork, MissesAreLoggedAndNeverInForce) {
  CaptureRoot log;
  EXPECT_EQ(SystemFork().GetFork("corvane", "ForkNope"), MaxHeight);
  EXPECT_EQ(SystemFork().GetFork("elsewhere", "ForkTxHeight"), MaxHeight);
  EXPECT_FALSE(SystemFork().HasFork("corvane", "ForkNope"));  // never logs
  // Three calls leave two lines. A missing key is named inside the message, while a missing title
  // is reported with title and key fields.
  EXPECT_EQ(log.Lines(), (Lines{
                             "lvl=eror msg=\"get fork key not exisit -> ForkNope\" module=types\n",
                             "lvl=eror msg=\"getfork title not exisit -> \" module=types "
                             "title=elsewhere key=ForkTxHeight\n",
                         }));
}

TEST(SystemFork, PackageIsForkReadsTheEmptyTitle) {
  CaptureRoot log;
  // No table exists under the empty title, so the lookup gives MaxHeight; -1 is still in force,
  // yet the lookup runs first and logs, which is why four calls make four lines.
  EXPECT_TRUE(IsFork(-1, "ForkBlockHash"));
  EXPECT_FALSE(IsFork(209186, "ForkBlockHash"));
  EXPECT_FALSE(IsFork(MaxHeight - 1, "ForkEnableParaRegExec"));
  // The missed lookup's MaxHeight is compared like any stored height, so a height equal to it
  // counts as in force.
  EXPECT_TRUE(IsFork(MaxHeight, "ForkEnableParaRegExec"));
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(
      lines[0],
      "lvl=eror msg=\"getfork title not exisit -> \" module=types title= key=ForkBlockHash\n");
}

TEST(ForksDeathTest, ProgrammingFaultsStop) {
  Forks f;
  f.SetFork("t", "ForkA", 1);
  f.SetDappFork("t", "dapp", "ForkB", 2);
  // With a table under "local", the "local key" case gets past the title test and stops on the key
  // instead.
  f.SetFork("local", "ForkA", 1);
  const struct {
    const char* name;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"dot in name", [&] { f.SetFork("t", "a.b", 1); }, "^name must not have dot\n$"},
      {"duplicate", [&] { SystemFork().SetFork("corvane", "ForkTxHeight", 1); },
       "^set dup fork corvane ForkTxHeight\n$"},
      {"dapp duplicate", [&] { f.SetDappFork("t", "dapp", "ForkB", 3); },
       "^set dup fork t dapp.ForkB\n$"},
      {"dapp dot in key", [&] { f.SetDappFork("t", "dapp", "x.y", 3); },
       "^name must not have dot\n$"},
      {"replace dot", [&] { f.ReplaceFork("t", "a.b", 1); }, "^name must not have dot\n$"},
      {"replace title", [&] { f.ReplaceFork("u", "ForkA", 1); }, "^replace a not exist title u\n$"},
      {"replace key", [&] { f.ReplaceFork("t", "ForkZ", 1); },
       "^replace a not exist key t ForkZ\n$"},
      {"replace dapp key", [&] { f.ReplaceDappFork("t", "dapp", "ForkZ", 1); },
       "^replace a not exist key t dapp.ForkZ\n$"},
      {"local title", [&] { SystemFork().GetFork("local", "ForkTxHeight"); },
       "^title not exisit -> local\n$"},
      {"local key", [&] { f.GetFork("local", "ForkZ"); }, "^key not exisit -> ForkZ\n$"},
      {"local at -1", [&] { SystemFork().IsFork("local", -1, "ForkTxHeight"); },
       "title not exisit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The call runs in a child process, so whatever it changes is lost and each case starts from
    // the same f and system schedule.
    EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(2), c.message);
  }
}

TEST(Forks, ReplaceAndDappForks) {
  Forks f;
  f.SetFork("t", "ForkA", 10);
  f.ReplaceFork("t", "ForkA", 20);
  EXPECT_EQ(f.GetFork("t", "ForkA"), 20);
  f.SetDappFork("t", "my.dapp", "ForkB", 5);  // only the key must be free of dots
  EXPECT_EQ(f.GetDappFork("t", "my.dapp", "ForkB"), 5);
  // Dapp forks share the title's table with plain ones, so the joined name finds the same entry.
  EXPECT_EQ(f.GetFork("t", "my.dapp.ForkB"), 5);
  f.ReplaceDappFork("t", "my.dapp", "ForkB", 6);
  EXPECT_FALSE(f.IsDappFork("t", 5, "my.dapp", "ForkB"));
  EXPECT_TRUE(f.IsDappFork("t", 6, "my.dapp", "ForkB"));
}

TEST(Forks, CloneAndBulkChanges) {
  Forks f;
  f.SetFork("a", "ForkA", 10);
  f.SetFork("a", "ForkB", 20);
  f.SetFork("b", "ForkA", 1);

  // Title "b" already exists, so both errors would apply here and the result shows which wins.
  auto st = f.Clone("missing", "b");  // the source is checked first
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), ErrCloneForkFrom());
  st = f.Clone("a", "b");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), ErrCloneForkToExist());
  // The refused clone left b at 1 instead of taking a's 10.
  EXPECT_EQ(f.GetFork("b", "ForkA"), 1);

  ASSERT_TRUE(f.Clone("a", "c"));
  f.ReplaceFork("c", "ForkA", 99);  // independent afterwards
  EXPECT_EQ(f.GetFork("a", "ForkA"), 10);

  ASSERT_TRUE(f.CloneZero("a", "z"));
  // ForkB was 20 in a; its copy in z is 0, so height 0 is already enough.
  EXPECT_TRUE(f.IsFork("z", 0, "ForkB"));
  EXPECT_EQ(f.GetFork("a", "ForkB"), 20);
  ASSERT_TRUE(f.CloneMaxHeight("a", "m"));
  EXPECT_EQ(f.GetFork("m", "ForkA"), MaxHeight);
  st = f.CloneZero("a", "z");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), ErrCloneForkToExist());

  f.SetAllFork("nowhere", 5);
  // SetAllFork did not create a table for the unknown title.
  EXPECT_EQ(f.GetAll("nowhere"), nullptr);
  f.SetAllFork("a", 7);
  EXPECT_EQ(f.GetFork("a", "ForkB"), 7);
  (*f.GetAll("a"))["ForkA"] = 3;  // the live table
  EXPECT_EQ(f.GetFork("a", "ForkA"), 3);
}

}  // namespace
}  // namespace types
