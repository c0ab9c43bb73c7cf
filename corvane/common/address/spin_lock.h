// SpinLock: a lock for critical sections of a few hundred nanoseconds. It
// spins briefly, then yields, instead of putting the thread to sleep. A
// sleeping lock hands over in microseconds, longer than the work it guards,
// so threads sharing one LruCache would queue behind its hand-overs.
//
//   corvane::address::SpinLock mu;
//   int hits GUARDED_BY(mu) = 0;
//   { corvane::BasicMutexLock<corvane::address::SpinLock> hold(&mu); ++hits; }
//
// Use it only where the holder never blocks: a thread waiting on it burns a
// processor (then yields) until the holder lets go. It is not recursive.
//
// Thread contract: lock and unlock may come from any threads; unlock only
// from the thread that holds the lock.
#ifndef CORVANE_COMMON_ADDRESS_SPIN_LOCK_H_
#define CORVANE_COMMON_ADDRESS_SPIN_LOCK_H_

#include <atomic>
#include <thread>

#include "corvane/common/thread_annotations.h"

namespace corvane::address {

class CAPABILITY("mutex") SpinLock {
 public:
  // Returns once the caller holds the lock.
  void lock() ACQUIRE() {
    for (int spins = 0; locked_.exchange(true, std::memory_order_acquire); ++spins) {
      while (locked_.load(std::memory_order_relaxed)) {
        if (++spins > 64) {
          std::this_thread::yield();
        } else {
          Pause();
        }
      }
    }
  }
  // Lets go of the lock the caller holds.
  void unlock() RELEASE() { locked_.store(false, std::memory_order_release); }

 private:
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  std::atomic<bool> locked_{false};
};

}  // namespace corvane::address

#endif  // CORVANE_COMMON_ADDRESS_SPIN_LOCK_H_
