// The chain's hexadecimal text form of byte strings: "0x" followed by two
// lower-case digits per byte, and the empty text for no bytes.
//
// Thread contract: pure functions.
#ifndef CORVANE_COMMON_HEX_H_
#define CORVANE_COMMON_HEX_H_

#include <string>
#include <string_view>

#include "corvane/common/error.h"

namespace corvane {

// Byte strings are held in std::string, the protocol runtime's own type for
// bytes fields, so that message fields pass without copies.
using Bytes = std::string;
using ByteView = std::string_view;

// "" for no bytes, else "0x" and lower-case digits.
std::string ToHex(ByteView bytes);

// Appends the digits of `bytes` (without "0x") to `out`.
void AppendHexDigits(ByteView bytes, std::string* out);

// Reads hexadecimal text: a text of 0 or 1 characters is no bytes; a leading
// "0x"/"0X" is dropped; an odd count of digits gets a leading "0"; digits of
// either case. At the first character that is not a digit, returns an error
// naming it, and `out` holds the bytes decoded before that pair.
[[nodiscard]] Status FromHex(std::string_view text, Bytes* out);
[[nodiscard]] Result<Bytes> FromHex(std::string_view text);
// The same, appending to `out`: on a failure `out` holds what it held
// before and the bytes decoded before the bad pair.
[[nodiscard]] Status AppendFromHex(std::string_view text, Bytes* out);

// The same into `out`, which has room for (n + 1) / 2 bytes for the n
// digits after any "0x": the count of bytes written. On a failure the bytes
// before the bad pair are written.
[[nodiscard]] Result<size_t> FromHexInto(std::string_view text, char* out);

// The digits alone (an even count, no "0x", either case) into `out`, which
// has room for half their count: whether all of them are digits. On false
// the bytes in that room are unspecified; FromHexInto names the error.
[[nodiscard]] bool DecodeHexDigits(std::string_view digits, char* out);

}  // namespace corvane

#endif  // CORVANE_COMMON_HEX_H_
