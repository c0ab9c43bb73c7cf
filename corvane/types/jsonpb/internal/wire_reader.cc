#include "corvane/types/jsonpb/internal/wire_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/io/coded_stream.h>

#include "corvane/common/hex.h"
#include "corvane/types/jsonpb/internal/reader.h"
#include "corvane/types/jsonpb/internal/source_marks.h"
#include "corvane/types/jsonpb/internal/text.h"

namespace corvane::jsonpb::internal {
namespace {

using simdjson::dom::element_type;

// The wire bytes of one read, kept by the thread between reads (uninitialised
// memory: the writer fills what it uses).
class WireBuffer {
 public:
  size_t capacity() const { return cap_; }
  char* data() { return data_.get(); }
  // Room for at least `n` bytes, keeping the first `keep`.
  void Grow(size_t n, size_t keep) {
    const size_t cap = std::max({n, cap_ * 2, size_t{1} << 16});
    std::unique_ptr<char[]> bigger(new char[cap]);
    if (keep != 0) std::memcpy(bigger.get(), data_.get(), keep);
    data_ = std::move(bigger);
    cap_ = cap;
  }

 private:
  std::unique_ptr<char[]> data_;
  size_t cap_ = 0;
};

class WireWriter {
 public:
  WireWriter(const Unmarshaler& u, WireBuffer* buf)
      : u_(u), buf_(buf), p_(buf->data()), end_(buf->data() + buf->capacity()) {}

  // The members of `obj` as fields of `t`. `replaced` (top level only)
  // collects the fields whose old value the members replace or unset.
  bool Members(simdjson::dom::object obj, const MessageTable& t,
               std::vector<const FieldDescriptor*>* replaced);

  const char* data() const { return buf_->data(); }
  size_t size() const { return static_cast<size_t>(p_ - buf_->data()); }

 private:
  // Members in an order other than declaration order, or in a oneof.
  bool PickedMembers(simdjson::dom::object obj, const MessageTable& t,
                     std::vector<const FieldDescriptor*>* replaced);
  bool Field(element el, const FieldInfo& fi, bool oneof,
             std::vector<const FieldDescriptor*>* replaced);
  // Field for a member read in order: a singular value inside (the top
  // level notes what it replaces) takes Fast directly.
  // `type` is el's.
  bool Member(element el, element_type type, const FieldInfo& fi,
              std::vector<const FieldDescriptor*>* replaced) {
    bool ok = true;
    if (replaced == nullptr && !fi.is_repeated && Fast(el, type, fi, &ok)) return ok;
    return Field(el, fi, false, replaced);
  }
  bool Singular(element el, const FieldInfo& fi, bool oneof,
                std::vector<const FieldDescriptor*>* replaced);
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
  // The common cases of a present value, written without the general walk
  // (Value): false when the general walk must take `el`; else `*ok` tells
  // whether it read.
  [[gnu::always_inline]] inline bool Fast(element el, element_type type, const FieldInfo& fi,
                                          bool* ok);
  void Empty(const FieldInfo& fi);  // a zero value, or an empty message
  bool Bytes(element el, const FieldInfo& fi, bool* clear);
  // A bytes value given as "0x" hexadecimal `text`.
  bool Hex(const FieldInfo& fi, std::string_view text);
  bool String(element el, const FieldInfo& fi, bool* present);
  void Put(const FieldInfo& fi, const Scalar& v);

  // Room for `n` more bytes at p_.
  void Room(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) {
      const size_t used = size();
      buf_->Grow(used + n, used);
      p_ = buf_->data() + used;
      end_ = buf_->data() + buf_->capacity();
    }
  }
  void Cut(size_t at) { p_ = buf_->data() + at; }
  // Writes at p_, which has room for 10 bytes.
  void RawVarint(uint64_t v) {
    while (v >= 0x80) {
      *p_++ = static_cast<char>(v | 0x80);
      v >>= 7;
    }
    *p_++ = static_cast<char>(v);
  }
  void Varint(uint64_t v) {
    Room(10);
    RawVarint(v);
  }
  template <typename T>
  void Fixed(T v) {
    Room(sizeof(T));
    std::memcpy(p_, &v, sizeof(T));  // little-endian hosts only (x86-64, arm64)
    p_ += sizeof(T);
  }
  void Len(const FieldInfo& fi, std::string_view bytes) {
    Room(20 + bytes.size());
    RawVarint(fi.tag);
    RawVarint(bytes.size());
    if (!bytes.empty()) std::memcpy(p_, bytes.data(), bytes.size());
    p_ += bytes.size();
  }
  // A length-delimited value whose length is known at its end. Two bytes
  // are kept for the length; a length below 128 then takes both, in the
  // redundant form (len | 0x80, 0x00), which the parser reads as the same
  // number; one of 16384 or more moves the value up. This wire form only
  // ever goes to the parser, so the redundant form saves moving the many
  // short values without changing what is stored.
  size_t Open(uint32_t tag) {
    Room(12);
    RawVarint(tag);
    p_ += 2;
    return size();
  }
  void Close(size_t at) {
    const size_t len = size() - at;
    char* p = buf_->data() + at - 2;
    if (len < (size_t{1} << 14)) {
      p[0] = static_cast<char>((len & 0x7f) | 0x80);
      p[1] = static_cast<char>(len >> 7);
      return;
    }
    char digits[10];
    size_t n = 0;
    for (size_t v = len; v != 0; v >>= 7)
      digits[n++] = static_cast<char>((v & 0x7f) | (v >= 0x80 ? 0x80 : 0));
    Room(n - 2);
    char* base = buf_->data() + at;
    std::memmove(base + (n - 2), base, len);
    std::memcpy(base - 2, digits, n);
    p_ += n - 2;
  }

  // A member read in declaration order.
  struct InOrder {
    int index;
    element value;
  };
  // A stack of the members of the objects under way (a vector whose push
  // stays inline).
  class Stack {
   public:
    size_t size() const { return size_; }
    const InOrder& operator[](size_t k) const { return data_[k]; }
    void resize(size_t n) { size_ = n; }  // only ever shrinks
    void push(InOrder m) {
      if (size_ == cap_) Grow();
      data_[size_++] = m;
    }

   private:
    void Grow() {
      const size_t cap = std::max<size_t>(64, cap_ * 2);
      std::unique_ptr<InOrder[]> bigger(new InOrder[cap]);
      std::copy(data_.get(), data_.get() + size_, bigger.get());
      data_ = std::move(bigger);
      cap_ = cap;
    }
    std::unique_ptr<InOrder[]> data_;
    size_t size_ = 0;
    size_t cap_ = 0;
  };

  const Unmarshaler& u_;
  WireBuffer* buf_;
  char* p_;
  char* end_;
  MemberPicker picker_;
  Stack members_;
};

bool WireWriter::Members(simdjson::dom::object obj, const MessageTable& t,
                         std::vector<const FieldDescriptor*>* replaced) {
  // Members that come once each in declaration order, outside oneofs, are
  // read as they come: scalars at once, objects and arrays once all names
  // are seen. At the first member out of that order the scalars written are
  // taken back and the object's members are chosen first. So each object or
  // array is read once, however they nest. The fields are distinct, so the
  // order they take in the wire form changes nothing stored.
  const size_t at = size();
  const size_t replaced_at = replaced != nullptr ? replaced->size() : 0;
  const size_t base = members_.size();
  int cursor = 0;
  int last = -1;
  bool ok = true;
  for (auto member : obj) {
    bool json = false, orig = false;
    const int i = t.Find(member.key, &json, &orig, &cursor);
    if (i < 0) {
      if (u_.AllowUnknownFields) continue;
      ok = false;
      break;
    }
    const FieldInfo& fi = t.field(i);
    if (i <= last || fi.oneof != nullptr) {
      members_.resize(base);
      Cut(at);
      if (replaced != nullptr) replaced->resize(replaced_at);
      return PickedMembers(obj, t, replaced);
    }
    last = i;
    const element_type type = member.value.type();
    if (type == element_type::OBJECT || type == element_type::ARRAY) {
      members_.push({i, member.value});
      continue;
    }
    // A value that does not read fails the object only once no later
    // member of its name is left to replace it.
    if (!Member(member.value, type, fi, replaced)) ok = false;
  }
  for (size_t k = base; k < members_.size() && ok; ++k) {
    const InOrder& m = members_[k];
    ok = Member(m.value, m.value.type(), t.field(m.index), replaced);
  }
  members_.resize(base);
  return ok;
}

bool WireWriter::PickedMembers(simdjson::dom::object obj, const MessageTable& t,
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

bool WireWriter::Field(element el, const FieldInfo& fi, bool oneof,
                       std::vector<const FieldDescriptor*>* replaced) {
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
  if (fi.cpp_type == FieldDescriptor::CPPTYPE_MESSAGE ||
      fi.cpp_type == FieldDescriptor::CPPTYPE_STRING) {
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
  return Hex(fi, b.text);
}

bool WireWriter::Hex(const FieldInfo& fi, std::string_view text) {
  const size_t n = (text.size() - 1) / 2;  // the digits after "0x", rounded up
  Room(20 + n);
  RawVarint(fi.tag);
  RawVarint(n);
  if (text.size() % 2 == 0 && DecodeHexDigits(text.substr(2), p_)) {  // even digits, all good
    p_ += n;
    return true;
  }
  auto written = FromHexInto(text, p_);
  if (!written) return false;
  p_ += *written;
  return true;
}

bool WireWriter::String(element el, const FieldInfo& fi, bool* present) {
  std::string_view text;
  if (!StringText(el, &text, present)) return false;
  if (*present) Len(fi, text);
  return true;
}

bool WireWriter::Fast(element el, element_type type, const FieldInfo& fi, bool* ok) {
  *ok = true;
  uint64_t v = 0;
  switch (fi.fast) {
    case WireFast::kNone: return false;
    case WireFast::kBytes: {
      if (type != element_type::STRING) return false;
      const std::string_view text(el);
      if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
      *ok = Hex(fi, text);
      return true;
    }
    case WireFast::kString:
      if (type != element_type::STRING) return false;
      Len(fi, std::string_view(el));
      return true;
    case WireFast::kInt64:
    case WireFast::kInt32:
    case WireFast::kUInt64:
    case WireFast::kUInt32: {
      // A number, or a plain digit text taken as written, in range.
      const NumKind kind = fi.fast == WireFast::kInt64    ? NumKind::kInt64
                           : fi.fast == WireFast::kInt32  ? NumKind::kInt32
                           : fi.fast == WireFast::kUInt64 ? NumKind::kUInt64
                                                          : NumKind::kUInt32;
      const bool is_signed = kind == NumKind::kInt64 || kind == NumKind::kInt32;
      Num n;
      if (type == element_type::INT64) {
        const int64_t x = int64_t(el);
        const bool neg = x < 0;
        const uint64_t mag = neg ? ~static_cast<uint64_t>(x) + 1 : static_cast<uint64_t>(x);
        if (!InIntegerRange(kind, neg, mag, &n)) return false;
      } else if (type == element_type::UINT64) {
        if (is_signed || !InIntegerRange(kind, false, uint64_t(el), &n)) return false;
      } else if (type != element_type::STRING || !ParsePlainInteger(RawString(el), kind, &n)) {
        return false;
      }
      v = is_signed ? static_cast<uint64_t>(n.i) : n.u;
      break;
    }
    case WireFast::kBool:
      if (type != element_type::BOOL) return false;
      v = bool(el) ? 1 : 0;
      break;
    case WireFast::kMessage: {
      if (type != element_type::OBJECT) return false;
      const MessageTable& sub = *fi.Sub();
      if (!sub.plain()) return false;
      const size_t at = Open(fi.tag);
      *ok = Members(simdjson::dom::object(el), sub, nullptr);
      if (*ok) Close(at);
      return true;
    }
  }
  Room(20);
  RawVarint(fi.tag);
  RawVarint(v);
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
  const bool replaces = fi.cpp_type == FieldDescriptor::CPPTYPE_MESSAGE
                            ? !absent
                            : absent && fi.type == FieldDescriptor::TYPE_BYTES;
  if (replaces && replaced != nullptr) replaced->push_back(fi.fd);
  // A oneof member given null is chosen with its zero value, or empty.
  if (absent && oneof) Empty(fi);
  return true;
}

bool WireWriter::List(element el, const FieldInfo& fi,
                      std::vector<const FieldDescriptor*>* replaced) {
  if (el.is_null()) return true;
  simdjson::dom::array arr;
  if (el.get_array().get(arr)) return false;
  if (replaced != nullptr) replaced->push_back(fi.fd);
  for (element item : arr) {
    bool ok = true;
    if (Fast(item, item.type(), fi, &ok)) {
      if (!ok) return false;
      continue;
    }
    bool absent = false;
    if (!Value(item, fi, &absent)) return false;
    if (absent) Empty(fi);  // null elements are zero values, or empty messages
  }
  return true;
}

bool WireWriter::Map(element el, const FieldInfo& fi,
                     std::vector<const FieldDescriptor*>* replaced) {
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
    Room(bytes.size());
    std::memcpy(p_, bytes.data(), bytes.size());
    p_ += bytes.size();
    Varint(fi.tag + 1);
    return true;
  }
  Len(fi, bytes);
  return true;
}

void WireWriter::Put(const FieldInfo& fi, const Scalar& v) {
  Varint(fi.tag);
  switch (fi.type) {
    case FieldDescriptor::TYPE_INT32:
      Varint(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v.num.i))));
      return;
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
    case FieldDescriptor::TYPE_ENUM:
      Varint(static_cast<uint64_t>(static_cast<int64_t>(v.e)));
      return;
    default: return;  // not a scalar of this kind
  }
}

}  // namespace

bool WireReadable(const Message& msg, const MessageTable& t) {
  return t.wkt() == Wkt::kNone && !t.has_extensions() && IsGeneratedClass(msg, t);
}

Status ReadThroughWire(simdjson::dom::object obj, Message* msg, const MessageTable& t,
                       const Unmarshaler& u, bool* done) {
  *done = false;
  ThreadKept<WireBuffer> buf;
  WireWriter w(u, &buf.get());
  std::vector<const FieldDescriptor*> replaced;
  if (!w.Members(obj, t, &replaced)) return {};
  if (w.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return {};
  const google::protobuf::Reflection* r = t.reflection();
  for (const FieldDescriptor* fd : replaced) r->ClearField(msg, fd);
  google::protobuf::io::CodedInputStream in(reinterpret_cast<const uint8_t*>(w.data()),
                                            static_cast<int>(w.size()));
  // The JSON parser has bounded the nesting already.
  in.SetRecursionLimit(std::numeric_limits<int>::max());
  *done = true;
  if (!msg->MergePartialFromCodedStream(&in))
    return Fail("can't store " + t.descriptor()->full_name() + " read");
  return {};
}

}  // namespace corvane::jsonpb::internal
