#include "tools/miner-report/read_lines.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace miner_report {
namespace {

bool IsSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The code point that ends at s[end-1], and its length; 0 length when the
// bytes there are not a whole UTF-8 sequence.
std::pair<char32_t, size_t> LastRune(std::string_view s) {
  size_t n = s.size();
  const auto b0 = static_cast<unsigned char>(s[n - 1]);
  if (b0 < 0x80) return {b0, 1};
  // Non-ASCII white space is two or three bytes long.
  if (n >= 2) {
    const auto b1 = static_cast<unsigned char>(s[n - 2]);
    if ((b1 & 0xE0) == 0xC0 && (b0 & 0xC0) == 0x80) return {char32_t((b1 & 0x1F) << 6 | (b0 & 0x3F)), 2};
  }
  if (n >= 3) {
    const auto b1 = static_cast<unsigned char>(s[n - 2]);
    const auto b2 = static_cast<unsigned char>(s[n - 3]);
    if ((b2 & 0xF0) == 0xE0 && (b1 & 0xC0) == 0x80 && (b0 & 0xC0) == 0x80)
      return {char32_t((b2 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b0 & 0x3F)), 3};
  }
  return {0, 0};
}

std::pair<char32_t, size_t> FirstRune(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  if ((b0 & 0xE0) == 0xC0 && s.size() >= 2 && (static_cast<unsigned char>(s[1]) & 0xC0) == 0x80)
    return {char32_t((b0 & 0x1F) << 6 | (static_cast<unsigned char>(s[1]) & 0x3F)), 2};
  if ((b0 & 0xF0) == 0xE0 && s.size() >= 3 && (static_cast<unsigned char>(s[1]) & 0xC0) == 0x80 &&
      (static_cast<unsigned char>(s[2]) & 0xC0) == 0x80)
    return {char32_t((b0 & 0x0F) << 12 | (static_cast<unsigned char>(s[1]) & 0x3F) << 6 |
                     (static_cast<unsigned char>(s[2]) & 0x3F)),
            3};
  return {0, 0};
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    auto [c, n] = FirstRune(s);
    if (n == 0 || !IsSpace(c)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    auto [c, n] = LastRune(s);
    if (n == 0 || !IsSpace(c)) break;
    s.remove_suffix(n);
  }
  return s;
}

corvane::Status ReadLines(const std::string& path, std::vector<std::string>* lines) {
  lines->clear();
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return corvane::Fail(fmt::format("open {}: {}", path, std::strerror(errno)));

  std::string pending;  // a line that runs past the end of the buffer
  std::vector<char> buf(1 << 16);
  auto take = [&](std::string_view line) {
    std::string_view t = TrimSpace(line);
    if (!t.empty()) lines->emplace_back(t);
  };
  for (;;) {
    size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
    if (n == 0) {
      if (std::ferror(f.get())) return corvane::Fail(fmt::format("read {}: {}", path, std::strerror(errno)));
      break;
    }
    std::string_view chunk(buf.data(), n);
    while (!chunk.empty()) {
      size_t nl = chunk.find('\n');
      if (nl == std::string_view::npos) {
        pending.append(chunk);
        break;
      }
      if (pending.empty()) {
        take(chunk.substr(0, nl + 1));
      } else {
        pending.append(chunk.substr(0, nl + 1));
        take(pending);
        pending.clear();
      }
      chunk.remove_prefix(nl + 1);
    }
  }
  if (!pending.empty()) take(pending);
  return {};
}

}  // namespace miner_report
