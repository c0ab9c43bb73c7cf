/*
 * Probes the processor once, during static initialisation, and keeps two results: the constant
 * kCpuLevel, which is the ceiling, and the atomic g_simd_level, which scanners read and tests may
 * lower. Clamping and listing treat levels as integers, so they rely on the enumerators running
 * from 0 upward without gaps.
 */
#include "corvane/common/internal/simd_level.h"

namespace corvane::internal {

std::atomic<int> g_simd_level{0};

namespace {

SimdLevel Probe() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") != 0) return SimdLevel::kAvx2;
#endif
#if defined(__SSE2__)
  return SimdLevel::kSse2;
#else
  return SimdLevel::kScalar;
#endif
}

// Probed at load time; before that the level reads kScalar, which only
// means the plain loops.
const SimdLevel kCpuLevel = [] {
  const SimdLevel level = Probe();
  g_simd_level.store(static_cast<int>(level), std::memory_order_relaxed);
  return level;
}();

}  // namespace

SimdLevel CpuSimdLevel() { return kCpuLevel; }

SimdLevel SetSimdLevelForTesting(SimdLevel level) {
  // Clamps to the ceiling: asking for kAvx2 (2) where kCpuLevel is kSse2 (1) stores and returns
  // kSse2.
  const SimdLevel set = static_cast<int>(level) < static_cast<int>(kCpuLevel) ? level : kCpuLevel;
  g_simd_level.store(static_cast<int>(set), std::memory_order_relaxed);
  return set;
}

std::vector<SimdLevel> AvailableSimdLevels() {
  std::vector<SimdLevel> levels;
  for (int l = 0; l <= static_cast<int>(kCpuLevel); ++l)
    levels.push_back(static_cast<SimdLevel>(l));
  return levels;
}

std::string_view SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::kScalar: return "scalar";
    case SimdLevel::kSse2: return "sse2";
    case SimdLevel::kAvx2: return "avx2";
  }
  return "scalar";
}

std::optional<SimdLevel> ParseSimdLevel(std::string_view name) {
  // Compares against SimdLevelName itself, so the two directions cannot drift apart.
  for (SimdLevel level : {SimdLevel::kScalar, SimdLevel::kSse2, SimdLevel::kAvx2}) {
    if (name == SimdLevelName(level)) return level;
  }
  return std::nullopt;
}

}  // namespace corvane::internal
