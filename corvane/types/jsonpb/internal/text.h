// Text helpers of the chain JSON form: string escaping, number formatting,
// exact number reading, UTF-8 checks, durations and RFC 3339 times.
#ifndef CORVANE_TYPES_JSONPB_INTERNAL_TEXT_H_
#define CORVANE_TYPES_JSONPB_INTERNAL_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/common/error.h"

namespace corvane::jsonpb::internal {

// Appends `s` as a JSON string (quotes included): quote and backslash
// escaped, \n \r \t, other controls as \u00xx, <, > and & as \u003c, \u003e,
// \u0026, U+2028 and U+2029 escaped, and each byte that is not part of valid
// UTF-8 as \ufffd.
void AppendJSONString(std::string_view s, std::string* out);

// Whether `s` is valid UTF-8 (no surrogates, no overlong forms, at most
// U+10FFFF).
bool ValidUTF8(std::string_view s);

// `s` in double quotes with backslash escapes, for error messages.
std::string Quote(std::string_view s);

// Appends a finite number the way ECMAScript prints it: the shortest digits
// that read back to the same value (as a 32-bit float when `is_float`), in
// plain notation, or in exponent notation (1e-7, 1e+21) when the magnitude
// is below 1e-6 or at least 1e21.
void AppendNumber(double v, bool is_float, std::string* out);

// The shortest decimal text of `v` in ECMAScript form (for messages).
std::string NumberText(double v);

// Reads one JSON number text exactly. Integers must have no fraction or
// exponent and must fit the type; floats must be finite in their width.
enum class NumKind { kInt32, kInt64, kUInt32, kUInt64, kFloat, kDouble };
// "int32", "uint64", "double"...: the type's name in messages.
const char* NumKindName(NumKind k);
struct Num {
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
};
// Reads a JSON scalar text (surrounding white space allowed) as a number of
// kind `kind`. Returns false in *present for the literal null (the target
// stays as it was).
[[nodiscard]] Status ParseNumberText(std::string_view text, NumKind kind, Num* out, bool* present);

// Go-style durations: "1.5s", "-2m30s", "0". Total nanoseconds.
[[nodiscard]] Result<int64_t> ParseDuration(std::string_view s);

// RFC 3339 with an optional fraction of up to nine digits and "Z" or a
// numeric offset.
struct Instant {
  int64_t seconds = 0;
  int32_t nanos = 0;
};
[[nodiscard]] Result<Instant> ParseTimestamp(std::string_view s);

// "2006-01-02T15:04:05" plus the fraction trimmed to 0, 3, 6 or 9 digits, in
// UTC, without the "Z".
void AppendTimestamp(int64_t seconds, int32_t nanos, std::string* out);

// Nine fraction digits with trailing "000" removed up to two times and a
// trailing ".000" removed (writes ".d..." or nothing).
void AppendTrimmedNanos(uint32_t nanos, std::string* out);

}  // namespace corvane::jsonpb::internal

#endif  // CORVANE_TYPES_JSONPB_INTERNAL_TEXT_H_
