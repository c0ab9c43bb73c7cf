// Base58 text with the Bitcoin alphabet
// "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz".
//
// Thread contract: a pure function.
#ifndef CORVANE_COMMON_ADDRESS_BASE58_H_
#define CORVANE_COMMON_ADDRESS_BASE58_H_

#include <string>

#include "corvane/common/hex.h"

namespace corvane::address {

// `bytes` read as one big-endian number, written in base 58 with the most
// significant digit first; each leading 0x00 byte adds a leading "1".
std::string Base58Encode(ByteView bytes);

}  // namespace corvane::address

#endif  // CORVANE_COMMON_ADDRESS_BASE58_H_
