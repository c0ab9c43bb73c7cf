#include "corvane/types/jsonpb/internal/wire_reader.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/io/coded_stream.h>

#include "corvane/common/hex.h"
#include "corvane/types/jsonpb/internal/reader.h"

namespace corvane::jsonpb::internal {
namespace {

class WireWriter {
 public:
  WireWriter(const Unmarshaler& u, std::string* out) : u_(u), out_(out) {}

  // The members of `obj` as fields of `t`. `replaced` (top level only)
  // collects the fields whose old value the members replace or unset.
  bool Members(simdjson::dom::object obj, const MessageTable& t, std::vector<const FieldDescriptor*>* replaced);

 private:
  bool Field(element el, const FieldInfo& fi, bool oneof, std::vector<const FieldDescriptor*>* replaced);
  bool Singular(element el, const FieldInfo& fi, bool oneof, std::vector<const FieldDescriptor*>* replaced);
  bool List(element el, const FieldInfo& fi, std::vector<const FieldDescriptor*>* replaced);
  bool Map(element el, const FieldInfo& fi, std::vector<const FieldDescriptor*>* replaced);
  // A message value that is present (not null, or null for a Value).
  bool MessageValue(element el, const FieldInfo& fi, const MessageTable& sub);
  // A well-known type, or a type with extensions: read through reflection
  // into a message of its own, whose encoding is then copied.
  bool ThroughReflection(element el, const FieldInfo& fi, const MessageTable& sub);
  // One value of `fi`; `*absent` (nothing written) for null, or for bytes
  // given as null.
  bool Value(element el, const FieldInfo& fi, bool* absent);
  void Empty(const FieldInfo& fi);  // a zero value, or an empty message
  bool Bytes(element el, const FieldInfo& fi, bool* clear);
  bool String(element el, const FieldInfo& fi, bool* present);
  void Put(const FieldInfo& fi, const Scalar& v);

  void Varint(uint64_t v) {
    char buf[10];
    size_t n = 0;
    while (v >= 0x80) {
      buf[n++] = static_cast<char>(v | 0x80);
      v >>= 7;
    }
    buf[n++] = static_cast<char>(v);
    out_->append(buf, n);
  }
  template <typename T>
  void Fixed(T v) {
    char buf[sizeof(T)];
    std::memcpy(buf, &v, sizeof(T));  // little-endian hosts only (x86-64, arm64)
    out_->append(buf, sizeof(T));
  }
  void Len(const FieldInfo& fi, std::string_view bytes) {
    Varint(fi.tag);
    Varint(bytes.size());
    out_->append(bytes);
  }
  // A length-delimited value whose length is known at its end. Two bytes
  // are kept for the length; a length below 128 then takes both, in the
  // redundant form (len | 0x80, 0x00), which the parser reads as the same
  // number; one of 16384 or more moves the value up. This wire form only
  // ever goes to the parser, so the redundant form saves moving the many
  // short values without changing what is stored.
  size_t Open(uint32_t tag) {
    Varint(tag);
    out_->append(2, '\0');
    return out_->size();
  }
  void Close(size_t at) {
    const size_t len = out_->size() - at;
    char* p = out_->data() + at - 2;
    if (len < (size_t{1} << 14)) {
      p[0] = static_cast<char>((len & 0x7f) | 0x80);
      p[1] = static_cast<char>(len >> 7);
      return;
    }
    char buf[10];
    size_t n = 0;
    for (size_t v = len; v != 0; v >>= 7) buf[n++] = static_cast<char>((v & 0x7f) | (v >= 0x80 ? 0x80 : 0));
    out_->insert(at, n - 2, '\0');
    std::memcpy(out_->data() + at - 2, buf, n);
  }

  const Unmarshaler& u_;
  std::string* out_;
  MemberPicker picker_;
};

bool WireWriter::Members(simdjson::dom::object obj, const MessageTable& t,
                         std::vector<const FieldDescriptor*>* replaced) {
  // The members are chosen before any value is read: a later member of the
  // same field wins over an earlier one, whatever the earlier one holds,
  // and each value is read once however the objects nest.
  const MemberPicker::Picked picked = picker_.Choose(obj, t, false, nullptr);
  bool ok = !picked.has_unknown || u_.AllowUnknownFields;
  for (size_t k = picked.begin; k < picked.end && ok; ++k) {
    const MemberPicker::Pick p = picker_.at(k);
    ok = Field(p.value, t.field(p.index), p.oneof, replaced);
  }
  picker_.Pop(picked.begin);
  return ok;
}

bool WireWriter::Field(element el, const FieldInfo& fi, bool oneof, std::vector<const FieldDescriptor*>* replaced) {
  if (fi.is_map) return Map(el, fi, replaced);
  if (fi.is_repeated) return List(el, fi, replaced);
  return Singular(el, fi, oneof, replaced);
}

void WireWriter::Empty(const FieldInfo& fi) {
  if (fi.type == FieldDescriptor::TYPE_GROUP) {
    Varint(fi.tag);
    Varint(fi.tag + 1);  // the end tag: wire type 4 for 3
    return;
  }
  if (fi.cpp_type == FieldDescriptor::CPPTYPE_MESSAGE || fi.cpp_type == FieldDescriptor::CPPTYPE_STRING) {
    Len(fi, {});
    return;
  }
  Put(fi, Scalar());
}

bool WireWriter::Bytes(element el, const FieldInfo& fi, bool* clear) {
  BytesText b;
  if (!ReadBytesText(el, u_.EnableUTF8BytesToString, &b)) return false;
  *clear = b.clear;
  if (b.clear) return true;
  if (!b.hex) {
    Len(fi, b.text);
    return true;
  }
  Varint(fi.tag);
  Varint((b.text.size() - 1) / 2);  // the digits after "0x", rounded up
  return static_cast<bool>(AppendFromHex(b.text, out_));
}

bool WireWriter::String(element el, const FieldInfo& fi, bool* present) {
  std::string_view text;
  if (!StringText(el, &text, present)) return false;
  if (*present) Len(fi, text);
  return true;
}

bool WireWriter::Value(element el, const FieldInfo& fi, bool* absent) {
  *absent = false;
  switch (fi.cpp_type) {
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      const MessageTable& sub = *fi.Sub();
      if (el.is_null() && sub.wkt() != Wkt::kValue) {
        *absent = true;
        return true;
      }
      return MessageValue(el, fi, sub);
    }
    case FieldDescriptor::CPPTYPE_STRING: {
      if (fi.type == FieldDescriptor::TYPE_BYTES) return Bytes(el, fi, absent);
      bool present = false;
      const bool ok = String(el, fi, &present);
      *absent = !present;
      return ok;
    }
    default: {
      Scalar v;
      if (!ReadScalar(el, fi.fd, u_, &v)) return false;
      *absent = !v.present;
      if (v.present) Put(fi, v);
      return true;
    }
  }
}

bool WireWriter::Singular(element el, const FieldInfo& fi, bool oneof,
                          std::vector<const FieldDescriptor*>* replaced) {
  bool absent = false;
  if (!Value(el, fi, &absent)) return false;
  // A present message replaces the old one; bytes given as null unset it.
  const bool replaces = fi.cpp_type == FieldDescriptor::CPPTYPE_MESSAGE ? !absent
                                                                        : absent && fi.type == FieldDescriptor::TYPE_BYTES;
  if (replaces && replaced != nullptr) replaced->push_back(fi.fd);
  // A oneof member given null is chosen with its zero value, or empty.
  if (absent && oneof) Empty(fi);
  return true;
}

bool WireWriter::List(element el, const FieldInfo& fi, std::vector<const FieldDescriptor*>* replaced) {
  if (el.is_null()) return true;
  simdjson::dom::array arr;
  if (el.get_array().get(arr)) return false;
  if (replaced != nullptr) replaced->push_back(fi.fd);
  for (element item : arr) {
    bool absent = false;
    if (!Value(item, fi, &absent)) return false;
    if (absent) Empty(fi);  // null elements are zero values, or empty messages
  }
  return true;
}

bool WireWriter::Map(element el, const FieldInfo& fi, std::vector<const FieldDescriptor*>* replaced) {
  if (el.is_null()) return true;
  simdjson::dom::object obj;
  if (el.get_object().get(obj)) return false;
  if (replaced != nullptr) replaced->push_back(fi.fd);
  const MessageTable& entry = *fi.Entry();
  const FieldInfo& key = entry.field(0);
  const FieldInfo& value = entry.field(1);
  for (auto member : obj) {
    const size_t at = Open(fi.tag);
    if (key.cpp_type == FieldDescriptor::CPPTYPE_STRING) {
      Len(key, member.key);
    } else {
      Scalar k;
      if (!ReadMapKey(member.key, key.fd, u_, &k)) return false;
      if (k.present) Put(key, k);
    }
    if (!Singular(member.value, value, false, nullptr)) return false;
    Close(at);
  }
  return true;
}

bool WireWriter::MessageValue(element el, const FieldInfo& fi, const MessageTable& sub) {
  if (sub.wkt() != Wkt::kNone || sub.has_extensions()) return ThroughReflection(el, fi, sub);
  simdjson::dom::object obj;
  if (el.get_object().get(obj)) return false;
  if (fi.type == FieldDescriptor::TYPE_GROUP) {
    Varint(fi.tag);
    if (!Members(obj, sub, nullptr)) return false;
    Varint(fi.tag + 1);
    return true;
  }
  const size_t at = Open(fi.tag);
  if (!Members(obj, sub, nullptr)) return false;
  Close(at);
  return true;
}

bool WireWriter::ThroughReflection(element el, const FieldInfo& fi, const MessageTable& sub) {
  if (sub.prototype() == nullptr) return false;
  std::unique_ptr<Message> m(sub.prototype()->New());
  if (!ReadMessage(el, m.get(), sub, u_)) return false;
  std::string bytes;
  if (!m->SerializePartialToString(&bytes)) return false;
  if (fi.type == FieldDescriptor::TYPE_GROUP) {
    Varint(fi.tag);
    out_->append(bytes);
    Varint(fi.tag + 1);
    return true;
  }
  Len(fi, bytes);
  return true;
}

void WireWriter::Put(const FieldInfo& fi, const Scalar& v) {
  Varint(fi.tag);
  switch (fi.type) {
    case FieldDescriptor::TYPE_INT32: Varint(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v.num.i)))); return;
    case FieldDescriptor::TYPE_INT64: Varint(static_cast<uint64_t>(v.num.i)); return;
    case FieldDescriptor::TYPE_UINT32: Varint(static_cast<uint32_t>(v.num.u)); return;
    case FieldDescriptor::TYPE_UINT64: Varint(v.num.u); return;
    case FieldDescriptor::TYPE_SINT32: {
      const auto n = static_cast<uint32_t>(static_cast<int32_t>(v.num.i));
      Varint((n << 1) ^ (0u - (n >> 31)));
      return;
    }
    case FieldDescriptor::TYPE_SINT64: {
      const auto n = static_cast<uint64_t>(v.num.i);
      Varint((n << 1) ^ (uint64_t{0} - (n >> 63)));
      return;
    }
    case FieldDescriptor::TYPE_FIXED32: Fixed(static_cast<uint32_t>(v.num.u)); return;
    case FieldDescriptor::TYPE_SFIXED32: Fixed(static_cast<int32_t>(v.num.i)); return;
    case FieldDescriptor::TYPE_FIXED64: Fixed(v.num.u); return;
    case FieldDescriptor::TYPE_SFIXED64: Fixed(v.num.i); return;
    case FieldDescriptor::TYPE_FLOAT: Fixed(static_cast<float>(v.num.d)); return;
    case FieldDescriptor::TYPE_DOUBLE: Fixed(v.num.d); return;
    case FieldDescriptor::TYPE_BOOL: Varint(v.b ? 1 : 0); return;
    case FieldDescriptor::TYPE_ENUM: Varint(static_cast<uint64_t>(static_cast<int64_t>(v.e))); return;
    default: return;  // not a scalar of this kind
  }
}

}  // namespace

bool WireReadable(const Message& msg, const MessageTable& t) {
  return t.wkt() == Wkt::kNone && !t.has_extensions() && IsGeneratedClass(msg, t);
}

Status ReadThroughWire(simdjson::dom::object obj, Message* msg, const MessageTable& t, const Unmarshaler& u,
                       bool* done) {
  *done = false;
  ThreadKept<std::string> buf;
  std::string& wire = buf.get();
  wire.clear();
  std::vector<const FieldDescriptor*> replaced;
  if (!WireWriter(u, &wire).Members(obj, t, &replaced)) return {};
  if (wire.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return {};
  const google::protobuf::Reflection* r = t.reflection();
  for (const FieldDescriptor* fd : replaced) r->ClearField(msg, fd);
  google::protobuf::io::CodedInputStream in(reinterpret_cast<const uint8_t*>(wire.data()),
                                            static_cast<int>(wire.size()));
  // The JSON parser has bounded the nesting already.
  in.SetRecursionLimit(std::numeric_limits<int>::max());
  *done = true;
  if (!msg->MergePartialFromCodedStream(&in)) return Fail("can't store " + t.descriptor()->full_name() + " read");
  return {};
}

}  // namespace corvane::jsonpb::internal
