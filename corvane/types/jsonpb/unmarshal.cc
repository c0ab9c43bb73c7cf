// The reader: parses one JSON value with simdjson's DOM (which checks the
// whole value, its UTF-8 and a nesting limit of 1024 first), then walks it
// into the target message: through the wire form for generated classes
// (internal/wire_reader.h), else through reflection (internal/reader.h).
#include <algorithm>
#include <cstring>
#include <istream>
#include <vector>

#include <google/protobuf/message.h>
#include <simdjson.h>

#include "corvane/common/crypto/secret.h"
#include "corvane/common/text/quote.h"
#include "corvane/types/jsonpb/internal/decoder_state.h"
#include "corvane/types/jsonpb/internal/reader.h"
#include "corvane/types/jsonpb/internal/source_marks.h"
#include "corvane/types/jsonpb/internal/table.h"
#include "corvane/types/jsonpb/internal/text.h"
#include "corvane/types/jsonpb/internal/wire_reader.h"
#include "corvane/types/jsonpb/jsonpb.h"

namespace corvane::jsonpb {
namespace {

using internal::NumKind;
using simdjson::dom::element;

// Whether the integer text `digits` (with its sign) fits 64 bits.
bool FitsIn64(std::string_view number) {
  internal::Num n;
  bool present = false;
  const bool neg = !number.empty() && number.front() == '-';
  return static_cast<bool>(
      internal::ParseNumberText(number, neg ? NumKind::kInt64 : NumKind::kUInt64, &n, &present));
}

// simdjson refuses integers beyond 64 bits, which are valid JSON numbers
// (the writer's plain notation gives them for doubles up to 1e21). Copies
// `text` into `out` with ".0" after each such integer, so that it reads as
// the floating-point number it stands for; false when there is none.
bool WidenBigIntegers(std::string_view text, std::string* out) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  bool changed = false;
  out->clear();
  out->reserve(text.size() + 16);
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '"') {
      size_t j = i + 1;
      while (j < n && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, n);
      out->append(text.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '-' || digit(c)) {
      size_t j = i + (c == '-' ? 1 : 0);
      const size_t first_digit = j;
      while (j < n && digit(text[j])) ++j;
      const bool integral = !(j < n && (text[j] == '.' || text[j] == 'e' || text[j] == 'E'));
      size_t k = j;
      while (k < n && (digit(text[k]) || text[k] == '.' || text[k] == 'e' || text[k] == 'E' ||
                       text[k] == '+' || text[k] == '-')) {
        ++k;
      }
      out->append(text.substr(i, k - i));
      if (integral && j - first_digit >= 19 && !FitsIn64(text.substr(i, j - i))) {
        out->append(".0");
        changed = true;
      }
      i = k;
      continue;
    }
    out->push_back(c);
    ++i;
  }
  return changed;
}

// Where the last of the strings that the parser unescaped for `el` ends (its
// closing NUL included), or null when it holds none. The strings lie in the
// parser's buffer in the order of the text, so the last one in that order
// ends the used part; direct children are stepped over, and a container is
// entered only when no string follows it.
const char* LastStringEnd(element el) {
  std::vector<element> later;  // containers after the last string seen
  const char* end = nullptr;
  auto saw_string = [&](std::string_view s) {
    end = s.data() + s.size() + 1;
    later.clear();
  };
  auto saw = [&](element v) {
    switch (v.type()) {
      case simdjson::dom::element_type::STRING: saw_string(std::string_view(v)); break;
      case simdjson::dom::element_type::ARRAY:
      case simdjson::dom::element_type::OBJECT: later.push_back(v); break;
      default: break;
    }
  };
  switch (el.type()) {
    case simdjson::dom::element_type::STRING:
      return std::string_view(el).data() + std::string_view(el).size() + 1;
    case simdjson::dom::element_type::ARRAY:
      for (element v : simdjson::dom::array(el)) saw(v);
      break;
    case simdjson::dom::element_type::OBJECT:
      for (simdjson::dom::key_value_pair kv : simdjson::dom::object(el)) {
        saw_string(kv.key);
        saw(kv.value);
      }
      break;
    default: return nullptr;
  }
  for (auto it = later.rbegin(); it != later.rend(); ++it) {
    if (const char* inner = LastStringEnd(*it)) return inner;
  }
  return end;
}

// The text last read, which may hold a key, wiped from the buffers that the
// thread keeps for the next read: its copy, the widened copy and the
// parser's unescaped strings. Of these, the part used: after a parse that
// failed, the part that its text could have filled.
class WipeOnReturn {
 public:
  WipeOnReturn(simdjson::dom::parser& parser, std::string& copy, std::string& wide)
      : parser_(parser), copy_(copy), wide_(wide) {}
  ~WipeOnReturn() {
    crypto::Wipe(copy_.data(), std::min(copy_.size(), copied_));
    crypto::Wipe(&wide_);
    simdjson::dom::document& doc = parser_.doc;
    if (doc.string_buf == nullptr) return;
    // As the document sizes its string buffer for a text of n bytes.
    auto room = [](size_t n) {
      return SIMDJSON_ROUNDUP_N(5 * n / 3 + simdjson::SIMDJSON_PADDING, 64);
    };
    const size_t all = room(doc.capacity());
    size_t used = std::min(all, room(std::min(failed_, doc.capacity())));
    if (ok_end_ != nullptr) {
      used = std::max(used, std::min(all, static_cast<size_t>(ok_end_ - doc.string_buf.get())));
    }
    if (failed_ > 0 || ok_end_ != nullptr) crypto::Wipe(doc.string_buf.get(), used);
  }
  WipeOnReturn(const WipeOnReturn&) = delete;
  WipeOnReturn& operator=(const WipeOnReturn&) = delete;

  // `n` bytes of text are about to be copied for the parser.
  void Copied(size_t n) { copied_ = std::max(copied_, n); }
  // A parse of `n` bytes of text ended with `err`, giving `root`.
  void Parsed(size_t n, simdjson::error_code err, element root) {
    if (err) {
      failed_ = std::max(failed_, n);
    } else if (const char* end = LastStringEnd(root)) {
      ok_end_ = std::max(ok_end_, reinterpret_cast<const uint8_t*>(end));
    }
  }

 private:
  simdjson::dom::parser& parser_;
  std::string& copy_;
  std::string& wide_;
  size_t copied_ = 0;
  size_t failed_ = 0;                // the longest text whose parse failed
  const uint8_t* ok_end_ = nullptr;  // end of the strings of a parse that succeeded
};

// Parses one JSON value, integers beyond 64 bits included; `*parsed` is the
// text the value was parsed from (`text`, or its copy in `wide`). `padded`
// holds a copy of `text` with the parser's padding after it. The parser
// always reads a copy of ours, never one of its own, so that every copy of
// the text can be wiped.
simdjson::error_code ParseValue(simdjson::dom::parser& parser, std::string_view text,
                                const char* padded, element* root, std::string* wide,
                                std::string_view* parsed, WipeOnReturn* wipe) {
  *parsed = text;
  simdjson::error_code err = parser.parse(padded, text.size(), false).get(*root);
  wipe->Parsed(text.size(), err, *root);
  if (err == simdjson::NUMBER_ERROR && WidenBigIntegers(text, wide)) {
    const size_t len = wide->size();
    wide->resize(len + simdjson::SIMDJSON_PADDING);
    *parsed = std::string_view(wide->data(), len);
    err = parser.parse(wide->data(), len, false).get(*root);
    wipe->Parsed(len, err, *root);
  }
  return err;
}

// Makes `buf` hold at least `n` bytes and the parser's padding.
char* PaddedSpace(std::string& buf, size_t n) {
  if (buf.size() < n + simdjson::SIMDJSON_PADDING) {
    crypto::Wipe(&buf);
    std::string().swap(buf);
    buf.resize(n + simdjson::SIMDJSON_PADDING);
  }
  return buf.data();
}

}  // namespace

Status Unmarshaler::UnmarshalNext(Decoder& dec, Message* pb) const {
  if (pb == nullptr) return Fail("Unmarshal called with nil");
  Decoder::State& s = *dec.state_;
  internal::ThreadParser parser;
  element root;
  std::string wide;
  std::string_view source;
  std::string_view scanned;  // the text NeedsMarks looked at
  bool needs_marks = false;
  bool parsed = false;
  internal::ThreadKept<std::string> copy;
  WipeOnReturn wipe(parser.get(), copy.get(), wide);
  if (s.in == nullptr && s.pos == 0 && !s.failed) {
    // A text that is one JSON value whole needs no search for its end. The
    // parser reads a padded copy, which is scanned for marks as it is made
    // (one pass over the text instead of the parser's copy and a scan).
    wipe.Copied(s.data.size());
    char* padded = PaddedSpace(copy.get(), s.data.size());
    scanned = s.data;
    needs_marks = internal::CopyNeedingMarks(s.data, padded);
    if (!ParseValue(parser.get(), s.data, padded, &root, &wide, &source, &wipe)) {
      s.pos = s.data.size();
      parsed = true;
    }
  }
  if (!parsed) {
    CORVANE_ASSIGN_OR_RETURN(const std::string_view text, s.Next());
    wipe.Copied(text.size());
    char* padded = PaddedSpace(copy.get(), text.size());
    std::memcpy(padded, text.data(), text.size());
    if (auto err = ParseValue(parser.get(), text, padded, &root, &wide, &source, &wipe)) {
      return Fail(simdjson::error_message(err));
    }
  }
  if (source.data() != scanned.data() || source.size() != scanned.size())
    needs_marks = internal::NeedsMarks(source);
  const internal::SourceMarks marks(source, root, needs_marks);
  const internal::MessageTable& t = internal::TableFor(pb->GetDescriptor());
  bool done = false;
  if (root.type() == simdjson::dom::element_type::OBJECT && internal::WireReadable(*pb, t)) {
    CORVANE_RETURN_IF_ERROR(
        internal::ReadThroughWire(simdjson::dom::object(root), pb, t, *this, &done));
  }
  if (!done) CORVANE_RETURN_IF_ERROR(internal::ReadMessage(root, pb, t, *this));
  if (t.check_required() && !pb->IsInitialized()) {
    std::string missing = internal::MissingRequired(*pb);
    if (!missing.empty()) return Fail("required field " + text::Quote(missing) + " is not set");
  }
  return {};
}

Status Unmarshaler::Unmarshal(std::istream& in, Message* pb) const {
  Decoder dec(in);
  return UnmarshalNext(dec, pb);
}

Status Unmarshal(std::istream& in, Message* pb) { return Unmarshaler().Unmarshal(in, pb); }

Status JSONToPB(std::string_view data, Message* pb) {
  Decoder dec(data);
  return Unmarshaler().UnmarshalNext(dec, pb);
}

const Error& ErrBytesFormat() { return internal::BytesFormatError(); }
const Error& ErrEndOfInput() { return internal::EndOfInputError(); }

void Init() {
  internal::InitReader();
  internal::InitTables();
}

}  // namespace corvane::jsonpb
