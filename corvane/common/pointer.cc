/*
 * Keeps a mutex-guarded map from integer identifiers to shared objects, and runs a detached thread
 * that reports its size. InitPointers must come first, since the registry's other functions reach
 * the map through Registry(), which faults while the pointer is null. The watchdog counts through
 * PointerCount like other callers, and its text goes to the process's sink.
 */
#include "corvane/common/pointer.h"

#include <map>
#include <string>
#include <system_error>
#include <thread>

#include "corvane/common/fault.h"
#include "corvane/common/internal/watchdog.h"
#include "corvane/common/no_destructor.h"
#include "corvane/common/output.h"
#include "corvane/common/random.h"
#include "corvane/common/thread_annotations.h"

namespace corvane {
namespace {

struct PointerRegistry {
  Mutex globalMu;
  std::map<int64_t, std::shared_ptr<void>> globalPointerMap GUARDED_BY(globalMu);
  int64_t last_id GUARDED_BY(globalMu) = 0;
  Error not_found = Error::New("ErrPointerNotFound");
  Error network_delay = Error::New("ErrNetWorkDealy");
};

PointerRegistry* registry = nullptr;

PointerRegistry& Registry() {
  if (registry == nullptr) Fault("pointer registry used before start-up");
  return *registry;
}

}  // namespace

const Error& ErrPointerNotFound() { return Registry().not_found; }
const Error& ErrNetWorkDealy() { return Registry().network_delay; }

int64_t StorePointer(std::shared_ptr<void> p) {
  PointerRegistry& r = Registry();
  MutexLock lock(&r.globalMu);
  // Incremented before use, so the first identifier is 1, and a removed one is not handed out
  // again.
  int64_t id = ++r.last_id;
  r.globalPointerMap.emplace(id, std::move(p));
  return id;
}

Result<std::shared_ptr<void>> GetPointer(int64_t id) {
  PointerRegistry& r = Registry();
  MutexLock lock(&r.globalMu);
  auto it = r.globalPointerMap.find(id);
  if (it == r.globalPointerMap.end()) return Fail(r.not_found);
  // Copies the shared_ptr under the lock, so the object outlives a later RemovePointer for as long
  // as the caller holds it.
  return it->second;
}

void RemovePointer(int64_t id) {
  PointerRegistry& r = Registry();
  MutexLock lock(&r.globalMu);
  r.globalPointerMap.erase(id);
}

size_t PointerCount() {
  PointerRegistry& r = Registry();
  MutexLock lock(&r.globalMu);
  return r.globalPointerMap.size();
}

void InitPointers() {
  if (registry == nullptr) registry = new PointerRegistry();  // lives until exit
}

void SeedCommonRandom() {
  CommonRandom().Seed(std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count());
}

Status StartWatchdog() {
  static bool started = false;
  if (started) return {};
  CORVANE_RETURN_IF_ERROR(internal::StartWatchdogThread());
  // Reached only on success: an error returns above and leaves the flag false, which is what lets
  // the next call try again.
  started = true;
  return {};
}

namespace internal {

Status StartWatchdogThread() {
  Registry();  // the registry must exist before the thread looks at it
  try {
    // Detached because destroying a joinable std::thread would terminate the process; -1 makes the
    // loop endless.
    std::thread([] { WatchdogLoop(std::chrono::seconds(60), -1); }).detach();
  } catch (const std::system_error& e) {
    return Fail(std::string("cannot start the watchdog: ") + e.what());
  }
  return {};
}

void WatchdogCheck() {
  // The lock is released before the write, so a slow sink doesn't hold up the registry.
  size_t n = PointerCount();
  if (n <= 10) return;
  Output().Write(OutputStream::kStderr, "<==>global pointer count =  " + std::to_string(n) + "\n");
}

void WatchdogLoop(std::chrono::milliseconds interval, int rounds) {
  for (int i = 0; rounds < 0 || i < rounds; ++i) {
    std::this_thread::sleep_for(interval);
    WatchdogCheck();
  }
}

}  // namespace internal
}  // namespace corvane
