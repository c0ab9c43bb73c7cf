// Plain JSON binding for records and lists: how the JSON-RPC client writes
// parameters and reads results that are not protocol messages.
//
// A record type names its JSON keys once, in declaration order:
//
//   struct Req { std::vector<std::string> Addresses; };
//   template <> struct corvane::jsonclient::JsonRecord<Req> {
//     static constexpr std::string_view name = "Req";
//     static constexpr auto fields = std::make_tuple(Field("addresses", &Req::Addresses));
//   };
//
// Supported field types: std::string, bool, every integer type, float,
// double, std::vector of a supported type, and records. Reading matches
// keys exactly first, then without regard to letter case, and ignores
// members that have no field. A value of the wrong JSON kind is a type
// error; decoding goes on and the first type error is reported at the end.
//
// Thread contract: thread-safe. Each type's table of operations is built
// once, on first use from any thread, and only read afterwards; ToJson and
// the readers may run on many threads at once. A value being written or
// read, and a ListSink, belong to one thread at a time.
#ifndef CORVANE_RPC_JSONCLIENT_JSON_RECORD_H_
#define CORVANE_RPC_JSONCLIENT_JSON_RECORD_H_

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <google/protobuf/message.h>

#include "corvane/common/error.h"
#include "corvane/common/text/json_escape.h"
#include "corvane/rpc/jsonclient/key_pattern.h"

namespace corvane::jsonclient {

template <typename R, typename F>
struct FieldDef {
  std::string_view key;
  F R::*member;
};

template <typename R, typename F>
constexpr FieldDef<R, F> Field(std::string_view key, F R::*member) {
  return {key, member};
}

// Specialise for each record type: `name` and `fields` as in the example.
template <typename T>
struct JsonRecord;

template <typename T, typename = void>
struct IsRecord : std::false_type {};
template <typename T>
struct IsRecord<T, std::void_t<decltype(JsonRecord<T>::fields)>> : std::true_type {};

// A list target that hands each decoded element to a callback instead of
// keeping it, so that answers of any length decode in constant memory. The
// element is reused: the callback must copy what it keeps. `Reset` runs
// when the list starts again (a repeated member, or a new value).
template <typename T, typename OnElement, typename OnReset>
struct ListSink {
  OnElement on_element;
  OnReset on_reset;
  T scratch{};
};

template <typename T, typename OnElement, typename OnReset>
ListSink<T, OnElement, OnReset> MakeListSink(OnElement on_element, OnReset on_reset) {
  return {std::move(on_element), std::move(on_reset), T{}};
}

// A JSON value kept as compact JSON text (members re-written in order,
// numbers and texts exactly as they stood, escapes and all).
struct RawJson {
  std::string text;
};

// The template machinery that the public templates (ToJson here, the JSON
// client's Call) are instantiated with in the user's code: each type's
// table of operations, built on first use from its JsonRecord, and the
// functions its entries call. It has to be in this installed header for
// that; nothing in it is for a user to call.
namespace internal {

enum class Kind {
  kString,
  kBool,
  kInteger,
  kFloat,
  kList,
  kRecord,
  kRaw,
  kPointer,
  kMessage
};

struct TypeOps;

struct FieldOps {
  std::string_view key;
  const TypeOps* ops;
  size_t offset;  // where the field lies in the record: readers reach it without a call
  const void* (*cget)(const void* record);
  void (*reset)(void* record);  // the field back to its zero value
  KeyPattern pattern;           // the key as a reader matches it first
  uint64_t bit;                 // 1 << (the field's place, modulo 64)

  void* get(void* record) const { return static_cast<char*>(record) + offset; }
};

// Type-erased operations on one C++ type, made once per type.
struct TypeOps {
  Kind kind;
  std::string_view name;  // as shown in type errors: "int64", "[]Account"
  // kString / kRaw
  void (*set_string)(void* target, std::string_view text) = nullptr;
  // kBool
  void (*set_bool)(void* target, bool value) = nullptr;
  // kInteger / kFloat: false when the number does not fit the type
  bool (*set_number)(void* target, std::string_view text) = nullptr;
  // kInteger: the same for a plain integer already read as sign and magnitude
  bool (*set_integer)(void* target, bool negative, uint64_t magnitude) = nullptr;
  // kList
  const TypeOps* elem = nullptr;
  void (*clear)(void* list) = nullptr;
  void* (*begin_elem)(void* list) = nullptr;
  void (*end_elem)(void* list) = nullptr;
  // A ListSink only: its element as the last one left it, not reset; the
  // reader resets what the next element does not set.
  void* (*reuse_elem)(void* list) = nullptr;
  size_t (*size)(const void* list) = nullptr;
  const void* (*at)(const void* list, size_t i) = nullptr;
  // kPointer (written only): the value pointed to, or null
  const void* (*deref)(const void* p) = nullptr;
  // kRecord
  const FieldOps* fields = nullptr;
  size_t nfields = 0;
  // writing scalars
  bool (*write)(const void* value, std::string* out) = nullptr;
};

template <typename T>
const TypeOps* OpsFor();

template <typename T>
constexpr std::string_view IntegerName() {
  if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_signed_v<T>) {
    if constexpr (sizeof(T) == 1) return "int8";
    else if constexpr (sizeof(T) == 2) return "int16";
    else if constexpr (sizeof(T) == 4) return "int32";
    else return "int64";
  } else {
    if constexpr (sizeof(T) == 1) return "uint8";
    else if constexpr (sizeof(T) == 2) return "uint16";
    else if constexpr (sizeof(T) == 4) return "uint32";
    else return "uint64";
  }
}

// The ECMAScript text of `v`; false for NaN and infinities, which JSON
// cannot hold.
bool WriteFloat(double v, std::string* out);
bool ParseFloat(std::string_view text, double* out);

// Writes a protocol message as a plain record: fields under their schema
// names in declaration order, empty fields left out, bytes in base64, 64-bit
// integers and enums as bare numbers, a oneof as "Value" holding its member.
std::string WritePlainMessage(const google::protobuf::Message& m, int indent, int depth,
                              std::string* out);

template <typename T>
std::string ListName() {
  return "[]" + std::string(OpsFor<T>()->name);
}

template <typename T>
void ResetValue(T& v);

// How far into an R its member lies, measured on one R made for that.
template <typename R, typename F>
size_t MemberOffset(F R::*member) {
  static const R probe{};
  return static_cast<size_t>(reinterpret_cast<const char*>(&(probe.*member)) -
                             reinterpret_cast<const char*>(&probe));
}

template <typename R, size_t... I>
const FieldOps* MakeFields(std::index_sequence<I...>) {
  static const FieldOps fields[] = {[]() {
    constexpr auto def = std::get<I>(JsonRecord<R>::fields);
    using F = std::remove_reference_t<decltype(std::declval<R&>().*(def.member))>;
    return FieldOps{
        def.key,
        OpsFor<F>(),
        MemberOffset(def.member),
        [](const void* r) -> const void* {
          return &(static_cast<const R*>(r)->*(std::get<I>(JsonRecord<R>::fields).member));
        },
        [](void* r) {
          ResetValue(static_cast<R*>(r)->*(std::get<I>(JsonRecord<R>::fields).member));
        },
        KeyPattern(def.key),
        uint64_t{1} << (I % 64)};
  }()...};
  return fields;
}

// Back to the zero value, keeping allocated capacity: a ListSink's scratch
// element is reset so before each element.
template <typename T>
void ResetValue(T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    v.clear();
  } else if constexpr (std::is_arithmetic_v<T>) {
    v = 0;
  } else if constexpr (IsRecord<T>::value) {
    std::apply([&v](const auto&... f) { (ResetValue(v.*(f.member)), ...); }, JsonRecord<T>::fields);
  } else if constexpr (requires { v.clear(); }) {
    v.clear();
  } else {
    v = T{};
  }
}

template <typename T>
const TypeOps* MakeOps() {
  if constexpr (std::is_same_v<T, std::string>) {
    static const TypeOps ops{
        .kind = Kind::kString,
        .name = "string",
        .set_string = [](void* t, std::string_view s) { static_cast<std::string*>(t)->assign(s); },
        .write =
            [](const void* v, std::string* out) {
              text::AppendJsonString(*static_cast<const std::string*>(v), out);
              return true;
            }};
    return &ops;
  } else if constexpr (std::is_same_v<T, bool>) {
    static const TypeOps ops{.kind = Kind::kBool,
                             .name = "bool",
                             .set_bool = [](void* t, bool b) { *static_cast<bool*>(t) = b; },
                             .write =
                                 [](const void* v, std::string* out) {
                                   out->append(*static_cast<const bool*>(v) ? "true" : "false");
                                   return true;
                                 }};
    return &ops;
  } else if constexpr (std::is_integral_v<T>) {
    static const TypeOps ops{
        .kind = Kind::kInteger,
        .name = IntegerName<T>(),
        .set_number =
            [](void* t, std::string_view s) {
              T v{};
              auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
              if (ec != std::errc() || p != s.data() + s.size()) return false;
              *static_cast<T*>(t) = v;
              return true;
            },
        .set_integer =
            [](void* t, bool negative, uint64_t mag) {
              using U = std::make_unsigned_t<T>;
              if constexpr (std::is_signed_v<T>) {
                const uint64_t limit =
                    static_cast<uint64_t>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
                if (mag > limit) return false;
                *static_cast<T*>(t) =
                    negative ? static_cast<T>(U(0) - static_cast<U>(mag)) : static_cast<T>(mag);
              } else {
                if (negative ? mag != 0 : mag > std::numeric_limits<T>::max()) return false;
                *static_cast<T*>(t) = static_cast<T>(mag);
              }
              return true;
            },
        .write =
            [](const void* v, std::string* out) {
              char buf[24];
              auto r = std::to_chars(buf, buf + sizeof buf, *static_cast<const T*>(v));
              out->append(buf, r.ptr);
              return true;
            }};
    return &ops;
  } else if constexpr (std::is_floating_point_v<T>) {
    static const TypeOps ops{.kind = Kind::kFloat,
                             .name = sizeof(T) == 4 ? "float32" : "float64",
                             .set_number =
                                 [](void* t, std::string_view s) {
                                   double v;
                                   if (!ParseFloat(s, &v)) return false;
                                   if constexpr (sizeof(T) == 4) {
                                     if (v > 3.4028234663852886e38 || v < -3.4028234663852886e38)
                                       return false;
                                   }
                                   *static_cast<T*>(t) = static_cast<T>(v);
                                   return true;
                                 },
                             .write =
                                 [](const void* v, std::string* out) {
                                   return WriteFloat(static_cast<double>(*static_cast<const T*>(v)),
                                                     out);
                                 }};
    return &ops;
  } else if constexpr (std::is_base_of_v<google::protobuf::Message, T>) {
    static const TypeOps ops{.kind = Kind::kMessage, .name = "message"};
    return &ops;
  } else if constexpr (IsRecord<T>::value) {
    constexpr size_t n = std::tuple_size_v<std::remove_const_t<decltype(JsonRecord<T>::fields)>>;
    static const TypeOps ops{.kind = Kind::kRecord,
                             .name = JsonRecord<T>::name,
                             .fields = MakeFields<T>(std::make_index_sequence<n>()),
                             .nfields = n};
    return &ops;
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON binding");
  }
}

template <typename T>
struct ListOps {
  static const TypeOps* Get() {
    static const std::string name = ListName<T>();
    static const TypeOps ops{
        .kind = Kind::kList,
        .name = name,
        .elem = OpsFor<T>(),
        .clear = [](void* l) { static_cast<std::vector<T>*>(l)->clear(); },
        .begin_elem = [](void* l) -> void* {
          return &static_cast<std::vector<T>*>(l)->emplace_back();
        },
        .end_elem = [](void*) {},
        .size = [](const void* l) { return static_cast<const std::vector<T>*>(l)->size(); },
        .at = [](const void* l, size_t i) -> const void* {
          return &(*static_cast<const std::vector<T>*>(l))[i];
        }};
    return &ops;
  }
};

template <typename T, typename E, typename R>
struct SinkOps {
  using Sink = ListSink<T, E, R>;
  static const TypeOps* Get() {
    static const std::string name = ListName<T>();
    static const TypeOps ops{
        .kind = Kind::kList,
        .name = name,
        .elem = OpsFor<T>(),
        .clear = [](void* l) { static_cast<Sink*>(l)->on_reset(); },
        .begin_elem = [](void* l) -> void* {
          auto* s = static_cast<Sink*>(l);
          ResetValue(s->scratch);
          return &s->scratch;
        },
        .end_elem =
            [](void* l) {
              auto* s = static_cast<Sink*>(l);
              s->on_element(s->scratch);
            },
        .reuse_elem = [](void* l) -> void* { return &static_cast<Sink*>(l)->scratch; }};
    return &ops;
  }
};

template <typename T>
struct OpsOf {
  static const TypeOps* Get() { return MakeOps<T>(); }
};
template <>
struct OpsOf<RawJson> {
  static const TypeOps* Get() {
    static const TypeOps ops{
        .kind = Kind::kRaw,
        .name = "RawJson",
        .set_string = [](void* t, std::string_view s) { static_cast<RawJson*>(t)->text.assign(s); },
        .write =
            [](const void* v, std::string* out) {
              const auto& raw = static_cast<const RawJson*>(v)->text;
              out->append(raw.empty() ? std::string_view("null") : std::string_view(raw));
              return true;
            }};
    return &ops;
  }
};
template <typename T>
struct OpsOf<std::vector<T>> {
  static const TypeOps* Get() { return ListOps<T>::Get(); }
};
// A pointer to a value is written as that value (null when it is null),
// so a parameter can refer to a large list instead of copying it.
template <typename T>
struct OpsOf<const T*> {
  static const TypeOps* Get() {
    static const TypeOps ops{
        .kind = Kind::kPointer,
        .name = OpsFor<T>()->name,
        .elem = OpsFor<T>(),
        .deref = [](const void* p) -> const void* { return *static_cast<const T* const*>(p); }};
    return &ops;
  }
};
template <typename T, typename E, typename R>
struct OpsOf<ListSink<T, E, R>> {
  static const TypeOps* Get() { return SinkOps<T, E, R>::Get(); }
};

template <typename T>
const TypeOps* OpsFor() {
  static const TypeOps* ops = OpsOf<T>::Get();
  return ops;
}

// Writes `value` of type `ops` as JSON; indent 0 is compact. Returns the
// writing error's message, or an empty text.
std::string WriteValue(const TypeOps* ops, const void* value, int indent, int depth,
                       std::string* out);

}  // namespace internal

// Writes `value` as compact JSON (indent 0) or indented by `indent` blanks
// per level. Fails for floating-point values that JSON cannot hold.
template <typename T>
[[nodiscard]] Result<std::string> ToJson(const T& value, int indent = 0) {
  std::string out;
  std::string err = internal::WriteValue(internal::OpsFor<T>(), &value, indent, 0, &out);
  if (!err.empty()) return Fail(std::move(err));
  return out;
}

}  // namespace corvane::jsonclient

#endif  // CORVANE_RPC_JSONCLIENT_JSON_RECORD_H_
