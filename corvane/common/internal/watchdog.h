// The pointer registry's watchdog (corvane/common/pointer.h), in steps a test
// can run without waiting a minute.
//
// Thread contract: both are thread-safe; WatchdogLoop blocks its caller.
#ifndef CORVANE_COMMON_INTERNAL_WATCHDOG_H_
#define CORVANE_COMMON_INTERNAL_WATCHDOG_H_

#include <chrono>

namespace corvane::internal {

// One wake of the watchdog: writes "<==>global pointer count =  N\n" to
// standard error when the registry holds more than ten entries.
void WatchdogCheck();

// Sleeps `interval`, then checks, `rounds` times (forever when negative).
void WatchdogLoop(std::chrono::milliseconds interval, int rounds);

}  // namespace corvane::internal

#endif  // CORVANE_COMMON_INTERNAL_WATCHDOG_H_
