// The pointer registry's watchdog (corvane/common/pointer.h), in steps a test
// can run without waiting a minute.
//
// Thread contract: both are thread-safe; WatchdogLoop blocks its caller.
#ifndef CORVANE_COMMON_INTERNAL_WATCHDOG_H_
#define CORVANE_COMMON_INTERNAL_WATCHDOG_H_

#include <chrono>

#include "corvane/common/error.h"

namespace corvane::internal {

// Starts one watchdog thread (waking every 60 seconds, for the life of the
// process); the error when the thread cannot be created.
[[nodiscard]] Status StartWatchdogThread();

// One wake of the watchdog: writes "<==>global pointer count =  N\n" to
// standard error when the registry holds more than ten entries.
void WatchdogCheck();

// Sleeps `interval`, then checks, `rounds` times (forever when negative).
void WatchdogLoop(std::chrono::milliseconds interval, int rounds);

}  // namespace corvane::internal

#endif  // CORVANE_COMMON_INTERNAL_WATCHDOG_H_
