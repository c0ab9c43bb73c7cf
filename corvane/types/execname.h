// Executor names. A transaction names its executor in `execer`; parallel
// chains wrap it as "user.p." + title + "." + name, and user-defined
// executors as "user." + name, optionally followed by "." and more. The two
// operations here peel those prefixes off, so that lookups find the
// executor that actually runs:
//
//   GetRealExecName("user.p.alpha.user.evm.x") == "evm"
//
// Names are byte strings compared byte by byte; the only separator is the
// full stop. Both operations accept any bytes (empty, all full stops,
// megabytes long) and never fail.
//
// Thread contract: pure functions; call from any thread.
#ifndef CORVANE_TYPES_EXECNAME_H_
#define CORVANE_TYPES_EXECNAME_H_

#include <string_view>

#include "corvane/common/hex.h"

namespace types {

// The prefix of every parallel-chain title and executor name.
inline constexpr std::string_view ParaKey = "user.p.";
// The prefix of user-defined executor names.
inline constexpr std::string_view UserKey = "user.";

// The name with a parallel-chain prefix removed: for a name beginning with
// ParaKey, the bytes after its third full stop when there are any;
// otherwise the name unchanged.
corvane::Bytes GetParaExecName(corvane::ByteView execer);

// The name of the executor that actually runs: GetParaExecName, then for a
// name beginning with UserKey (but not ParaKey) the part between UserKey
// and the next full stop, when that part is not empty. A parallel-chain
// name nested in another one is not peeled further.
corvane::Bytes GetRealExecName(corvane::ByteView execer);

}  // namespace types

#endif  // CORVANE_TYPES_EXECNAME_H_
