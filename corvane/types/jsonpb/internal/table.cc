/*
 * Builds one table per message type with the facts that JSON reading and writing need, and keeps
 * the tables for the life of the process. TableFor creates a table on first request under a single
 * mutex. A table does not build those of its submessage types; Sub and Entry fetch them on first
 * use and cache them in atomics, which lets recursive types work and keeps later lookups off the
 * mutex. The remaining functions work on messages themselves: finding an unset required field and
 * creating a message from a type URL.
 */
#include "corvane/types/jsonpb/internal/table.h"

#include <cstring>
#include <typeinfo>
#include <unordered_set>

#include <google/protobuf/dynamic_message.h>

#include "corvane/common/error.h"
#include "corvane/common/no_destructor.h"
#include "corvane/common/text/json_escape.h"
#include "corvane/common/text/quote.h"
#include "corvane/common/thread_annotations.h"

namespace corvane::jsonpb::internal {
namespace {

using google::protobuf::DescriptorPool;
using google::protobuf::MessageFactory;
using google::protobuf::Reflection;

Wkt WktOf(const Descriptor* d) {
  const std::string& file = d->file()->name();
  // Both the file path and the full name must match, so a type declared elsewhere is treated as an
  // ordinary message even if it bears a listed name. Unlisted types from these files also give
  // kNone.
  if (file.rfind("google/protobuf/", 0) != 0) return Wkt::kNone;
  static const struct {
    const char* name;
    Wkt wkt;
  } kNames[] = {
      {"google.protobuf.Any", Wkt::kAny},
      {"google.protobuf.Duration", Wkt::kDuration},
      {"google.protobuf.Timestamp", Wkt::kTimestamp},
      {"google.protobuf.Struct", Wkt::kStruct},
      {"google.protobuf.ListValue", Wkt::kListValue},
      {"google.protobuf.Value", Wkt::kValue},
      {"google.protobuf.DoubleValue", Wkt::kDoubleValue},
      {"google.protobuf.FloatValue", Wkt::kFloatValue},
      {"google.protobuf.Int64Value", Wkt::kInt64Value},
      {"google.protobuf.UInt64Value", Wkt::kUInt64Value},
      {"google.protobuf.Int32Value", Wkt::kInt32Value},
      {"google.protobuf.UInt32Value", Wkt::kUInt32Value},
      {"google.protobuf.BoolValue", Wkt::kBoolValue},
      {"google.protobuf.StringValue", Wkt::kStringValue},
      {"google.protobuf.BytesValue", Wkt::kBytesValue},
  };
  for (const auto& n : kNames) {
    if (d->full_name() == n.name) return n.wkt;
  }
  return Wkt::kNone;
}

// Whether a message of type `d` may hold required fields: its own, or in
// any message type reachable from it, or in extensions.
bool MayHoldRequired(const Descriptor* d, std::unordered_set<const Descriptor*>* seen) {
  // A type met again adds nothing: it is either still being checked further up the stack or was
  // finished without a find, since a find ends the whole search. This also stops the recursion for
  // a type that contains itself.
  if (!seen->insert(d).second) return false;
  // Extensions can be of types that the descriptor does not list, so the answer has to be the
  // cautious one.
  if (d->extension_range_count() > 0) return true;
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    if (f->is_required()) return true;
    if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE &&
        MayHoldRequired(f->message_type(), seen)) {
      return true;
    }
  }
  return false;
}

// The wire type of one value of a field of type `t`.
uint32_t WireType(FieldDescriptor::Type t) {
  switch (t) {
    case FieldDescriptor::TYPE_DOUBLE:
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64: return 1;
    case FieldDescriptor::TYPE_FLOAT:
    case FieldDescriptor::TYPE_FIXED32:
    case FieldDescriptor::TYPE_SFIXED32: return 5;
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
    case FieldDescriptor::TYPE_MESSAGE: return 2;
    case FieldDescriptor::TYPE_GROUP: return 3;
    default: return 0;  // varints
  }
}

std::string Key(const std::string& name) {
  std::string k;
  text::AppendJsonString(name, &k);
  k.push_back(':');
  return k;
}

// The map holds pointers, so a rehash moves only those and references handed out by TableFor stay
// valid. Nothing erases an entry. Keys are descriptor addresses, so types of the same name from
// two pools get separate tables.
struct Store {
  Mutex mu;
  std::unordered_map<const Descriptor*, std::unique_ptr<MessageTable>> tables GUARDED_BY(mu);
};

Store& GetStore() {
  static NoDestructor<Store> store;
  return *store;
}

WireFast FastKind(FieldDescriptor::Type type) {
  switch (type) {
    case FieldDescriptor::TYPE_BYTES: return WireFast::kBytes;
    case FieldDescriptor::TYPE_STRING: return WireFast::kString;
    case FieldDescriptor::TYPE_INT64: return WireFast::kInt64;
    case FieldDescriptor::TYPE_INT32: return WireFast::kInt32;
    case FieldDescriptor::TYPE_UINT64: return WireFast::kUInt64;
    case FieldDescriptor::TYPE_UINT32: return WireFast::kUInt32;
    case FieldDescriptor::TYPE_BOOL: return WireFast::kBool;
    case FieldDescriptor::TYPE_MESSAGE: return WireFast::kMessage;
    // Floating-point, enum, fixed-width, zigzag and group fields end up here.
    default: return WireFast::kNone;
  }
}

}  // namespace

// The initializer of plain_type_ reads wkt_, so wkt_ must be declared before it in the class:
// members are initialized in declaration order.
MessageTable::MessageTable(const Descriptor* d)
    : d_(d),
      field_count_(d->field_count()),
      wkt_(WktOf(d)),
      plain_type_(wkt_ == Wkt::kNone && d->extension_range_count() == 0) {
  std::unordered_set<const Descriptor*> seen;
  check_required_ = MayHoldRequired(d, &seen);
  // The generated factory serves only types of the generated pool. For a type from another pool,
  // prototype_ and reflection_ keep their initial values.
  if (d->file()->pool() == DescriptorPool::generated_pool()) {
    prototype_ = MessageFactory::generated_factory()->GetPrototype(d);
    if (prototype_ != nullptr) reflection_ = prototype_->GetReflection();
  }
  const int n = d->field_count();
  fields_ = std::make_unique<FieldInfo[]>(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const FieldDescriptor* f = d->field(i);
    FieldInfo& fi = fields_[i];
    fi.fd = f;
    // This is null for the synthetic oneof behind a proto3 optional field, so such a field is
    // handled as a plain one.
    fi.oneof = f->real_containing_oneof();
    fi.json_key = Key(f->json_name());
    fi.orig_key = Key(f->name());
    fi.json_name = f->json_name();
    fi.orig_name = f->name();
    fi.same_names = f->json_name() == f->name();
    fi.type = f->type();
    fi.cpp_type = f->cpp_type();
    fi.is_map = f->is_map();
    fi.is_repeated = f->is_repeated();
    // For example, string field 3 gives 3 << 3 | 2 = 26. A repeated field gets the tag of a single
    // unpacked value.
    fi.tag = static_cast<uint32_t>(f->number()) << 3 | WireType(fi.type);
    // A map field has type TYPE_MESSAGE, so without this test it would be taken for a plain
    // submessage.
    fi.fast = fi.is_map ? WireFast::kNone : FastKind(fi.type);
    const auto u = static_cast<uint32_t>(i);
    // A oneof takes one place in the write order, that of its first member. With fields a, oneof
    // {b, c}, d, write_order_ is {0, false}, {1, true}, {3, false}, plain_ is 0, 3 and
    // oneof_members_ is 1, 2.
    if (fi.oneof == nullptr) {
      write_order_.push_back({u, false});
      plain_.push_back(u);
    } else {
      if (fi.oneof->field(0) == f) write_order_.push_back({u, true});
      oneof_members_.push_back(u);
    }
    // A field foo_bar with JSON name fooBar gets two entries, each with one flag set; a field foo
    // gets a single entry with both. If names of different fields collide, the later assignment
    // replaces the earlier.
    if (f->json_name() == f->name()) {
      names_[f->name()] = {u, true, true};
    } else {
      names_[f->json_name()] = {u, true, false};
      names_[f->name()] = {u, false, true};
    }
  }
}

// On a miss the outputs are left untouched. On a hit the cursor moves to the field after the one
// found, which equals the field count after the last field.
int MessageTable::FindByName(std::string_view name, bool* json, bool* orig, int* cursor) const {
  auto it = names_.find(name);
  if (it == names_.end()) return -1;
  *json = it->second.json;
  *orig = it->second.orig;
  *cursor = static_cast<int>(it->second.index) + 1;
  return static_cast<int>(it->second.index);
}

// For a map this is the table of the value type, not of the entry. Null means there is no message
// to descend into, and is not cached. Two threads may both miss and store, which is harmless
// because TableFor gives both the same table; release and acquire make its contents visible along
// with the pointer.
const MessageTable* FieldInfo::Sub() const {
  const MessageTable* t = sub.load(std::memory_order_acquire);
  if (t != nullptr) return t;
  const Descriptor* type = fd->message_type();
  if (type == nullptr) return nullptr;
  if (fd->is_map()) {
    type = type->map_value()->message_type();
    if (type == nullptr) return nullptr;
  }
  t = &TableFor(type);
  sub.store(t, std::memory_order_release);
  return t;
}

const MessageTable* FieldInfo::Entry() const {
  const MessageTable* t = entry.load(std::memory_order_acquire);
  if (t != nullptr || !fd->is_map()) return t;
  t = &TableFor(fd->message_type());
  entry.store(t, std::memory_order_release);
  return t;
}

const MessageTable& TableFor(const Descriptor* d) {
  Store& s = GetStore();
  MutexLock lock(&s.mu);
  auto& slot = s.tables[d];
  // Construction runs with the mutex held, so the constructor must not call TableFor, Sub or
  // Entry. If it throws, the slot stays empty and the next call tries again.
  if (!slot) slot = std::make_unique<MessageTable>(d);
  return *slot;
}

bool IsGeneratedClass(const Message& msg, const MessageTable& t) {
  const Message* proto = t.prototype();
  // typeid compares the dynamic classes, so a DynamicMessage over the same descriptor gives false,
  // as does a type without a prototype.
  return proto != nullptr && typeid(msg) == typeid(*proto);
}

// Returns the bare name of the first unset required field, without its path, or an empty string
// when none is missing. The message's own fields are checked before any submessage.
std::string MissingRequired(const Message& msg) {
  const Descriptor* d = msg.GetDescriptor();
  const Reflection* r = msg.GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    if (f->is_required() && !r->HasField(msg, f)) return f->name();
  }
  std::vector<const FieldDescriptor*> set;
  // ListFields gives only fields that are set, set extensions included, so required fields inside
  // an absent submessage are not reported.
  r->ListFields(msg, &set);
  for (const FieldDescriptor* f : set) {
    if (f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (f->is_map()) {
      const FieldDescriptor* value = f->message_type()->map_value();
      if (value->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
      // Reflection shows a map as repeated entry messages, so the value has to be taken out of
      // each entry before the search descends.
      for (int k = 0, n = r->FieldSize(msg, f); k < n; ++k) {
        const Message& entry = r->GetRepeatedMessage(msg, f, k);
        std::string missing = MissingRequired(entry.GetReflection()->GetMessage(entry, value));
        if (!missing.empty()) return missing;
      }
    } else if (f->is_repeated()) {
      for (int k = 0, n = r->FieldSize(msg, f); k < n; ++k) {
        std::string missing = MissingRequired(r->GetRepeatedMessage(msg, f, k));
        if (!missing.empty()) return missing;
      }
    } else {
      std::string missing = MissingRequired(r->GetMessage(msg, f));
      if (!missing.empty()) return missing;
    }
  }
  return {};
}

corvane::Result<std::unique_ptr<Message>> DefaultResolve(std::string_view type_url) {
  std::string_view name = type_url;
  // Only the part after the last slash counts: "a/b/pkg.Msg" looks up pkg.Msg, and a name without
  // a slash is used whole.
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const Descriptor* d = DescriptorPool::generated_pool()->FindMessageTypeByName(std::string(name));
  if (d == nullptr) return corvane::Fail("unknown message type " + text::Quote(name));
  const Message* proto = MessageFactory::generated_factory()->GetPrototype(d);
  if (proto == nullptr) return corvane::Fail("unknown message type " + text::Quote(name));
  // The prototype stays with the factory; the caller owns the new, empty message.
  return std::unique_ptr<Message>(proto->New());
}

// Creates the store ahead of the first read; the tables themselves are still built on demand.
void InitTables() { GetStore(); }

}  // namespace corvane::jsonpb::internal
