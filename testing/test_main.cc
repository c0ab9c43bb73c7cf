// The main of every test binary: the library's start-up first, as in every
// tool, then the tests.
#include <gtest/gtest.h>

#include "corvane/init/startup.h"

int main(int argc, char** argv) {
  corvane::Startup();
  ::testing::InitGoogleTest(&argc, argv);
  // Start-up leaves a watchdog thread running: fork-and-exec death tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
