// The reader: parses one JSON value with simdjson's DOM (which checks the
// whole value, its UTF-8 and a nesting limit of 1024 first), then walks it
// into the target message: through the wire form for generated classes
// (internal/wire_reader.h), else through reflection (internal/reader.h).
#include <algorithm>
#include <istream>

#include <google/protobuf/message.h>
#include <simdjson.h>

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
      while (k < n && (digit(text[k]) || text[k] == '.' || text[k] == 'e' || text[k] == 'E' || text[k] == '+' ||
                       text[k] == '-')) {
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

// Parses one JSON value, integers beyond 64 bits included; `*parsed` is the
// text the value was parsed from (`text`, or its copy in `wide`). `padded`,
// when not null, holds a copy of `text` with the parser's padding after it.
simdjson::error_code ParseValue(simdjson::dom::parser& parser, std::string_view text, const char* padded,
                                element* root, std::string* wide, std::string_view* parsed) {
  *parsed = text;
  simdjson::error_code err = padded != nullptr ? parser.parse(padded, text.size(), false).get(*root)
                                               : parser.parse(text.data(), text.size()).get(*root);
  if (err == simdjson::NUMBER_ERROR && WidenBigIntegers(text, wide)) {
    *parsed = *wide;
    err = parser.parse(wide->data(), wide->size()).get(*root);
  }
  return err;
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
  if (s.in == nullptr && s.pos == 0 && !s.failed) {
    // A text that is one JSON value whole needs no search for its end. The
    // parser reads a padded copy, which is scanned for marks as it is made
    // (one pass over the text instead of the parser's copy and a scan).
    std::string& padded = copy.get();
    if (padded.size() < s.data.size() + simdjson::SIMDJSON_PADDING) {
      padded.resize(s.data.size() + simdjson::SIMDJSON_PADDING);
    }
    scanned = s.data;
    needs_marks = internal::CopyNeedingMarks(s.data, padded.data());
    if (!ParseValue(parser.get(), s.data, padded.data(), &root, &wide, &source)) {
      s.pos = s.data.size();
      parsed = true;
    }
  }
  if (!parsed) {
    CORVANE_ASSIGN_OR_RETURN(const std::string_view text, s.Next());
    if (auto err = ParseValue(parser.get(), text, nullptr, &root, &wide, &source)) {
      return Fail(simdjson::error_message(err));
    }
  }
  if (source.data() != scanned.data() || source.size() != scanned.size()) needs_marks = internal::NeedsMarks(source);
  const internal::SourceMarks marks(source, root, needs_marks);
  const internal::MessageTable& t = internal::TableFor(pb->GetDescriptor());
  bool done = false;
  if (root.type() == simdjson::dom::element_type::OBJECT && internal::WireReadable(*pb, t)) {
    CORVANE_RETURN_IF_ERROR(internal::ReadThroughWire(simdjson::dom::object(root), pb, t, *this, &done));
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
