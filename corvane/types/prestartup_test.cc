// Process-wide state used before the library's start-up is a programming
// fault, not a crash on a null object. This binary does not run start-up.
#include <gtest/gtest.h>

#include "corvane/common/log/log.h"
#include "corvane/common/pointer.h"
#include "corvane/types/config.h"
#include "corvane/types/errors.h"
#include "corvane/types/executor.h"
#include "corvane/types/receipt.h"
#include "corvane/types/tlog.h"

namespace {

// EXPECT_EXIT runs its statement in a child process, so one stop does not keep the later checks
// from running. Each child must exit with code 2 and match the pattern on stderr, whose anchors
// leave no room for other output around the message.
TEST(BeforeStartupDeathTest, UseStops) {
  EXPECT_EXIT(types::ErrEmpty(), ::testing::ExitedWithCode(2),
              "^chain errors used before start-up\n$");
  EXPECT_EXIT((void)types::G("MinFee"), ::testing::ExitedWithCode(2),
              "^configuration used before start-up\n$");
  EXPECT_EXIT(types::SystemLog(), ::testing::ExitedWithCode(2),
              "^system log table used before start-up\n$");
  EXPECT_EXIT(types::LoadExecutorType("coins"), ::testing::ExitedWithCode(2),
              "^executor registry used before start-up\n$");
  // The null type is never the complaint here: the start-up check has to come before the argument
  // matters.
  EXPECT_EXIT(types::RegisterExecutorType("coins", nullptr), ::testing::ExitedWithCode(2),
              "^executor registry used before start-up\n$");
  EXPECT_EXIT(types::tlog(), ::testing::ExitedWithCode(2), "^types logger used before start-up\n$");
  // The logger and the pointer registry belong to the common library, yet they follow the same
  // rule.
  EXPECT_EXIT(corvane::log::Root(), ::testing::ExitedWithCode(2),
              "^logger used before start-up\n$");
  EXPECT_EXIT(corvane::PointerCount(), ::testing::ExitedWithCode(2),
              "^pointer registry used before start-up\n$");
}

}  // namespace
