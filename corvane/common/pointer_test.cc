/*
 * Exercises the registry, the watchdog's report and failure path, and the generators. The registry
 * must be set up before the tests run, since nothing here calls InitPointers. The watchdog's text
 * is checked by capturing stderr, so the process's sink must write there.
 */
#include "corvane/common/pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/common/random.h"
#include "testing/no_new_threads.h"

namespace corvane {
namespace {

TEST(PointerRegistry, StoresFindsAndRemoves) {
  auto obj = std::make_shared<int>(7);
  int64_t id = StorePointer(obj);
  auto got = GetPointer(id);
  ASSERT_TRUE(got);
  // Comparing shared_ptrs compares addresses, so this proves that the same object comes back, not
  // merely another 7.
  EXPECT_EQ(*got, obj);
  RemovePointer(id);
  auto missing = GetPointer(id);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ErrPointerNotFound());
  EXPECT_EQ(ErrPointerNotFound().message(), "ErrPointerNotFound");
  EXPECT_EQ(ErrNetWorkDealy().message(), "ErrNetWorkDealy");
  EXPECT_FALSE(ErrPointerNotFound() == ErrNetWorkDealy());
}

// Stores n entries and removes them again at the end of the scope.
struct Entries {
  std::vector<int64_t> ids;
  explicit Entries(int n) {
    for (int i = 0; i < n; ++i) ids.push_back(StorePointer(std::make_shared<int>(i)));
  }
  // Also runs when an assertion returns early, so later count checks still start from zero.
  ~Entries() {
    for (int64_t id : ids) RemovePointer(id);
  }
};

TEST(Watchdog, WritesTheCountOnlyAboveTen) {
  ASSERT_EQ(PointerCount(), 0u);  // the library itself stores nothing
  {
    Entries ten(10);
    ::testing::internal::CaptureStderr();
    // Both rounds run on this thread, so the output is complete before it is read.
    internal::WatchdogLoop(std::chrono::milliseconds(1), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  {
    Entries eleven(11);
    ::testing::internal::CaptureStderr();
    internal::WatchdogLoop(std::chrono::milliseconds(1), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "<==>global pointer count =  11\n<==>global pointer count =  11\n");
  }
}

TEST(Watchdog, AThreadThatCannotStartIsTheError) {
  {
    corvane::testing::NoNewThreads no_threads;
    const Status st = internal::StartWatchdogThread();
    ASSERT_FALSE(st);
    // The tail is the system's text for EAGAIN, the error a refused thread creation gives.
    EXPECT_EQ(st.error().message(), "cannot start the watchdog: Resource temporarily unavailable");
  }
  // Start-up's watchdog runs already: nothing more to start.
  EXPECT_TRUE(StartWatchdog());
}

TEST(PseudoRandom, SeedMakesTheSequence) {
  PseudoRandom a, b;
  a.Seed(42);
  b.Seed(42);
  EXPECT_EQ(a.Uint64(), b.Uint64());
  for (int i = 0; i < 100; ++i) {
    // With a hundred draws, an upper bound that wrongly included 10 would almost surely show.
    int64_t v = a.Int63n(10);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 10);
  }
  EXPECT_EQ(a.Int63n(0), 0);
  // Start-up seeded the common generator from the clock, not with a fixed seed.
  PseudoRandom fixed;
  fixed.Seed(0);
  EXPECT_NE(CommonRandom().Uint64(), fixed.Uint64());
}

}  // namespace
}  // namespace corvane
