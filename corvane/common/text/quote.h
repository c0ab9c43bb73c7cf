// The quoted form of a text that the library's messages show for %q: in
// double quotes, with backslash escapes wherever the text is not plainly
// printable.
//
//   Quote("a\tb\xff")   // "\"a\\tb\\xff\""
//
// Thread contract: pure functions.
#ifndef CORVANE_COMMON_TEXT_QUOTE_H_
#define CORVANE_COMMON_TEXT_QUOTE_H_

#include <string>
#include <string_view>

namespace corvane::text {

// `s` in double quotes, read as UTF-8: " and \ escaped; \a \b \f \n \r \t
// \v; other control characters of ASCII and DEL as \xNN; each byte that is
// not part of valid UTF-8 as \xNN; printable characters (letters, marks,
// numbers, punctuation, symbols and the ASCII blank) as they are; any other
// code point as \uNNNN, or \UNNNNNNNN above U+FFFF. Hex digits are lower
// case.
std::string Quote(std::string_view s);

// The same, appended to `out`.
void AppendQuoted(std::string_view s, std::string* out);

}  // namespace corvane::text

#endif  // CORVANE_COMMON_TEXT_QUOTE_H_
