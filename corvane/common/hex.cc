#include "corvane/common/hex.h"

#include <fmt/format.h>

namespace corvane {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

int DigitValue(char c) {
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
  out->reserve((text.size() + 1) / 2);
  size_t i = 0;
  if (text.size() % 2 == 1) {
    // An odd count reads as if a "0" stood in front.
    int lo = DigitValue(text[0]);
    if (lo < 0) return Fail(InvalidChar(text[0], base));
    out->push_back(static_cast<char>(lo));
    i = 1;
  }
  for (; i < text.size(); i += 2) {
    int hi = DigitValue(text[i]);
    if (hi < 0) return Fail(InvalidChar(text[i], base + i));
    int lo = DigitValue(text[i + 1]);
    if (lo < 0) return Fail(InvalidChar(text[i + 1], base + i + 1));
    out->push_back(static_cast<char>(hi << 4 | lo));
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
