// A logger tree of its own, apart from the root's; the root is one of these.
//
// Thread contract: as for every logger (log.h).
#ifndef CORVANE_COMMON_LOG_INTERNAL_LOGGER_H_
#define CORVANE_COMMON_LOG_INTERNAL_LOGGER_H_

#include "corvane/common/log/log.h"

namespace corvane::log::internal {

// A top logger with an empty fixed context, level debug and a handler that
// discards everything until SetHandler.
LoggerPtr NewTopLogger();

}  // namespace corvane::log::internal

#endif  // CORVANE_COMMON_LOG_INTERNAL_LOGGER_H_
