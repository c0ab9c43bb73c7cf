#include "corvane/init/startup.h"

#include <gtest/gtest.h>

#include "corvane/types/errors.h"

namespace corvane {
namespace {

TEST(Startup, RunsStepsOnceInOrder) {
  Startup();  // the test main ran it already; a second call does nothing
  const std::vector<std::string> want = {"sha3",    "log",    "common",  "crypto",
                                         "address", "jsonpb", "drivers", "types"};
  EXPECT_EQ(StartupTrace(), want);
}

TEST(Startup, ChainErrorsExist) { EXPECT_EQ(types::ErrEmpty().message(), "ErrEmpty"); }

}  // namespace
}  // namespace corvane
