// The byte layout of an address before Base58: the payload (version and
// Hash160) followed by the checksum.
#ifndef CORVANE_COMMON_ADDRESS_INTERNAL_LAYOUT_H_
#define CORVANE_COMMON_ADDRESS_INTERNAL_LAYOUT_H_

#include <cstddef>

namespace corvane::address::internal {

inline constexpr size_t kChecksumSize = 4;
inline constexpr size_t kPayloadSize = 1 + 20;  // version and Hash160

}  // namespace corvane::address::internal

#endif  // CORVANE_COMMON_ADDRESS_INTERNAL_LAYOUT_H_
