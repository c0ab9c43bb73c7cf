/*
 * Checks how a configuration value is chosen by height, both through whole tables of keys and on a
 * bare versionList. Most tests fill an mversion, run UpdateFork to turn fork-carrying keys into
 * version lists, then ask Get on either side of a fork height. Fork heights come from the system
 * schedule under the process-wide current title, which the fixture sets before each test and
 * empties after it. Tests that expect log lines capture the root logger from the point where the
 * capture object is made.
 */
#include "corvane/types/internal/title.h"
#include "corvane/types/mversion.h"

#include <gtest/gtest.h>

#include "corvane/common/log/internal/capture.h"
#include "corvane/types/errors.h"
#include "corvane/types/fork.h"

namespace types {
namespace {

using corvane::log::internal::CaptureRoot;
using Lines = std::vector<std::string>;

// A chain title of the tests' own in the system schedule, made the current
// title for the test so that fork heights resolve.
class MversionTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite; the schedule entries stay for all of its tests.
  static void SetUpTestSuite() {
    SystemFork().SetFork(kTitle, "F1", 100);
    SystemFork().SetFork(kTitle, "F2", 200);
    SystemFork().SetDappFork(kTitle, "dapp", "DF", 150);
  }
  void SetUp() override { internal::SetTitle(kTitle); }
  void TearDown() override { internal::SetTitle(""); }

  // Needs a successful result that holds an int64_t, so check v first where a failure is possible.
  static int64_t Int(const corvane::Result<ConfValue>& v) { return std::get<int64_t>(*v); }
  static constexpr const char* kTitle = "mvertest";
};

TEST_F(MversionTest, ValueByHeight) {
  mversion m(kTitle, {{"mver.fee", 1},
                      {"mver.F1.fee", 2},
                      {"mver.F2.fee", 3},
                      {"mver.dapp.fee", 10},
                      {"mver.dapp.DF.fee", 11},
                      {"F1.fee", 20},
                      {"mver.NotAFork.fee", 30}});
  // DF is a dapp fork, so its key still carries the bare name: mver.dapp.fee gives 10 at 149 and
  // 11 from 150 on. F1.fee has no part before the fork name and NotAFork is not in the schedule,
  // so both stay plain keys.
  m.UpdateFork();
  const struct {
    const char* key;
    int64_t height;
    int64_t want;
  } cases[] = {
      {"mver.fee", -1, 1},          {"mver.fee", 99, 1},        {"mver.fee", 100, 2},
      {"mver.fee", 199, 2},         {"mver.fee", 200, 3},       {"mver.fee", 1000000, 3},
      {"mver.dapp.fee", 149, 10},   {"mver.dapp.fee", 150, 11}, {"F1.fee", 500, 20},
      {"mver.NotAFork.fee", 0, 30}, {"mver.F1.fee", 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " at " + std::to_string(c.height));
    auto v = m.Get(c.key, c.height);
    ASSERT_TRUE(v);
    EXPECT_EQ(Int(v), c.want);
  }
  // Only the two fork-carrying families made version lists.
  EXPECT_EQ(m.versions().size(), 2u);
  EXPECT_EQ(m.versions().at("mver.fee").heights(), (std::vector<int64_t>{100, 200}));

  m.UpdateFork();  // a second run adds nothing
  EXPECT_EQ(m.versions().at("mver.fee").heights(), (std::vector<int64_t>{100, 200}));
}

TEST_F(MversionTest, MissingValuesAreLoggedAndNotFound) {
  mversion m(kTitle, {{"a.F1.b", 5}});
  m.UpdateFork();
  CaptureRoot log;
  auto below = m.Get("a.b", 50);  // versions exist, but no plain value
  ASSERT_FALSE(below);
  EXPECT_EQ(below.error(), ErrNotFound());
  // From height 100 the list leads to a.F1.b, which exists. Below it the base key a.b is read, and
  // that has no value.
  EXPECT_EQ(Int(m.Get("a.b", 100)), 5);
  EXPECT_FALSE(m.Get("x.y", 0));
  EXPECT_EQ(log.Lines(), (Lines{"lvl=eror msg=\"mver config a.b not found\" module=types\n",
                                "lvl=eror msg=\"mver config x.y not found\" module=types\n"}));
}

TEST_F(MversionTest, SameHeightKeepsTheGreaterName) {
  // Both orders of adding must end with F4; only the order that replaces F3 warns.
  for (bool greater_first : {false, true}) {
    SCOPED_TRACE(greater_first);
    versionList l("p.s", "p", "s");
    CaptureRoot log;
    ASSERT_TRUE(l.addItem(300, "p.s", greater_first ? "F4" : "F3"));
    ASSERT_TRUE(l.addItem(300, "p.s", greater_first ? "F3" : "F4"));
    EXPECT_EQ(l.heights(), (std::vector<int64_t>{300}));
    EXPECT_EQ(l.GetForkName(300), "p.F4.s");
    EXPECT_EQ(l.GetForkName(299), "p.s");
    if (greater_first) {
      EXPECT_TRUE(log.Lines().empty());
    } else {
      EXPECT_EQ(log.Lines(), (Lines{"lvl=warn msg=\"p.s same fork height is set: old name is 'F3' "
                                    "new name is 'F4'\" module=types\n"}));
    }
  }
}

TEST_F(MversionTest, VersionListRules) {
  versionList l("p.s", "p", "s");
  EXPECT_EQ(l.GetForkName(1000), "p.s");  // no heights yet
  auto st = l.addItem(10, "other.key", "F1");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "version list key not the same");
  EXPECT_TRUE(l.heights().empty());
  ASSERT_TRUE(l.addItem(20, "p.s", "app.F2"));
  ASSERT_TRUE(l.addItem(10, "p.s", "F1"));
  // The heights went in as 20, then 10; they must be ascending before GetForkName is asked.
  l.Sort();
  EXPECT_EQ(l.heights(), (std::vector<int64_t>{10, 20}));
  EXPECT_EQ(l.GetForkName(15), "p.F1.s");
  EXPECT_EQ(l.GetForkName(20), "p.F2.s");  // a dapp fork's own name
}

TEST_F(MversionTest, HeightsComeFromTheCurrentTitle) {
  internal::SetTitle("");  // as in a real run: no schedule for the empty title
  mversion m(kTitle, {{"k.fee", 1}, {"k.F1.fee", 2}});
  CaptureRoot log;
  m.UpdateFork();
  // With no schedule for the title, F1 resolves to MaxHeight, so height 1000 still reads the base
  // value 1. The title given to the constructor does not help.
  EXPECT_EQ(m.versions().at("k.fee").heights(), (std::vector<int64_t>{MaxHeight}));
  EXPECT_EQ(Int(m.Get("k.fee", 1000)), 1);
  EXPECT_EQ(log.Lines(), (Lines{"lvl=eror msg=\"getfork title not exisit -> \" module=types "
                                "title= key=F1\n"}));
}

}  // namespace
}  // namespace types
