/*
 * Puts a 64-bit Mersenne Twister behind a mutex, so concurrent draws take turns on one sequence,
 * and builds the two shared generators on first use.
 */
#include "corvane/common/random.h"

#include "corvane/common/no_destructor.h"

namespace corvane {

void PseudoRandom::Seed(int64_t seed) {
  MutexLock lock(&mu_);
  gen_.seed(static_cast<uint64_t>(seed));
}

uint64_t PseudoRandom::Uint64() {
  MutexLock lock(&mu_);
  return gen_();
}

int64_t PseudoRandom::Int63n(int64_t n) {
  if (n <= 0) return 0;
  // Both ends are inclusive, so n = 10 draws 0 to 9.
  std::uniform_int_distribution<int64_t> dist(0, n - 1);
  MutexLock lock(&mu_);
  return dist(gen_);
}

PseudoRandom& CommonRandom() {
  static NoDestructor<PseudoRandom> r;
  return *r;
}

PseudoRandom& GlobalRandom() {
  static NoDestructor<PseudoRandom> r;
  return *r;
}

}  // namespace corvane
