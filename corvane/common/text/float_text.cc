#include "corvane/common/text/float_text.h"

#include <cmath>

#include "corvane/common/text/internal/float_layout.h"

namespace corvane::text {

void AppendFloatText(double v, FloatWidth width, std::string* out) {
  // The shortest digits come from the scientific form; plain notation is
  // then laid out from them, zeros padding, as ECMAScript does (a fixed
  // to_chars would print the exact value of a large double instead).
  const bool k32 = width == FloatWidth::k32;
  const internal::ShortestDigits d =
      k32 ? internal::ShortestDigitsOf(static_cast<float>(v)) : internal::ShortestDigitsOf(v);
  bool use_exp = false;
  if (v != 0) {
    if (k32) {
      const float a = std::fabs(static_cast<float>(v));
      use_exp = a < 1e-6f || a >= 1e21f;
    } else {
      const double a = std::fabs(v);
      use_exp = a < 1e-6 || a >= 1e21;
    }
  }
  internal::AppendFloatLayout(d, use_exp, 1, out);
}

std::string FloatText(double v) {
  std::string s;
  AppendFloatText(v, FloatWidth::k64, &s);
  return s;
}

}  // namespace corvane::text
