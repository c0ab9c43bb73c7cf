// Programming faults: conditions that only a bug can cause (a driver
// registered twice, a read-only key written). They stop the process at
// once: the fixed message and a line end on standard error, exit status 2.
//
// Thread contract: Fault may be called from any thread and never returns;
// threads that fault at once may each write their message.
#ifndef CORVANE_COMMON_FAULT_H_
#define CORVANE_COMMON_FAULT_H_

#include <string_view>

namespace corvane {

// Writes `message` and "\n" to standard error, flushes standard output, and
// ends the process with exit status 2 without running destructors.
[[noreturn]] void Fault(std::string_view message);

}  // namespace corvane

#endif  // CORVANE_COMMON_FAULT_H_
