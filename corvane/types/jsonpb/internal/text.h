// Text helpers of the chain JSON form: exact number reading, durations and
// RFC 3339 times. Escaping, number text, UTF-8 and quoting are in
// corvane/common/text.
//
// Thread contract: pure functions, each writing only into its outputs.
#ifndef CORVANE_TYPES_JSONPB_INTERNAL_TEXT_H_
#define CORVANE_TYPES_JSONPB_INTERNAL_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/common/error.h"

namespace corvane::jsonpb::internal {

// Reads one JSON number text exactly. Integers must have no fraction or
// exponent and must fit the type; floats must be finite in their width.
enum class NumKind {
  kInt32,
  kInt64,
  kUInt32,
  kUInt64,
  kFloat,
  kDouble
};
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

// Whether the integer of sign `neg` and magnitude `mag` is in the range of
// the integer kind `kind`; its value in `out` when it is.
bool InIntegerRange(NumKind kind, bool neg, uint64_t mag, Num* out);

// A plain decimal integer text of 1 to 19 digits without a leading zero, or
// "0", with an optional minus sign, in the range of the integer kind `kind`:
// its value, as ParseNumberText reads it. False for any other text (which
// ParseNumberText reads by the whole grammar, or refuses).
bool ParsePlainInteger(std::string_view text, NumKind kind, Num* out);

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
