#include "tools/miner-report/read_lines.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "corvane/common/text/utf8.h"

namespace corvane::minerreport {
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

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string_view TrimSpace(std::string_view s) {
  char32_t c;
  while (!s.empty()) {
    const size_t n = text::DecodeUtf8(s.data(), s.size(), &c);
    if (n == 0 || !IsSpace(c)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    const size_t n = text::DecodeLastUtf8(s, &c);
    if (n == 0 || !IsSpace(c)) break;
    s.remove_suffix(n);
  }
  return s;
}

Status ReadLines(const std::string& path, std::vector<std::string>* lines) {
  lines->clear();
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return Fail(fmt::format("open {}: {}", path, std::strerror(errno)));

  std::string pending;  // a line that runs past the end of the buffer
  std::vector<char> buf(1 << 16);
  auto take = [&](std::string_view line) {
    std::string_view t = TrimSpace(line);
    if (!t.empty()) lines->emplace_back(t);
  };
  for (;;) {
    size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
    if (n == 0) {
      if (std::ferror(f.get())) return Fail(fmt::format("read {}: {}", path, std::strerror(errno)));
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

}  // namespace corvane::minerreport
