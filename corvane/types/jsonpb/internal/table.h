// Per-message-type tables shared by the writer and the reader: fields in
// writing order with their member names, name lookup for reading, and the
// well-known-type kind. Built once per descriptor and kept for the process.
//
// Thread contract: TableFor is thread-safe, and a table is immutable once
// made; the links to the tables of message fields are filled on first use
// through atomics, so tables may be shared by any number of threads.
#ifndef CORVANE_TYPES_JSONPB_INTERNAL_TABLE_H_
#define CORVANE_TYPES_JSONPB_INTERNAL_TABLE_H_

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "corvane/common/error.h"

namespace corvane::jsonpb::internal {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::OneofDescriptor;

enum class Wkt : uint8_t {
  kNone,
  kAny,
  kDuration,
  kTimestamp,
  kStruct,
  kListValue,
  kValue,
  kDoubleValue,
  kFloatValue,
  kInt64Value,
  kUInt64Value,
  kInt32Value,
  kUInt32Value,
  kBoolValue,
  kStringValue,
  kBytesValue,
};

inline bool IsWrapper(Wkt w) { return w >= Wkt::kDoubleValue; }

class MessageTable;

// The values the reader's wire path writes without its general walk: one
// present value of a field of this type given in its plain JSON form (a
// "0x" text, a text, a number or a plain digit text in range, a boolean, an
// object of a plain message type). Anything else takes the general walk.
enum class WireFast : uint8_t {
  kNone,
  kBytes,
  kString,
  kInt64,
  kInt32,
  kUInt64,
  kUInt32,
  kBool,
  kMessage
};

struct FieldInfo {
  const FieldDescriptor* fd = nullptr;
  const OneofDescriptor* oneof = nullptr;  // a real oneof (not proto3 optional)
  std::string json_key;                    // "\"assetExec\":"
  std::string orig_key;                    // "\"asset_exec\":"
  std::string_view json_name;              // the descriptor's names
  std::string_view orig_name;
  bool same_names = false;  // the JSON name is the schema name
  // The descriptor's facts, read once (its accessors are calls).
  FieldDescriptor::Type type = FieldDescriptor::TYPE_INT32;
  FieldDescriptor::CppType cpp_type = FieldDescriptor::CPPTYPE_INT32;
  bool is_map = false;
  bool is_repeated = false;
  uint32_t tag = 0;  // number and wire type of one value (a group's start)
  WireFast fast = WireFast::kNone;
  // The table of the field's message type, or of a map's message values.
  const MessageTable* Sub() const;
  // The table of a map's entry type.
  const MessageTable* Entry() const;
  mutable std::atomic<const MessageTable*> sub{nullptr};
  mutable std::atomic<const MessageTable*> entry{nullptr};
};

// One member place in writing order: a field, or a oneof at its first
// member's place.
struct WriteItem {
  uint32_t index;  // FieldInfo index (a oneof's first member)
  bool oneof;
};

class MessageTable {
 public:
  explicit MessageTable(const Descriptor* d);

  const Descriptor* descriptor() const { return d_; }
  Wkt wkt() const { return wkt_; }
  // Whether messages of this type may hold required fields anywhere.
  bool check_required() const { return check_required_; }
  bool has_extensions() const { return d_->extension_range_count() > 0; }
  // Neither a well-known type nor one with extension ranges.
  bool plain() const { return plain_type_; }
  // The generated class's prototype and its reflection, or null for other
  // pools.
  const Message* prototype() const { return prototype_; }
  const google::protobuf::Reflection* reflection() const { return reflection_; }

  const FieldInfo& field(int i) const { return fields_[i]; }
  int field_count() const { return field_count_; }
  const std::vector<WriteItem>& write_order() const { return write_order_; }
  const std::vector<uint32_t>& plain_fields() const { return plain_; }
  const std::vector<uint32_t>& oneof_fields() const { return oneof_members_; }

  // The field named `name` (schema or JSON name): its index, and whether
  // the name is the JSON name and/or the schema name. -1 when none.
  // `*cursor` is the index expected next (members mostly come in
  // declaration order); it moves past the field found.
  int Find(std::string_view name, bool* json, bool* orig, int* cursor) const {
    if (*cursor < field_count()) {
      const FieldInfo& fi = fields_[*cursor];
      if (SameName(name, fi.json_name)) {
        *json = true;
        *orig = fi.same_names;
        return (*cursor)++;
      }
      if (!fi.same_names && SameName(name, fi.orig_name)) {
        *json = false;
        *orig = true;
        return (*cursor)++;
      }
    }
    return FindByName(name, json, orig, cursor);
  }

  // Equality for short names without a call or a loop: two words that
  // overlap from 4 to 16 characters, three characters below.
  static bool SameName(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    if (n >= 8 && n <= 16) return SameEnds<uint64_t>(a.data(), b.data(), n);
    if (n >= 4 && n < 8) return SameEnds<uint32_t>(a.data(), b.data(), n);
    if (n < 4) return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
    return std::memcmp(a.data(), b.data(), n) == 0;
  }

 private:
  // The first and the last word of two texts of n characters, n between
  // one and two words, compared.
  template <typename Word>
  static bool SameEnds(const char* a, const char* b, size_t n) {
    Word x0, y0, x1, y1;
    std::memcpy(&x0, a, sizeof(Word));
    std::memcpy(&y0, b, sizeof(Word));
    std::memcpy(&x1, a + n - sizeof(Word), sizeof(Word));
    std::memcpy(&y1, b + n - sizeof(Word), sizeof(Word));
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }

  int FindByName(std::string_view name, bool* json, bool* orig, int* cursor) const;

  struct Name {
    uint32_t index;
    bool json;
    bool orig;
  };
  const Descriptor* d_;
  int field_count_;  // the descriptor's, kept here for the lookups
  Wkt wkt_;
  bool plain_type_;
  bool check_required_;
  const Message* prototype_ = nullptr;
  const google::protobuf::Reflection* reflection_ = nullptr;
  std::unique_ptr<FieldInfo[]> fields_;
  std::vector<WriteItem> write_order_;
  std::vector<uint32_t> plain_;
  std::vector<uint32_t> oneof_members_;
  std::unordered_map<std::string_view, Name> names_;
};

// The table of `d`, built on first use. Thread-safe.
const MessageTable& TableFor(const Descriptor* d);

// Whether `msg` is of the generated class of its type (which never offers
// the JSON hooks).
bool IsGeneratedClass(const Message& msg, const MessageTable& t);

// The name of the first required field that is not set in `msg`, looking
// through set message fields, list elements, map values and extensions;
// empty when all are set.
std::string MissingRequired(const Message& msg);

// An empty message of the type named by `type_url` (the part after its last
// "/"), from the generated type registry: "unknown message type %q".
[[nodiscard]] corvane::Result<std::unique_ptr<Message>> DefaultResolve(std::string_view type_url);

// Creates the process-wide table store (start-up).
void InitTables();

}  // namespace corvane::jsonpb::internal

#endif  // CORVANE_TYPES_JSONPB_INTERNAL_TABLE_H_
