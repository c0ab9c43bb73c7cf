#include "corvane/common/hex.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace corvane {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

constexpr int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Error InvalidChar(char c, size_t pos) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) {
    return Error::New(fmt::format("invalid hex character '{}' at position {}", c, pos));
  }
  return Error::New(fmt::format("invalid hex byte 0x{:02x} at position {}", u, pos));
}

}  // namespace

void AppendHexDigits(ByteView bytes, std::string* out) {
  size_t at = out->size();
  out->resize(at + 2 * bytes.size());
  char* p = out->data() + at;
  for (unsigned char b : bytes) {
    *p++ = kDigits[b >> 4];
    *p++ = kDigits[b & 15];
  }
}

std::string ToHex(ByteView bytes) {
  std::string s;
  if (bytes.empty()) return s;
  s.reserve(2 + 2 * bytes.size());
  s = "0x";
  AppendHexDigits(bytes, &s);
  return s;
}

Status FromHex(std::string_view text, Bytes* out) {
  out->clear();
  if (text.size() <= 1) return {};
  size_t base = 0;  // position of `text[0]` in the caller's text
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 2;
  }
  // Digit values by character, -1 for the rest; the bytes are written in
  // place and the size cut back to what was decoded on a failure.
  static constexpr auto kValue = [] {
    std::array<int8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<int8_t>(DigitValue(static_cast<char>(c)));
    return t;
  }();
  auto value = [](char c) { return kValue[static_cast<unsigned char>(c)]; };
  out->resize((text.size() + 1) / 2);
  char* p = out->data();
  size_t i = 0;
  if (text.size() % 2 == 1) {
    // An odd count reads as if a "0" stood in front.
    const int lo = value(text[0]);
    if (lo < 0) {
      out->clear();
      return Fail(InvalidChar(text[0], base));
    }
    *p++ = static_cast<char>(lo);
    i = 1;
  }
  // Sixteen digits at a time, with one check for a bad digit among them.
  for (; i + 16 <= text.size(); i += 16) {
    int bad = 0;
    for (size_t k = 0; k < 8; ++k) {
      const int hi = value(text[i + 2 * k]);
      const int lo = value(text[i + 2 * k + 1]);
      bad |= hi | lo;
      p[k] = static_cast<char>(hi << 4 | lo);
    }
    if (bad < 0) break;  // found pair by pair below
    p += 8;
  }
  for (; i < text.size(); i += 2) {
    const int hi = value(text[i]);
    const int lo = value(text[i + 1]);
    if ((hi | lo) < 0) {
      out->resize(static_cast<size_t>(p - out->data()));
      return Fail(InvalidChar(text[hi < 0 ? i : i + 1], base + (hi < 0 ? i : i + 1)));
    }
    *p++ = static_cast<char>(hi << 4 | lo);
  }
  return {};
}

Result<Bytes> FromHex(std::string_view text) {
  Bytes out;
  auto st = FromHex(text, &out);
  if (!st) return Fail(st.error());
  return out;
}

}  // namespace corvane
