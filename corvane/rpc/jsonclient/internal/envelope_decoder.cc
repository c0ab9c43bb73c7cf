#include "corvane/rpc/jsonclient/internal/envelope_decoder.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "corvane/rpc/jsonclient/internal/any_value_formatter.h"
#include "corvane/rpc/jsonclient/internal/key_fold.h"
#include "corvane/rpc/jsonclient/internal/plain_number.h"
#include "corvane/rpc/jsonclient/internal/raw_json_writer.h"
#include "corvane/rpc/jsonclient/internal/stream_parser.h"

namespace corvane::jsonclient::internal {
namespace {

enum class DestKind : uint8_t {
  kSkip,
  kTyped,
  kTop,
  kId,
  kError,
  kResult
};

struct Dest {
  DestKind kind = DestKind::kSkip;
  const TypeOps* ops = nullptr;
  void* target = nullptr;
  std::string_view record;  // for type errors: the record and key holding the value
  std::string_view field;
};

enum class FrameKind : uint8_t {
  kEnvelope,
  kRecord,
  kList,
  kSkip,
  kRaw,
  kAny
};

struct Frame {
  FrameKind kind = FrameKind::kSkip;
  const TypeOps* ops = nullptr;
  void* target = nullptr;
  const FieldOps* field = nullptr;   // record: the field the next member's value goes to, if any
  const FieldOps* expect = nullptr;  // record: the field expected next; `end` when none is
  const FieldOps* end = nullptr;     // record: past its last field
  size_t depth = 0;                  // skip and raw: open containers inside
  // A record that is a ListSink's reused element: the bits of the fields
  // set (or reset) so far; the others are reset when it ends.
  bool reused = false;
  uint64_t set = 0;
};

Frame MakeFrame(FrameKind kind, const TypeOps* ops = nullptr, void* target = nullptr) {
  Frame f;
  f.kind = kind;
  f.ops = ops;
  f.target = target;
  if (kind == FrameKind::kRecord) {
    f.expect = ops->fields;
    f.end = ops->fields + ops->nfields;
  }
  return f;
}

// The stream parser's handler: routes each value to the envelope's members
// or into the typed target, notes type errors in the order a whole-body
// reader reports them, and hands raw targets to a RawJsonWriter and a
// non-text "error" to an AnyValueFormatter.
class Handler {
 public:
  Handler(Envelope* env, Dest top, ChunkSource* source) : env_(env), top_(top), source_(source) {}

  std::optional<Error>& type_error() { return type_error_; }

  bool Null() { return Scalar(JsonKind::kNull, "null"); }
  bool Bool(bool b) { return Scalar(b ? JsonKind::kTrue : JsonKind::kFalse, b ? "true" : "false"); }
  // A text or a plain integer for a record's field is stored here; every
  // other scalar takes the general path.
  [[gnu::always_inline]] bool Number(std::string_view n, const NumberInfo& info) {
    number_ = &info;
    if (Frame* f = FieldFrame(); f != nullptr && info.integer) {
      const TypeOps* ops = f->field->ops;
      void* target = f->field->get(f->target);
      bool stored;
      if (ops == int64_ops_) {
        // The common field type, stored here rather than through set_integer.
        stored = info.magnitude <= uint64_t{INT64_MAX} + info.negative;
        if (stored)
          *static_cast<int64_t*>(target) =
              static_cast<int64_t>(info.negative ? 0 - info.magnitude : info.magnitude);
      } else {
        stored =
            ops->kind == Kind::kInteger && ops->set_integer(target, info.negative, info.magnitude);
      }
      if (stored) {
        f->set |= f->field->bit;
        f->field = nullptr;
        return true;
      }
    }
    return Scalar(JsonKind::kNumber, n);
  }
  [[gnu::always_inline]] bool String(std::string_view s) {
    if (Frame* f = FieldFrame(); f != nullptr && f->field->ops->kind == Kind::kString) {
      auto* text = static_cast<std::string*>(f->field->get(f->target));
      if (text->size() == s.size()) {
        // A reused element's text of the same length (an address, a
        // name): overwritten in place.
        std::memcpy(text->data(), s.data(), s.size());
      } else {
        // clear and append: no aliasing to allow for, unlike assign
        text->clear();
        text->append(s);
      }
      f->set |= f->field->bit;
      f->field = nullptr;
      return true;
    }
    return Scalar(JsonKind::kString, s);
  }

  // A ListSink's element records start and end here, and only here,
  // without the general path's checks; everything else takes it.
  [[gnu::always_inline]] bool StartObject() {
    if (inner_ != nullptr && inner_->kind == FrameKind::kList && ReusesRecords(inner_->ops)) {
      StartReused();
      return true;
    }
    return Start(true);
  }
  bool StartArray() { return Start(false); }
  [[gnu::always_inline]] bool EndObject() {
    if (inner_->kind == FrameKind::kRecord && inner_->reused) {
      EndRecord();
      return true;
    }
    return End(true);
  }
  bool EndArray() { return End(false); }

  // An ignored value keeps nothing. A key keeps only as much as can still
  // match: a letter of a field's key may be met as a sign of up to three
  // bytes that folds onto it, so a longer key matches no field.
  size_t KeepLimit(bool key) const {
    if (stack_.empty()) return SIZE_MAX;
    const Frame& f = stack_.back();
    switch (f.kind) {
      case FrameKind::kSkip: return 0;
      case FrameKind::kEnvelope:
        if (key) return 3 * std::string_view("result").size() + 1;
        // One byte past the error text's bound shows that it was longer.
        if (envelope_next_.kind == DestKind::kError) return kMaxErrorText + 1;
        return envelope_next_.kind == DestKind::kSkip ? 0 : SIZE_MAX;
      case FrameKind::kRecord: {
        if (!key) return f.field == nullptr ? 0 : SIZE_MAX;
        size_t longest = 0;
        for (size_t i = 0; i < f.ops->nfields; ++i)
          longest = std::max(longest, f.ops->fields[i].key.size());
        return 3 * longest + 1;
      }
      default: return SIZE_MAX;
    }
  }

  // Texts of a raw JSON target are kept as written.
  bool RawText(bool key) const {
    if (stack_.empty()) return false;
    const Frame& f = stack_.back();
    if (f.kind == FrameKind::kRaw) return true;
    if (key) return false;
    if (f.kind == FrameKind::kList) return f.ops->elem->kind == Kind::kRaw;
    if (f.kind == FrameKind::kRecord) return f.field != nullptr && f.field->ops->kind == Kind::kRaw;
    if (f.kind != FrameKind::kEnvelope) return false;
    if (envelope_next_.kind == DestKind::kResult) return result_ops_->kind == Kind::kRaw;
    return envelope_next_.kind == DestKind::kTyped && envelope_next_.ops->kind == Kind::kRaw;
  }

  // Only a record's frame has fields to expect.
  [[gnu::always_inline]] const KeyPattern* ExpectedKey() const {
    return inner_ != nullptr && inner_->expect != inner_->end ? &inner_->expect->pattern : nullptr;
  }
  [[gnu::always_inline]] void ExpectedKeyMatched() { inner_->field = inner_->expect++; }

  bool Key(std::string_view key) {
    Frame& f = stack_.back();
    switch (f.kind) {
      case FrameKind::kSkip: return true;
      case FrameKind::kRaw: raw_.Key(key); return true;
      case FrameKind::kAny: any_.Key(key); return true;
      case FrameKind::kEnvelope: {
        Dest& next = envelope_next_;
        next = {};
        if (EqualFold(key, "result")) next.kind = DestKind::kResult;
        else if (EqualFold(key, "error")) next.kind = DestKind::kError;
        else if (EqualFold(key, "id")) next.kind = DestKind::kId;
        next.record = "clientResponse";
        next.field = next.kind == DestKind::kResult  ? "result"
                     : next.kind == DestKind::kError ? "error"
                                                     : "id";
        return true;
      }
      case FrameKind::kRecord: {
        const FieldOps* match = nullptr;
        // Members mostly come in field order: try the field after the last one first.
        if (f.expect != f.end && f.expect->key == key) {
          match = f.expect;
        } else {
          for (size_t i = 0; i < f.ops->nfields; ++i) {
            if (f.ops->fields[i].key == key) {
              match = &f.ops->fields[i];
              break;
            }
          }
        }
        if (match == nullptr) {
          for (size_t i = 0; i < f.ops->nfields; ++i) {
            if (EqualFold(f.ops->fields[i].key, key)) {
              match = &f.ops->fields[i];
              break;
            }
          }
        }
        if (match != nullptr) f.expect = match + 1;
        f.field = match;
        return true;
      }
      case FrameKind::kList: return true;
    }
    return true;
  }

 private:
  enum class JsonKind {
    kNull,
    kTrue,
    kFalse,
    kNumber,
    kString
  };

  static std::string_view KindName(JsonKind k) {
    switch (k) {
      case JsonKind::kNumber: return "number";
      case JsonKind::kString: return "string";
      case JsonKind::kNull: return "null";
      default: return "bool";
    }
  }

  void NoteTypeError(std::optional<Error>* slot, std::string_view what, const Dest& d,
                     std::string_view type) {
    if (slot->has_value()) return;
    // The call fails now; the rest of the body is only read on for a while.
    if (!type_error_ && !env_->envelope_error) source_->CallFailed();
    if (d.record.empty()) {
      *slot =
          Error::New(fmt::format("json: cannot unmarshal {} into value of type {}", what, type));
    } else {
      *slot = Error::New(fmt::format("json: cannot unmarshal {} into field {}.{} of type {}", what,
                                     d.record, d.field, type));
    }
  }
  void ResultTypeError(std::string_view what, const Dest& d, std::string_view type) {
    NoteTypeError(in_result_ ? &type_error_ : &env_->envelope_error, what, d, type);
  }

  // Where the next value goes, taken from the innermost frame.
  Dest NextDest() {
    if (stack_.empty()) return top_;
    Frame& f = stack_.back();
    if (f.kind == FrameKind::kList) {
      return {DestKind::kTyped, f.ops->elem, f.ops->begin_elem(f.target), {}, {}};
    }
    if (f.kind == FrameKind::kRecord) {
      const FieldOps* field = f.field;
      if (field == nullptr) return {};
      f.field = nullptr;
      if (f.reused && (f.set & field->bit) == 0) {
        // What is stored next may fail or store nothing (null): from the
        // zero value, as in a fresh element.
        field->reset(f.target);
        f.set |= field->bit;
      }
      return {DestKind::kTyped, field->ops, field->get(f.target), f.ops->name, field->key};
    }
    // The envelope: only it has members of its own kind.
    Dest d = envelope_next_;
    envelope_next_ = {};
    return d;
  }

  // Runs after a whole value has been stored into the innermost frame.
  void AfterValue() {
    if (!stack_.empty() && stack_.back().kind == FrameKind::kList) {
      stack_.back().ops->end_elem(stack_.back().target);
    }
  }

  // The innermost frame when it is a record whose next value goes to a field.
  [[gnu::always_inline]] Frame* FieldFrame() {
    return inner_ != nullptr && inner_->field != nullptr ? inner_ : nullptr;
  }

  [[gnu::noinline]] bool Scalar(JsonKind k, std::string_view text) {
    if (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.kind == FrameKind::kSkip) return true;
      if (f.kind == FrameKind::kRaw) {
        RawScalar(&raw_, k, text);
        return true;
      }
      if (f.kind == FrameKind::kAny) {
        std::string v;
        AnyScalar(k, text, &v);
        if (any_.Value(std::move(v))) FinishAny();
        return true;
      }
    }
    Dest d = NextDest();
    Store(d, k, text);
    AfterValue();
    return true;
  }

  void Store(const Dest& d, JsonKind k, std::string_view text) {
    switch (d.kind) {
      case DestKind::kSkip: return;
      case DestKind::kTop:
        if (k != JsonKind::kNull) ResultTypeError(KindName(k), {}, "clientResponse");
        return;
      case DestKind::kId:
        if (k == JsonKind::kNull) return;
        if (k == JsonKind::kNumber) {
          uint64_t id;
          auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
          if (ec == std::errc() && p == text.data() + text.size()) return;
          ResultTypeError(fmt::format("number {}", text), d, "uint64");
          return;
        }
        ResultTypeError(KindName(k), d, "uint64");
        return;
      case DestKind::kError: {
        std::string v;
        if (k == JsonKind::kNull) {
          env_->has_error = false;
          return;
        }
        AnyScalar(k, text, &v);
        if (k == JsonKind::kString && v.size() > kMaxErrorText) {
          size_t cut = kMaxErrorText;
          while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
          v.resize(cut);
          v += fmt::format("... (cut at {} bytes)", kMaxErrorText);
        }
        env_->has_error = true;
        env_->error_is_string = k == JsonKind::kString;
        env_->error_text = std::move(v);
        return;
      }
      case DestKind::kResult:
        if (k == JsonKind::kNull) {
          env_->has_result = false;
          return;
        }
        env_->has_result = true;
        in_result_ = true;
        Store({DestKind::kTyped, result_ops_, result_target_, {}, {}}, k, text);
        in_result_ = false;
        return;
      case DestKind::kTyped: break;
    }
    const TypeOps* ops = d.ops;
    if (k == JsonKind::kNull) {
      if (ops->kind == Kind::kList) ops->clear(d.target);
      if (ops->kind == Kind::kRaw) ops->set_string(d.target, "null");
      return;
    }
    switch (ops->kind) {
      case Kind::kString:
        if (k == JsonKind::kString) return ops->set_string(d.target, text);
        break;
      case Kind::kBool:
        if (k == JsonKind::kTrue || k == JsonKind::kFalse)
          return ops->set_bool(d.target, k == JsonKind::kTrue);
        break;
      case Kind::kInteger:
        if (k == JsonKind::kNumber) {
          const bool ok = number_->integer
                              ? ops->set_integer(d.target, number_->negative, number_->magnitude)
                              : ops->set_number(d.target, text);
          if (!ok) ResultTypeError(fmt::format("number {}", text), d, ops->name);
          return;
        }
        break;
      case Kind::kFloat:
        if (k == JsonKind::kNumber) {
          if (!ops->set_number(d.target, text))
            ResultTypeError(fmt::format("number {}", text), d, ops->name);
          return;
        }
        break;
      case Kind::kRaw: {
        RawJsonWriter w;
        RawScalar(&w, k, text);
        return ops->set_string(d.target, w.text());
      }
      default: break;
    }
    ResultTypeError(KindName(k), d, ops->name);
  }

  static void RawScalar(RawJsonWriter* w, JsonKind k, std::string_view text) {
    if (k == JsonKind::kString) w->String(text);
    else w->Scalar(text);
  }

  // The plain text form of a scalar inside "error". A number that does not
  // fit a double is a type error of the envelope, as in any float target;
  // that error then decides the call.
  void AnyScalar(JsonKind k, std::string_view text, std::string* out) {
    switch (k) {
      case JsonKind::kNull: *out = "<nil>"; return;
      case JsonKind::kTrue: *out = "true"; return;
      case JsonKind::kFalse: *out = "false"; return;
      case JsonKind::kString: out->assign(text); return;
      case JsonKind::kNumber: {
        double v;
        if (!ParseFloat(text, &v)) {
          NoteTypeError(&env_->envelope_error, fmt::format("number {}", text),
                        {DestKind::kError, nullptr, nullptr, "clientResponse", "error"}, "float64");
          *out = "0";
          return;
        }
        FormatPlainNumber(v, out);
        return;
      }
    }
  }

  void FinishAny() {
    Pop();
    env_->has_error = true;
    env_->error_is_string = false;
    env_->error_text = std::move(any_.result());
    AfterValue();
  }

  bool Start(bool object) {
    if (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.kind == FrameKind::kSkip) {
        ++f.depth;
        return true;
      }
      if (f.kind == FrameKind::kRaw) {
        ++f.depth;
        raw_.Start(object);
        return true;
      }
      if (f.kind == FrameKind::kAny) {
        any_.Start(object);
        return true;
      }
    }
    Dest d = NextDest();
    if (d.kind == DestKind::kResult) {
      env_->has_result = true;
      result_depth_ = stack_.size();
      in_result_ = true;
      d = {DestKind::kTyped, result_ops_, result_target_, {}, {}};
    }
    switch (d.kind) {
      case DestKind::kTop:
        if (object) {
          Push(MakeFrame(FrameKind::kEnvelope));
          return true;
        }
        ResultTypeError("array", {}, "clientResponse");
        Push(MakeFrame(FrameKind::kSkip));
        return true;
      case DestKind::kError:
        Push(MakeFrame(FrameKind::kAny));
        any_.Start(object);
        return true;
      case DestKind::kId:
        ResultTypeError(object ? "object" : "array", d, "uint64");
        Push(MakeFrame(FrameKind::kSkip));
        return true;
      case DestKind::kTyped: {
        const TypeOps* ops = d.ops;
        if (ops->kind == Kind::kRaw) {
          raw_.Reset();
          Push(MakeFrame(FrameKind::kRaw, ops, d.target));
          raw_.Start(object);
          return true;
        }
        if (object && ops->kind == Kind::kRecord) {
          Push(MakeFrame(FrameKind::kRecord, ops, d.target));
          return true;
        }
        if (!object && ops->kind == Kind::kList) {
          ops->clear(d.target);
          Push(MakeFrame(FrameKind::kList, ops, d.target));
          return true;
        }
        ResultTypeError(object ? "object" : "array", d, ops->name);
        Push(MakeFrame(FrameKind::kSkip));
        return true;
      }
      default: Push(MakeFrame(FrameKind::kSkip)); return true;
    }
  }

  bool End(bool object) {
    Frame& f = stack_.back();
    switch (f.kind) {
      case FrameKind::kSkip:
        if (f.depth > 0) {
          --f.depth;
          return true;
        }
        break;
      case FrameKind::kRaw: {
        raw_.End(object);
        if (f.depth > 0) {
          --f.depth;
          return true;
        }
        f.ops->set_string(f.target, raw_.text());
        break;
      }
      case FrameKind::kAny:
        if (any_.End()) FinishAny();
        return true;
      default: break;
    }
    PopValue();
    return true;
  }

  // Pops the innermost frame, whose value has ended, and goes on after it.
  [[gnu::always_inline]] void PopValue() {
    Pop();
    if (in_result_ && stack_.size() == result_depth_) in_result_ = false;
    AfterValue();
  }

  // Whether the elements of a list of type `list` are records decoded into
  // one reused element (a ListSink's), reset field by field.
  static bool ReusesRecords(const TypeOps* list) {
    return list->reuse_elem != nullptr && list->elem->kind == Kind::kRecord &&
           list->elem->nfields <= 64;
  }

  // A ListSink's element record: reset field by field, only where this
  // element leaves a field unset.
  [[gnu::always_inline]] void StartReused() {
    const TypeOps* list = inner_->ops;
    Frame f = MakeFrame(FrameKind::kRecord, list->elem, list->reuse_elem(inner_->target));
    f.reused = true;
    Push(f);
  }

  // Ends the innermost frame, a reused element record.
  [[gnu::always_inline]] void EndRecord() {
    const Frame& f = *inner_;
    // The fields this element left alone still hold the last one's values.
    const uint64_t all = f.ops->nfields == 64 ? ~uint64_t{0} : (uint64_t{1} << f.ops->nfields) - 1;
    for (uint64_t unset = all & ~f.set; unset != 0; unset &= unset - 1) {
      f.ops->fields[__builtin_ctzll(unset)].reset(f.target);
    }
    PopValue();
  }

 public:
  void SetResult(const TypeOps* ops, void* target) {
    result_ops_ = ops;
    result_target_ = target;
  }

 private:
  Envelope* env_;
  Dest top_;
  ChunkSource* source_;
  const TypeOps* result_ops_ = nullptr;
  void* result_target_ = nullptr;
  void Push(const Frame& f) {
    stack_.push_back(f);
    inner_ = &stack_.back();
  }
  void Pop() {
    stack_.pop_back();
    inner_ = stack_.empty() ? nullptr : &stack_.back();
  }

  std::vector<Frame> stack_;
  Frame* inner_ = nullptr;  // the innermost frame, or null
  Dest envelope_next_;      // where the envelope's next member goes
  bool in_result_ = false;
  size_t result_depth_ = 0;
  RawJsonWriter raw_;
  AnyValueFormatter any_;
  const NumberInfo* number_ = nullptr;
  std::optional<Error> type_error_;
  const TypeOps* int64_ops_ = OpsFor<int64_t>();
};

// Parses the whole text; fills the syntax error of `env`. The handler never
// stops the parse: type errors are noted and decoding goes on. A body that
// the source cut short after such an error has no syntax error of its own.
void Parse(ChunkSource* source, Handler* h, Envelope* env, StreamLimits limits = {}) {
  if (auto err = RunStreamParser(source, h, limits); err && !source->Cut())
    env->syntax_error = Error::New(*err);
}

}  // namespace

Envelope DecodeEnvelope(ChunkSource* source, const TypeOps* ops, void* target,
                        StreamLimits limits) {
  Envelope env;
  Handler h(&env, {DestKind::kTop, nullptr, nullptr, {}, {}}, source);
  h.SetResult(ops, target);
  Parse(source, &h, &env, limits);
  env.result_error = h.type_error();
  return env;
}

Decoded DecodeValue(std::string_view text, const TypeOps* ops, void* target) {
  Envelope env;
  PieceSource src(text);
  Handler h(&env, {DestKind::kTyped, ops, target, {}, {}}, &src);
  Parse(&src, &h, &env);
  Decoded d;
  d.syntax_error = env.syntax_error;
  d.type_error = env.envelope_error;
  return d;
}

std::string QuoteChar(int c) {
  if (c == '\'') return "'\\''";
  if (c >= 0x20 && c < 0x7f) return fmt::format("'{}'", static_cast<char>(c));
  return fmt::format("'\\x{:02x}'", c & 0xff);
}

}  // namespace corvane::jsonclient::internal
