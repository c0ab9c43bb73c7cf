/*
 * Exercises the registry, the title helpers and the clock against process-wide state that start-up
 * must already have filled. The tests share one table: those that change the title or the fees put
 * them back, while the extra keys they store stay behind. Faults end the process, so they are
 * checked in death tests, whose statement runs in a child process and leaves this table unchanged.
 */
#include "corvane/types/config.h"

#include <gtest/gtest.h>

#include "corvane/common/log/internal/capture.h"
#include "corvane/types/errors.h"
#include "corvane/types/internal/title.h"

namespace types {
namespace {

using corvane::log::internal::CaptureRoot;
using Lines = std::vector<std::string>;

// Sets the current title for one test and puts the empty title back.
struct TitleScope {
  explicit TitleScope(std::string t) { internal::SetTitle(std::move(t)); }
  // Runs even when an ASSERT leaves the test early. It stores the empty title, not the previous
  // one, so scopes must not be nested.
  ~TitleScope() { internal::SetTitle(""); }
};

TEST(Config, StartupDefaults) {
  const struct {
    const char* key;
    // Variant equality compares the held type before the value, so a stored integer 0 would not
    // match false.
    ConfValue want;
  } cases[] = {
      {"TestNet", false},
      {"MinFee", int64_t{100000}},
      {"MaxFee", int64_t{1000000000}},
      {"MinBalanceTransfer", int64_t{1000000}},
      {"cfg.corvane", std::string()},
      {"cfg.local", std::string()},
      {"TxHeight", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto v = G(c.key);
    // Stops here on a missing key, because the next line dereferences the result.
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, c.want);
  }
  EXPECT_EQ(GetTitle(), "");
}

TEST(Config, MissingKeyIsLoggedAndNotFound) {
  // Has to exist before the call to G, or the log line would be missed.
  CaptureRoot log;
  auto v = G("NoSuchKey");
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), ErrNotFound());
  EXPECT_EQ(log.Lines(), Lines{"lvl=eror msg=\"chain config NoSuchKey not found\" module=types\n"});
  EXPECT_FALSE(HasConf("NoSuchKey"));
}

TEST(Config, StoreReplaceAndPresence) {
  S("test.empty", "");
  S("test.off", false);
  // Presence does not depend on the value, so an empty text and false both count.
  EXPECT_TRUE(HasConf("test.empty"));
  EXPECT_TRUE(HasConf("test.off"));
  // An int goes through the integral overload and is held as int64_t.
  S("test.n", 5);
  S("test.n", std::string("five"));  // a later store replaces, type and all
  EXPECT_EQ(*G("test.n"), ConfValue(std::string("five")));
  S("config", 1);  // the guard needs the whole prefix "config."
  EXPECT_EQ(*G("config"), ConfValue(int64_t{1}));
  EXPECT_FALSE(HasConf("Test.empty"));  // keys are case-sensitive
}

TEST(ConfigDeathTest, ReadOnlyPrefixStops) {
  // The title is empty here, so the guard faults. The anchors demand that nothing else is printed
  // to standard error.
  EXPECT_EXIT(S("config.Fee", 1), ::testing::ExitedWithCode(2), "^prefix config. is readonly\n$");
  EXPECT_EXIT(SetMinFee(-1), ::testing::ExitedWithCode(2), "^fee less than zero\n$");
}

TEST(Config, ReadOnlyPrefixIsWritableUnderTestTitles) {
  for (const char* title : {"local", "user.p.footest."}) {
    SCOPED_TRACE(title);
    TitleScope scope(title);
    CaptureRoot log;
    S("config.x", 3);
    EXPECT_EQ(*G("config.x"), ConfValue(int64_t{3}));
    EXPECT_EQ(log.Lines(),
              Lines{"lvl=eror msg=\"modify config.x is only for test\" module=types\n"});
  }
}

TEST(ConfigDeathTest, ReadOnlyPrefixUnderOtherTitles) {
  // This title has the prefix and three dots but does not end in "test.", so it stays read-only.
  TitleScope scope("user.p.foo.");
  EXPECT_EXIT(S("config.x", 1), ::testing::ExitedWithCode(2), "prefix config. is readonly");
}

TEST(Config, SetMinFeeStoresAllThree) {
  // Zero is the lowest fee accepted, and both products are then zero as well.
  SetMinFee(0);
  EXPECT_EQ(*G("MinFee"), ConfValue(int64_t{0}));
  EXPECT_EQ(*G("MaxFee"), ConfValue(int64_t{0}));
  EXPECT_EQ(*G("MinBalanceTransfer"), ConfValue(int64_t{0}));
  SetMinFee(7);
  EXPECT_EQ(*G("MaxFee"), ConfValue(int64_t{70000}));
  EXPECT_EQ(*G("MinBalanceTransfer"), ConfValue(int64_t{70}));
  // Puts the start-up fee back, since StartupDefaults may run after this test when the order is
  // shuffled.
  SetMinFee(100000);
}

TEST(Config, IsTestPara) {
  const struct {
    const char* title;
    bool want;
  } cases[] = {
      {"user.p.footest.", true},
      {"user.p.test.", true},
      {"user.p.foo.", false},
      {"user.p.a.test.", false},
      {"user.p.footest", false},
      {"user.footest.", false},
      {"", false},
      {"user.p.foo.test.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(internal::isTestPara(c.title), c.want) << c.title;
}

TEST(Config, GetParaExecTitleName) {
  const struct {
    const char* exec;
    const char* title;
    // An empty name still counts, as in "user.p..coins", but a dot after the prefix is required.
    bool ok;
  } cases[] = {
      {"user.p.alpha.coins", "user.p.alpha.", true},
      {"user.p.alpha.user.evm.x", "user.p.alpha.", true},
      {"user.p.alpha", "", false},
      {"user.p..coins", "user.p..", true},
      {"user.p.", "", false},
      {"coins", "", false},
      {"user.evm.x", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec);
    auto [title, ok] = GetParaExecTitleName(c.exec);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(ok, c.ok);
  }
}

TEST(Config, NowIsTheWallClock) {
  auto before = std::chrono::system_clock::now();
  // The reading must fall between two direct ones, which holds unless the system clock is set back
  // meanwhile.
  auto now = Now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, std::chrono::system_clock::now());
}

}  // namespace
}  // namespace types
