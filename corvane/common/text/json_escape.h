// JSON string text as the library writes it, always valid UTF-8 and safe
// to embed in HTML.
//
// Thread contract: pure functions.
#ifndef CORVANE_COMMON_TEXT_JSON_ESCAPE_H_
#define CORVANE_COMMON_TEXT_JSON_ESCAPE_H_

#include <string>
#include <string_view>

namespace corvane::text {

// Appends `s` as a JSON string, quotes included: " and \ escaped, \n \r \t,
// other control characters as \u00xx, <, > and & as \u003c, \u003e and
// \u0026, U+2028 and U+2029 as \u2028 and \u2029, and each byte that is not
// part of valid UTF-8 as \ufffd. Everything else is copied as it is.
void AppendJsonString(std::string_view s, std::string* out);

}  // namespace corvane::text

#endif  // CORVANE_COMMON_TEXT_JSON_ESCAPE_H_
