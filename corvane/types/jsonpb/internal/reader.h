// The reader's shared rules: which member of a JSON object is read into
// which field and in what order, how scalars are read by the field's type,
// and the reader that stores through reflection. The wire-form reader
// (wire_reader.h) follows the same rules.
//
// Thread contract: InitReader runs at start-up; afterwards reads may run on
// any number of threads at once, each writing only into its own target. A
// MemberPicker and a ThreadKept belong to the read that made them.
#ifndef CORVANE_TYPES_JSONPB_INTERNAL_READER_H_
#define CORVANE_TYPES_JSONPB_INTERNAL_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <simdjson.h>

#include "corvane/common/error.h"
#include "corvane/types/jsonpb/internal/source_marks.h"
#include "corvane/types/jsonpb/internal/table.h"
#include "corvane/types/jsonpb/internal/text.h"
#include "corvane/types/jsonpb/jsonpb.h"

namespace corvane::jsonpb::internal {

using simdjson::dom::element;

// A decoded scalar, before it is stored.
struct Scalar {
  bool present = false;  // false: null, the field stays as it was
  bool clear = false;    // bytes given as null: the field becomes unset
  Num num;
  bool b = false;
  int e = 0;
  std::string s;
};

// Reads `el` by the rules of the scalar field `fd`.
[[nodiscard]] Status ReadScalar(element el, const FieldDescriptor* fd, const Unmarshaler& u,
                                Scalar* out);

// A map key of a type other than string, read as the JSON text it holds.
[[nodiscard]] Status ReadMapKey(std::string_view key, const FieldDescriptor* kfd,
                                const Unmarshaler& u, Scalar* out);

// The value of a string field: `*present` is false for null.
[[nodiscard]] Status StringText(element el, std::string_view* out, bool* present);

// The value of a bytes field, before decoding: `*clear` for null; else
// either raw bytes (`hex` false) or hexadecimal text with its "0x" prefix.
struct BytesText {
  bool clear = false;
  bool hex = false;
  std::string_view text;
};
[[nodiscard]] Status ReadBytesText(element el, bool utf8, BytesText* out);

// Chooses, for each field of a message, the object member it is read from
// (the JSON name winning over the schema name, the last of repeated names),
// in reading order: fields in declaration order, oneof members after the
// rest. Members mostly come once each in declaration order outside oneofs,
// and are then taken as they come.
class MemberPicker {
 public:
  struct Pick {
    int index;  // the field's index in its table
    element value;
    bool oneof;  // read as the chosen member of its oneof
    bool json;   // the member was named by the JSON name,
    bool orig;   // and/or by the schema name
  };
  struct Picked {
    size_t begin = 0;  // the picks are [begin, end) of the stack
    size_t end = 0;
    bool has_unknown = false;
    std::string_view unknown;  // the first member that names no field
  };

  // Appends the picks for `obj` to the stack. Members named "[...]" go to
  // `extensions` when the type has extension ranges; "@type" is passed over
  // when `skip_type`.
  Picked Choose(simdjson::dom::object obj, const MessageTable& t, bool skip_type,
                std::vector<std::pair<std::string_view, element>>* extensions);
  const Pick& at(size_t k) const { return picks_[k]; }
  // Drops the picks of one object (`begin` from its Picked).
  void Pop(size_t begin) { picks_.resize(begin); }

 private:
  struct Slot {
    element json;
    element orig;
    bool has_json = false;
    bool has_orig = false;
  };
  std::vector<Pick> picks_;  // a stack of per-object picks
  std::vector<Slot> slots_;  // scratch for members out of order
};

// A value kept by each thread (a parser, a buffer), so that reads do not
// allocate its buffers anew each time. A read that starts while the
// thread's value is in use (a hook, a resolver or a map key reading JSON
// itself) gets a value of its own. Buffers grown beyond 16 MB are not kept.
template <typename T>
class ThreadKept {
 public:
  ThreadKept() {
    if (!Busy()) {
      Busy() = true;
      value_ = &Cached();
    } else {
      value_ = &own_;
    }
  }
  ~ThreadKept() {
    if (value_ == &own_) return;
    if (value_->capacity() > kKeepCapacity) {
      T fresh;
      std::swap(*value_, fresh);
    }
    Busy() = false;
  }
  ThreadKept(const ThreadKept&) = delete;
  ThreadKept& operator=(const ThreadKept&) = delete;
  T& get() { return *value_; }

 private:
  static constexpr size_t kKeepCapacity = size_t{16} << 20;
  static T& Cached() {
    thread_local T value;
    return value;
  }
  static bool& Busy() {
    thread_local bool busy = false;
    return busy;
  }
  T* value_;
  T own_;
};

using ThreadParser = ThreadKept<simdjson::dom::parser>;

// The reader's start-up table: the non-finite number texts and its errors.
void InitReader();
const Error& BytesFormatError();
const Error& EndOfInputError();

// The "unknown field %q in %v" error.
[[nodiscard]] Status UnknownField(std::string_view name, const MessageTable& t);

// Reads the JSON value `el` into `msg` (of table `t`) through reflection.
[[nodiscard]] Status ReadMessage(element el, Message* msg, const MessageTable& t,
                                 const Unmarshaler& u);

}  // namespace corvane::jsonpb::internal

#endif  // CORVANE_TYPES_JSONPB_INTERNAL_READER_H_
