// The log-type lookup that the receipt code and its tests share;
// types::LookupLogType (receipt.h) is its public form.
//
// Thread contract: reads the tables, which do not change after start-up.
#ifndef CORVANE_TYPES_INTERNAL_LOG_TYPE_H_
#define CORVANE_TYPES_INTERNAL_LOG_TYPE_H_

#include <cstdint>

#include "corvane/types/receipt.h"

namespace types::internal {

// The description of log type `ty`: the executor's own entry when `execer`
// is present and names a registered type whose log map has `ty`; else the
// system table's row; else the "LogReserved" row. Never fails. The same as
// LookupLogType(ty, execer).
const LogInfo& getLogType(Execer execer, int64_t ty);

}  // namespace types::internal

#endif  // CORVANE_TYPES_INTERNAL_LOG_TYPE_H_
