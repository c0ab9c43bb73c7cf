// Floating-point numbers in the text form of ECMAScript's number-to-string
// conversion, as JSON writers print them.
//
//   AppendFloatText(1e21, FloatWidth::k64, &out);   // "1e+21"
//   AppendFloatText(0.1f, FloatWidth::k32, &out);   // "0.1"
//
// Thread contract: pure functions.
#ifndef CORVANE_COMMON_TEXT_FLOAT_TEXT_H_
#define CORVANE_COMMON_TEXT_FLOAT_TEXT_H_

#include <string>

namespace corvane::text {

// The width whose shortest digits are written: k32 takes the value as a
// 32-bit float.
enum class FloatWidth {
  k64,
  k32
};

// Appends finite `v`: the shortest digits that read back to the same value
// in `width`, in plain notation (zeros padding the digits), or in exponent
// notation (1e-7, 1.5e+300) when the magnitude is below 1e-6 or at least
// 1e21. Negative zero is "-0".
void AppendFloatText(double v, FloatWidth width, std::string* out);

// The same for a double, as a text.
std::string FloatText(double v);

}  // namespace corvane::text

#endif  // CORVANE_COMMON_TEXT_FLOAT_TEXT_H_
