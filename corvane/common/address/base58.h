// Base58 text with the Bitcoin alphabet
// "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz".
//
// Thread contract: a pure function.
#ifndef CORVANE_COMMON_ADDRESS_BASE58_H_
#define CORVANE_COMMON_ADDRESS_BASE58_H_

#include <optional>
#include <string>
#include <string_view>

#include "corvane/common/hex.h"

namespace corvane::address {

// `bytes` read as one big-endian number, written in base 58 with the most
// significant digit first; each leading 0x00 byte adds a leading "1".
std::string Base58Encode(ByteView bytes);

// The bytes of a Base58 text: each leading "1" gives a 0x00 byte, the rest
// is read as one big-endian number. None when a character is outside the
// alphabet. Quadratic in the length: meant for short texts such as
// addresses.
std::optional<Bytes> Base58Decode(std::string_view text);

}  // namespace corvane::address

#endif  // CORVANE_COMMON_ADDRESS_BASE58_H_
