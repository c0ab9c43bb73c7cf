// Non-cryptographic pseudo-random generators, seeded from the clock at
// start-up. Not for keys: those come from crypto::CRandBytes.
//
// Thread contract: thread-safe.
#ifndef CORVANE_COMMON_RANDOM_H_
#define CORVANE_COMMON_RANDOM_H_

#include <cstdint>
#include <random>

#include "corvane/common/thread_annotations.h"

namespace corvane {

class PseudoRandom {
 public:
  void Seed(int64_t seed);
  uint64_t Uint64();
  // A value in [0, n); n must be positive (a non-positive n gives 0).
  int64_t Int63n(int64_t n);

 private:
  Mutex mu_;
  std::mt19937_64 gen_ GUARDED_BY(mu_);
};

// The common package's generator, seeded by its start-up.
PseudoRandom& CommonRandom();

// The process-wide generator, seeded by the chain data model's start-up.
PseudoRandom& GlobalRandom();

}  // namespace corvane

#endif  // CORVANE_COMMON_RANDOM_H_
