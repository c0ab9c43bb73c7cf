/*
 * Drives the two account tallies with encoded records and checks the sums, the stop signal,
 * standard output and the log. The total of coins is fed through a small walk that stops when a
 * step asks it to, as a store would; the executor balance is fed by direct calls. Both are also
 * given a value that does not decode and sums beyond 64 bits. Each test captures the log before
 * its first step, so the lines it compares are its own.
 */
#include "corvane/types/tally.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "corvane/common/log/internal/capture.h"
#include "proto/account.pb.h"

namespace types {
namespace {

using corvane::log::internal::CaptureRoot;
using Lines = std::vector<std::string>;

std::string AccountBytes(int64_t balance, int64_t frozen) {
  Account a;
  a.set_balance(balance);
  a.set_frozen(frozen);
  a.set_addr("a");
  return a.SerializeAsString();
}

// The last byte has its high bit set, which promises another byte of the number that never comes,
// so parsing fails.
const std::string kUndecodable = "\x10\xff";

struct Record {
  std::string key, value;
};

// Runs a walk as a store would: records in key order until a step asks to
// stop. Gives the number of steps taken and what they wrote to standard
// output.
std::pair<size_t, std::string> Walk(ReplyGetTotalCoins& total, const std::vector<Record>& records) {
  ::testing::internal::CaptureStdout();
  // Counts the step that asks to stop as well, so a walk cut short at its third record reports 3.
  // The captured output is fetched after the loop on either way out, which ends the capture before
  // the next walk starts one.
  size_t steps = 0;
  for (const Record& r : records) {
    ++steps;
    if (IterateRangeByStateHash(&total, r.key, r.value)) break;
  }
  return {steps, ::testing::internal::GetCapturedStdout()};
}

TEST(TotalCoins, CountsBalancesUpToCountAndMarksWhereToResume) {
  const std::vector<Record> records = {
      {"coins-zel-a", AccountBytes(10, 100)},
      {"coins-zel-b", AccountBytes(20, 200)},
      {"coins-zel-c", AccountBytes(40, 400)},
  };
  // With count 2, a and b are added (10 + 20 = 30) and the third step finds num equal to count, so
  // c becomes the resume key without being counted. Count 0 and count -1 both stop at the first
  // key, because num starts at 0 and is not below them. The frozen amounts are ten times larger,
  // so adding one by mistake would show.
  const struct {
    int64_t count;
    size_t steps;
    int64_t num, amount;
    const char* next_key;
  } cases[] = {
      {2, 3, 2, 30, "coins-zel-c"},
      {0, 1, 0, 0, "coins-zel-a"},
      {3, 3, 3, 70, ""},  // the walk ends by itself
      {-1, 1, 0, 0, "coins-zel-a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    CaptureRoot log;
    ReplyGetTotalCoins total;
    total.set_count(c.count);
    auto [steps, out] = Walk(total, records);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(total.num(), c.num);
    EXPECT_EQ(total.amount(), c.amount);
    EXPECT_EQ(total.nextkey(), c.next_key);
    std::string want;
    // Every step writes its key, including the one that stops the walk, so the expected output has
    // as many lines as steps.
    for (size_t i = 0; i < c.steps; ++i) {
      want += "ReplyGetTotalCoins.IterateRangeByStateHash key " + records[i].key + "\n";
    }
    EXPECT_EQ(out, want);
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST(TotalCoins, UndecodableRecordStopsTheWalkWithoutNextKey) {
  CaptureRoot log;
  ReplyGetTotalCoins total;
  total.set_count(5);
  // The count of 5 leaves room for all the records, so only the bad value of k2 can end the walk.
  // k3 must not be reached, and the 7 from k1 stays in the total.
  auto [steps, out] = Walk(total, {{"k1", AccountBytes(7, 0)}, {"k2", kUndecodable}, {"k3", ""}});
  EXPECT_EQ(steps, 2u);
  EXPECT_EQ(total.num(), 1);
  EXPECT_EQ(total.amount(), 7);
  EXPECT_EQ(total.nextkey(), "");
  EXPECT_EQ(log.Lines(), (Lines{"lvl=eror msg=ReplyGetTotalCoins.IterateRangeByStateHash "
                                "module=types err=\"proto: cannot parse invalid wire-format data "
                                "for types.Account\"\n"}));
}

TEST(TotalCoins, KeysAreWrittenAsTheirBytes) {
  CaptureRoot log;
  ReplyGetTotalCoins total;
  total.set_count(1);
  // The explicit length of 8 is needed because the key holds a zero byte, at which a plain literal
  // would end. Control bytes and the newline must come out unescaped.
  const std::string key = std::string("k\0\x1b[2J\xff\n", 8);
  auto [steps, out] = Walk(total, {{key, AccountBytes(1, 0)}});
  EXPECT_EQ(out, "ReplyGetTotalCoins.IterateRangeByStateHash key " + key + "\n");
}

TEST(TotalCoins, SumsWrapInsteadOfOverflowing) {
  CaptureRoot log;
  ReplyGetTotalCoins total;
  total.set_count(3);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  auto [steps, out] = Walk(total, {{"a", AccountBytes(kMax, 0)}, {"b", AccountBytes(2, 0)}});
  // Adding 2 to 2^63 - 1 gives 2^63 + 1, which wraps to -2^63 + 1.
  EXPECT_EQ(total.amount(), std::numeric_limits<int64_t>::min() + 1);
}

TEST(ExecBalance, AddItemAddsAndAppends) {
  CaptureRoot log;
  ReplyGetExecBalance tally;
  AddItem(&tally, "exec-1", AccountBytes(5, 3));
  AddItem(&tally, std::string("exec\0-2", 7), AccountBytes(-1, 10));
  // The total is (5 + 3) + (-1 + 10) = 17, made up of 4 active and 13 frozen. The negative balance
  // is added like any other value.
  EXPECT_EQ(tally.amount(), 17);
  EXPECT_EQ(tally.amountactive(), 4);
  EXPECT_EQ(tally.amountfrozen(), 13);
  ASSERT_EQ(tally.items_size(), 2);
  EXPECT_EQ(tally.items(0).execaddr(), "exec-1");
  EXPECT_EQ(tally.items(0).active(), 5);
  EXPECT_EQ(tally.items(0).frozen(), 3);
  EXPECT_EQ(tally.items(1).execaddr(), std::string("exec\0-2", 7));
  EXPECT_EQ(log.Lines(),
            (Lines{
                "lvl=info msg=acc: module=types value=\"balance: 5 frozen: 3 addr: \\\"a\\\"\"\n",
                "lvl=info msg=acc: module=types value=\"balance: -1 frozen: 10 addr: \\\"a\\\"\"\n",
            }));
}

TEST(ExecBalance, UndecodableRecordChangesNothing) {
  CaptureRoot log;
  ReplyGetExecBalance tally;
  AddItem(&tally, "exec-1", AccountBytes(5, 3));
  // Comparing the whole encoded tally covers the three sums and the item list at once.
  const std::string before = tally.SerializeAsString();
  AddItem(&tally, "exec-2", kUndecodable);
  EXPECT_EQ(tally.SerializeAsString(), before);
  // One line is the info line of the good record, the other the error. The bad record gets no
  // "acc:" line, since decoding comes before logging.
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[1],
            "lvl=eror msg=ReplyGetExecBalance.AddItem module=types "
            "err=\"proto: cannot parse invalid wire-format data for "
            "types.Account\"\n");
}

TEST(ExecBalance, SumsWrapAndStayConsistent) {
  CaptureRoot log;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  ReplyGetExecBalance tally;
  AddItem(&tally, "x", AccountBytes(kMax, kMax));
  AddItem(&tally, "y", AccountBytes(kMax, 1));
  EXPECT_EQ(tally.amountactive(), -2);  // 2 * max wraps to -2
  // The largest value plus 1 wraps to the smallest. The total is compared as unsigned numbers
  // because adding -2 to this value as signed integers would itself overflow.
  EXPECT_EQ(tally.amountfrozen(), std::numeric_limits<int64_t>::min());
  // amount = amountActive + amountFrozen, modulo 2^64
  EXPECT_EQ(static_cast<uint64_t>(tally.amount()), static_cast<uint64_t>(tally.amountactive()) +
                                                       static_cast<uint64_t>(tally.amountfrozen()));
  // Only the sums wrap; each item keeps the amounts of its own record.
  EXPECT_EQ(tally.items(0).active(), kMax);
}

}  // namespace
}  // namespace types
