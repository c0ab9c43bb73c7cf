/*
 * Turns a float or double into its shortest digits and lays those out as text. ShortestDigitsOf
 * has to_chars print the scientific form, FromScientific takes that apart, and AppendFloatLayout
 * joins sign, digits and exponent in the notation the caller asks for. Values must be finite, as
 * the parser relies on finding an 'e'.
 */
#include "corvane/common/text/internal/float_layout.h"

#include <charconv>
#include <string_view>

namespace corvane::text::internal {
namespace {

// Splits the scientific form of to_chars ("-1.2345e+05") into digits and
// exponent.
ShortestDigits FromScientific(const char* buf, const char* end) {
  ShortestDigits d;
  const std::string_view text(buf, static_cast<size_t>(end - buf));
  const size_t e = text.find('e');
  std::string_view mant = text.substr(0, e);
  // from_chars rejects a leading '+' but takes '-', so only the plus is skipped: "e+05" gives 5,
  // "e-07" gives -7.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  d.exp);
  d.neg = mant.front() == '-';
  if (d.neg) mant.remove_prefix(1);
  for (char c : mant) {
    if (c != '.') d.digits[d.count++] = c;
  }
  return d;
}

}  // namespace

ShortestDigits ShortestDigitsOf(double v) {
  char buf[64];
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return FromScientific(buf, r.ptr);
}

// A separate overload, since widening 0.1f to double first would give 0.10000000149011612 instead
// of 0.1.
ShortestDigits ShortestDigitsOf(float v) {
  char buf[64];
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return FromScientific(buf, r.ptr);
}

void AppendFloatLayout(const ShortestDigits& d, bool exponent_form, int exp_min_digits,
                       std::string* out) {
  const char* digits = d.digits;
  const size_t nd = d.count;
  if (d.neg) out->push_back('-');
  if (exponent_form) {
    out->push_back(digits[0]);
    if (nd > 1) {
      out->push_back('.');
      out->append(digits + 1, nd - 1);
    }
    out->push_back('e');
    out->push_back(d.exp < 0 ? '-' : '+');
    char ebuf[8];
    const auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, d.exp < 0 ? -d.exp : d.exp);
    const int written = static_cast<int>(er.ptr - ebuf);
    // An exponent of -7 with a minimum of 2 becomes "e-07"; with 1, "e-7".
    if (written < exp_min_digits) out->append(static_cast<size_t>(exp_min_digits - written), '0');
    out->append(ebuf, er.ptr);
    return;
  }
  const int point = d.exp + 1;  // digits before the decimal point
  if (point <= 0) {
    // 0.0012 has digits "12" and exp -3, so point is -2 and two zeros go before the digits.
    out->append("0.");
    out->append(static_cast<size_t>(-point), '0');
    out->append(digits, nd);
  } else if (static_cast<size_t>(point) >= nd) {
    // 1200 has digits "12" and exp 3, so point is 4 and two zeros follow; zero has one digit and
    // point 1, giving "0".
    out->append(digits, nd);
    out->append(static_cast<size_t>(point) - nd, '0');
  } else {
    out->append(digits, static_cast<size_t>(point));
    out->push_back('.');
    out->append(digits + point, nd - static_cast<size_t>(point));
  }
}

}  // namespace corvane::text::internal
