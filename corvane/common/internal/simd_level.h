// The one switch between the vector steps of the text scanners (the hex
// decoder and encoder, the JSON reader's mark scan, the JSON-RPC client's
// stream parser) and their plain loops.
//
// At load time the level is the widest the processor runs: kAvx2 when it has
// AVX2, else kSse2 on x86 (which always has SSE2), else kScalar. Every
// scanner reads ActiveSimdLevel() and takes no step wider than it, so tests
// can lower it to reach the narrower paths on any machine:
//
//   for (SimdLevel level : AvailableSimdLevels()) {
//     SetSimdLevelForTesting(level);
//     ...  // the same cases, over this path
//   }
//
// The test binaries' main reads CORVANE_TEST_SIMD_LEVEL ("scalar", "sse2",
// "avx2") and sets it before any test runs; ctest runs the suites of the
// scanners once for each level (corvane_test ... SIMD_LEVELS).
//
// Thread contract: the level is an atomic; set it only while no scan runs.
#ifndef CORVANE_COMMON_INTERNAL_SIMD_LEVEL_H_
#define CORVANE_COMMON_INTERNAL_SIMD_LEVEL_H_

#include <atomic>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::internal {

// Wider levels include the narrower ones.
enum class SimdLevel : int {
  kScalar = 0,
  kSse2 = 1,
  kAvx2 = 2
};

// The widest level this processor and this build run.
SimdLevel CpuSimdLevel();

// The level the scanners use now. Defined beside the probe, so that a
// scanner that reads it links the probe in too.
extern std::atomic<int> g_simd_level;
inline SimdLevel ActiveSimdLevel() {
  return static_cast<SimdLevel>(g_simd_level.load(std::memory_order_relaxed));
}

// Sets the level to `level`, or to CpuSimdLevel() when that is narrower,
// and returns what was set. The library never calls it.
SimdLevel SetSimdLevelForTesting(SimdLevel level);

// Every level from kScalar up to CpuSimdLevel().
std::vector<SimdLevel> AvailableSimdLevels();

// "scalar", "sse2", "avx2"; and back (nullopt for any other text).
std::string_view SimdLevelName(SimdLevel level);
std::optional<SimdLevel> ParseSimdLevel(std::string_view name);

}  // namespace corvane::internal

#endif  // CORVANE_COMMON_INTERNAL_SIMD_LEVEL_H_
