#include "corvane/common/text/json_escape.h"

#include <emmintrin.h>

#include <cstring>

#include "corvane/common/text/utf8.h"

namespace corvane::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendU(unsigned cp, std::string* out) {
  const char buf[6] = {
      '\\', 'u', kHex[(cp >> 12) & 15], kHex[(cp >> 8) & 15], kHex[(cp >> 4) & 15], kHex[cp & 15]};
  out->append(buf, 6);
}

// Bit i set when byte i of the 16 at p is one that is not copied as it is
// (or, at 0x80 and above, has to be checked as UTF-8).
unsigned SpecialMask(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i special = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                   _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8('>')))),
      // signed: also every byte of 0x80 and above
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')), _mm_cmplt_epi8(v, _mm_set1_epi8(0x20))));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}

bool Plain(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

// The length of the run of plain bytes that `s` starts with.
size_t PlainPrefix(std::string_view s) {
  size_t i = 0;
  for (; i + 16 <= s.size(); i += 16) {
    if (const unsigned mask = SpecialMask(s.data() + i); mask != 0)
      return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  if (i < s.size() && s.size() >= 16) {
    // The last bytes, in one load that overlaps bytes already seen.
    const size_t at = s.size() - 16;
    const unsigned mask = SpecialMask(s.data() + at) >> (i - at);
    return mask != 0 ? i + static_cast<size_t>(__builtin_ctz(mask)) : s.size();
  }
  while (i < s.size() && Plain(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

}  // namespace

void AppendJsonString(std::string_view s, std::string* out) {
  size_t i = PlainPrefix(s);
  if (i == s.size()) {
    // The common case: one copy between the quotes.
    const size_t at = out->size();
    out->resize(at + s.size() + 2);
    char* d = out->data() + at;
    d[0] = '"';
    if (!s.empty()) std::memcpy(d + 1, s.data(), s.size());
    d[s.size() + 1] = '"';
    return;
  }
  out->push_back('"');
  size_t start = 0;
  while (i < s.size()) {
    // Runs of plain characters, 16 at a time.
    while (i + 16 <= s.size()) {
      if (const unsigned mask = SpecialMask(s.data() + i); mask != 0) {
        i += static_cast<size_t>(__builtin_ctz(mask));
        break;
      }
      i += 16;
    }
    if (i >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (Plain(c)) {
      ++i;
      continue;
    }
    if (c < 0x80) {
      out->append(s.data() + start, i - start);
      switch (c) {
        case '"': out->append("\\\""); break;
        case '\\': out->append("\\\\"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        default: AppendU(c, out);
      }
      start = ++i;
      continue;
    }
    char32_t cp;
    const size_t n = DecodeUtf8(s.data() + i, s.size() - i, &cp);
    if (n == 0) {
      out->append(s.data() + start, i - start);
      out->append("\\ufffd");
      start = ++i;
      continue;
    }
    if (cp == 0x2028 || cp == 0x2029) {
      out->append(s.data() + start, i - start);
      AppendU(static_cast<unsigned>(cp), out);
      start = i + n;
    }
    i += n;
  }
  out->append(s.data() + start, s.size() - start);
  out->push_back('"');
}

}  // namespace corvane::text
