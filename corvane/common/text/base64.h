// Base64 in the standard alphabet with padding, as JSON writers print bytes.
//
//   AppendBase64("foo", &out);   // appends "Zm9v"
//
// Thread contract: pure functions.
#ifndef CORVANE_COMMON_TEXT_BASE64_H_
#define CORVANE_COMMON_TEXT_BASE64_H_

#include <string>
#include <string_view>

namespace corvane::text {

// Appends the Base64 text of `bytes` to `out`; nothing for no bytes.
void AppendBase64(std::string_view bytes, std::string* out);

}  // namespace corvane::text

#endif  // CORVANE_COMMON_TEXT_BASE64_H_
