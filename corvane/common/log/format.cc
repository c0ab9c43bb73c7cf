// The two line formats and the text form of context values.
#include <cinttypes>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "corvane/common/fault.h"
#include "corvane/common/log/internal/format.h"
#include "corvane/common/log/log.h"
#include "corvane/common/text/internal/float_layout.h"

namespace corvane::log {

// Every name has four lower-case letters: the terminal format relies on the equal length to line
// up its columns and on the case for its upper-casing.
std::string_view LvlString(Lvl lvl) {
  switch (lvl) {
    case LvlCrit: return "crit";
    case LvlError: return "eror";
    case LvlWarn: return "warn";
    case LvlInfo: return "info";
    case LvlDebug: return "dbug";
    default: corvane::Fault("bad level");
  }
}

namespace internal {
namespace {

// Width in bytes to which the terminal format pads a message that has pairs after it.
constexpr size_t kTermMsgJust = 40;
// Stands in for a context key that is not text.
constexpr std::string_view kErrorKey = "LOG_ERROR";

// Local calendar time of t, with its zone offset in seconds.
struct Civil {
  std::tm tm{};
  long nanos = 0;
};

Civil ToCivil(Time t) {
  // Rounds down rather than toward zero, so nanos is never negative: 0.25 s before the epoch
  // becomes second -1 plus 750000000 ns.
  auto secs = std::chrono::floor<std::chrono::seconds>(t);
  Civil c;
  c.nanos =
      static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(t - secs).count());
  std::time_t tt = static_cast<std::time_t>(secs.time_since_epoch().count());
  // The reentrant form fills c.tm instead of shared storage, so several threads can format times
  // at once.
  localtime_r(&tt, &c.tm);
  return c;
}

// v in at least `width` decimal digits, zero-padded (v >= 0).
void AppendPadded(long v, int width, std::string* out) {
  // A 64-bit long needs at most 20 characters, so to_chars cannot run out of room and ec goes
  // unread.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  for (long n = end - buf; n < width; ++n) *out += '0';
  out->append(buf, end);
}

void AppendZone(long offset_seconds, std::string* out) {
  *out += offset_seconds < 0 ? '-' : '+';
  // The sign is already written, so the division works on the magnitude: -12600 seconds is 210
  // minutes, giving -0330. Odd seconds of an offset are dropped.
  long minutes = (offset_seconds < 0 ? -offset_seconds : offset_seconds) / 60;
  AppendPadded(minutes / 60 % 100, 2, out);
  AppendPadded(minutes % 60, 2, out);
}

// Hours, minutes and seconds joined by ":".
void AppendClock(const std::tm& tm, std::string* out) {
  AppendPadded(tm.tm_hour, 2, out);
  *out += ':';
  AppendPadded(tm.tm_min, 2, out);
  *out += ':';
  AppendPadded(tm.tm_sec, 2, out);
}

// Year, month and day joined by "-".
void AppendDate(const std::tm& tm, std::string* out) {
  // std::tm counts years from 1900 and months from 0, hence the two additions.
  AppendPadded(tm.tm_year + 1900L, 4, out);
  *out += '-';
  AppendPadded(tm.tm_mon + 1, 2, out);
  *out += '-';
  AppendPadded(tm.tm_mday, 2, out);
}

// Gives the short form "01-02|15:04:05", with neither year nor zone.
void AppendTermTime(Time t, std::string* out) {
  Civil c = ToCivil(t);
  AppendPadded(c.tm.tm_mon + 1, 2, out);
  *out += '-';
  AppendPadded(c.tm.tm_mday, 2, out);
  *out += '|';
  AppendClock(c.tm, out);
}

// The plain form of a time inside a composite value:
// "2006-01-02 15:04:05.999999999 -0700 MST", trailing zeros of the fraction cut.
void AppendTimeDefault(Time t, std::string* out) {
  Civil c = ToCivil(t);
  AppendDate(c.tm, out);
  *out += ' ';
  AppendClock(c.tm, out);
  if (c.nanos != 0) {
    std::string frac = ".";
    // Pads to nine digits before cutting zeros, so 5000000 ns becomes ".005000000" and then
    // ".005". Since nanos is not 0 here, the cut stops at a digit and cannot reach the point.
    AppendPadded(c.nanos, 9, &frac);
    while (frac.back() == '0') frac.pop_back();
    *out += frac;
  }
  *out += ' ';
  AppendZone(c.tm.tm_gmtoff, out);
  *out += ' ';
  *out += c.tm.tm_zone != nullptr ? c.tm.tm_zone : "";
}

// Three decimals, fixed point; non-finite numbers as NaN, +Inf, -Inf.
void AppendFixed3(double d, std::string* out) {
  if (std::isnan(d)) {
    *out += "NaN";
  } else if (std::isinf(d)) {
    *out += d > 0 ? "+Inf" : "-Inf";
  } else {
    char buf[400];  // enough for any double in fixed notation
    // The longest result is 314 characters: a sign, 309 integer digits, the point and three
    // decimals.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 3);
    out->append(buf, end);
  }
}

// The shortest text that reads back as d; exponent form below 1e-4 and from
// 1e21 on, the exponent of at least two digits.
void AppendShortest(double d, std::string* out) {
  if (std::isnan(d)) {
    *out += "NaN";
    return;
  }
  if (std::isinf(d)) {
    *out += d > 0 ? "+Inf" : "-Inf";
    return;
  }
  const text::internal::ShortestDigits digits = text::internal::ShortestDigitsOf(d);
  // The last number is the minimum count of exponent digits. Both bounds apply to the decimal
  // exponent, so 1e20 is still written out in full.
  text::internal::AppendFloatLayout(digits, digits.exp < -4 || digits.exp >= 21, 2, out);
}

// A text form that could not be made for another reason than an absent object.
std::string FailedText(const corvane::Error& e) {
  return "<text form failed: " + e.message() + ">";
}

// Declared ahead because it and DefaultVisitor call each other for the items of lists and fields.
void AppendDefault(const Value& v, std::string* out);

// Writes the plain form, with no quoting; AppendValue escapes the finished text as a whole. It
// differs from the top-level form: a double 1.5 is "1.5" here but "1.500" in AppendValue, and an
// absent value is "<nil>" rather than "nil".
struct DefaultVisitor {
  std::string* out;
  void operator()(std::monostate) { *out += "<nil>"; }
  void operator()(bool b) { *out += b ? "true" : "false"; }
  void operator()(int64_t i) { *out += std::to_string(i); }
  void operator()(uint64_t u) { *out += std::to_string(u); }
  void operator()(double d) { AppendShortest(d, out); }
  void operator()(const std::string& s) { *out += s; }
  void operator()(const corvane::Error& e) { *out += e.message(); }
  void operator()(Time t) { AppendTimeDefault(t, out); }
  void operator()(const std::shared_ptr<const TextForm>& p) {
    if (p == nullptr) {
      *out += "<nil>";
      return;
    }
    auto text = p->String();
    *out += text ? *text : FailedText(text.error());
  }
  // Bytes print as unsigned decimals: 0x01 0xff gives "[1 255]". Without the cast to unsigned
  // char, 0xff would print as -1 where char is signed.
  void operator()(const ByteString& b) {
    *out += '[';
    for (size_t i = 0; i < b.bytes.size(); ++i) {
      if (i != 0) *out += ' ';
      *out += std::to_string(static_cast<unsigned char>(b.bytes[i]));
    }
    *out += ']';
  }
  void operator()(const std::shared_ptr<const List>& l) {
    *out += '[';
    for (size_t i = 0; i < l->items.size(); ++i) {
      if (i != 0) *out += ' ';
      AppendDefault(l->items[i], out);
    }
    *out += ']';
  }
  void operator()(const std::shared_ptr<const Fields>& f) {
    *out += '{';
    for (size_t i = 0; i < f->fields.size(); ++i) {
      if (i != 0) *out += ' ';
      *out += f->fields[i].first;
      *out += ':';
      AppendDefault(f->fields[i].second, out);
    }
    *out += '}';
  }
  // Reached by a box that LazyHandler did not replace, such as one inside a list, whose items that
  // handler does not visit. The box is not evaluated here.
  void operator()(const std::shared_ptr<const LazyBox>& b) { *out += b->text; }
  void operator()(const CallStack& s) { *out += s.String(); }
};

void AppendDefault(const Value& v, std::string* out) {
  std::visit(DefaultVisitor{out}, v.variant());
}

}  // namespace

std::string DefaultTextOf(const Value& v) {
  std::string out;
  AppendDefault(v, &out);
  return out;
}

// Quoting and escaping are decided separately in a first pass. A blank or "=" asks for quotes
// only, a lone backslash is doubled without quotes, and a newline or double quote gets both. Empty
// text adds nothing.
void AppendEscaped(std::string_view s, std::string* out) {
  bool needs_quotes = false;
  bool needs_escape = false;
  // Read as unsigned, so that UTF-8 bytes from 0x80 up do not compare below the blank and force
  // quotes.
  for (unsigned char c : s) {
    if (c <= ' ' || c == '=' || c == '"') needs_quotes = true;
    if (c == '\\' || c == '"' || c == '\n' || c == '\r' || c == '\t') needs_escape = true;
  }
  if (!needs_quotes && !needs_escape) {
    *out += s;
    return;
  }
  if (needs_quotes) *out += '"';
  for (char c : s) {
    switch (c) {
      case '\\':
      case '"':
        *out += '\\';
        *out += c;
        break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      default: *out += c;
    }
  }
  if (needs_quotes) *out += '"';
}

void AppendLogfmtTime(Time t, std::string* out) {
  Civil c = ToCivil(t);
  AppendDate(c.tm, out);
  *out += 'T';
  AppendClock(c.tm, out);
  AppendZone(c.tm.tm_gmtoff, out);
}

// Absent values, times, booleans and numbers go out bare, since their text holds nothing that
// needs quotes. Every branch that can carry free text goes through AppendEscaped.
void AppendValue(const Value& v, std::string* out) {
  const Value::Variant& var = v.variant();
  if (std::holds_alternative<std::monostate>(var)) {
    *out += "nil";
  } else if (auto* t = std::get_if<Time>(&var)) {
    AppendLogfmtTime(*t, out);
  } else if (auto* e = std::get_if<corvane::Error>(&var)) {
    AppendEscaped(e->message(), out);
  } else if (auto* p = std::get_if<std::shared_ptr<const TextForm>>(&var)) {
    if (*p == nullptr) {
      *out += "nil";
    } else {
      // The text is made at formatting time. Under StreamHandler that is while SyncHandler's mutex
      // is held, so a slow String() delays every thread logging through that handler.
      auto text = (*p)->String();
      AppendEscaped(text ? *text : FailedText(text.error()), out);
    }
  } else if (auto* b = std::get_if<bool>(&var)) {
    *out += *b ? "true" : "false";
  } else if (auto* d = std::get_if<double>(&var)) {
    AppendFixed3(*d, out);
  } else if (auto* i = std::get_if<int64_t>(&var)) {
    *out += std::to_string(*i);
  } else if (auto* u = std::get_if<uint64_t>(&var)) {
    *out += std::to_string(*u);
  } else if (auto* s = std::get_if<std::string>(&var)) {
    AppendEscaped(*s, out);
  } else {
    // Composite values are built first and escaped as one text, so a list of 1 and 2 becomes "[1
    // 2]" inside quotes because of its blank.
    AppendEscaped(DefaultTextOf(v), out);
  }
}

void AppendPairs(const std::vector<Value>& ctx, int color, std::string* out) {
  static const Value kNil;
  // Even indexes hold keys and odd ones values. An odd count leaves the last key without a value,
  // and it prints as nil: the single entry "a" gives "a=nil".
  for (size_t i = 0; i < ctx.size(); i += 2) {
    if (i != 0) *out += ' ';
    const Value& value = i + 1 < ctx.size() ? ctx[i + 1] : kNil;
    std::string_view key = kErrorKey;
    bool key_ok = ctx[i].is_text();
    // The view borrows from ctx[i] and needs no copy, as ctx does not change here. is_text must
    // imply that a std::string is held, or std::get would throw.
    if (key_ok) key = std::get<std::string>(ctx[i].variant());
    if (color > 0) {
      *out += "\x1b[";
      // Width 0 asks for no padding.
      AppendPadded(color, 0, out);
      *out += 'm';
      *out += key;
      *out += "\x1b[0m=";
    } else {
      *out += key;
      *out += '=';
    }
    if (key_ok) AppendValue(value, out);  // a bad key's value is the empty text
  }
  *out += '\n';
}

}  // namespace internal

std::string Value::FuncAddress(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
  return buf;
}

std::string Value::DefaultText(const Value& v) { return internal::DefaultTextOf(v); }

Format LogfmtFormat() {
  return [](const Record& r) {
    std::string out;
    out.reserve(128);
    out += r.key_names.time;
    out += '=';
    internal::AppendLogfmtTime(r.time, &out);
    out += ' ';
    out += r.key_names.lvl;
    out += '=';
    internal::AppendEscaped(LvlString(r.lvl), &out);
    out += ' ';
    out += r.key_names.msg;
    out += '=';
    internal::AppendEscaped(r.msg, &out);
    // AppendPairs puts blanks only between pairs, so the one before the first is added here. The
    // call is made even for an empty ctx, because it also ends the line.
    if (!r.ctx.empty()) out += ' ';
    internal::AppendPairs(r.ctx, 0, &out);
    return out;
  };
}

Format TerminalFormat() {
  return [](const Record& r) {
    // Stays 0 only for a level outside the five, which LvlString below then sends to Fault.
    int color = 0;
    // ANSI foreground colours: magenta, red, yellow, green and cyan.
    switch (r.lvl) {
      case LvlCrit: color = 35; break;
      case LvlError: color = 31; break;
      case LvlWarn: color = 33; break;
      case LvlInfo: color = 32; break;
      case LvlDebug: color = 36; break;
    }
    std::string out;
    out.reserve(128);
    out += "\x1b[";
    out += std::to_string(color);
    out += 'm';
    // Plain ASCII arithmetic is enough, since LvlString yields only a to z.
    for (char c : LvlString(r.lvl)) out += static_cast<char>(c - 'a' + 'A');
    out += "\x1b[0m[";
    internal::AppendTermTime(r.time, &out);
    out += "] ";
    out += r.msg;
    out += ' ';
    // A 10-byte message gets 30 more blanks, so the pairs of short messages start in one column.
    // Messages of 40 bytes or more are not cut.
    if (!r.ctx.empty() && r.msg.size() < internal::kTermMsgJust)
      out.append(internal::kTermMsgJust - r.msg.size(), ' ');
    internal::AppendPairs(r.ctx, color, &out);
    return out;
  };
}

}  // namespace corvane::log
