// Test helper: messages filled with generated values through reflection.
//
// Thread contract: a Filler is thread-compatible (its generator changes on
// every call): one per thread.
#ifndef CORVANE_TYPES_JSONPB_TESTING_FILL_H_
#define CORVANE_TYPES_JSONPB_TESTING_FILL_H_

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <google/protobuf/any.pb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/duration.pb.h>
#include <google/protobuf/message.h>

namespace corvane::jsonpb::testing {

// Fills a protobuf message with pseudo-random values by walking its descriptor and writing through
// reflection. The public entry recurses into sub-messages with a falling depth and hands scalar
// fields to one helper for singular fields and one for repeated ones, which in turn draw from the
// value generators. Four well-known types are handled by name first, because arbitrary field
// values would not have a valid JSON form. Every draw advances one shared generator, so a message
// depends on the seed and on everything drawn before it; adding, removing or reordering a draw
// changes all later values.
class Filler {
 public:
  explicit Filler(uint64_t seed) : rng_(seed) {}

  // Sets about two thirds of the fields of `m`, sub-messages down to
  // `depth` levels, lists of up to three elements, one member per oneof.
  void Fill(google::protobuf::Message* m, int depth = 3) {
    using google::protobuf::FieldDescriptor;
    const auto* d = m->GetDescriptor();
    const auto* r = m->GetReflection();
    if (d->full_name() == "google.protobuf.Any") {
      google::protobuf::Duration dur;
      dur.set_seconds(Int(1, 100));
      // The cast needs `m` to be the generated Any class, not a dynamic message of the same name.
      // Packing a real message gives a type URL that can be resolved, which random text would not.
      static_cast<google::protobuf::Any*>(m)->PackFrom(dur);
      return;
    }
    if (d->full_name() == "google.protobuf.Duration") {
      const int64_t s = Int(-1000000, 1000000);
      r->SetInt64(m, d->field(0), s);
      // Seconds and nanos of a Duration must not have opposite signs, so the nanos take the sign
      // of `s`: -5 seconds may go with -300000000 nanos.
      r->SetInt32(m, d->field(1),
                  static_cast<int32_t>(s < 0 ? -Int(0, 999999999) : Int(0, 999999999)));
      return;
    }
    if (d->full_name() == "google.protobuf.Timestamp") {
      // The bounds are the first second of year 1 and the last of year 9999, the range a Timestamp
      // allows; nanos count forward, so they stay non-negative even before 1970.
      r->SetInt64(m, d->field(0), Int(-62135596800, 253402300799));
      r->SetInt32(m, d->field(1), static_cast<int32_t>(Int(0, 999999999)));
      return;
    }
    if (d->full_name() == "google.protobuf.Value") {
      // At depth 0 just the scalar kinds 0 to 3 can be drawn, which ends the recursion. A Value at
      // depth 3 may hold a Struct at 2, whose map entry is filled at 1 and the Value inside it at
      // 0.
      switch (Int(0, depth > 0 ? 5 : 3)) {
        case 0: r->SetEnumValue(m, d->FindFieldByName("null_value"), 0); break;
        case 1: r->SetDouble(m, d->FindFieldByName("number_value"), Double()); break;
        case 2: r->SetString(m, d->FindFieldByName("string_value"), Text()); break;
        case 3: r->SetBool(m, d->FindFieldByName("bool_value"), Int(0, 1) == 1); break;
        case 4: Fill(r->MutableMessage(m, d->FindFieldByName("list_value")), depth - 1); break;
        default: Fill(r->MutableMessage(m, d->FindFieldByName("struct_value")), depth - 1); break;
      }
      return;
    }
    for (int i = 0; i < d->field_count(); ++i) {
      const FieldDescriptor* f = d->field(i);
      // Proto3 optional fields sit in synthetic oneofs, which are not real ones, so they are
      // handled in this loop.
      if (f->real_containing_oneof() != nullptr) continue;
      if (Int(0, 2) == 0) continue;
      if (f->is_repeated()) {
        const int n = static_cast<int>(Int(0, 3));
        for (int k = 0; k < n; ++k) {
          if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            // A map field comes here too, one entry message per element, so the same key can occur
            // twice until the message is serialized and parsed again.
            if (depth > 0) Fill(r->AddMessage(m, f), depth - 1);
          } else {
            Add(m, f);
          }
        }
      } else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        if (depth > 0) Fill(r->MutableMessage(m, f), depth - 1);
      } else {
        Set(m, f);
      }
    }
    for (int i = 0; i < d->real_oneof_decl_count(); ++i) {
      // Indexing with the real count works because descriptors list synthetic oneofs after the
      // real ones.
      const auto* o = d->oneof_decl(i);
      const FieldDescriptor* f = o->field(static_cast<int>(Int(0, o->field_count() - 1)));
      if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        // No depth check here, so the chosen member is present even at depth 0; below it a
        // negative depth acts like 0 in the `depth > 0` tests.
        Fill(r->MutableMessage(m, f), depth - 1);
      } else {
        Set(m, f);
      }
    }
  }

  // Both ends are included, and `lo` must not exceed `hi`.
  int64_t Int(int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng_);
  }

 private:
  // Half of the draws are the extremes. Narrowed to 32 bits by the callers, the minimum becomes 0
  // and the maximum -1, or 4294967295 when unsigned.
  int64_t Int64() {
    switch (Int(0, 3)) {
      case 0: return Int(-1000, 1000);
      case 1: return std::numeric_limits<int64_t>::min();
      case 2: return std::numeric_limits<int64_t>::max();
      default: return static_cast<int64_t>(rng_());
    }
  }
  // NaN is left out, since it does not equal itself and would spoil comparisons by value.
  double Double() {
    switch (Int(0, 4)) {
      case 0: return static_cast<double>(Int(-1000, 1000));
      case 1:
        // Spans the smallest subnormal, 2^-1074, up to 2^20 * 2^1000 = 2^1020, which is still
        // finite.
        return std::ldexp(static_cast<double>(Int(1, 1 << 20)), static_cast<int>(Int(-1074, 1000)));
      case 2: return std::numeric_limits<double>::infinity();
      case 3: return -1e21;
      default: return std::uniform_real_distribution<double>(-1, 1)(rng_);
    }
  }
  std::string Text() {
    static const char* const kPieces[] = {"a",
                                          "Z",
                                          "0",
                                          " ",
                                          "<",
                                          ">",
                                          "&",
                                          "\"",
                                          "\\",
                                          "\n",
                                          "\t",
                                          "\x01",
                                          "\xc3\xa9",
                                          "\xe2\x80\xa8",
                                          "\xf0\x9f\x98\x80",
                                          "0x",
                                          "str://"};
    std::string s;
    // The index bound 16 belongs to the 17 pieces and must change with them. Each piece is whole
    // UTF-8, so any joining of them is valid in a string field.
    for (int i = 0, n = static_cast<int>(Int(0, 8)); i < n; ++i) s += kPieces[Int(0, 16)];
    return s;
  }
  std::string Bytes() {
    std::string s(static_cast<size_t>(Int(0, 40)), '\0');
    for (char& c : s) c = static_cast<char>(Int(0, 255));
    return s;
  }

  void Set(google::protobuf::Message* m, const google::protobuf::FieldDescriptor* f) {
    using google::protobuf::FieldDescriptor;
    const auto* r = m->GetReflection();
    switch (f->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32: r->SetInt32(m, f, static_cast<int32_t>(Int64())); break;
      case FieldDescriptor::CPPTYPE_INT64: r->SetInt64(m, f, Int64()); break;
      case FieldDescriptor::CPPTYPE_UINT32:
        r->SetUInt32(m, f, static_cast<uint32_t>(Int64()));
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        r->SetUInt64(m, f, static_cast<uint64_t>(Int64()));
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE: r->SetDouble(m, f, Double()); break;
      case FieldDescriptor::CPPTYPE_FLOAT:
        // At most 100000 / 64 = 1562.5 in magnitude; such multiples of 1/64 are exact in a float.
        r->SetFloat(m, f, static_cast<float>(Int(-100000, 100000)) / 64);
        break;
      case FieldDescriptor::CPPTYPE_BOOL: r->SetBool(m, f, Int(0, 1) == 1); break;
      case FieldDescriptor::CPPTYPE_ENUM: {
        const auto* e = f->enum_type();
        // Draws a position among the declared values, then takes its number, so enums with gaps or
        // negative numbers work.
        r->SetEnumValue(m, f, e->value(static_cast<int>(Int(0, e->value_count() - 1)))->number());
        break;
      }
      case FieldDescriptor::CPPTYPE_STRING:
        // Bytes and string fields share one C++ type; just bytes may hold data that is not UTF-8.
        r->SetString(m, f, f->type() == FieldDescriptor::TYPE_BYTES ? Bytes() : Text());
        break;
      case FieldDescriptor::CPPTYPE_MESSAGE: break;
    }
  }
  // Repeated counterpart of Set: reflection has separate calls for appending, and the Set calls
  // abort on a repeated field. Keep the value choices of both in step.
  void Add(google::protobuf::Message* m, const google::protobuf::FieldDescriptor* f) {
    using google::protobuf::FieldDescriptor;
    const auto* r = m->GetReflection();
    switch (f->cpp_type()) {
      case FieldDescriptor::CPPTYPE_INT32: r->AddInt32(m, f, static_cast<int32_t>(Int64())); break;
      case FieldDescriptor::CPPTYPE_INT64: r->AddInt64(m, f, Int64()); break;
      case FieldDescriptor::CPPTYPE_UINT32:
        r->AddUInt32(m, f, static_cast<uint32_t>(Int64()));
        break;
      case FieldDescriptor::CPPTYPE_UINT64:
        r->AddUInt64(m, f, static_cast<uint64_t>(Int64()));
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE: r->AddDouble(m, f, Double()); break;
      case FieldDescriptor::CPPTYPE_FLOAT:
        r->AddFloat(m, f, static_cast<float>(Int(-100000, 100000)) / 64);
        break;
      case FieldDescriptor::CPPTYPE_BOOL: r->AddBool(m, f, Int(0, 1) == 1); break;
      case FieldDescriptor::CPPTYPE_ENUM: {
        const auto* e = f->enum_type();
        r->AddEnumValue(m, f, e->value(static_cast<int>(Int(0, e->value_count() - 1)))->number());
        break;
      }
      case FieldDescriptor::CPPTYPE_STRING:
        r->AddString(m, f, f->type() == FieldDescriptor::TYPE_BYTES ? Bytes() : Text());
        break;
      case FieldDescriptor::CPPTYPE_MESSAGE: break;
    }
  }

  std::mt19937_64 rng_;
};

}  // namespace corvane::jsonpb::testing

#endif  // CORVANE_TYPES_JSONPB_TESTING_FILL_H_
