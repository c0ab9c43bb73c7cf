// Setting the process's output sink (corvane/common/output.h): for start-up,
// and for tests that swap it.
//
// Thread contract: the sink is an atomic pointer; set it before anything
// writes through it.
#ifndef CORVANE_COMMON_INTERNAL_OUTPUT_H_
#define CORVANE_COMMON_INTERNAL_OUTPUT_H_

#include "corvane/common/output.h"

namespace corvane::internal {

// Sets the process's sink (null: the standard one). Start-up calls it once,
// before anything writes; tests that swap it restore it themselves.
void SetOutput(OutputSink* sink);

}  // namespace corvane::internal

#endif  // CORVANE_COMMON_INTERNAL_OUTPUT_H_
