/*
 * Formats a floating-point value in three steps: std::to_chars gives the shortest scientific form,
 * that text is split into sign, digits and exponent, and the digits are laid out again in plain or
 * exponent notation. The value must be finite, because the split relies on finding an 'e'.
 */
#include "corvane/common/text/float_text.h"

#include <charconv>
#include <cmath>

namespace corvane::text {

void AppendFloatText(double v, FloatWidth width, std::string* out) {
  // The shortest digits come from the scientific form; plain notation is
  // then laid out from them, zeros padding, as ECMAScript does (a fixed
  // to_chars would print the exact value of a large double instead).
  const bool k32 = width == FloatWidth::k32;
  char buf[64];
  const std::to_chars_result r =
      k32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::scientific)
          : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = text.find('e');
  std::string_view mant = text.substr(0, e);
  int exp = 0;
  // from_chars accepts a minus sign but not a plus, so '+' is skipped: "1e+20" gives exp = 20.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exp);
  const bool neg = mant.front() == '-';
  if (neg) mant.remove_prefix(1);
  char digits[32];
  size_t nd = 0;
  for (char c : mant) {
    if (c != '.') digits[nd++] = c;
  }
  bool use_exp = false;
  // Zero is below 1e-6 yet prints plainly, so it skips the range test.
  if (v != 0) {
    if (k32) {
      // Compared as floats, because 1e-6f widened to double lies just below 1e-6 and would switch
      // to exponent form.
      const float a = std::fabs(static_cast<float>(v));
      use_exp = a < 1e-6f || a >= 1e21f;
    } else {
      const double a = std::fabs(v);
      use_exp = a < 1e-6 || a >= 1e21;
    }
  }
  if (neg) out->push_back('-');
  if (use_exp) {
    out->push_back(digits[0]);
    if (nd > 1) {
      out->push_back('.');
      out->append(digits + 1, nd - 1);
    }
    out->push_back('e');
    out->push_back(exp < 0 ? '-' : '+');
    char ebuf[8];
    const auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, exp < 0 ? -exp : exp);
    out->append(ebuf, er.ptr);
    return;
  }
  // 123.456 has exp 2, so three digits precede the point; 1.5e-6 gives -5, so five zeros follow
  // "0.".
  const int point = exp + 1;  // digits before the decimal point
  if (point <= 0) {
    out->append("0.");
    out->append(static_cast<size_t>(-point), '0');
    out->append(digits, nd);
  } else if (static_cast<size_t>(point) >= nd) {
    out->append(digits, nd);
    out->append(static_cast<size_t>(point) - nd, '0');
  } else {
    out->append(digits, static_cast<size_t>(point));
    out->push_back('.');
    out->append(digits + point, nd - static_cast<size_t>(point));
  }
}

std::string FloatText(double v) {
  std::string s;
  AppendFloatText(v, FloatWidth::k64, &s);
  return s;
}

}  // namespace corvane::text
