// The one layout of a number's shortest digits, shared by the writers that
// print floating-point numbers (the JSON number text, the log formats, the
// JSON-RPC client's plain form of a number in the node's error).
// Each writer keeps its own rule for when to use exponent notation and how
// wide the exponent is; the digits and the layout come from here.
//
//   ShortestDigits d = ShortestDigitsOf(1234.5);  // "12345", exp 3
//   AppendFloatLayout(d, false, 1, &out);          // "1234.5"
//
// Thread contract: pure functions.
#ifndef CORVANE_COMMON_TEXT_INTERNAL_FLOAT_LAYOUT_H_
#define CORVANE_COMMON_TEXT_INTERNAL_FLOAT_LAYOUT_H_

#include <cstddef>
#include <string>

namespace corvane::text::internal {

// A finite number as d.ddd × 10^exp: its shortest round-trip digits (no
// leading zero unless the number is zero), the decimal exponent of the
// first digit and the sign (set for negative zero too).
struct ShortestDigits {
  bool neg = false;
  char digits[32] = {};
  size_t count = 0;
  int exp = 0;
};

// The shortest digits that read back to `v` as a double, or as a float.
// `v` must be finite.
ShortestDigits ShortestDigitsOf(double v);
ShortestDigits ShortestDigitsOf(float v);

// Appends `d`: in exponent notation ("1.25e+21", "-5e-07" with
// `exp_min_digits` 2) when `exponent_form`, the exponent with a sign and at
// least `exp_min_digits` digits; otherwise in plain notation, zeros padding
// the digits on either side of the point ("0.0012", "1200").
void AppendFloatLayout(const ShortestDigits& d, bool exponent_form, int exp_min_digits,
                       std::string* out);

}  // namespace corvane::text::internal

#endif  // CORVANE_COMMON_TEXT_INTERNAL_FLOAT_LAYOUT_H_
