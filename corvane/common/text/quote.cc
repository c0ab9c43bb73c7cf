/*
 * Turns arbitrary bytes into a double-quoted, printable form. AppendQuoted decodes one sequence at
 * a time and either copies it, escapes it by code point, or, where decoding fails, escapes a
 * single byte and tries again at the next. Quote is the same loop run into a fresh string.
 */
#include "corvane/common/text/quote.h"

#include <utf8proc.h>

#include "corvane/common/text/utf8.h"

namespace corvane::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Writes the low `digits` nibbles, highest first and zero-padded: 0xAD with 4 digits shifts by 12,
// 8, 4, 0 and gives 00ad.
void AppendHex(char32_t v, int digits, std::string* out) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out->push_back(kHex[(v >> shift) & 15]);
}

// Letters, marks, numbers, punctuation and symbols, and the ASCII blank:
// not other spaces, controls, format characters, private use or unassigned
// code points.
bool Printable(char32_t cp) {
  if (cp < 0x80) return cp >= 0x20 && cp < 0x7F;
  const utf8proc_category_t cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  // Relies on the order of utf8proc's enum: unassigned comes before LU, and separators, controls,
  // format, surrogates and private use follow SO.
  return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_SO;
}

}  // namespace

void AppendQuoted(std::string_view s, std::string* out) {
  out->push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    const size_t n = DecodeUtf8(s.data() + i, s.size() - i, &cp);
    if (n == 0) {
      out->append("\\x");
      AppendHex(static_cast<unsigned char>(s[i]), 2, out);
      ++i;
      continue;
    }
    if (cp == '"' || cp == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(cp));
    } else if (Printable(cp)) {
      out->append(s.data() + i, n);
    } else {
      switch (cp) {
        case '\a': out->append("\\a"); break;
        case '\b': out->append("\\b"); break;
        case '\f': out->append("\\f"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        case '\v': out->append("\\v"); break;
        default:
          if (cp < 0x80) {
            out->append("\\x");
            AppendHex(cp, 2, out);
          } else if (cp < 0x10000) {
            out->append("\\u");
            AppendHex(cp, 4, out);
          } else {
            out->append("\\U");
            AppendHex(cp, 8, out);
          }
      }
    }
    i += n;
  }
  out->push_back('"');
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendQuoted(s, &out);
  return out;
}

}  // namespace corvane::text
