/*
 * Turns JSON scalar texts into numbers, durations and instants, and writes instants back as text.
 * Integers are first tried as plain digits, then by the full number grammar, and both ways end in
 * one range check. Integer and duration values are built as an unsigned magnitude with the sign
 * kept apart, so that the lowest int64 value can be read. Times pass through a day count from
 * 1970-01-01, for which DaysFromCivil and CivilFromDays are each other's inverse. No state is kept
 * between calls, and bad text comes back as an error, or as false from the integer helpers.
 */
#include "corvane/types/jsonpb/internal/text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "corvane/common/text/quote.h"

namespace corvane::jsonpb::internal {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Checks the JSON number grammar; tells whether a fraction or an exponent
// is present.
bool ValidNumber(std::string_view s, bool* integral) {
  size_t i = 0, n = s.size();
  if (i < n && s[i] == '-') ++i;
  if (i >= n) return false;
  // A leading zero stands alone: for "01" the scan stops at the 1, and the closing i == n test
  // refuses the text.
  if (s[i] == '0') {
    ++i;
  } else if (s[i] >= '1' && s[i] <= '9') {
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
  } else {
    return false;
  }
  *integral = true;
  if (i < n && s[i] == '.') {
    *integral = false;
    ++i;
    size_t start = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    // At least one digit must follow the point, so "1." is refused; the exponent below has the
    // same rule.
    if (i == start) return false;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    *integral = false;
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t start = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return false;
  }
  return i == n;
}

}  // namespace

const char* NumKindName(NumKind k) {
  switch (k) {
    case NumKind::kInt32: return "int32";
    case NumKind::kInt64: return "int64";
    case NumKind::kUInt32: return "uint32";
    case NumKind::kUInt64: return "uint64";
    case NumKind::kFloat: return "float";
    case NumKind::kDouble: return "double";
  }
  return "number";
}

namespace {

Error CannotUnmarshal(std::string_view what, NumKind k) {
  return Error::New(
      fmt::format("json: cannot unmarshal {} into value of type {}", what, NumKindName(k)));
}

// Holds for 0 to 99 only; a larger value would give a first character that is not a digit.
void AppendDigits2(int v, std::string* out) {
  out->push_back(char('0' + v / 10));
  out->push_back(char('0' + v % 10));
}

bool LeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, since it indexes the table directly.
int DaysIn(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1, not 0, which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year from 1 March, by a formula that follows the month lengths: for 1 April, (153 *
  // 1 + 2) / 5 = 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On the last day of an era, 146096 - 100 + 4 -
  // 1 = 145999, which gives year 399 and not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // The month counted from March as 0; 10 and 11 are January and February, which belong to the
  // next calendar year.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

}  // namespace

bool InIntegerRange(NumKind kind, bool neg, uint64_t mag, Num* out) {
  switch (kind) {
    case NumKind::kInt32:
    case NumKind::kInt64: {
      const uint64_t limit = kind == NumKind::kInt32 ? uint64_t{1} << 31 : uint64_t{1} << 63;
      // The negative side reaches one further: for int32, -2147483648 passes and 2147483648 does
      // not.
      if (neg ? mag > limit : mag >= limit) return false;
      // Negates in unsigned arithmetic, because 2^63 has no positive int64 form to negate.
      out->i = neg ? static_cast<int64_t>(~mag + 1) : static_cast<int64_t>(mag);
      return true;
    }
    case NumKind::kUInt32:
    case NumKind::kUInt64:
      // A minus sign is allowed on zero, so "-0" reads as 0 for the unsigned kinds.
      if ((neg && mag != 0) || (kind == NumKind::kUInt32 && mag > 0xffffffffu)) return false;
      out->u = mag;
      return true;
    default: return false;
  }
}

namespace {

// 1 to 19 digits without a leading zero, or "0", with an optional minus
// sign: the sign and magnitude.
bool PlainDigits(std::string_view text, bool* neg, uint64_t* mag) {
  size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  const size_t n = text.size() - i;
  // A refusal here does not mean a bad number: the largest uint64 has 20 digits and is left to the
  // general reading.
  if (n == 0 || n > 19 || (text[i] == '0' && n > 1)) return false;
  uint64_t m = 0;
  for (; i < text.size(); ++i) {
    // A character below '0' wraps to a large unsigned value, so the one comparison below refuses
    // both sides.
    const auto d = static_cast<unsigned>(text[i] - '0');
    if (d > 9) return false;
    m = m * 10 + d;  // 19 digits stay below 2^64
  }
  *neg = text[0] == '-';
  *mag = m;
  return true;
}

}  // namespace

// `out` is written only on success, so a caller can try this first and then read the same text
// another way.
bool ParsePlainInteger(std::string_view text, NumKind kind, Num* out) {
  bool neg = false;
  uint64_t mag = 0;
  return PlainDigits(text, &neg, &mag) && InIntegerRange(kind, neg, mag, out);
}

Status ParseNumberText(std::string_view text, NumKind kind, Num* out, bool* present) {
  *present = false;
  // The common case first; a plain text out of range fails below.
  if (kind != NumKind::kFloat && kind != NumKind::kDouble && ParsePlainInteger(text, kind, out)) {
    *present = true;
    return {};
  }
  text = TrimSpace(text);
  // Succeeds with *present still false and `out` untouched.
  if (text == "null") return {};
  bool integral = false;
  if (!ValidNumber(text, &integral)) {
    if (!text.empty()) {
      // The first character tells which JSON kind was given instead of a number, for a clearer
      // message; other text is quoted as an invalid literal.
      switch (text.front()) {
        case '"': return Fail(CannotUnmarshal("string", kind));
        case '[': return Fail(CannotUnmarshal("array", kind));
        case '{': return Fail(CannotUnmarshal("object", kind));
        default:
          if (text == "true" || text == "false") return Fail(CannotUnmarshal("bool", kind));
      }
    }
    return Fail(fmt::format("json: invalid number literal {}", text::Quote(text)));
  }
  auto bad = [&] { return Fail(CannotUnmarshal(fmt::format("number {}", text), kind)); };
  // The grammar check above matters here as well: from_chars by itself would accept "inf" and
  // "nan".
  if (kind == NumKind::kFloat || kind == NumKind::kDouble) {
    double d = 0;
    // Read directly as float, since going through double could round twice.
    if (kind == NumKind::kFloat) {
      float f = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), f);
      // from_chars reports too large and too small alike, so the text is read again to tell them
      // apart. The copy gives strtof the terminating null it needs.
      if (r.ec == std::errc::result_out_of_range) {
        // Underflow gives zero or a subnormal; overflow fails.
        f = std::strtof(std::string(text).c_str(), nullptr);
        if (std::isinf(f)) return bad();
      } else if (r.ec != std::errc()) {
        return bad();
      }
      d = f;
    } else {
      auto r = std::from_chars(text.data(), text.data() + text.size(), d);
      if (r.ec == std::errc::result_out_of_range) {
        d = std::strtod(std::string(text).c_str(), nullptr);
        if (std::isinf(d)) return bad();
      } else if (r.ec != std::errc()) {
        return bad();
      }
    }
    out->d = d;
    *present = true;
    return {};
  }
  // Goes by the form, not the value: "1.0" and "1e3" are refused for integer kinds.
  if (!integral) return bad();
  // Exact reading from the decimal digits.
  const bool neg = text.front() == '-';
  std::string_view digits = neg ? text.substr(1) : text;
  uint64_t mag = 0;
  for (char c : digits) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying. With mag at 1844674407370955161, a next digit of 5 still fits in
    // uint64 and a 6 does not.
    if (mag > (std::numeric_limits<uint64_t>::max() - d) / 10) return bad();
    mag = mag * 10 + d;
  }
  if (!InIntegerRange(kind, neg, mag, out)) return bad();
  *present = true;
  return {};
}

Result<int64_t> ParseDuration(std::string_view s) {
  // `s` is consumed as it is read, so messages quote this copy.
  const std::string orig(s);
  auto invalid = [&] { return Fail("time: invalid duration " + text::Quote(orig)); };
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one value that needs no unit, with or without a sign.
  if (s == "0") return 0;
  if (s.empty()) return invalid();
  uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) return invalid();
    // Integer part.
    uint64_t v = 0;
    size_t i = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      // This bound keeps the multiplication from wrapping; the test after it then applies the
      // exact limit of 2^63.
      if (v > kLimit / 10) return invalid();
      v = v * 10 + static_cast<uint64_t>(s[i] - '0');
      if (v > kLimit) return invalid();
    }
    const bool pre = i > 0;
    s.remove_prefix(i);
    // Fraction; precision stops accumulating on overflow.
    uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      size_t j = 0;
      bool overflow = false;
      for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) {
        // Further digits are still consumed, but f and scale stop together, so their ratio stays
        // right and only precision is lost.
        if (overflow) continue;
        if (f > (kLimit - 1) / 10) {
          overflow = true;
          continue;
        }
        const uint64_t y = f * 10 + static_cast<uint64_t>(s[j] - '0');
        if (y > kLimit) {
          overflow = true;
          continue;
        }
        f = y;
        scale *= 10;
      }
      post = j > 0;
      s.remove_prefix(j);
    }
    // Digits on one side of the point are enough: "1.s" and ".5s" pass, ".s" does not.
    if (!pre && !post) return invalid();
    // Unit: everything up to the next digit or point.
    size_t k = 0;
    while (k < s.size() && s[k] != '.' && !(s[k] >= '0' && s[k] <= '9')) ++k;
    if (k == 0) return Fail("time: missing unit in duration " + text::Quote(orig));
    const std::string_view u = s.substr(0, k);
    s.remove_prefix(k);
    uint64_t unit = 0;
    if (u == "ns") unit = 1;
    else if (u == "us" || u == "\xc2\xb5s" || u == "\xce\xbcs") unit = 1000;
    else if (u == "ms") unit = 1000000;
    else if (u == "s") unit = 1000000000;
    else if (u == "m") unit = 60ull * 1000000000;
    else if (u == "h") unit = 3600ull * 1000000000;
    else return Fail("time: unknown unit " + text::Quote(u) + " in duration " + text::Quote(orig));
    if (v > kLimit / unit) return invalid();
    v *= unit;
    if (f > 0) {
      // For "1.5s", f is 5 and scale 10, so 5 * (1000000000 / 10) adds 500000000. Parts below a
      // nanosecond are dropped.
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > kLimit) return invalid();
    }
    total += v;
    if (total > kLimit) return invalid();
  }
  if (neg) return static_cast<int64_t>(~total + 1);
  // A magnitude of exactly 2^63 fits only with a minus sign, which has returned above.
  if (total > kLimit - 1) return invalid();
  return static_cast<int64_t>(total);
}

Result<Instant> ParseTimestamp(std::string_view s) {
  auto bad = [&](const char* why) {
    return Fail(fmt::format("parsing time {}: {}", text::Quote(s), why));
  };
  size_t i = 0;
  // Reads exactly `count` digits at `i`, and moves `i` only on success.
  auto digits = [&](size_t count, int* v) {
    if (i + count > s.size()) return false;
    int x = 0;
    for (size_t k = 0; k < count; ++k) {
      const char c = s[i + k];
      if (c < '0' || c > '9') return false;
      x = x * 10 + (c - '0');
    }
    i += count;
    *v = x;
    return true;
  };
  auto lit = [&](char c) {
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  int year, month, day, hour, minute, second;
  // The terms run from left to right and share `i`, so their order is the layout of the text.
  if (!digits(4, &year) || !lit('-') || !digits(2, &month) || !lit('-') || !digits(2, &day) ||
      !lit('T') || !digits(2, &hour) || !lit(':') || !digits(2, &minute) || !lit(':') ||
      !digits(2, &second)) {
    return bad("not in the form 2006-01-02T15:04:05Z07:00");
  }
  if (month < 1 || month > 12) return bad("month out of range");
  // Must follow the month check, as DaysIn indexes its table by month.
  if (day < 1 || day > DaysIn(year, month)) return bad("day out of range");
  if (hour > 23) return bad("hour out of range");
  if (minute > 59) return bad("minute out of range");
  // A leap second, written as 60, is refused.
  if (second > 59) return bad("second out of range");
  int32_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t n = 0;
    while (i + n < s.size() && s[i + n] >= '0' && s[i + n] <= '9') ++n;
    if (n == 0 || n > 9) return bad("bad fractional second");
    // Pads to nine digits with zeros, so ".5" gives 500000000.
    for (size_t k = 0; k < 9; ++k) nanos = nanos * 10 + (k < n ? s[i + k] - '0' : 0);
    i += n;
  }
  int64_t offset = 0;
  if (lit('Z')) {
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    const bool neg = s[i] == '-';
    ++i;
    int oh, om;
    if (!digits(2, &oh) || !lit(':') || !digits(2, &om)) return bad("bad time zone offset");
    if (oh > 23 || om > 59) return bad("time zone offset out of range");
    offset = (oh * 60 + om) * 60;
    if (neg) offset = -offset;
  } else {
    return bad("missing time zone");
  }
  if (i != s.size()) return bad("extra text after the time");
  const int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  Instant t;
  // The offset is subtracted to reach UTC: 01:00:00+01:00 on 1970-01-01 gives 3600 - 3600 = 0.
  t.seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
  t.nanos = nanos;
  return t;
}

void AppendTrimmedNanos(uint32_t nanos, std::string* out) {
  char frac[10];
  frac[0] = '.';
  // Fills from the right, which keeps leading zeros.
  for (int k = 9; k >= 1; --k) {
    frac[k] = static_cast<char>('0' + nanos % 10);
    nanos /= 10;
  }
  size_t n = 10;
  // Drops whole groups of three only: 500000000 gives ".500", 120000 gives ".000120", and 0 gives
  // nothing, not even the point.
  if (frac[7] == '0' && frac[8] == '0' && frac[9] == '0') {
    n = 7;
    if (frac[4] == '0' && frac[5] == '0' && frac[6] == '0') {
      n = 4;
      if (frac[1] == '0' && frac[2] == '0' && frac[3] == '0') n = 0;
    }
  }
  out->append(frac, n);
}

void AppendTimestamp(int64_t seconds, int32_t nanos, std::string* out) {
  int64_t days = seconds / 86400;
  int64_t rem = seconds % 86400;
  // Division truncates toward zero, so times before 1970 are moved to the day below: -1 becomes
  // day -1 with 86399 seconds, 1969-12-31T23:59:59.
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  // The sign is written apart so that the padding counts digits only: year -5 gives "-0005".
  if (y < 0) {
    out->push_back('-');
    fmt::format_to(std::back_inserter(*out), "{:04}", static_cast<uint64_t>(-(y + 1)) + 1);
  } else {
    fmt::format_to(std::back_inserter(*out), "{:04}", y);
  }
  out->push_back('-');
  AppendDigits2(static_cast<int>(m), out);
  out->push_back('-');
  AppendDigits2(static_cast<int>(d), out);
  out->push_back('T');
  AppendDigits2(static_cast<int>(rem / 3600), out);
  out->push_back(':');
  AppendDigits2(static_cast<int>(rem / 60 % 60), out);
  out->push_back(':');
  AppendDigits2(static_cast<int>(rem % 60), out);
  AppendTrimmedNanos(static_cast<uint32_t>(nanos), out);
}

}  // namespace corvane::jsonpb::internal
