// UTF-8 as the library reads and writes it: shortest forms only, no
// surrogates, nothing above U+10FFFF. An invalid byte is never part of a
// sequence; readers treat it on its own.
//
//   char32_t cp;
//   size_t n = DecodeUtf8(p, end - p, &cp);   // 0: the byte at p is invalid
//
// Thread contract: pure functions.
#ifndef CORVANE_COMMON_TEXT_UTF8_H_
#define CORVANE_COMMON_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::text {

// Length of the valid sequence at p (`avail` >= 1 bytes readable there),
// with its code point in *cp; 0 when the bytes there are not one, and then
// *cp is unspecified.
inline size_t DecodeUtf8(const char* p, size_t avail, char32_t* cp) {
  const auto b0 = static_cast<unsigned char>(p[0]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  auto cont = [&](size_t k) {
    return k < avail && (static_cast<unsigned char>(p[k]) & 0xC0) == 0x80;
  };
  auto low6 = [&](size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(p[k]) & 0x3F);
  };
  if (b0 < 0xC2) return 0;  // a continuation byte, or the lead of an overlong pair
  if (b0 < 0xE0) {
    if (!cont(1)) return 0;
    *cp = static_cast<char32_t>(b0 & 0x1F) << 6 | low6(1);
    return 2;
  }
  if (b0 < 0xF0) {
    if (!cont(1) || !cont(2)) return 0;
    const auto b1 = static_cast<unsigned char>(p[1]);
    if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b0 == 0xED && b1 > 0x9F) return 0;  // a surrogate
    *cp = static_cast<char32_t>(b0 & 0x0F) << 12 | low6(1) << 6 | low6(2);
    return 3;
  }
  if (b0 < 0xF5) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const auto b1 = static_cast<unsigned char>(p[1]);
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 > 0x8F) return 0;  // above U+10FFFF
    *cp = static_cast<char32_t>(b0 & 0x07) << 18 | low6(1) << 12 | low6(2) << 6 | low6(3);
    return 4;
  }
  return 0;
}

// Length of the valid sequence at p, 0 when there is none (as DecodeUtf8).
inline size_t Utf8SequenceLength(const char* p, size_t avail) {
  char32_t cp;
  return DecodeUtf8(p, avail, &cp);
}

// The sequence that ends `s` (not empty): its length and code point, or 0
// when the last byte does not end a valid sequence.
size_t DecodeLastUtf8(std::string_view s, char32_t* cp);

// Whether the whole of `s` is valid UTF-8.
bool ValidUtf8(std::string_view s);

// Appends the encoding of `cp` (at most U+10FFFF, not a surrogate).
void AppendUtf8(char32_t cp, std::string* out);

}  // namespace corvane::text

#endif  // CORVANE_COMMON_TEXT_UTF8_H_
