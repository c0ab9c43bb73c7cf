// Checking an address text before using it: its Base58Check form, version
// and length, answered with the library's named errors.
//
//   if (auto st = corvane::address::CheckAddress(text); !st)
//     std::cerr << types::ErrorName(st.error()) << "\n";   // "ErrCheckChecksum"
//
// It lives beside the data model because its form error is the chain
// catalogue's ErrInvalidAddress (types/errors.h).
//
// Thread contract: a pure function after start-up.
#ifndef CORVANE_TYPES_ADDRESS_CHECK_H_
#define CORVANE_TYPES_ADDRESS_CHECK_H_

#include <string_view>

#include "corvane/common/error.h"

namespace corvane::address {

// No error when `addr` is the text of an address made from a public key:
// Base58 (Bitcoin alphabet) of 25 bytes, the version byte 0, 20 hash bytes
// and the first 4 bytes of SHA-256(SHA-256(the first 21 bytes)), with no
// other characters (no spaces). Errors, in the order tested:
// types::ErrInvalidAddress for a text that is empty, holds a character
// outside the alphabet or decodes to another length than 25 bytes;
// ErrCheckVersion for a version byte other than 0; ErrCheckChecksum for a
// checksum that does not match.
[[nodiscard]] Status CheckAddress(std::string_view addr);

}  // namespace corvane::address

#endif  // CORVANE_TYPES_ADDRESS_CHECK_H_
