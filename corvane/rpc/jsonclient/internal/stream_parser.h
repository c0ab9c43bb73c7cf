// A JSON parser that reads a text arriving in chunks and reports each token
// to a handler as it completes, keeping only the token it stands in: a
// body of any size is parsed in constant memory (but for the texts the
// handler keeps). Nesting is tracked on the heap, never on the call stack.
//
// Handler: bool Null(), Bool(bool), Number(string_view, NumberInfo), String(string_view),
// Key(string_view), StartObject(), EndObject(), StartArray(), EndArray();
// returning false stops the parse with the handler's own error. Also
// const KeyPattern* ExpectedKey() (the key it expects next, or null) and
// ExpectedKeyMatched(), called instead of Key when that key came; and
// size_t KeepLimit(bool key), how many bytes of the next key or value it
// can use: of a longer text that has to be copied only that many are kept
// (a number is kept whole or not at all), so an ignored value of any size
// costs no memory; and bool RawText(bool key), whether it wants the next
// string as written between its quotes (escapes checked, not decoded).
//
// The text scan and the key match take SSE2 steps or plain loops, fixed
// per parser type; RunStreamParser picks the one the vector level
// (corvane/common/internal/simd_level.h) allows when a parse starts.
//
// Thread contract: a parser, its handler and its chunk source belong to one
// parse, on one thread at a time; a ChunkBuffer, to its one user.
#ifndef CORVANE_RPC_JSONCLIENT_INTERNAL_STREAM_PARSER_H_
#define CORVANE_RPC_JSONCLIENT_INTERNAL_STREAM_PARSER_H_

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/common/fault.h"
#include "corvane/common/internal/hex_digit.h"
#include "corvane/common/internal/simd_level.h"
#include "corvane/common/text/utf8.h"
#include "corvane/rpc/jsonclient/key_pattern.h"

namespace corvane::jsonclient::internal {

// Every chunk has kChunkSlack writable bytes in front of `data` (where the
// parser moves the unfinished end of the previous chunk) and kChunkPad
// readable bytes after its end (so scans may read whole 16-byte blocks).
inline constexpr size_t kChunkSlack = 64;
inline constexpr size_t kChunkPad = 64;

struct Chunk {
  char* data = nullptr;
  size_t size = 0;
};

// Hands out the body's bytes in order.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // Sets `chunk` to the next non-empty piece; false at the end of the body.
  // The piece stays valid until the next call.
  virtual bool Next(Chunk* chunk) = 0;
  // The reader has found that the call fails: from now on the body is read
  // for a bounded time only, after which Next reports an early end.
  virtual void CallFailed() {}
  // Whether Next has reported such an early end.
  virtual bool Cut() const { return false; }
};

// A heap buffer laid out as chunks need it.
class ChunkBuffer {
 public:
  void Assign(const char* bytes, size_t n) {
    if (n > cap_) {
      cap_ = n;
      mem_.reset(new char[kChunkSlack + n + kChunkPad]);
    }
    std::memcpy(mem_.get() + kChunkSlack, bytes, n);
    std::memset(mem_.get() + kChunkSlack + n, 0, kChunkPad);
    size_ = n;
  }
  // Adds bytes at the end, growing the buffer as needed.
  void Append(const char* bytes, size_t n) {
    std::memcpy(Reserve(n), bytes, n);
    Commit(n);
  }
  // Room for at least `n` more bytes at the end, for a reader to fill in
  // place; Commit(k) then counts the first k of them in.
  char* Reserve(size_t n) {
    if (size_ + n > cap_ || !mem_) {
      const size_t cap = std::max(size_ + n, 2 * cap_);
      std::unique_ptr<char[]> mem(new char[kChunkSlack + cap + kChunkPad]);
      if (size_ > 0) std::memcpy(mem.get() + kChunkSlack, mem_.get() + kChunkSlack, size_);
      mem_ = std::move(mem);
      cap_ = cap;
    }
    return mem_.get() + kChunkSlack + size_;
  }
  void Commit(size_t n) {
    size_ += n;
    std::memset(mem_.get() + kChunkSlack + size_, 0, kChunkPad);
  }
  // Fills the padding with `bytes` (at most kChunkPad of them).
  void Pad(std::string_view bytes) {
    std::memcpy(mem_.get() + kChunkSlack + size_, bytes.data(), std::min(bytes.size(), kChunkPad));
  }
  void Clear() { size_ = 0; }
  size_t size() const { return size_; }
  Chunk chunk() { return {mem_.get() + kChunkSlack, size_}; }

 private:
  std::unique_ptr<char[]> mem_;
  size_t cap_ = 0;
  size_t size_ = 0;
};

// What the parser learnt of a number while reading it: for a plain
// integer (no fraction, no exponent) its sign and magnitude.
struct NumberInfo {
  bool integer = false;  // digits only, and the magnitude fits 64 bits
  bool negative = false;
  uint64_t magnitude = 0;
};

// A text held whole, handed out in pieces of `step` bytes (all at once by
// default): small texts, and tests of every way a body can be cut.
class PieceSource final : public ChunkSource {
 public:
  explicit PieceSource(std::string_view text, size_t step = SIZE_MAX) : text_(text), step_(step) {}
  bool Next(Chunk* chunk) override {
    if (at_ >= text_.size()) return false;
    const std::string_view piece = text_.substr(at_, step_);
    buf_.Assign(piece.data(), piece.size());
    // The padding holds what follows, as it would behind a piece that
    // stands in place: nothing may be read from it as part of the text.
    buf_.Pad(text_.substr(at_ + piece.size()));
    *chunk = buf_.chunk();
    at_ += piece.size();
    return true;
  }

 private:
  std::string_view text_;
  size_t step_;
  size_t at_ = 0;
  ChunkBuffer buf_;
};

// Nesting deeper than this is refused.
inline constexpr size_t kMaxDepth = 10000;

// Bounds on what a text may hold that no value needs: its whole size and a
// run of blanks between tokens. Past either the parse ends with its own
// error, so that a body that keeps coming without end ends the parse.
struct StreamLimits {
  uint64_t max_bytes = UINT64_MAX;
  uint64_t max_blank_run = UINT64_MAX;
};

std::string QuoteChar(int c);

// kSse2: the text scan and the key match take SSE2 steps (where the build
// targets SSE2); else they take plain loops.
template <typename H, bool kSse2>
class StreamParser {
 public:
  StreamParser(ChunkSource* source, H* handler, StreamLimits limits = {})
      : source_(source), h_(handler), limits_(limits) {}

  // Parses one JSON value and checks that only white space follows it.
  // Returns the syntax error, or nothing; a handler that stops the parse
  // gives an empty text. A limit that strikes ends the input there, and its
  // error is the outcome.
  std::optional<std::string> Run() {
    std::optional<std::string> err = Parse();
    if (limit_error_) return limit_error_;
    return err;
  }

 private:
  // kStop: the handler stopped the parse, or a syntax error was found.
  enum class State {
    kValue,
    kArrayFirst,
    kObjectFirst,
    kObjectKey,
    kColon,
    kAfterValue,
    kStop
  };
  static constexpr int kEof = -1;

  // Moves the bytes from `*keep` to the end of the buffer in front of the
  // next chunk; false (nothing moved) at the end of the input.
  bool Refill(const char** keep) {
    if (eof_) return false;
    if (at_size_limit_) {
      // The text goes on past its bound: that is the outcome, whatever the
      // first bytes held.
      return SizeStruck();
    }
    // The source may reuse the old chunk's memory: save the carry first.
    char saved[kChunkSlack];
    const size_t carry = static_cast<size_t>(end_ - *keep);
    // Every caller keeps at most one escape or UTF-8 sequence (12 bytes).
    if (carry > kChunkSlack) Fault("stream parser: more to carry than a chunk has room for");
    if (carry > 0) std::memcpy(saved, *keep, carry);
    Chunk c;
    if (!source_->Next(&c)) {
      eof_ = true;
      return false;
    }
    char* begin = c.data - carry;
    if (carry > 0) std::memcpy(begin, saved, carry);
    p_ = begin + (p_ - *keep);
    *keep = begin;
    end_ = c.data + c.size;
    read_ += c.size;
    if (read_ > limits_.max_bytes) {
      // Only the bytes up to the bound are parsed, however the text is cut
      // into chunks; asking for more then fails.
      const uint64_t over = read_ - limits_.max_bytes;
      read_ = limits_.max_bytes;
      at_size_limit_ = true;
      if (over >= c.size) {
        // Nothing of this chunk is within the bound; what was carried stays readable.
        end_ = c.data;
        return SizeStruck();
      }
      end_ = c.data + (c.size - over);
    }
    return true;
  }

  // Ends the input at the bound on its size.
  bool SizeStruck() {
    limit_error_ = "the answer is longer than " + std::to_string(limits_.max_bytes) + " bytes";
    eof_ = true;
    return false;
  }

  int PeekNonSpace() {
    uint64_t run = 0;  // blanks skipped in earlier chunks
    for (;;) {
      const char* from = p_;
      while (p_ < end_) {
        const char c = *p_;
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
          ++p_;
          continue;
        }
        if (run + static_cast<uint64_t>(p_ - from) > limits_.max_blank_run) return BlanksStruck();
        return static_cast<unsigned char>(c);
      }
      run += static_cast<uint64_t>(end_ - from);
      if (run > limits_.max_blank_run) return BlanksStruck();
      const char* keep = p_;
      if (!Refill(&keep)) return kEof;
    }
  }

  // Ends the input at a run of blanks past its limit.
  int BlanksStruck() {
    limit_error_ =
        "the answer has a run of more than " + std::to_string(limits_.max_blank_run) + " blanks";
    eof_ = true;
    p_ = end_;
    return kEof;
  }

  static std::string Unexpected() { return "unexpected end of JSON input"; }
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  std::optional<std::string> Parse() {
    State state = State::kValue;
    for (;;) {
      const int c = PeekNonSpace();
      switch (state) {
        case State::kArrayFirst:
          if (c == ']') {
            ++p_;
            if (!Close(false)) return error_;
            state = State::kAfterValue;
            continue;
          }
          [[fallthrough]];
        case State::kValue: {
          if (c == kEof) return Unexpected();
          if (c == '{' || c == '[') {
            ++p_;
            if (stack_.size() >= kMaxDepth)
              return "exceeded max depth of " + std::to_string(kMaxDepth);
            stack_.push_back(c == '{');
            if (!(c == '{' ? h_->StartObject() : h_->StartArray())) return std::string();
            state = c == '{' ? State::kObjectFirst : State::kArrayFirst;
            continue;
          }
          bool ok;
          if (c == '"') {
            std::string_view s;
            ok = (PlainString(&s) || ParseString(&s, h_->KeepLimit(false), h_->RawText(false))) &&
                 (h_->String(s) || Fail(""));
          } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::string_view n;
            ok = (PlainInteger(&n) || ParseNumberSlow(&n, h_->KeepLimit(false) > 0)) &&
                 (h_->Number(n, number_info_) || Fail(""));
          } else if (c == 't') {
            ok = ParseLiteral("true") && (h_->Bool(true) || Fail(""));
          } else if (c == 'f') {
            ok = ParseLiteral("false") && (h_->Bool(false) || Fail(""));
          } else if (c == 'n') {
            ok = ParseLiteral("null") && (h_->Null() || Fail(""));
          } else {
            return "invalid character " + QuoteChar(c) + " looking for beginning of value";
          }
          if (!ok) return error_;
          state = State::kAfterValue;
          continue;
        }
        case State::kObjectFirst:
          if (c == '}') {
            ++p_;
            if (!Close(true)) return error_;
            state = State::kAfterValue;
            continue;
          }
          [[fallthrough]];
        case State::kObjectKey: {
          if (c == kEof) return Unexpected();
          if (c != '"')
            return "invalid character " + QuoteChar(c) +
                   " looking for beginning of object key string";
          // Fast paths: the key the handler expects next, written plainly;
          // with its colon, the members that follow it are read in one go.
          if (const KeyPattern* want = h_->ExpectedKey()) {
            if (Matches(p_, *want)) {
              p_ += want->size;
              h_->ExpectedKeyMatched();
              state = PlainMembers();
              if (state == State::kStop) return error_;
              continue;
            }
            const std::string_view key = want->key;
            if (static_cast<size_t>(end_ - p_) > key.size() + 2 && p_[key.size() + 1] == '"' &&
                std::memcmp(p_ + 1, key.data(), key.size()) == 0) {
              p_ += key.size() + 2;
              h_->ExpectedKeyMatched();
              state = State::kColon;
              continue;
            }
          }
          std::string_view key;
          if (!ParseString(&key, h_->KeepLimit(true), h_->RawText(true))) return error_;
          if (!h_->Key(key)) return std::string();
          state = State::kColon;
          continue;
        }
        case State::kColon:
          if (c == kEof) return Unexpected();
          if (c != ':') return "invalid character " + QuoteChar(c) + " after object key";
          ++p_;
          state = State::kValue;
          continue;
        case State::kAfterValue: {
          if (stack_.empty()) {
            if (c == kEof) return std::nullopt;
            return "invalid character " + QuoteChar(c) + " after top-level value";
          }
          if (c == kEof) return Unexpected();
          const bool object = stack_.back();
          if (c == ',') {
            ++p_;
            state = object ? State::kObjectKey : State::kValue;
            continue;
          }
          if (c == (object ? '}' : ']')) {
            ++p_;
            if (!Close(object)) return error_;
            continue;
          }
          return "invalid character " + QuoteChar(c) +
                 (object ? " after object key:value pair" : " after array element");
        }
        case State::kStop: return error_;
      }
    }
  }

  // Whether `"key":` of `want` stands whole at p, before end_.
  bool Matches(const char* p, const KeyPattern& want) const {
    if (want.size == 0 || end_ - p < static_cast<ptrdiff_t>(want.size)) return false;
#if defined(__SSE2__)
    if constexpr (kSse2) {
      // The loads may reach into the chunk's padding; those bytes are not compared.
      const auto* at = reinterpret_cast<const __m128i*>(p);
      const auto* pat = reinterpret_cast<const __m128i*>(want.bytes);
      uint32_t same = static_cast<uint32_t>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(at), _mm_load_si128(pat))));
      if (want.size > 16) {
        same |= static_cast<uint32_t>(_mm_movemask_epi8(
                    _mm_cmpeq_epi8(_mm_loadu_si128(at + 1), _mm_load_si128(pat + 1))))
                << 16;
      }
      return (~same & want.need) == 0;
    }
#endif
    return std::memcmp(p, want.bytes, want.size) == 0;
  }

  // A text at p_ (on its opening quote) that ends in this chunk and holds
  // only plain ASCII: handed out as it stands. False, with nothing read,
  // for any other text.
  [[gnu::always_inline]] bool PlainString(std::string_view* out) {
    const char* q = ScanString(p_ + 1, end_);
    if (q >= end_ || *q != '"') return false;
    *out = std::string_view(p_ + 1, static_cast<size_t>(q - p_ - 1));
    p_ = q + 1;
    return true;
  }

  // p_ is just past the `"key":` of a member the handler expected. Reads
  // its value and the members after it for as long as each is written
  // plainly (an expected key right after the comma, a plain text or
  // integer right after the colon) and lies whole in this chunk. An
  // object that ends so in an array and is followed by `,{` goes on into
  // the next element's members. Returns the state in which the general
  // path goes on: kValue when a value is left to read, kAfterValue after a
  // value, kObjectFirst after an object's opening brace.
  State PlainMembers() {
    for (;;) {
      // Past end_ lies padding, whatever it holds.
      if (p_ >= end_) return State::kValue;
      const char c = *p_;
      if (c == '"') {
        std::string_view s;
        if (!PlainString(&s)) return State::kValue;
        if (!h_->String(s)) return Stop();
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        std::string_view n;
        if (!PlainInteger(&n)) return State::kValue;
        if (!h_->Number(n, number_info_)) return Stop();
      } else {
        return State::kValue;
      }
      if (p_ >= end_) return State::kAfterValue;
      const KeyPattern* want;
      if (*p_ == ',') {
        want = h_->ExpectedKey();
        if (want == nullptr || !Matches(p_ + 1, *want)) return State::kAfterValue;
        ++p_;
      } else if (*p_ == '}' && stack_.back() == 1) {
        ++p_;
        if (!Close(true)) return State::kStop;
        // As the general path reads `,{` in an array, depth limit included.
        if (end_ - p_ < 2 || p_[0] != ',' || p_[1] != '{' || stack_.empty() || stack_.back() != 0 ||
            stack_.size() >= kMaxDepth) {
          return State::kAfterValue;
        }
        p_ += 2;
        stack_.push_back(1);
        if (!h_->StartObject()) return Stop();
        want = h_->ExpectedKey();
        if (want == nullptr || !Matches(p_, *want)) return State::kObjectFirst;
      } else {
        return State::kAfterValue;
      }
      p_ += want->size;
      h_->ExpectedKeyMatched();
    }
  }

  State Stop() {
    Fail("");
    return State::kStop;
  }

  bool Close(bool object) {
    stack_.pop_back();
    if (!(object ? h_->EndObject() : h_->EndArray())) return Fail("");
    return true;
  }

  // The first byte at or after p that is '"', '\\', a control character
  // or not ASCII; may lie past end (in the padding) when there is none.
  const char* ScanString(const char* p, const char* end) const {
#if defined(__SSE2__)
    if constexpr (kSse2) {
      const __m128i quote = _mm_set1_epi8('"');
      const __m128i slash = _mm_set1_epi8('\\');
      const __m128i space = _mm_set1_epi8(0x20);
      while (p < end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                         _mm_cmplt_epi8(v, space));  // signed: also every byte >= 0x80
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
      }
      return end;
    }
#endif
    for (; p < end; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
    }
    return end;
  }

  // Reads four hex digits at p; -1 and the bad character in *bad otherwise.
  static int32_t Hex4(const char* p, int* bad) {
    int32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = corvane::internal::kHexDigitValue[static_cast<unsigned char>(p[i])];
      if (d < 0) {
        *bad = static_cast<unsigned char>(p[i]);
        return -1;
      }
      v = v << 4 | d;
    }
    return v;
  }

  // p_ stands on the opening quote. A text that has to be copied (it runs
  // into the next chunk, or holds escapes) keeps at most `limit` bytes; one
  // that lies whole in the chunk is handed out as it stands. With `raw` the
  // text is handed out as written, escapes checked but kept.
  bool ParseString(std::string_view* out, size_t limit, bool raw) {
    ++p_;
    const char* start = p_;
    bool scratch = false;
    text_.clear();
    auto put = [&](const char* bytes, size_t n) {
      if (text_.size() < limit) text_.append(bytes, std::min(n, limit - text_.size()));
    };
    for (;;) {
      const char* q = ScanString(p_, end_);
      if (q >= end_) {
        // The text goes on in the next chunk.
        put(start, static_cast<size_t>(end_ - start));
        scratch = true;
        p_ = end_;
        const char* keep = p_;
        if (!Refill(&keep)) return Fail(Unexpected());
        start = p_;
        continue;
      }
      const auto c = static_cast<unsigned char>(*q);
      if (c == '"') {
        if (scratch) {
          put(start, static_cast<size_t>(q - start));
          *out = text_;
        } else {
          *out = std::string_view(start, static_cast<size_t>(q - start));
        }
        p_ = q + 1;
        return true;
      }
      if (c < 0x20) return Fail("invalid character " + QuoteChar(c) + " in string literal");
      // An escape (up to 12 bytes) or a UTF-8 sequence (up to 4) must be
      // whole in the buffer before it is read.
      const size_t need = c == '\\' ? 12 : 4;
      if (static_cast<size_t>(end_ - q) < need && !eof_) {
        put(start, static_cast<size_t>(q - start));
        scratch = true;
        p_ = q;
        const char* keep = q;
        if (!Refill(&keep)) {
          // Nothing more will come: read what there is.
          start = p_ = keep;
          continue;
        }
        start = p_ = keep;
        continue;
      }
      const size_t avail = static_cast<size_t>(end_ - q);
      if (c >= 0x80) {
        const size_t n = text::Utf8SequenceLength(q, avail);
        if (n == 0) return Fail(std::string("invalid UTF-8 in string literal"));
        p_ = q + n;
        continue;
      }
      // A backslash escape.
      put(start, static_cast<size_t>(q - start));
      scratch = true;
      if (avail < 2) return Fail(Unexpected());
      const char e = q[1];
      const char* next = q + 2;
      char one = 0;
      switch (e) {
        case '"': one = '"'; break;
        case '\\': one = '\\'; break;
        case '/': one = '/'; break;
        case 'b': one = '\b'; break;
        case 'f': one = '\f'; break;
        case 'n': one = '\n'; break;
        case 'r': one = '\r'; break;
        case 't': one = '\t'; break;
        case 'u': {
          if (avail < 6) return Fail(Unexpected());
          int bad = 0;
          int32_t cp = Hex4(q + 2, &bad);
          if (cp < 0)
            return Fail("invalid character " + QuoteChar(bad) +
                        " in \\u hexadecimal character escape");
          next = q + 6;
          if (cp >= 0xD800 && cp < 0xDC00) {
            // A high surrogate pairs with a following low one; alone it is
            // replaced, as the JSON readers of this platform do.
            int32_t lo = -1;
            if (avail >= 12 && q[6] == '\\' && q[7] == 'u') lo = Hex4(q + 8, &bad);
            if (lo >= 0xDC00 && lo < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
              next = q + 12;
            } else {
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            cp = 0xFFFD;
          }
          if (!raw) {
            std::string utf8;
            text::AppendUtf8(static_cast<char32_t>(cp), &utf8);
            put(utf8.data(), utf8.size());
          }
          break;
        }
        default:
          return Fail("invalid character " + QuoteChar(static_cast<unsigned char>(e)) +
                      " in string escape code");
      }
      if (raw) {
        put(q, static_cast<size_t>(next - q));
      } else if (e != 'u') {
        put(&one, 1);
      }
      p_ = next;
      start = p_;
    }
  }

  static uint64_t Load64(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }

  // How many of the eight bytes of `x` (first byte lowest) are decimal
  // digits before the first that is not one.
  static int DigitRun(uint64_t x) {
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kThirty = 0x3030303030303030u,
                       kSix = 0x0606060606060606u;
    // A byte is a digit when it is 0x3? and stays 0x3? with 6 added. A carry
    // out of a byte (>= 0xFA) only spoils the bytes after it.
    const uint64_t other = ((x & kHigh) ^ kThirty) | (((x + kSix) & kHigh) ^ kThirty);
    return other == 0 ? 8 : __builtin_ctzll(other) / 8;
  }

  // The value of the first n (1 to 8) digits of `x`, eight at once.
  static uint64_t DigitsValue(uint64_t x, int n) {
    x <<= 8 * (8 - n);  // leading zeros in front
    x = (x & 0x0F0F0F0F0F0F0F0Fu) * 2561 >> 8;
    x = (x & 0x00FF00FF00FF00FFu) * 6553601 >> 16;
    return (x & 0x0000FFFF0000FFFFu) * 42949672960001u >> 32;
  }

  // A plain integer at p_ ('-' or a digit): at most 19 digits, no leading
  // zero, no fraction or exponent, and the byte after it in this chunk.
  // False, with nothing read, for any other number.
  [[gnu::always_inline]] bool PlainInteger(std::string_view* out) {
    static constexpr uint64_t kPow10[9] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};
    const char* q = p_;
    const bool negative = *q == '-';
    q += negative;
    // The loads may reach into the padding; a digit run that does is refused below.
    const uint64_t x = Load64(q);
    const int n1 = DigitRun(x);
    if (n1 == 0 || (*q == '0' && n1 > 1)) return false;
    uint64_t mag = DigitsValue(x, n1);
    int digits = n1;
    if (n1 == 8) {
      const uint64_t y = Load64(q + 8);
      const int n2 = DigitRun(y);
      if (n2 > 0) mag = mag * kPow10[n2] + DigitsValue(y, n2);
      digits += n2;
      if (n2 == 8) {
        const uint64_t z = Load64(q + 16);
        const int n3 = DigitRun(z);
        if (n3 > 3) return false;  // more than 19 digits
        if (n3 > 0) mag = mag * kPow10[n3] + DigitsValue(z, n3);
        digits += n3;
      }
    }
    const char* e = q + digits;
    if (e >= end_ || *e == '.' || (*e | 0x20) == 'e') return false;
    number_info_.integer = true;
    number_info_.negative = negative;
    number_info_.magnitude = mag;
    *out = std::string_view(p_, static_cast<size_t>(e - p_));
    p_ = e;
    return true;
  }

  // p_ stands on the first character ('-' or a digit). A number that has to
  // be copied (it runs into the next chunk) is copied only when `keep_text`.
  bool ParseNumberSlow(std::string_view* out, bool keep_text) {
    enum {
      kSign,
      kZero,
      kInt,
      kDot,
      kFrac,
      kE,
      kESign,
      kExp
    } st = kSign;
    const char* start = p_;
    bool spilled = false;
    number_.clear();
    uint64_t mag = 0;
    bool fits = true;
    bool negative = false;
    for (;;) {
      if (p_ == end_) {
        if (keep_text) number_.append(start, static_cast<size_t>(end_ - start));
        spilled = true;
        const char* keep = p_;
        // A refill that fails may still have moved p_ (into a chunk past
        // the size bound): what was read is appended already.
        if (!Refill(&keep)) {
          start = p_;
          break;
        }
        start = p_;
        continue;
      }
      const char c = *p_;
      const bool digit = c >= '0' && c <= '9';
      bool take = true;
      switch (st) {
        case kSign:
          if (c == '-' && p_ == start && !spilled && number_.empty()) {
            negative = true;
            break;
          }
          if (c == '0') st = kZero;
          else if (digit) {
            st = kInt;
            mag = static_cast<uint64_t>(c - '0');
          } else
            return Fail("invalid character " + QuoteChar(static_cast<unsigned char>(c)) +
                        " in numeric literal");
          break;
        case kZero:
        case kInt:
          if (digit && st == kInt) {
            const auto d = static_cast<uint64_t>(c - '0');
            if (mag > (UINT64_MAX - d) / 10) fits = false;
            mag = mag * 10 + d;
            break;
          }
          if (c == '.') st = kDot;
          else if (c == 'e' || c == 'E') st = kE;
          else take = false;
          break;
        case kDot:
          if (!digit)
            return Fail("invalid character " + QuoteChar(static_cast<unsigned char>(c)) +
                        " after decimal point in numeric literal");
          st = kFrac;
          break;
        case kFrac:
          if (digit) break;
          if (c == 'e' || c == 'E') st = kE;
          else take = false;
          break;
        case kE:
          if (c == '+' || c == '-') st = kESign;
          else if (digit) st = kExp;
          else
            return Fail("invalid character " + QuoteChar(static_cast<unsigned char>(c)) +
                        " in exponent of numeric literal");
          break;
        case kESign:
          if (!digit)
            return Fail("invalid character " + QuoteChar(static_cast<unsigned char>(c)) +
                        " in exponent of numeric literal");
          st = kExp;
          break;
        case kExp:
          if (!digit) take = false;
          break;
      }
      if (!take) break;
      ++p_;
    }
    if (st == kSign || st == kDot || st == kE || st == kESign) {
      if (p_ == end_ && eof_) return Fail(Unexpected());
    }
    number_info_.integer = (st == kZero || st == kInt) && fits;
    number_info_.negative = negative;
    number_info_.magnitude = mag;
    if (spilled) {
      if (keep_text) number_.append(start, static_cast<size_t>(p_ - start));
      *out = number_;
    } else {
      *out = std::string_view(start, static_cast<size_t>(p_ - start));
    }
    return true;
  }

  bool ParseLiteral(std::string_view word) {
    while (static_cast<size_t>(end_ - p_) < word.size() && !eof_) {
      const char* keep = p_;
      Refill(&keep);
    }
    for (size_t i = 0; i < word.size(); ++i) {
      if (p_ + i >= end_) return Fail(Unexpected());
      if (p_[i] != word[i]) {
        return Fail("invalid character " + QuoteChar(static_cast<unsigned char>(p_[i])) +
                    " in literal " + std::string(word) + " (expecting " + QuoteChar(word[i]) + ")");
      }
    }
    p_ += word.size();
    return true;
  }

  ChunkSource* source_;
  H* h_;
  StreamLimits limits_;
  uint64_t read_ = 0;           // bytes the source gave, up to the bound
  bool at_size_limit_ = false;  // the source gave more than the bound
  std::optional<std::string> limit_error_;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  bool eof_ = false;
  std::vector<uint8_t> stack_;  // 1: object
  std::string text_;
  std::string number_;
  std::string error_;  // a syntax error; empty when the handler stopped the parse
  NumberInfo number_info_;
};

// Runs a StreamParser over `source` with the widest steps the vector level
// allows now: what Run returns.
template <typename H>
std::optional<std::string> RunStreamParser(ChunkSource* source, H* handler,
                                           StreamLimits limits = {}) {
  if (corvane::internal::ActiveSimdLevel() >= corvane::internal::SimdLevel::kSse2)
    return StreamParser<H, true>(source, handler, limits).Run();
  return StreamParser<H, false>(source, handler, limits).Run();
}

}  // namespace corvane::jsonclient::internal

#endif  // CORVANE_RPC_JSONCLIENT_INTERNAL_STREAM_PARSER_H_
