// The writer: walks a message through its descriptor and reflection and
// appends its JSON text to one buffer.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <vector>

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/struct.pb.h>

#include "corvane/common/hex.h"
#include "corvane/common/text/float_text.h"
#include "corvane/common/text/json_escape.h"
#include "corvane/common/text/quote.h"
#include "corvane/common/text/utf8.h"
#include "corvane/types/jsonpb/internal/json_value.h"
#include "corvane/types/jsonpb/internal/table.h"
#include "corvane/types/jsonpb/internal/text.h"
#include "corvane/types/jsonpb/jsonpb.h"

namespace corvane::jsonpb {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Reflection;
using internal::FieldInfo;
using internal::MessageTable;
using internal::Wkt;

// Nesting deeper than this fails instead of exhausting the stack (an Any
// can hold an Any without bound); anything the reader accepts is shallower.
constexpr int kMaxDepth = 2000;
// With an output stream, the buffer is handed on once it holds this much.
constexpr size_t kFlushAt = size_t{1} << 16;

// Writes the decimal digits of an integer without a terminator. The longest 64-bit values, such as
// -9223372036854775808 or 18446744073709551615, take 20 characters, so to_chars cannot run out of
// the 24-byte buffer and its error code needs no look.
template <typename T>
void AppendInt(T v, std::string* out) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, static_cast<size_t>(r.ptr - buf));
}

// Takes the length from the array type, so no strlen is needed; N counts the closing NUL, which is
// why N - 1 characters go out. Pass string literals only: a partly filled char buffer would be
// appended whole.
template <size_t N>
void Lit(const char (&s)[N], std::string* out) {
  out->append(s, N - 1);
}

// Counts one level of JSON nesting while it lives.
struct DepthGuard {
  // With `counts` false the guard holds a null pointer and both ends do nothing, so a caller can
  // declare it unconditionally. It does not test the limit: callers compare with kMaxDepth first.
  DepthGuard(int* d, bool counts) : depth(counts ? d : nullptr) {
    if (depth != nullptr) ++*depth;
  }
  ~DepthGuard() {
    if (depth != nullptr) --*depth;
  }
  int* depth;
};

// Recursive writer for one call. Object() picks the form of a message, Field() the form of a
// member, and Value() leads back to Object() for nested messages. A `level` is the indentation of
// the enclosing object's closing brace, so its members stand at level + 1. Text is only appended;
// an error leaves what is already there.
class Writer {
 public:
  // Settings and buffer are held by reference and must outlive the writer. With a null `sink` the
  // buffer itself is the result and is not emptied; with a sink it is only a staging area.
  Writer(const Marshaler& m, std::string* out, std::ostream* sink)
      : m_(m), out_(*out), sink_(sink) {}

  // An empty type URL means the message is not inside an Any, so no "@type" member is written.
  Status Top(const Message& msg) {
    return Object(msg, internal::TableFor(msg.GetDescriptor()), 0, {});
  }

  // Hands the buffered text to the stream; the first failure sticks.
  Status Flush() {
    if (sink_ == nullptr) return {};
    // Marshal() flushes once more after a failed walk. The stored error stops that call from
    // writing later text to a stream that has already lost a piece.
    if (failed_) return Fail(write_error_);
    if (!out_.empty()) {
      sink_->write(out_.data(), static_cast<std::streamsize>(out_.size()));
      // Cleared before the stream is tested, so a block that failed is dropped and not sent twice.
      out_.clear();
      if (!*sink_) {
        failed_ = true;
        write_error_ = Error::New("jsonpb: writing the output failed");
        return Fail(write_error_);
      }
    }
    return {};
  }

 private:
  // A non-empty indentation unit is the one switch for the whole multi-line layout: line breaks,
  // padding and the space after a colon.
  bool indent() const { return !m_.Indent.empty(); }
  void Pad(int level) {
    for (int i = 0; i < level; ++i) out_.append(m_.Indent);
  }
  // Separates the members of a message and ends the line, since MemberKey() and TypeURL() write
  // just the padding. List() and Entries() push a bare comma instead, because they start a new
  // line ahead of each element.
  void Sep() { out_.append(indent() ? ",\n" : ","); }

  // Called between members, so the buffer can pass kFlushAt by the size of one member: a long list
  // of numbers stays in memory until it is complete.
  Status MaybeFlush() {
    if (sink_ != nullptr && out_.size() >= kFlushAt) return Flush();
    return {};
  }

  // The key is copied as it is, with no escaping and no colon added here, so the table's key text
  // must already hold the quotes and the colon.
  void MemberKey(const std::string& key, int level) {
    if (indent()) Pad(level + 1);
    out_.append(key);
    if (indent()) out_.push_back(' ');
  }

  void TypeURL(std::string_view url, int level) {
    if (indent()) Pad(level + 1);
    Lit("\"@type\":", &out_);
    if (indent()) out_.push_back(' ');
    text::AppendJsonString(url, &out_);
  }

  Status Object(const Message& msg, const MessageTable& t, int level, std::string_view type_url);
  Status Hook(const JSONPBMarshaler& h, const Message& msg, int level, std::string_view type_url);
  Status WellKnown(const Message& msg, const MessageTable& t, int level);
  Status Any(const Message& msg, int level);
  Status Field(const Message& msg, const Reflection* r, const FieldInfo& fi, int level);
  Status Extension(const Message& msg, const Reflection* r, const FieldDescriptor* fd, int level);
  Status List(const Message& msg, const Reflection* r, const FieldDescriptor* fd,
              const MessageTable* sub, int level);
  Status Map(const Message& msg, const Reflection* r, const FieldDescriptor* fd,
             const MessageTable* sub, int level);
  // One value of field `fd` (element `index` of a list, or -1).
  Status Value(const Message& msg, const Reflection* r, const FieldDescriptor* fd, int index,
               const MessageTable* sub, int level);
  void Scalar(const Message& msg, const Reflection* r, const FieldDescriptor* fd, int index);
  void Float(double v, bool is_float);
  void Enum(const FieldDescriptor* fd, int value);
  void BytesValue(const std::string& b);
  void MapKey(const Message& entry, const FieldDescriptor* key);
  // A generated Struct's map, read directly (its list view would be a copy).
  Status StructFields(const google::protobuf::Struct& st, const MessageTable& value_table,
                      int level);
  // A JSON object of map entries at `level`: `key` and `value` write one
  // entry's parts.
  template <typename Items, typename Key, typename Val>
  Status Entries(const Items& entries, int level, Key key, Val value);

  // Also handed to custom marshalers, so that they write under the same settings.
  const Marshaler& m_;
  std::string& out_;
  std::ostream* sink_;
  // Current JSON nesting, raised and lowered only through DepthGuard, so early error returns
  // restore it as well.
  int depth_ = 0;
  bool failed_ = false;
  Error write_error_ = Error::New("");
  // Backing store for GetStringReference(), which may return a reference to it when the field is
  // not held as a std::string. The next call that uses it can overwrite the text, so use the
  // reference up before calling another writer method.
  std::string scratch_;
};

// Chooses the form in a fixed order: a class that writes itself, then a well-known type, then a
// plain object. `type_url` is non-empty only for a plain type inside an Any; the well-known branch
// does not receive it, and Any() writes "@type" itself for those types.
Status Writer::Object(const Message& msg, const MessageTable& t, int level,
                      std::string_view type_url) {
  // Every level of JSON nesting counts once: messages, Struct and ListValue
  // here, an Any holding a well-known type in Any().
  const bool counts =
      t.wkt() == Wkt::kNone || t.wkt() == Wkt::kStruct || t.wkt() == Wkt::kListValue;
  // Tested before the guard adds its level: with depth_ at 1999 one more object is accepted and
  // brings it to 2000, and the next one inside that fails.
  if (counts && depth_ >= kMaxDepth)
    return Fail(fmt::format("message nesting exceeds {} levels", kMaxDepth));
  DepthGuard guard(&depth_, counts);
  // The dynamic_cast is made only for classes that are not plain generated ones. It comes before
  // the well-known test, so a custom class with a well-known descriptor still writes itself.
  if (!internal::IsGeneratedClass(msg, t)) {
    if (const auto* h = dynamic_cast<const JSONPBMarshaler*>(&msg))
      return Hook(*h, msg, level, type_url);
  }
  if (t.wkt() != Wkt::kNone) return WellKnown(msg, t, level);

  const Reflection* r = msg.GetReflection();
  // The line break belongs to the opening brace and another one to the closing brace. An indented
  // message without members therefore has an empty line between its braces.
  out_.push_back('{');
  if (indent()) out_.push_back('\n');
  bool first = true;
  if (!type_url.empty()) {
    TypeURL(type_url, level);
    first = false;
  }
  // The table fixes the order of members. An entry is either a single field or a whole oneof,
  // which is resolved here to the member that is set.
  for (const internal::WriteItem& item : t.write_order()) {
    const FieldInfo* fi = &t.field(static_cast<int>(item.index));
    if (item.oneof) {
      const FieldDescriptor* set = r->GetOneofFieldDescriptor(msg, fi->oneof);
      if (set == nullptr) continue;  // an unset oneof is never written
      // Looks up the table row by the descriptor's index, so the table must keep its fields in
      // declaration order. The default test below is skipped: a oneof member set to 0 is written,
      // because being set is itself information.
      fi = &t.field(set->index());
    } else if (!m_.EmitDefaults) {
      // Without EmitDefaults, a field that tracks presence is dropped only when unset, so an
      // optional int32 set to 0 is written. A field without presence is dropped when it equals its
      // zero value.
      const FieldDescriptor* fd = fi->fd;
      if (fd->is_repeated()) {
        if (r->FieldSize(msg, fd) == 0) continue;
      } else if (fd->has_presence()) {
        if (!r->HasField(msg, fd)) continue;
      } else {
        switch (fd->cpp_type()) {
          case FieldDescriptor::CPPTYPE_INT32:
            if (r->GetInt32(msg, fd) == 0) continue;
            break;
          case FieldDescriptor::CPPTYPE_INT64:
            if (r->GetInt64(msg, fd) == 0) continue;
            break;
          case FieldDescriptor::CPPTYPE_UINT32:
            if (r->GetUInt32(msg, fd) == 0) continue;
            break;
          case FieldDescriptor::CPPTYPE_UINT64:
            if (r->GetUInt64(msg, fd) == 0) continue;
            break;
          // NaN compares unequal to 0 and so is written.
          case FieldDescriptor::CPPTYPE_DOUBLE:
            if (r->GetDouble(msg, fd) == 0) continue;
            break;
          case FieldDescriptor::CPPTYPE_FLOAT:
            if (r->GetFloat(msg, fd) == 0) continue;
            break;
          case FieldDescriptor::CPPTYPE_BOOL:
            if (!r->GetBool(msg, fd)) continue;
            break;
          case FieldDescriptor::CPPTYPE_ENUM:
            if (r->GetEnumValue(msg, fd) == 0) continue;
            break;
          // Covers bytes fields too, which share this C++ type.
          case FieldDescriptor::CPPTYPE_STRING:
            if (r->GetStringReference(msg, fd, &scratch_).empty()) continue;
            break;
          // A singular message field has presence and was decided by HasField() above; the case
          // keeps the switch complete.
          case FieldDescriptor::CPPTYPE_MESSAGE: break;
        }
      }
    }
    if (!first) Sep();
    first = false;
    MemberKey(m_.OrigName ? fi->orig_key : fi->json_key, level);
    CORVANE_RETURN_IF_ERROR(Field(msg, r, *fi, level));
    CORVANE_RETURN_IF_ERROR(MaybeFlush());
  }
  // Extensions follow the ordinary fields, whatever their numbers. EmitDefaults has no effect on
  // them, since ListFields() reports only fields that are set.
  if (t.has_extensions()) {
    std::vector<const FieldDescriptor*> set;
    r->ListFields(msg, &set);  // ascending field numbers
    for (const FieldDescriptor* fd : set) {
      if (!fd->is_extension()) continue;
      if (!first) Sep();
      first = false;
      if (indent()) Pad(level + 1);
      // The brackets mark the full name as an extension, so it cannot clash with an ordinary
      // member name. This key is built here, not taken from the table, hence the separate colon
      // and space.
      text::AppendJsonString("[" + fd->full_name() + "]", &out_);
      out_.push_back(':');
      if (indent()) out_.push_back(' ');
      CORVANE_RETURN_IF_ERROR(Extension(msg, r, fd, level));
    }
  }
  if (indent()) {
    out_.push_back('\n');
    Pad(level);
  }
  out_.push_back('}');
  return {};
}

// Lets the class produce its own text. Outside an Any that text is appended without a syntax
// check; inside one it must be a JSON object that the "@type" member can be merged into.
Status Writer::Hook(const JSONPBMarshaler& h, const Message& msg, int level,
                    std::string_view type_url) {
  CORVANE_ASSIGN_OR_RETURN(const std::string text, h.MarshalJSONPB(m_));
  if (type_url.empty()) {
    out_.append(text);
    return {};
  }
  // Inside an Any: the object again, with "@type", in sorted key order.
  auto merged = internal::WithTypeMember(text, type_url, m_.Indent, level, &out_);
  if (!merged) {
    return Fail(fmt::format("type {} produced invalid JSON: {}", msg.GetDescriptor()->full_name(),
                            merged.error().message()));
  }
  return {};
}

// Writes the special JSON form of a well-known type. Fields are found by number and read by
// reflection, so dynamic messages with these descriptors work as well as generated ones.
Status Writer::WellKnown(const Message& msg, const MessageTable& t, int level) {
  const google::protobuf::Descriptor* d = t.descriptor();
  const Reflection* r = msg.GetReflection();
  if (internal::IsWrapper(t.wkt())) {
    const FieldDescriptor* value = d->FindFieldByNumber(1);
    if (value->type() == FieldDescriptor::TYPE_BYTES) {
      // The wrapper is present, so its value is written even when empty.
      BytesValue(r->GetStringReference(msg, value, &scratch_));
      return {};
    }
    Scalar(msg, r, value, -1);
    return {};
  }
  switch (t.wkt()) {
    case Wkt::kAny: return Any(msg, level);
    case Wkt::kDuration: {
      const int64_t s = r->GetInt64(msg, d->FindFieldByNumber(1));
      const int32_t ns = r->GetInt32(msg, d->FindFieldByNumber(2));
      // Both bounds are excluded, so a full second must be carried in the seconds field. The check
      // also makes the negation of ns below free of overflow.
      if (ns <= -1000000000 || ns >= 1000000000) {
        return Fail(fmt::format("ns out of range ({}, {})", -1000000000, 1000000000));
      }
      // Zero agrees with either sign: (0, -5) and (-3, 0) pass, (1, -5) fails.
      if ((s > 0 && ns < 0) || (s < 0 && ns > 0))
        return Fail("signs of seconds and nanos do not match");
      out_.push_back('"');
      // The sign is written once, ahead of both parts. Taking it from ns as well matters when
      // seconds are 0, where the digits "0" would lose it.
      if (s < 0 || ns < 0) out_.push_back('-');
      // Negates in unsigned arithmetic, as -s would overflow for the smallest int64_t. For s = -3,
      // ~s + 1 gives 3; for the minimum it gives 9223372036854775808.
      const uint64_t abs_s = s < 0 ? ~static_cast<uint64_t>(s) + 1 : static_cast<uint64_t>(s);
      AppendInt(abs_s, &out_);
      internal::AppendTrimmedNanos(static_cast<uint32_t>(ns < 0 ? -ns : ns), &out_);
      Lit("s\"", &out_);
      return {};
    }
    case Wkt::kTimestamp: {
      const int64_t s = r->GetInt64(msg, d->FindFieldByNumber(1));
      const int32_t ns = r->GetInt32(msg, d->FindFieldByNumber(2));
      if (ns < 0 || ns >= 1000000000)
        return Fail(fmt::format("ns out of range [0, {})", 1000000000));
      out_.push_back('"');
      internal::AppendTimestamp(s, ns, &out_);
      Lit("Z\"", &out_);
      return {};
    }
    case Wkt::kStruct: {
      const FieldInfo& fi = t.field(0);
      if (internal::IsGeneratedClass(msg, t)) {
        // The downcast is valid only because IsGeneratedClass() has just confirmed the class; a
        // dynamic Struct takes the reflection path through Map().
        return StructFields(static_cast<const google::protobuf::Struct&>(msg), *fi.Sub(), level);
      }
      return Map(msg, r, fi.fd, fi.Sub(), level);
    }
    case Wkt::kListValue: {
      const FieldInfo& fi = t.field(0);
      return List(msg, r, fi.fd, fi.Sub(), level);
    }
    case Wkt::kValue: {
      // The oneof member that is set decides the JSON type. A Value with nothing set has no JSON
      // form and is an error, unlike a null, which is a set member.
      const FieldDescriptor* kind = r->GetOneofFieldDescriptor(msg, d->oneof_decl(0));
      if (kind == nullptr) return Fail("nil Value");
      return Value(msg, r, kind, -1, t.field(kind->index()).Sub(), level);
    }
    default: return {};
  }
}

// Resolves the URL to an empty message, parses the packed bytes into it and writes that message. A
// plain type becomes one object with "@type" as an extra member; a well-known type, whose JSON may
// not be an object, goes under "value".
Status Writer::Any(const Message& msg, int level) {
  const google::protobuf::Descriptor* d = msg.GetDescriptor();
  const Reflection* r = msg.GetReflection();
  std::string url = r->GetString(msg, d->FindFieldByNumber(1));
  std::string scratch;
  const std::string& value = r->GetStringReference(msg, d->FindFieldByNumber(2), &scratch);
  CORVANE_ASSIGN_OR_RETURN(std::unique_ptr<Message> inner, m_.AnyResolver != nullptr
                                                               ? m_.AnyResolver->Resolve(url)
                                                               : internal::DefaultResolve(url));
  // A resolver may report success and still hand back no message.
  if (inner == nullptr) return Fail("unknown message type " + text::Quote(url));
  // ParseFromString() also returns false when a required field of the inner message is absent, so
  // this error covers more than damaged bytes.
  if (!inner->ParseFromString(value)) {
    return Fail(fmt::format("proto: cannot parse invalid wire-format data for {}",
                            inner->GetDescriptor()->full_name()));
  }
  const MessageTable& t = internal::TableFor(inner->GetDescriptor());
  Status st;
  if (t.wkt() != Wkt::kNone) {
    // Object() does not count an Any as a level, so the wrapping object is counted here. Without
    // it, an Any inside an Any inside an Any would recurse with no limit.
    if (depth_ >= kMaxDepth)
      return Fail(fmt::format("message nesting exceeds {} levels", kMaxDepth));
    DepthGuard guard(&depth_, true);
    out_.push_back('{');
    if (indent()) out_.push_back('\n');
    TypeURL(url, level);
    Sep();
    if (indent()) {
      Pad(level + 1);
      Lit("\"value\": ", &out_);
    } else {
      Lit("\"value\":", &out_);
    }
    st = Object(*inner, t, level + 1, {});
    // The brace is closed only on success; after a failure the partial text stays as it stood.
    if (st) {
      if (indent()) {
        out_.push_back('\n');
        Pad(level);
      }
      out_.push_back('}');
    }
  } else {
    // Object() counts this level itself and writes "@type" as the first member, or passes the URL
    // to Hook().
    st = Object(*inner, t, level, url);
  }
  return st;
}

// Writes the value after a key. The null cases arise for unset fields that EmitDefaults lets
// through; without it, Object() has already skipped them.
Status Writer::Field(const Message& msg, const Reflection* r, const FieldInfo& fi, int level) {
  const FieldDescriptor* fd = fi.fd;
  // Tested before is_repeated(), because a map field is also a repeated field of entry messages.
  if (fd->is_map()) return Map(msg, r, fd, fi.Sub(), level);
  if (fd->is_repeated()) return List(msg, r, fd, fi.Sub(), level);
  if (fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    if (!r->HasField(msg, fd)) {
      Lit("null", &out_);
      return {};
    }
  } else if (fd->has_presence() && !r->HasField(msg, fd)) {
    Lit("null", &out_);  // an unset optional scalar, with defaults emitted
    return {};
  } else if (fd->type() == FieldDescriptor::TYPE_BYTES && fi.oneof == nullptr &&
             !fd->has_presence() && r->GetStringReference(msg, fd, &scratch_).empty()) {
    Lit("null", &out_);  // empty bytes count as unset
    return {};
  }
  return Value(msg, r, fd, -1, fi.Sub(), level);
}

// Extensions have no row in the message's table, so the table of the nested type is looked up
// here. For a map it is the table of the value type, as Map() expects.
Status Writer::Extension(const Message& msg, const Reflection* r, const FieldDescriptor* fd,
                         int level) {
  const MessageTable* sub = nullptr;
  if (fd->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
    const google::protobuf::Descriptor* type = fd->message_type();
    if (fd->is_map()) type = type->map_value()->message_type();
    if (type != nullptr) sub = &internal::TableFor(type);
  }
  if (fd->is_map()) return Map(msg, r, fd, sub, level);
  if (fd->is_repeated()) return List(msg, r, fd, sub, level);
  return Value(msg, r, fd, -1, sub, level);
}

Status Writer::List(const Message& msg, const Reflection* r, const FieldDescriptor* fd,
                    const MessageTable* sub, int level) {
  out_.push_back('[');
  const int n = r->FieldSize(msg, fd);
  for (int i = 0; i < n; ++i) {
    if (i > 0) out_.push_back(',');
    if (indent()) {
      out_.push_back('\n');
      // Elements stand one step deeper than the key of the list. At level 0 the key is at one
      // unit, the elements at two and the closing bracket at one again; Value() receives level + 1
      // so that nested braces line up with the elements.
      Pad(level + 2);
    }
    CORVANE_RETURN_IF_ERROR(Value(msg, r, fd, i, sub, level + 1));
  }
  if (indent()) {
    out_.push_back('\n');
    Pad(level + 1);
  }
  out_.push_back(']');
  return {};
}

// Reads the map as a list of entry messages, sorts it by key and drops duplicates, so equal maps
// give equal text whatever order they are stored in. The pointers refer into `msg`, which must
// stay unchanged until the entries are written.
Status Writer::Map(const Message& msg, const Reflection* r, const FieldDescriptor* fd,
                   const MessageTable* sub, int level) {
  const google::protobuf::Descriptor* entry_type = fd->message_type();
  const FieldDescriptor* key = entry_type->map_key();
  const FieldDescriptor* value = entry_type->map_value();
  const int n = r->FieldSize(msg, fd);
  std::vector<const Message*> entries;
  entries.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) entries.push_back(&r->GetRepeatedMessage(msg, fd, i));
  // Compares by the key's own type, so integer keys sort as numbers: 2 comes before 10, although
  // the keys are written as strings. False sorts before true.
  auto less = [key](const Message* a, const Message* b) {
    const Reflection* ra = a->GetReflection();
    const Reflection* rb = b->GetReflection();
    switch (key->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32: return ra->GetInt32(*a, key) < rb->GetInt32(*b, key);
      case FieldDescriptor::CPPTYPE_INT64: return ra->GetInt64(*a, key) < rb->GetInt64(*b, key);
      case FieldDescriptor::CPPTYPE_UINT32: return ra->GetUInt32(*a, key) < rb->GetUInt32(*b, key);
      case FieldDescriptor::CPPTYPE_UINT64: return ra->GetUInt64(*a, key) < rb->GetUInt64(*b, key);
      case FieldDescriptor::CPPTYPE_BOOL: return !ra->GetBool(*a, key) && rb->GetBool(*b, key);
      default: {
        // Two buffers, because both references are in use at once.
        std::string sa, sb;
        return ra->GetStringReference(*a, key, &sa) < rb->GetStringReference(*b, key, &sb);
      }
    }
  };
  // Must be stable: equal keys keep their list order, which lets the pass below keep the last one.
  // Entries a=1, b=2, a=3 sort to a=1, a=3, b=2 and leave a=3, b=2.
  std::stable_sort(entries.begin(), entries.end(), less);
  // Later entries with an equal key replace earlier ones, as in a map.
  std::vector<const Message*> unique;
  unique.reserve(entries.size());
  for (const Message* e : entries) {
    // In sorted order the previous key is never greater, so "not less" means equal.
    if (!unique.empty() && !less(unique.back(), e)) {
      unique.back() = e;
    } else {
      unique.push_back(e);
    }
  }
  return Entries(
      unique, level, [&](const Message* e) { MapKey(*e, key); },
      [&](const Message* e) { return Value(*e, e->GetReflection(), value, -1, sub, level + 1); });
}

// Collects pointers to the map's own entries. Keys in a Map are unique, so a plain sort gives a
// fixed order and no duplicate pass is needed.
Status Writer::StructFields(const google::protobuf::Struct& st, const MessageTable& value_table,
                            int level) {
  std::vector<const google::protobuf::Map<std::string, google::protobuf::Value>::value_type*>
      entries;
  entries.reserve(st.fields().size());
  for (const auto& e : st.fields()) entries.push_back(&e);
  std::sort(entries.begin(), entries.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  return Entries(
      entries, level, [&](const auto* e) { text::AppendJsonString(e->first, &out_); },
      [&](const auto* e) { return Object(e->second, value_table, level + 2, {}); });
}

// Shared layout for Map() and StructFields(): entries at level + 2, the closing brace at level +
// 1. An empty map with indentation still gets its line break. The first failing value ends the
// walk.
template <typename Items, typename Key, typename Val>
Status Writer::Entries(const Items& entries, int level, Key key, Val value) {
  out_.push_back('{');
  bool first = true;
  for (const auto& e : entries) {
    if (!first) out_.push_back(',');
    first = false;
    if (indent()) {
      out_.push_back('\n');
      Pad(level + 2);
    }
    key(e);
    out_.push_back(':');
    if (indent()) out_.push_back(' ');
    CORVANE_RETURN_IF_ERROR(value(e));
  }
  if (indent()) {
    out_.push_back('\n');
    Pad(level + 1);
  }
  out_.push_back('}');
  return {};
}

// JSON member names must be strings, so numbers and booleans are quoted here: key 7 becomes "7".
void Writer::MapKey(const Message& entry, const FieldDescriptor* key) {
  const Reflection* r = entry.GetReflection();
  switch (key->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
      text::AppendJsonString(r->GetStringReference(entry, key, &scratch_), &out_);
      return;
    case FieldDescriptor::CPPTYPE_BOOL:
      out_.append(r->GetBool(entry, key) ? "\"true\"" : "\"false\"");
      return;
    default:
      out_.push_back('"');
      switch (key->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: AppendInt(r->GetInt32(entry, key), &out_); break;
        case FieldDescriptor::CPPTYPE_INT64: AppendInt(r->GetInt64(entry, key), &out_); break;
        case FieldDescriptor::CPPTYPE_UINT32: AppendInt(r->GetUInt32(entry, key), &out_); break;
        default: AppendInt(r->GetUInt64(entry, key), &out_); break;
      }
      out_.push_back('"');
      return;
  }
}

// For a message field `sub` must be the table of its type, as it is dereferenced without a test;
// for other types it is not used. A nested message moves one level in, to the indentation of its
// key.
Status Writer::Value(const Message& msg, const Reflection* r, const FieldDescriptor* fd, int index,
                     const MessageTable* sub, int level) {
  if (fd->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) {
    Scalar(msg, r, fd, index);
    return {};
  }
  const Message& value = index < 0 ? r->GetMessage(msg, fd) : r->GetRepeatedMessage(msg, fd, index);
  return Object(value, *sub, level + 1, {});
}

// Writes one non-message value; a negative index selects the singular getters.
void Writer::Scalar(const Message& msg, const Reflection* r, const FieldDescriptor* fd, int index) {
  const bool rep = index >= 0;
  switch (fd->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      const int32_t v = rep ? r->GetRepeatedInt32(msg, fd, index) : r->GetInt32(msg, fd);
      AppendInt(v, &out_);
      return;
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
      const uint32_t v = rep ? r->GetRepeatedUInt32(msg, fd, index) : r->GetUInt32(msg, fd);
      AppendInt(v, &out_);
      return;
    }
    case FieldDescriptor::CPPTYPE_INT64: {
      const int64_t v = rep ? r->GetRepeatedInt64(msg, fd, index) : r->GetInt64(msg, fd);
      // 64-bit integers are quoted, as the proto3 JSON mapping asks: many JSON readers hold
      // numbers as doubles, which cannot represent 9007199254740993, for example. The 32-bit cases
      // above fit a double exactly and stay bare.
      out_.push_back('"');
      AppendInt(v, &out_);
      out_.push_back('"');
      return;
    }
    case FieldDescriptor::CPPTYPE_UINT64: {
      const uint64_t v = rep ? r->GetRepeatedUInt64(msg, fd, index) : r->GetUInt64(msg, fd);
      out_.push_back('"');
      AppendInt(v, &out_);
      out_.push_back('"');
      return;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE:
      Float(rep ? r->GetRepeatedDouble(msg, fd, index) : r->GetDouble(msg, fd), false);
      return;
    case FieldDescriptor::CPPTYPE_FLOAT:
      Float(rep ? r->GetRepeatedFloat(msg, fd, index) : r->GetFloat(msg, fd), true);
      return;
    case FieldDescriptor::CPPTYPE_BOOL:
      out_.append((rep ? r->GetRepeatedBool(msg, fd, index) : r->GetBool(msg, fd)) ? "true"
                                                                                   : "false");
      return;
    case FieldDescriptor::CPPTYPE_ENUM:
      Enum(fd, rep ? r->GetRepeatedEnumValue(msg, fd, index) : r->GetEnumValue(msg, fd));
      return;
    case FieldDescriptor::CPPTYPE_STRING: {
      const std::string& s = rep ? r->GetRepeatedStringReference(msg, fd, index, &scratch_)
                                 : r->GetStringReference(msg, fd, &scratch_);
      if (fd->type() == FieldDescriptor::TYPE_BYTES) {
        BytesValue(s);
      } else {
        text::AppendJsonString(s, &out_);
      }
      return;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: return;
  }
}

// JSON has no literals for the non-finite values, so they become strings. The width matters
// because a float arrives widened: 0.1f is 0.10000000149011612 as a double, and k32 tells the
// formatter that only float precision is meant.
void Writer::Float(double v, bool is_float) {
  if (std::isnan(v)) {
    Lit("\"NaN\"", &out_);
  } else if (std::isinf(v)) {
    out_.append(v > 0 ? "\"Infinity\"" : "\"-Infinity\"");
  } else {
    text::AppendFloatText(v, is_float ? text::FloatWidth::k32 : text::FloatWidth::k64, &out_);
  }
}

void Writer::Enum(const FieldDescriptor* fd, int value) {
  const google::protobuf::EnumDescriptor* e = fd->enum_type();
  // Comes before the EnumsAsInts test, so a NullValue is null under either setting and whatever
  // its number.
  if (e->full_name() == "google.protobuf.NullValue") {
    Lit("null", &out_);
    return;
  }
  if (!m_.EnumsAsInts) {
    // A number without a name in the schema, as an open enum can hold, falls through and is
    // written as an integer. Names are identifiers, so they need no escaping.
    if (const auto* v = e->FindValueByNumber(value)) {
      out_.push_back('"');
      out_.append(v->name());
      out_.push_back('"');
      return;
    }
  }
  AppendInt(value, &out_);
}

// Bytes 0a ff become "0x0aff"; empty bytes become "" without the prefix. Bytes that are not valid
// UTF-8 take the hexadecimal form even when plain text is enabled.
void Writer::BytesValue(const std::string& b) {
  if (m_.EnableUTF8BytesToString && text::ValidUtf8(b)) {
    text::AppendJsonString(b, &out_);
    return;
  }
  out_.push_back('"');
  if (!b.empty()) {
    Lit("0x", &out_);
    AppendHexDigits(b, &out_);
  }
  out_.push_back('"');
}

// Runs before anything is written, so a null message or a missing required field leaves the output
// untouched. The table's flag spares other types the IsInitialized() walk.
Status Check(const Message* pb) {
  if (pb == nullptr) return Fail("Marshal called with nil");
  if (internal::TableFor(pb->GetDescriptor()).check_required() && !pb->IsInitialized()) {
    std::string missing = internal::MissingRequired(*pb);
    if (!missing.empty()) return Fail("required field " + text::Quote(missing) + " is not set");
  }
  return {};
}

}  // namespace

Status Marshaler::MarshalAppend(const Message* pb, std::string* out) const {
  // Must stay first: the lines below dereference `pb`.
  CORVANE_RETURN_IF_ERROR(Check(pb));
  // Hexadecimal doubles the bytes and names add more: one allocation
  // instead of a series of copies as the text grows.
  if (internal::IsGeneratedClass(*pb, internal::TableFor(pb->GetDescriptor()))) {
    // An estimate, not a limit: a message of 1000 wire bytes reserves 3064 more, and longer text
    // still makes the string grow.
    out->reserve(out->size() + 3 * pb->ByteSizeLong() + 64);
  }
  Writer w(*this, out, nullptr);
  return w.Top(*pb);
}

Status Marshaler::Marshal(std::ostream& out, const Message* pb) const {
  CORVANE_RETURN_IF_ERROR(Check(pb));
  std::string buf;
  Writer w(*this, &buf, &out);
  Status st = w.Top(*pb);
  // What was written stays in the output, also after a failure.
  Status flushed = w.Flush();
  if (!st) return st;
  return flushed;
}

// The partial text is dropped on failure, unlike in MarshalAppend(), where the caller owns the
// buffer.
Result<std::string> Marshaler::MarshalToString(const Message* pb) const {
  std::string out;
  CORVANE_RETURN_IF_ERROR(MarshalAppend(pb, &out));
  return out;
}

Result<Bytes> PBToJSON(const Message& pb) {
  Marshaler m;
  m.EmitDefaults = true;
  return m.MarshalToString(&pb);
}

}  // namespace corvane::jsonpb
