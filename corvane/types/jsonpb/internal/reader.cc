// The reader that stores through reflection, and the rules it shares with
// the wire-form reader.
#include "corvane/types/jsonpb/internal/reader.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>
#include <google/protobuf/struct.pb.h>

#include "corvane/common/fault.h"
#include "corvane/common/hex.h"
#include "corvane/common/text/float_text.h"
#include "corvane/common/text/quote.h"

namespace corvane::jsonpb::internal {
namespace {

using google::protobuf::Reflection;
using simdjson::dom::element_type;

// Values that need construction at run time. InitReader builds them once, and from then on they
// are only read, through GetTables.
struct Tables {
  struct NonFinite {
    const char* text;  // quotes included
    double value;
  };
  NonFinite non_finite[3] = {{"\"NaN\"", std::numeric_limits<double>::quiet_NaN()},
                             {"\"Infinity\"", std::numeric_limits<double>::infinity()},
                             {"\"-Infinity\"", -std::numeric_limits<double>::infinity()}};
  Error bytes_format = Error::New("ErrBytesFormat");
  Error end_of_input = Error::New("EOF");
};

// Null until InitReader has run; GetTables turns a use before that into a fault instead of a null
// dereference.
const Tables* tables = nullptr;

const Tables& GetTables() {
  if (tables == nullptr) Fault("jsonpb used before start-up");
  return *tables;
}

// Names the JSON kind for error messages. The parser's three number types are one kind to the
// user, so they share a name.
const char* KindName(element_type t) {
  switch (t) {
    case element_type::ARRAY: return "array";
    case element_type::OBJECT: return "object";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: return "number";
    case element_type::STRING: return "string";
    case element_type::BOOL: return "bool";
    case element_type::NULL_VALUE: return "null";
  }
  return "value";
}

Error Mismatch(element el, std::string_view target) {
  return Error::New(
      fmt::format("json: cannot unmarshal {} into value of type {}", KindName(el.type()), target));
}

// Callers pass only numeric fields, so the default stands for double. Enum fields do not come
// here: ReadScalar reads them as kInt32 itself.
NumKind KindOf(const FieldDescriptor* fd) {
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: return NumKind::kInt32;
    case FieldDescriptor::CPPTYPE_INT64: return NumKind::kInt64;
    case FieldDescriptor::CPPTYPE_UINT32: return NumKind::kUInt32;
    case FieldDescriptor::CPPTYPE_UINT64: return NumKind::kUInt64;
    case FieldDescriptor::CPPTYPE_FLOAT: return NumKind::kFloat;
    default: return NumKind::kDouble;
  }
}

// Integers are printed from their exact 64-bit value, since going through double would change
// digits beyond 2^53 in the error text.
std::string NumberElementText(element el) {
  switch (el.type()) {
    case element_type::INT64: return std::to_string(int64_t(el));
    case element_type::UINT64: return std::to_string(uint64_t(el));
    default: return text::FloatText(double(el));
  }
}

Error BadNumber(element el, NumKind k) {
  return Error::New(fmt::format("json: cannot unmarshal number {} into value of type {}",
                                NumberElementText(el), NumKindName(k)));
}

// Converts one element to the number kind of the target field and fills the member of `num` that
// fits it: `d` for floating kinds, `i` for signed, `u` for unsigned. Null succeeds with `present`
// still unset, so the caller decides what an absent number means. Where a number does not fit, the
// error quotes it.
Status Number(element el, NumKind kind, Scalar* out) {
  const element_type type = el.type();
  if (type == element_type::STRING) {
    // A number given as a string: the text between the quotes, as written.
    const std::string_view text = RawString(el);
    return ParseNumberText(text, kind, &out->num, &out->present);
  }
  if (type == element_type::NULL_VALUE) return {};
  // Bool, array and object are the wrong kind altogether and get the mismatch error; a number of
  // the wrong range or form gets BadNumber below.
  if (type != element_type::INT64 && type != element_type::UINT64 && type != element_type::DOUBLE) {
    return Fail(Mismatch(el, NumKindName(kind)));
  }
  switch (kind) {
    case NumKind::kFloat:
    case NumKind::kDouble: {
      double d = type == element_type::INT64    ? static_cast<double>(int64_t(el))
                 : type == element_type::UINT64 ? static_cast<double>(uint64_t(el))
                                                : double(el);
      // The parser hands out -0 as the integer 0, which has no sign, so the sign is put back here
      // for floating fields.
      if (type == element_type::INT64 && NegativeZero(el)) d = -0.0;
      // Beyond the largest float (rounding included) a float field fails.
      if (kind == NumKind::kFloat && std::fabs(d) >= 3.4028235677973366e38)
        return Fail(BadNumber(el, kind));
      // A float field also keeps the double at this point; Store narrows it, after the range check
      // above.
      out->num.d = d;
      break;
    }
    case NumKind::kInt32:
    case NumKind::kInt64: {
      // The parser uses UINT64 only for integers above the int64 range, so those cannot fit.
      // DOUBLE is refused even for whole values: 1.0 and 1e3 fail for an integer field.
      if (type != element_type::INT64) return Fail(BadNumber(el, kind));
      const int64_t v = int64_t(el);
      // The value is held in 64 bits, so 2147483648 is seen whole and refused here instead of
      // wrapping in Store's cast.
      if (kind == NumKind::kInt32 && (v < INT32_MIN || v > INT32_MAX))
        return Fail(BadNumber(el, kind));
      out->num.i = v;
      break;
    }
    case NumKind::kUInt32:
    case NumKind::kUInt64: {
      uint64_t v;
      // A small positive integer arrives as INT64 and only one above the int64 range as UINT64, so
      // both must be accepted. -1 and 1.5 fall through to the error.
      if (type == element_type::UINT64) {
        v = uint64_t(el);
      } else if (type == element_type::INT64 && int64_t(el) >= 0) {
        v = static_cast<uint64_t>(int64_t(el));
      } else {
        return Fail(BadNumber(el, kind));
      }
      if (kind == NumKind::kUInt32 && v > UINT32_MAX) return Fail(BadNumber(el, kind));
      out->num.u = v;
      break;
    }
  }
  out->present = true;
  return {};
}

// Looks for an exact, case-sensitive match among the enum's value names; `out` is written only on
// success.
Status EnumName(std::string_view name, const FieldDescriptor* fd, int* out) {
  const auto* v = fd->enum_type()->FindValueByName(std::string(name));
  if (v == nullptr) {
    return Fail(fmt::format("unknown value {} for enum {}", text::Quote(name),
                            fd->enum_type()->full_name()));
  }
  *out = v->number();
  return {};
}

}  // namespace

// Reads one non-message value into `out` without touching any message. On success there are three
// outcomes: `present` is set and a value is ready, `clear` is set because a bytes field was null,
// or neither is set because another kind of field was null. Singular, List and ReadMapKey each
// give these outcomes their own meaning.
Status ReadScalar(element el, const FieldDescriptor* fd, const Unmarshaler& u, Scalar* out) {
  const element_type type = el.type();
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_ENUM:
      // A string is always taken as a value name here, so "5" is looked up as a name and not read
      // as the number 5.
      if (type == element_type::STRING) {
        out->present = true;
        return EnumName(RawString(el), fd, &out->e);
      }
      // A JSON number only has to fit int32; it is not checked against the values the enum
      // defines.
      CORVANE_RETURN_IF_ERROR(Number(el, NumKind::kInt32, out));
      out->e = static_cast<int>(out->num.i);
      return {};
    case FieldDescriptor::CPPTYPE_FLOAT:
    case FieldDescriptor::CPPTYPE_DOUBLE:
      if (type == element_type::STRING) {
        const std::string_view s = RawString(el);
        // The table's texts carry their quotes while RawString gives the text between them, so the
        // first and last characters are cut off before comparing. The match is exact; any other
        // string, such as "1.5", goes on to Number.
        for (const auto& nf : GetTables().non_finite) {
          const std::string_view text(nf.text);
          if (s == text.substr(1, text.size() - 2)) {
            out->num.d = nf.value;
            out->present = true;
            return {};
          }
        }
      }
      return Number(el, KindOf(fd), out);
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT32:
    case FieldDescriptor::CPPTYPE_UINT64: return Number(el, KindOf(fd), out);
    case FieldDescriptor::CPPTYPE_BOOL:
      if (type == element_type::NULL_VALUE) return {};
      if (type != element_type::BOOL) return Fail(Mismatch(el, "bool"));
      out->b = bool(el);
      out->present = true;
      return {};
    case FieldDescriptor::CPPTYPE_STRING:
      if (fd->type() == FieldDescriptor::TYPE_BYTES) {
        BytesText bytes;
        // `bytes` holds only a view of the text; it is copied or decoded into `out->s` before this
        // case returns.
        CORVANE_RETURN_IF_ERROR(ReadBytesText(el, u.EnableUTF8BytesToString, &bytes));
        if (bytes.clear) {
          out->clear = true;
          return {};
        }
        // Set for "" and [] too, which leave `bytes.text` empty: they store an empty value,
        // whereas null clears the field.
        out->present = true;
        if (bytes.hex) return FromHex(bytes.text, &out->s);
        out->s.assign(bytes.text);
        return {};
      } else {
        std::string_view text;
        CORVANE_RETURN_IF_ERROR(StringText(el, &text, &out->present));
        if (out->present) out->s.assign(text);
        return {};
      }
    // Sub-messages are read by MessageValue; nothing is produced for them here.
    case FieldDescriptor::CPPTYPE_MESSAGE: break;
  }
  return {};
}

namespace {

// Room for `n` elements of a list of messages, which then grows once. The
// list view of reflection is the only way to it, and is marked deprecated.
void ReserveMessages(Message* msg, const Reflection* r, const FieldDescriptor* fd, int n) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  r->MutableRepeatedPtrField<Message>(msg, fd)->Reserve(n);
#pragma GCC diagnostic pop
}

// Writes a scalar that has already been read: `add` appends to a repeated field, otherwise the
// singular field is set. The value's `present` and `clear` flags are not looked at, so callers
// must settle those first. Strings are moved out of `v`, which must not be used afterwards.
void Store(Message* msg, const Reflection* r, const FieldDescriptor* fd, Scalar&& v, bool add) {
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      // Number keeps 32-bit kinds in 64-bit storage and has checked JSON numbers against the
      // field's range, so this cast does not change them.
      const auto x = static_cast<int32_t>(v.num.i);
      add ? r->AddInt32(msg, fd, x) : r->SetInt32(msg, fd, x);
      return;
    }
    case FieldDescriptor::CPPTYPE_INT64:
      add ? r->AddInt64(msg, fd, v.num.i) : r->SetInt64(msg, fd, v.num.i);
      return;
    case FieldDescriptor::CPPTYPE_UINT32: {
      const auto x = static_cast<uint32_t>(v.num.u);
      add ? r->AddUInt32(msg, fd, x) : r->SetUInt32(msg, fd, x);
      return;
    }
    case FieldDescriptor::CPPTYPE_UINT64:
      add ? r->AddUInt64(msg, fd, v.num.u) : r->SetUInt64(msg, fd, v.num.u);
      return;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      add ? r->AddDouble(msg, fd, v.num.d) : r->SetDouble(msg, fd, v.num.d);
      return;
    case FieldDescriptor::CPPTYPE_FLOAT: {
      const auto x = static_cast<float>(v.num.d);
      add ? r->AddFloat(msg, fd, x) : r->SetFloat(msg, fd, x);
      return;
    }
    case FieldDescriptor::CPPTYPE_BOOL:
      add ? r->AddBool(msg, fd, v.b) : r->SetBool(msg, fd, v.b);
      return;
    case FieldDescriptor::CPPTYPE_ENUM:
      add ? r->AddEnumValue(msg, fd, v.e) : r->SetEnumValue(msg, fd, v.e);
      return;
    case FieldDescriptor::CPPTYPE_STRING:
      add ? r->AddString(msg, fd, std::move(v.s)) : r->SetString(msg, fd, std::move(v.s));
      return;
    // List and Singular create and fill sub-messages in place, so none arrives here.
    case FieldDescriptor::CPPTYPE_MESSAGE: return;
  }
}

// Walks the parsed tree recursively and fills messages through reflection. MessageValue picks the
// form for a message type, Members spreads an object over its fields, and Field sends each value
// to Singular, List or Map, which come back to MessageValue for nested messages. A failure stops
// the walk and leaves what was already stored in place.
class Reader {
 public:
  explicit Reader(const Unmarshaler& u) : u_(u) {}

  Status MessageValue(element el, Message* msg, const MessageTable& t);

 private:
  // `skip_type` passes over "@type", which for a message inside an Any belongs to the Any and not
  // to the message.
  Status Members(simdjson::dom::object obj, Message* msg, const Reflection* r,
                 const MessageTable& t, bool skip_type);
  Status Field(element el, Message* msg, const Reflection* r, const FieldDescriptor* fd,
               const MessageTable* sub);
  // `oneof` makes a null choose its member with an empty or zero value, where a null for an
  // ordinary field chooses nothing.
  Status Singular(element el, Message* msg, const Reflection* r, const FieldDescriptor* fd,
                  const MessageTable* sub, bool oneof);
  Status Map(element el, Message* msg, const Reflection* r, const FieldDescriptor* fd,
             const MessageTable* sub);
  Status List(element el, Message* msg, const Reflection* r, const FieldDescriptor* fd,
              const MessageTable* sub);
  Status Any(element el, Message* msg, const MessageTable& t);
  Status Struct(element el, Message* msg, const MessageTable& t);
  Status ListValue(element el, Message* msg, const MessageTable& t);
  Status Value(element el, Message* msg, const MessageTable& t);

  // Held by reference, so the options must outlive the reader.
  const Unmarshaler& u_;
  // Shared by all nesting levels as a stack: each Members call adds its picks on top and takes
  // them off again.
  MemberPicker picker_;
};

// The order of the tests matters. A message's own hook comes first, then the special JSON forms,
// and only then the general null rule, because null is an error for Any and a value of its own for
// Value.
Status Reader::MessageValue(element el, Message* msg, const MessageTable& t) {
  // Messages of the generated class skip the dynamic_cast, which would otherwise run for every
  // nested message.
  const bool generated = IsGeneratedClass(*msg, t);
  if (!generated) {
    if (auto* h = dynamic_cast<JSONPBUnmarshaler*>(msg))
      return h->UnmarshalJSONPB(u_, simdjson::minify(el));
  }
  switch (t.wkt()) {
    case Wkt::kNone: break;
    case Wkt::kAny: return Any(el, msg, t);
    case Wkt::kStruct: return Struct(el, msg, t);
    case Wkt::kListValue: return ListValue(el, msg, t);
    case Wkt::kValue: return Value(el, msg, t);
    case Wkt::kDuration:
    case Wkt::kTimestamp: {
      // Stays empty for null, so the parsers below decide what an empty text means.
      std::string_view text;
      if (el.type() == element_type::STRING) {
        text = std::string_view(el);
      } else if (!el.is_null()) {
        return Fail(Mismatch(el, "string"));
      }
      const Reflection* r = msg->GetReflection();
      const FieldDescriptor* seconds = t.field(0).fd;
      const FieldDescriptor* nanos = t.field(1).fd;
      if (t.wkt() == Wkt::kDuration) {
        auto ns = ParseDuration(text);
        if (!ns) return Fail("bad Duration: " + ns.error().message());
        // Division and remainder both truncate toward zero, so the two parts never have opposite
        // signs: 1500000000 ns gives 1 and 500000000, and -1500000000 gives -1 and -500000000.
        r->SetInt64(msg, seconds, *ns / 1000000000);
        r->SetInt32(msg, nanos, static_cast<int32_t>(*ns % 1000000000));
      } else {
        auto ts = ParseTimestamp(text);
        if (!ts) return Fail("bad Timestamp: " + ts.error().message());
        r->SetInt64(msg, seconds, ts->seconds);
        r->SetInt32(msg, nanos, ts->nanos);
      }
      return {};
    }
    default:  // wrappers: read as the wrapped value
      // Singular looks at `sub` only for message fields, and the wrapped field is a scalar, so
      // null is passed for it.
      return Singular(el, msg, msg->GetReflection(), t.field(0).fd, nullptr, false);
  }
  // A null leaves an ordinary message as it was.
  if (el.is_null()) return {};
  simdjson::dom::object obj;
  if (el.get_object().get(obj)) return Fail(Mismatch(el, t.descriptor()->full_name()));
  // A reflection object serves one message class, so the table's is used only when the message is
  // of the generated class.
  return Members(obj, msg, generated ? t.reflection() : msg->GetReflection(), t, false);
}

// Reads the members of an object in the order Choose gives, which need not be the order of the
// text. Extensions follow the regular fields, and an unknown name is reported last, so an error
// inside a known field takes precedence over it.
Status Reader::Members(simdjson::dom::object obj, Message* msg, const Reflection* r,
                       const MessageTable& t, bool skip_type) {
  std::vector<std::pair<std::string_view, element>> extensions;
  const MemberPicker::Picked picked = picker_.Choose(obj, t, skip_type, &extensions);
  Status st;
  // The loop ends on a failed status instead of returning, so that the picks are always taken off
  // the stack below.
  for (size_t k = picked.begin; k < picked.end && st; ++k) {
    // Copied, not referenced: reading the value may call Choose for a nested object, which can
    // grow the shared list and move its elements.
    const MemberPicker::Pick p = picker_.at(k);
    const FieldInfo& fi = t.field(p.index);
    st = p.oneof ? Singular(p.value, msg, r, fi.fd, fi.Sub(), true)
                 : Field(p.value, msg, r, fi.fd, fi.Sub());
  }
  picker_.Pop(picked.begin);
  CORVANE_RETURN_IF_ERROR(st);
  bool has_unknown = picked.has_unknown;
  std::string_view unknown = picked.unknown;
  for (const auto& [key, value] : extensions) {
    // Drops the brackets: "[a.b]" has five characters, and the three from index 1 give "a.b".
    const std::string name(key.substr(1, key.size() - 2));
    const FieldDescriptor* ext = t.descriptor()->file()->pool()->FindExtensionByName(name);
    // An extension of some other message counts as unknown here, just like a name the pool does
    // not have. An unknown name found earlier is kept for the error.
    if (ext == nullptr || ext->containing_type() != t.descriptor()) {
      if (!has_unknown) {
        unknown = key;
        has_unknown = true;
      }
      continue;
    }
    const MessageTable* sub = nullptr;
    // Only message-typed extensions need a table; for scalars `sub` stays null and is not read.
    if (ext->message_type() != nullptr) sub = &TableFor(ext->message_type());
    CORVANE_RETURN_IF_ERROR(Field(value, msg, r, ext, sub));
  }
  if (has_unknown && !u_.AllowUnknownFields) return UnknownField(unknown, t);
  return {};
}

// Map fields count as repeated too, so the map test has to come first.
Status Reader::Field(element el, Message* msg, const Reflection* r, const FieldDescriptor* fd,
                     const MessageTable* sub) {
  if (fd->is_map()) return Map(el, msg, r, fd, sub);
  if (fd->is_repeated()) return List(el, msg, r, fd, sub);
  return Singular(el, msg, r, fd, sub, false);
}

// Stores one value in a non-repeated field, a map entry's value or a wrapper's field. What a null
// does depends on the field: bytes are cleared, a Value message records it, and the rest stay
// unchanged unless `oneof` is set.
Status Reader::Singular(element el, Message* msg, const Reflection* r, const FieldDescriptor* fd,
                        const MessageTable* sub, bool oneof) {
  if (fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    if (el.is_null() && sub->wkt() != Wkt::kValue) {
      if (oneof) r->MutableMessage(msg, fd);  // the member is chosen, empty
      return {};
    }
    // A present member replaces the whole sub-message.
    const bool had = r->HasField(*msg, fd);
    // HasField has to be asked before this call, which itself makes the field present. A message
    // that was already there is cleared, so its old fields do not mix with the new ones.
    Message* m = r->MutableMessage(msg, fd);
    if (had) m->Clear();
    return MessageValue(el, m, *sub);
  }
  Scalar v;
  CORVANE_RETURN_IF_ERROR(ReadScalar(el, fd, u_, &v));
  if (v.clear) {
    // Only a null for a bytes field gets here. An ordinary field ends up unset, while a oneof
    // member is then set to an empty string so that it counts as chosen.
    r->ClearField(msg, fd);
    if (oneof) r->SetString(msg, fd, std::string());
    return {};
  }
  if (!v.present) {
    if (oneof) {
      v.present = true;  // the member is chosen with its zero value
      Store(msg, r, fd, std::move(v), false);
    }
    return {};
  }
  Store(msg, r, fd, std::move(v), false);
  return {};
}

// A list replaces the field's old contents: [] empties it, while null leaves it alone. If an
// element fails, the elements read before it stay in the message.
Status Reader::List(element el, Message* msg, const Reflection* r, const FieldDescriptor* fd,
                    const MessageTable* sub) {
  // A string is never valid for a list of enums, but its name is looked up first, so an unknown
  // name gets the more exact error.
  if (fd->cpp_type() == FieldDescriptor::CPPTYPE_ENUM && el.type() == element_type::STRING) {
    int value = 0;
    CORVANE_RETURN_IF_ERROR(EnumName(RawString(el), fd, &value));
    return Fail(fmt::format("invalid target \"list\" for enum {}", fd->enum_type()->full_name()));
  }
  if (el.is_null()) return {};
  simdjson::dom::array arr;
  if (el.get_array().get(arr)) return Fail(Mismatch(el, "list"));
  // Cleared only once the value is known to be an array, so a mismatch leaves the old contents.
  r->ClearField(msg, fd);
  const bool is_message = fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE;
  if (is_message) ReserveMessages(msg, r, fd, static_cast<int>(arr.size()));
  for (element item : arr) {
    if (is_message) {
      // Added before the null test, so [null] gives one empty message and positions in the list
      // are kept. For Value, null is real content and is read as such.
      Message* m = r->AddMessage(msg, fd);
      if (item.is_null() && sub->wkt() != Wkt::kValue) continue;
      CORVANE_RETURN_IF_ERROR(MessageValue(item, m, *sub));
      continue;
    }
    Scalar v;
    CORVANE_RETURN_IF_ERROR(ReadScalar(item, fd, u_, &v));
    v.present = true;  // null elements are zero values
    Store(msg, r, fd, std::move(v), true);
  }
  return {};
}

// Fills the map through its list of key and value entries. The old contents are dropped once the
// value is known to be an object; null leaves them.
Status Reader::Map(element el, Message* msg, const Reflection* r, const FieldDescriptor* fd,
                   const MessageTable* sub) {
  if (el.is_null()) return {};
  simdjson::dom::object obj;
  if (el.get_object().get(obj)) return Fail(Mismatch(el, "map"));
  r->ClearField(msg, fd);
  const FieldDescriptor* kfd = fd->message_type()->map_key();
  const FieldDescriptor* vfd = fd->message_type()->map_value();
  for (auto member : obj) {
    Message* entry = r->AddMessage(msg, fd);
    const Reflection* er = entry->GetReflection();
    // String keys are stored as they stand. Keys of other types sit in JSON strings, such as "15"
    // or "true", and have to be parsed first.
    if (kfd->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
      er->SetString(entry, kfd, std::string(member.key));
    } else {
      Scalar key;
      CORVANE_RETURN_IF_ERROR(ReadMapKey(member.key, kfd, u_, &key));
      // The key text "null" reads as absent, so the entry then keeps the default key.
      if (key.present) Store(entry, er, kfd, std::move(key), false);
    }
    // A null value leaves the entry with its key and a default value, except for bytes, where
    // clearing comes to the same, and Value, which stores the null.
    CORVANE_RETURN_IF_ERROR(Singular(member.value, entry, er, vfd, sub, false));
  }
  return {};
}

// Resolves "@type" to an empty message, reads the content into it and stores its serialized bytes.
// The whole object is scanned first because "@type" may come after the members that depend on it;
// if a name is repeated, the last one counts.
Status Reader::Any(element el, Message* msg, const MessageTable& t) {
  if (el.is_null()) return Fail("Any JSON doesn't have '@type'");
  simdjson::dom::object obj;
  if (el.get_object().get(obj)) return Fail(Mismatch(el, "object"));
  element type_el, value_el;
  bool has_type = false, has_value = false;
  for (auto member : obj) {
    if (member.key == "@type") {
      type_el = member.value;
      has_type = true;
    } else if (member.key == "value") {
      value_el = member.value;
      has_value = true;
    }
  }
  if (!has_type || type_el.is_null()) return Fail("Any JSON doesn't have '@type'");
  if (type_el.type() != element_type::STRING) {
    return Fail("can't unmarshal Any's '@type': " + text::Quote(simdjson::minify(type_el)));
  }
  const std::string url{std::string_view(type_el)};
  const Reflection* r = msg->GetReflection();
  // Stored before the type is resolved, so a later failure leaves the URL in the message without
  // new content.
  r->SetString(msg, t.field(0).fd, url);
  CORVANE_ASSIGN_OR_RETURN(std::unique_ptr<Message> inner, u_.AnyResolver != nullptr
                                                               ? u_.AnyResolver->Resolve(url)
                                                               : DefaultResolve(url));
  if (inner == nullptr) return Fail("unknown message type " + text::Quote(url));
  const MessageTable& it = TableFor(inner->GetDescriptor());
  const std::string& type_name = inner->GetDescriptor()->full_name();
  Status st;
  // Types with a JSON form of their own may not be objects at all, so their content sits under
  // "value": a Duration reads "1.5s" from there. The fields of other types stand directly beside
  // "@type".
  if (it.wkt() != Wkt::kNone) {
    if (!has_value) return Fail("Any JSON doesn't have 'value'");
    st = MessageValue(value_el, inner.get(), it);
  } else {
    // The same object is read a second time, now as the inner message, with "@type" left out so
    // that it is not reported as an unknown field.
    st = Members(obj, inner.get(), inner->GetReflection(), it, true);
  }
  if (!st)
    return Fail(
        fmt::format("can't unmarshal Any nested proto {}: {}", type_name, st.error().message()));
  if (it.check_required() && !inner->IsInitialized()) {
    return Fail(fmt::format("can't marshal proto {} into Any.Value: required field {} is not set",
                            type_name, text::Quote(MissingRequired(*inner))));
  }
  std::string bytes;
  // The partial form is used because required fields were dealt with just above; the ordinary call
  // would test them again.
  if (!inner->SerializePartialToString(&bytes)) {
    return Fail(fmt::format("can't marshal proto {} into Any.Value: message too large", type_name));
  }
  r->SetString(msg, t.field(1).fd, std::move(bytes));
  return {};
}

// Reads an object into a Struct by one of two routes, the generated map or reflection. Both drop
// the old fields first, so null gives an empty Struct, unlike null for an ordinary map.
Status Reader::Struct(element el, Message* msg, const MessageTable& t) {
  const Reflection* r = msg->GetReflection();
  const FieldInfo& fields = t.field(0);
  simdjson::dom::object obj;
  if (!el.is_null() && el.get_object().get(obj)) {
    return Fail("bad StructValue: " + Mismatch(el, "object").message());
  }
  const MessageTable& vt = *fields.Sub();
  // Each nested level wraps the error again with its own key, so the final message shows the path
  // of keys down to the bad value.
  auto bad_value = [](std::string_view key, const Status& st) {
    return Fail(fmt::format("bad value in StructValue for key {}: {}", text::Quote(key),
                            st.error().message()));
  };
  if (IsGeneratedClass(*msg, t)) {
    // The generated map directly: filling it through reflection's list view
    // would copy every nested level again when the map is next used.
    auto* map = static_cast<google::protobuf::Struct*>(msg)->mutable_fields();
    map->clear();
    if (el.is_null()) return {};
    for (auto member : obj) {
      // A reference into the map itself, so the nested value is built in place and never copied.
      google::protobuf::Value& v = (*map)[std::string(member.key)];
      v.Clear();  // a repeated key: the last one counts
      if (Status st = Value(member.value, &v, vt); !st) return bad_value(member.key, st);
    }
    return {};
  }
  r->ClearField(msg, fields.fd);
  if (el.is_null()) return {};
  const FieldDescriptor* kfd = fields.fd->message_type()->map_key();
  const FieldDescriptor* vfd = fields.fd->message_type()->map_value();
  for (auto member : obj) {
    Message* entry = r->AddMessage(msg, fields.fd);
    const Reflection* er = entry->GetReflection();
    // The key is set before the value is read, so the entry is complete as soon as Value succeeds.
    er->SetString(entry, kfd, std::string(member.key));
    if (Status st = Value(member.value, er->MutableMessage(entry, vfd), vt); !st)
      return bad_value(member.key, st);
  }
  return {};
}

// Replaces the list with the array's elements; null empties it. Nested nulls are passed to Value
// and kept as null values.
Status Reader::ListValue(element el, Message* msg, const MessageTable& t) {
  const Reflection* r = msg->GetReflection();
  const FieldInfo& values = t.field(0);
  if (el.is_null()) {
    r->ClearField(msg, values.fd);
    return {};
  }
  simdjson::dom::array arr;
  if (el.get_array().get(arr)) return Fail("bad ListValue: " + Mismatch(el, "array").message());
  r->ClearField(msg, values.fd);
  const MessageTable& vt = *values.Sub();
  for (element item : arr) CORVANE_RETURN_IF_ERROR(Value(item, r->AddMessage(msg, values.fd), vt));
  return {};
}

// Sets the one member that fits the JSON kind. The members form a oneof, so setting one drops
// whichever was there before. Arrays and objects recurse through ListValue and Struct, which call
// back here for each element.
Status Reader::Value(element el, Message* msg, const MessageTable& t) {
  const Reflection* r = msg->GetReflection();
  const google::protobuf::Descriptor* d = t.descriptor();
  switch (el.type()) {
    case element_type::NULL_VALUE:
      r->SetEnumValue(msg, d->FindFieldByName("null_value"), 0);
      return {};
    case element_type::INT64:
      // Numbers are kept as doubles, so integers beyond 2^53 may be rounded; the sign of -0 is
      // restored as in Number.
      r->SetDouble(msg, d->FindFieldByName("number_value"),
                   NegativeZero(el) ? -0.0 : static_cast<double>(int64_t(el)));
      return {};
    case element_type::UINT64:
      r->SetDouble(msg, d->FindFieldByName("number_value"), static_cast<double>(uint64_t(el)));
      return {};
    case element_type::DOUBLE:
      r->SetDouble(msg, d->FindFieldByName("number_value"), double(el));
      return {};
    case element_type::STRING:
      r->SetString(msg, d->FindFieldByName("string_value"), std::string(std::string_view(el)));
      return {};
    case element_type::BOOL: r->SetBool(msg, d->FindFieldByName("bool_value"), bool(el)); return {};
    case element_type::ARRAY: {
      // The table is indexed by the field's position in its descriptor, hence index() and not the
      // field number.
      const FieldInfo& fi = t.field(d->FindFieldByName("list_value")->index());
      // Asking for the mutable message already chooses the member, so an empty array still gives a
      // list value and not an unset one.
      return ListValue(el, r->MutableMessage(msg, fi.fd), *fi.Sub());
    }
    case element_type::OBJECT: {
      const FieldInfo& fi = t.field(d->FindFieldByName("struct_value")->index());
      return Struct(el, r->MutableMessage(msg, fi.fd), *fi.Sub());
    }
  }
  return Fail("unrecognized type for Value " + text::Quote(simdjson::minify(el)));
}

}  // namespace

// Matches an object's members to fields and puts the picks on top of `picks_`; the caller must Pop
// them from `begin` when done. While the members arrive in field order, picks are appended
// directly. The first repeated, out-of-order or oneof member switches to one slot per field, from
// which the picks are rebuilt. For fields 0, 2, 1 the switch comes at 1, and the result is 0, 1,
// 2.
MemberPicker::Picked MemberPicker::Choose(
    simdjson::dom::object obj, const MessageTable& t, bool skip_type,
    std::vector<std::pair<std::string_view, element>>* extensions) {
  Picked out;
  out.begin = picks_.size();
  size_t slot_base = 0;
  bool in_order = true;
  int last = -1;
  auto to_slot = [&](int i, bool json, bool orig, element value) {
    // The two spellings of a name are kept apart, so that the JSON name can win whichever came
    // last. Within one spelling a later duplicate replaces the earlier value.
    Slot& s = slots_[slot_base + static_cast<size_t>(i)];
    if (json) {
      s.json = value;
      s.has_json = true;
    }
    if (orig) {
      s.orig = value;
      s.has_orig = true;
    }
  };
  int cursor = 0;
  for (auto member : obj) {
    if (skip_type && member.key == "@type") continue;
    bool json = false, orig = false;
    const int i = t.Find(member.key, &json, &orig, &cursor);
    if (i < 0) {
      // Bracketed names are handed to the caller with their brackets, to be looked up as
      // extensions. A message type without extensions treats them as unknown names.
      if (t.has_extensions() && member.key.size() > 2 && member.key.front() == '[' &&
          member.key.back() == ']') {
        extensions->emplace_back(member.key, member.value);
      } else if (!out.has_unknown) {
        // Only the first unknown name is kept. It is not an error yet, since the caller may allow
        // unknown fields.
        out.unknown = member.key;
        out.has_unknown = true;
      }
      continue;
    }
    if (in_order) {
      // The strict comparison sends a repeated field to the slots as well. Oneof members go there
      // because they must be stored after the plain fields.
      if (i > last && t.field(i).oneof == nullptr) {
        picks_.push_back({i, member.value, false, json, orig});
        last = i;
        continue;
      }
      // Out of order: the members so far move to their slots.
      in_order = false;
      slot_base = slots_.size();
      // One empty slot for each field of the message; they are given back before this call
      // returns.
      slots_.resize(slot_base + static_cast<size_t>(t.field_count()));
      for (size_t k = out.begin; k < picks_.size(); ++k) {
        to_slot(picks_[k].index, picks_[k].json, picks_[k].orig, picks_[k].value);
      }
      // The direct picks now live in the slots and would otherwise appear twice.
      picks_.resize(out.begin);
    }
    to_slot(i, json, orig, member.value);
  }
  if (!in_order) {
    // Fields in declaration order, oneof members after the rest, the JSON
    // name winning over the schema name.
    auto pick = [&](uint32_t i, bool oneof) {
      const Slot& s = slots_[slot_base + i];
      if (!s.has_json && !s.has_orig) return;
      picks_.push_back(
          {static_cast<int>(i), s.has_json ? s.json : s.orig, oneof, s.has_json, s.has_orig});
    };
    for (uint32_t i : t.plain_fields()) pick(i, false);
    // If several members of one oneof are given, all are picked and stored in turn, so the last in
    // this order remains set.
    for (uint32_t i : t.oneof_fields()) pick(i, true);
    slots_.resize(slot_base);
  }
  out.end = picks_.size();
  return out;
}

// The view points into the parsed document, so it must be copied before the parser is used again.
// For null it is left as it was, and only `present` tells the difference.
Status StringText(element el, std::string_view* out, bool* present) {
  const element_type type = el.type();
  *present = false;
  if (type == element_type::NULL_VALUE) return {};
  if (type != element_type::STRING) return Fail(Mismatch(el, "string"));
  *out = std::string_view(el);
  *present = true;
  return {};
}

// The bytes forms: "0x" hexadecimal, "str://" text, or (when allowed)
// plain UTF-8 text; null unsets the field and [] is empty.
Status ReadBytesText(element el, bool utf8, BytesText* out) {
  const element_type type = el.type();
  *out = BytesText();
  if (type == element_type::NULL_VALUE) {
    out->clear = true;
    return {};
  }
  // Only the empty array is accepted; [1] goes on to the mismatch error.
  if (type == element_type::ARRAY && simdjson::dom::array(el).size() == 0) return {};
  if (type != element_type::STRING) return Fail(Mismatch(el, "bytes"));
  const std::string_view text(el);
  // Leaves `clear` unset, which tells the caller to store empty bytes instead of unsetting the
  // field.
  if (text.empty()) return {};
  if (text.size() > 5 && text.substr(0, 6) == "str://") {
    out->text = text.substr(6);
    return {};
  }
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    out->hex = true;
    // The "0x" stays in the text, which ReadScalar passes on to FromHex. This form also wins when
    // plain text is allowed: "0x41" is then still hexadecimal.
    out->text = text;
    return {};
  }
  if (utf8) {
    out->text = text;
    return {};
  }
  return Fail(GetTables().bytes_format);
}

// Parsing again with the outer document's own parser would invalidate the tree still being walked,
// so the key gets its parser here. Text that is not valid JSON fails with the parser's message.
Status ReadMapKey(std::string_view key, const FieldDescriptor* kfd, const Unmarshaler& u,
                  Scalar* out) {
  // "15", "true": the key is read as the JSON text it holds.
  ThreadParser parser;
  element el;
  if (auto err = parser.get().parse(key.data(), key.size()).get(el))
    return Fail(simdjson::error_message(err));
  // A named local, so that it lives until ReadScalar has finished with the element.
  const SourceMarks marks(key, el);
  // String content is copied into `out`, so nothing in the result points into this parser's
  // document after the return.
  return ReadScalar(el, kfd, u, out);
}

Status UnknownField(std::string_view name, const MessageTable& t) {
  return Fail(
      fmt::format("unknown field {} in {}", text::Quote(name), t.descriptor()->full_name()));
}

// Each call gets its own Reader and so an empty pick stack; separate calls share only the tables.
Status ReadMessage(element el, Message* msg, const MessageTable& t, const Unmarshaler& u) {
  return Reader(u).MessageValue(el, msg, t);
}

// Has to finish before any other thread reads, because the pointer is plain and no lock is taken
// here. A second call changes nothing.
void InitReader() {
  if (tables == nullptr) tables = new Tables();  // lives until exit
}

// Both accessors return references into the tables, so they stay valid until exit, and both fault
// when called before InitReader.
const Error& BytesFormatError() { return GetTables().bytes_format; }
const Error& EndOfInputError() { return GetTables().end_of_input; }

}  // namespace corvane::jsonpb::internal
