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
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// The result is a view into s and lives no longer than its bytes.
std::string_view TrimSpace(std::string_view s) {
  // An ASCII sign that is not space at each end: nothing to trim. Bytes
  // 0x21 to 0x7e stand for themselves in UTF-8.
  auto visible = [](char c) { return c > 0x20 && c < 0x7f; };
  if (!s.empty() && visible(s.front()) && visible(s.back())) return s;
  char32_t c;
  while (!s.empty()) {
    const size_t n = text::DecodeUtf8(s.data(), s.size(), &c);
    // A step of 0 bytes has to end the loop, since removing nothing would repeat it forever.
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

Status ReadLines(const std::string& path, std::vector<std::string>* lines,
                 const LineLimits& limits) {
  lines->clear();
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return Fail(fmt::format("open {}: {}", path, std::strerror(errno)));

  std::string pending;  // a line that runs past the end of the buffer
  std::vector<char> buf(1 << 16);
  size_t read = 0;
  size_t line = 1;  // the number of the line being read
  auto failure = [&](std::string_view reason) {
    return Fail(fmt::format("read {}: {}", path, reason));
  };
  auto too_long = [&] {
    return failure(fmt::format("line {} is longer than {} bytes", line, limits.line_bytes));
  };
  auto take = [&](std::string_view text) -> Status {
    std::string_view t = TrimSpace(text);
    if (t.empty()) return {};
    if (lines->size() >= limits.addresses)
      return failure(fmt::format("more than {} addresses", limits.addresses));
    lines->emplace_back(t);
    return {};
  };
  for (;;) {
    size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
    if (n == 0) {
      if (std::ferror(f.get())) return failure(std::strerror(errno));
      break;
    }
    read += n;
    if (read > limits.file_bytes)
      return failure(fmt::format("more than {} bytes", limits.file_bytes));
    std::string_view chunk(buf.data(), n);
    while (!chunk.empty()) {
      size_t nl = chunk.find('\n');
      if (nl == std::string_view::npos) {
        if (pending.size() + chunk.size() > limits.line_bytes) return too_long();
        pending.append(chunk);
        break;
      }
      if (pending.size() + nl > limits.line_bytes) return too_long();
      // The line end is white space, trimmed anyway.
      if (pending.empty()) {
        CORVANE_RETURN_IF_ERROR(take(chunk.substr(0, nl)));
      } else {
        pending.append(chunk.substr(0, nl));
        CORVANE_RETURN_IF_ERROR(take(pending));
        pending.clear();
      }
      ++line;
      chunk.remove_prefix(nl + 1);
    }
  }
  if (!pending.empty()) return take(pending);
  return {};
}

}  // namespace corvane::minerreport
