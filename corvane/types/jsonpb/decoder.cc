// The streaming decoder: finds where the next JSON value ends, so that
// values can be read one after another and text after a value stays unread.
#include <algorithm>
#include <cstring>
#include <istream>
#include <optional>

#include <fmt/format.h>

#include "corvane/common/crypto/secret.h"
#include "corvane/types/jsonpb/internal/decoder_state.h"
#include "corvane/types/jsonpb/jsonpb.h"

namespace corvane::jsonpb {
namespace {

constexpr size_t kChunk = size_t{1} << 16;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsDelimiter(char c) {
  return IsSpace(c) || c == '{' || c == '}' || c == '[' || c == ']' || c == '"' || c == ',' ||
         c == ':';
}

// The index of the quote that ends the string whose text starts at `i`, or
// npos when the data ends first.
size_t StringEnd(std::string_view data, size_t i) {
  for (;;) {
    const void* q = std::memchr(data.data() + i, '"', data.size() - i);
    if (q == nullptr) return std::string_view::npos;
    const size_t j = static_cast<size_t>(static_cast<const char*>(q) - data.data());
    size_t k = j;
    while (k > i && data[k - 1] == '\\') --k;
    if ((j - k) % 2 == 0) return j;  // not escaped
    i = j + 1;
  }
}

std::string CharText(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return fmt::format("'{}'", c);
  return fmt::format("'\\x{:02x}'", u);
}

// Where a scan of a string's text that ran out at the end of `data` goes on
// after a refill: before the trailing run of backslashes, so that the run is
// counted whole, but not before `from`, where the scan began (which no
// backslash precedes, or which starts the string's text).
size_t StringResume(std::string_view data, size_t from) {
  size_t at = data.size();
  while (at > from && data[at - 1] == '\\') --at;
  return at;
}

}  // namespace

Decoder::Decoder(std::string_view data) : state_(std::make_unique<State>()) { state_->data = data; }

Decoder::Decoder(std::istream& in, size_t max_value) : state_(std::make_unique<State>()) {
  state_->in = &in;
  state_->max_value = max_value;
}

Decoder::~Decoder() = default;

Decoder::State::~State() { crypto::Wipe(&buf); }

bool Decoder::State::Refill() {
  if (in == nullptr || eof) return false;
  // Drop what was already read, then append a chunk.
  if (pos > 0) {
    crypto::Wipe(buf.data(), pos);
    buf.erase(0, pos);
    pos = 0;
  }
  const size_t old = buf.size();
  if (buf.capacity() < old + kChunk) {
    // Grow by doubling, and wipe the text the old block held.
    std::string bigger;
    bigger.reserve(std::max(2 * buf.capacity(), old + kChunk));
    bigger.assign(buf);
    crypto::Wipe(&buf);
    buf.swap(bigger);
  }
  buf.resize(old + kChunk);
  in->read(buf.data() + old, static_cast<std::streamsize>(kChunk));
  const auto got = static_cast<size_t>(in->gcount());
  buf.resize(old + got);
  if (got < kChunk) eof = true;
  data = buf;
  return got > 0;
}

Decoder::State::Scan Decoder::State::ScanValue(size_t* end, std::string* error) {
  const size_t n = data.size();
  const Resume from = resume;
  resume = Resume();
  auto need_more = [&](size_t at, size_t depth, bool in_string) {
    resume = Resume{true, at - pos, depth, in_string};
    return Scan::kNeedMore;
  };
  size_t i = pos;
  const char c = data[i];
  if (c == '{' || c == '[') {
    size_t depth = 0;
    if (from.active) {
      i = pos + from.at;
      depth = from.depth;
      if (from.in_string) {
        const size_t j = StringEnd(data, i);
        if (j == std::string_view::npos) return need_more(StringResume(data, i), depth, true);
        i = j + 1;
      }
    }
    for (; i < n; ++i) {
      const char ch = data[i];
      if (ch == '"') {
        const size_t j = StringEnd(data, i + 1);
        if (j == std::string_view::npos) return need_more(StringResume(data, i + 1), depth, true);
        i = j;
      } else if (ch == '{' || ch == '[') {
        ++depth;
      } else if (ch == '}' || ch == ']') {
        if (--depth == 0) {
          *end = i + 1;
          return Scan::kDone;
        }
      }
    }
    return need_more(n, depth, false);
  }
  if (c == '}' || c == ']' || c == ',' || c == ':') {
    *error = fmt::format("invalid character {} looking for beginning of value", CharText(c));
    return Scan::kError;
  }
  // A scalar ends where its own grammar ends; what follows is not read (a
  // later value may begin there, or the rest is garbage never looked at).
  if (c == '"') {
    const size_t start = from.active ? pos + from.at : i + 1;
    i = StringEnd(data, start);
    if (i == std::string_view::npos) return need_more(StringResume(data, start), 0, true);
    *end = i + 1;
    return Scan::kDone;
  }
  const bool more = in != nullptr && !eof;  // the stream may still give text
  // Any other scalar needs more text only while no delimiter follows it: the
  // scans below never pass one. Until one comes, only the new text is looked
  // at.
  if (from.active) {
    size_t k = pos + from.at;
    while (k < n && !IsDelimiter(data[k])) ++k;
    if (k >= n && more) return need_more(n, 0, false);
  }
  auto scalar_needs_more = [&] { return need_more(n, 0, false); };
  if (c == '-' || IsDigit(c)) {
    // -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?; a part that its
    // start promises but that does not come is left for the parser to refuse.
    auto digits = [&] {
      const size_t first = i;
      while (i < n && IsDigit(data[i])) ++i;
      return i > first;
    };
    if (c == '-') ++i;
    if (i < n && data[i] == '0') {
      ++i;
    } else if (!digits() && i >= n) {
      if (more) return scalar_needs_more();
    }
    if (i < n && data[i] == '.') {
      ++i;
      if (!digits() && i >= n && more) return scalar_needs_more();
    }
    if (i < n && (data[i] == 'e' || data[i] == 'E')) {
      ++i;
      if (i < n && (data[i] == '+' || data[i] == '-')) ++i;
      if (!digits() && i >= n && more) return scalar_needs_more();
    }
    if (i >= n && more) return scalar_needs_more();  // more digits may follow
    *end = i;
    return Scan::kDone;
  }
  for (std::string_view word : {"true", "false", "null"}) {
    if (c != word[0]) continue;
    if (data.size() - i < word.size() && more && word.substr(0, n - i) == data.substr(i))
      return scalar_needs_more();
    if (data.substr(i, word.size()) == word) {
      *end = i + word.size();
      return Scan::kDone;
    }
  }
  // Not the start of a value: the parser names the fault.
  while (i < n && !IsDelimiter(data[i])) ++i;
  if (i >= n && more) return scalar_needs_more();
  *end = i;
  return Scan::kDone;
}

Result<std::string_view> Decoder::State::Next() {
  if (failed) return Fail(*failed);
  for (;;) {
    while (pos < data.size() && IsSpace(data[pos])) ++pos;
    if (pos < data.size()) break;
    if (!Refill()) return Fail(ErrEndOfInput());
  }
  for (;;) {
    size_t end = 0;
    std::string error;
    Scan scan = ScanValue(&end, &error);
    // A stream's value may not grow beyond its bound, finished or not.
    if (in != nullptr && (scan == Scan::kDone ? end - pos : data.size() - pos) > max_value) {
      error = fmt::format("JSON value longer than {} bytes", max_value);
      scan = Scan::kError;
    }
    switch (scan) {
      case Scan::kDone: {
        std::string_view value = data.substr(pos, end - pos);
        pos = end;
        return value;
      }
      case Scan::kError: failed = Error::New(std::move(error)); return Fail(*failed);
      case Scan::kNeedMore:
        if (!Refill()) {
          if (in != nullptr) {
            // The stream ended inside a value.
            size_t e = 0;
            std::string err;
            if (ScanValue(&e, &err) == Scan::kDone && e - pos <= max_value) {
              std::string_view value = data.substr(pos, e - pos);
              pos = e;
              return value;
            }
          }
          failed = Error::New("unexpected EOF");
          return Fail(*failed);
        }
    }
  }
}

}  // namespace corvane::jsonpb
