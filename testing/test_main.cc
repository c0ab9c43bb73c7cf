// The main of every test binary: the library's start-up first, as in every
// tool, then the tests. CORVANE_TEST_SIMD_LEVEL ("scalar", "sse2", "avx2")
// lowers the scanners' vector level first (capped at what the processor
// runs), so that one suite reaches each of their paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "corvane/common/internal/simd_level.h"
#include "corvane/init/startup.h"

int main(int argc, char** argv) {
  corvane::Startup();
  if (const char* name = std::getenv("CORVANE_TEST_SIMD_LEVEL"); name != nullptr && *name != '\0') {
    const auto level = corvane::internal::ParseSimdLevel(name);
    if (!level) {
      std::fprintf(stderr, "CORVANE_TEST_SIMD_LEVEL: unknown level \"%s\"\n", name);
      return 2;
    }
    corvane::internal::SetSimdLevelForTesting(*level);
  }
  ::testing::InitGoogleTest(&argc, argv);
  // Start-up leaves a watchdog thread running: fork-and-exec death tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
