// The order of the logging, common-package and chain-configuration parts of
// start-up, and the state they leave behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "corvane/common/log/log.h"
#include "corvane/common/pointer.h"
#include "corvane/init/startup.h"
#include "corvane/types/config.h"
#include "corvane/types/errors.h"
#include "corvane/types/executor.h"
#include "corvane/types/fork.h"
#include "corvane/types/receipt.h"

namespace corvane {
namespace {

size_t StepIndex(const std::string& step) {
  const auto& steps = StartupTrace();
  auto it = std::find(steps.begin(), steps.end(), step);
  EXPECT_NE(it, steps.end()) << step;
  return static_cast<size_t>(it - steps.begin());
}

TEST(StartupOrder, FinerStepsRunInOrderInsideTheirStep) {
  // Each finer step, the step it belongs to, in the order they must run.
  const std::pair<const char*, const char*> want[] = {
      {"log", "log"},
      {"common.pointers", "common"},
      {"common.random", "common"},
      {"common.watchdog", "common"},
      {"types.config", "types"},
      {"types.system-log", "types"},
      {"types.errors", "types"},
      {"types.executors", "types"},
      {"types.logger", "types"},
      {"types.config-defaults", "types"},
      {"types.constants", "types"},
      {"types.rand-seed", "types"},
      {"types.forks", "types"},
  };
  const auto& detail = StartupDetail();
  size_t last = 0;
  for (const auto& [name_, step] : want) {
    const std::string name = name_;  // a plain local, for the lambda below
    SCOPED_TRACE(name);
    auto it = std::find_if(detail.begin(), detail.end(),
                           [&](const StartupDetailEntry& e) { return e.name == name; });
    ASSERT_NE(it, detail.end());
    size_t pos = static_cast<size_t>(it - detail.begin());
    EXPECT_GE(pos, last) << "runs after the finer step before it";
    last = pos;
    // Ran after every step before its own and before its own was recorded.
    EXPECT_EQ(it->steps_done, StepIndex(step));
  }
}

TEST(StartupOrder, StateLeftBehind) {
  EXPECT_EQ(log::Root().MaxLevel(), log::LvlDebug);
  EXPECT_EQ(PointerCount(), 0u);
  EXPECT_EQ(types::ChainErrors().size(), 164u);
  EXPECT_EQ(types::SystemLog().size(), 15u);
  EXPECT_EQ(types::LoadExecutorType("coins"), nullptr);
  EXPECT_TRUE(types::HasConf("TxHeight"));
  EXPECT_EQ(types::SystemFork().GetAll("corvane")->size(), 21u);
  EXPECT_EQ(types::GetTitle(), "");
}

}  // namespace
}  // namespace corvane
