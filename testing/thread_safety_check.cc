// Compiled, not run, by the clang builds' tests ThreadSafetyAnalysis*: with
// CORVANE_UNGUARDED_READ a guarded member is read without its lock, which
// -Wthread-safety -Werror must refuse; without it the same class compiles.
#include "corvane/common/thread_annotations.h"

class Counter {
 public:
  void Add(int n) {
    corvane::MutexLock hold(&mu_);
    total_ += n;
  }
  int Total() {
#if defined(CORVANE_UNGUARDED_READ)
    return total_;
#else
    corvane::MutexLock hold(&mu_);
    return total_;
#endif
  }

 private:
  corvane::Mutex mu_;
  int total_ GUARDED_BY(mu_) = 0;
};

int Use() {
  Counter c;
  c.Add(1);
  return c.Total();
}
