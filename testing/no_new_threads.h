// For tests of what code does when it cannot create a thread. While a
// NoNewThreads lives, the process's default thread stack is larger than any
// address space, so every thread created with the default attributes (each
// std::thread) fails to start: pthread_create gives EAGAIN and std::thread
// throws std::system_error. The default comes back when it ends.
//
//   {
//     corvane::testing::NoNewThreads no_threads;
//     EXPECT_FALSE(internal::StartWatchdogThread());
//   }
//
// Thread contract: the setting is process-wide; threads that are already
// running go on, and none may be started meanwhile by anything that needs
// one.
#ifndef CORVANE_TESTING_NO_NEW_THREADS_H_
#define CORVANE_TESTING_NO_NEW_THREADS_H_

#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <cstdio>

namespace corvane::testing {

class NoNewThreads {
 public:
  NoNewThreads() {
    pthread_attr_t attr;
    Must(pthread_getattr_default_np(&attr));
    Must(pthread_attr_getstacksize(&attr, &saved_));
    Must(pthread_attr_setstacksize(&attr, std::size_t{1} << 52));  // 4 PiB
    Must(pthread_setattr_default_np(&attr));
    pthread_attr_destroy(&attr);
  }
  ~NoNewThreads() {
    pthread_attr_t attr;
    Must(pthread_getattr_default_np(&attr));
    Must(pthread_attr_setstacksize(&attr, saved_));
    Must(pthread_setattr_default_np(&attr));
    pthread_attr_destroy(&attr);
  }
  NoNewThreads(const NoNewThreads&) = delete;
  NoNewThreads& operator=(const NoNewThreads&) = delete;

 private:
  static void Must(int rc) {
    if (rc != 0) {
      std::fprintf(stderr, "NoNewThreads: pthread attribute call failed (%d)\n", rc);
      std::abort();
    }
  }
  std::size_t saved_ = 0;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_NO_NEW_THREADS_H_
