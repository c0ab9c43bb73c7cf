// The common package's process-wide state: the pointer registry, with the
// watchdog that reports when it grows, and the clock-seeded pseudo-random
// generators.
//
// The registry maps 64-bit identifiers to objects, so that code that can
// carry only an integer can refer to an object. Nothing in the library itself
// stores entries; a watchdog thread checks it once a minute and writes the
// count to standard error when more than ten entries are held.
//
// Thread contract: every operation is thread-safe.
#ifndef CORVANE_COMMON_POINTER_H_
#define CORVANE_COMMON_POINTER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "corvane/common/error.h"

namespace corvane {

// "ErrPointerNotFound": no entry under the identifier.
const Error& ErrPointerNotFound();
// "ErrNetWorkDealy".
const Error& ErrNetWorkDealy();

// Stores p and returns its new identifier (never 0).
int64_t StorePointer(std::shared_ptr<void> p);
// The object under id, or ErrPointerNotFound.
[[nodiscard]] Result<std::shared_ptr<void>> GetPointer(int64_t id);
// Removes the entry under id, if any.
void RemovePointer(int64_t id);
// The number of entries.
size_t PointerCount();

// Start-up of the common package, in this order: the registry and its two
// errors, the clock-seeded generator, the watchdog thread. StartWatchdog
// starts the thread once; a thread that cannot be created is its error, and
// a later call tries again.
void InitPointers();
void SeedCommonRandom();
[[nodiscard]] Status StartWatchdog();

namespace internal {

// Starts one watchdog thread (waking every 60 seconds, for the life of the
// process); the error when the thread cannot be created.
[[nodiscard]] Status StartWatchdogThread();

// One wake of the watchdog: writes "<==>global pointer count =  N\n" to
// standard error when the registry holds more than ten entries.
void WatchdogCheck();

// Sleeps `interval`, then checks, `rounds` times (forever when negative).
void WatchdogLoop(std::chrono::milliseconds interval, int rounds);

}  // namespace internal
}  // namespace corvane

#endif  // CORVANE_COMMON_POINTER_H_
