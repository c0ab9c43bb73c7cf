// The chain data model's logger: a child of the root logger with the context
// pair module = "types".
//
// Thread contract: InitLogger runs once, at start-up; afterwards tlog() may
// be used from any thread, as any logger (log.h).
#ifndef CORVANE_TYPES_TLOG_H_
#define CORVANE_TYPES_TLOG_H_

#include "corvane/common/log/log.h"

namespace types {

// The logger; a programming fault before start-up.
corvane::log::Logger& tlog();

// Makes the logger. Start-up calls it once, after the logging start-up.
void InitLogger();

}  // namespace types

#endif  // CORVANE_TYPES_TLOG_H_
