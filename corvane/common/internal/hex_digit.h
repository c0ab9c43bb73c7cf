// The value of one hexadecimal digit, in one place for every reader of hex
// text (the hex decoder, the JSON readers' \u escapes).
//
//   HexDigitValue('b') == 11; HexDigitValue('G') == -1
//
// Thread contract: pure functions and a constant table.
#ifndef CORVANE_COMMON_INTERNAL_HEX_DIGIT_H_
#define CORVANE_COMMON_INTERNAL_HEX_DIGIT_H_

#include <array>
#include <cstdint>

namespace corvane::internal {

// 0 to 15 for a digit of either case, -1 for every other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// HexDigitValue by byte, for the loops that look up one digit at a time.
inline constexpr std::array<int8_t, 256> kHexDigitValue = [] {
  std::array<int8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<int8_t>(HexDigitValue(static_cast<char>(c)));
  return t;
}();

}  // namespace corvane::internal

#endif  // CORVANE_COMMON_INTERNAL_HEX_DIGIT_H_
