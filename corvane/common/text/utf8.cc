#include "corvane/common/text/utf8.h"

#include <emmintrin.h>

namespace corvane::text {

size_t DecodeLastUtf8(std::string_view s, char32_t* cp) {
  // The lead byte is the last byte that is not a continuation byte, at most
  // four bytes back; the sequence it starts must end exactly at the end.
  const size_t n = s.size();
  const size_t floor = n > 4 ? n - 4 : 0;
  size_t start = n - 1;
  while (start > floor && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  const size_t len = DecodeUtf8(s.data() + start, n - start, cp);
  return len == n - start ? len : 0;
}

bool ValidUtf8(std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p < end) {
    // Runs of ASCII, 16 bytes at a time.
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int high = _mm_movemask_epi8(v);
      if (high != 0) {
        p += __builtin_ctz(static_cast<unsigned>(high));
        break;
      }
      p += 16;
    }
    if (p >= end) break;
    char32_t cp;
    const size_t len = DecodeUtf8(p, static_cast<size_t>(end - p), &cp);
    if (len == 0) return false;
    p += len;
  }
  return true;
}

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | cp >> 6));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | cp >> 12));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | cp >> 18));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace corvane::text
