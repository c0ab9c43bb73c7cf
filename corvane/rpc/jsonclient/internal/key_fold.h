// The case-insensitive comparison by which a member's key finds its field
// (and the envelope's "result", "error" and "id") when no key matches
// exactly.
//
//   EqualFold("Result", "result");        // true
//   EqualFold("\u212Aey", "key");         // true: the Kelvin sign folds onto k
//
// Thread contract: a pure function.
#ifndef CORVANE_RPC_JSONCLIENT_INTERNAL_KEY_FOLD_H_
#define CORVANE_RPC_JSONCLIENT_INTERNAL_KEY_FOLD_H_

#include <string_view>

namespace corvane::jsonclient::internal {

// ASCII case folding plus the two non-ASCII letters that fold onto ASCII
// ones (U+017F long s, U+212A Kelvin sign), so keys match as the common
// JSON readers of this system's platform match them.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace corvane::jsonclient::internal

#endif  // CORVANE_RPC_JSONCLIENT_INTERNAL_KEY_FOLD_H_
