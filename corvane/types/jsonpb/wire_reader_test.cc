// The wire-form path of the reader against the reflection reader: each text
// is read into an empty and into a filled message of each type, and both
// paths must give the same message, or both refuse the text.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/types/jsonpb/internal/text.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "corvane/types/jsonpb/testing/fill.h"
#include "corvane/types/jsonpb/testing/wire_check.h"
#include "proto/blockchain.pb.h"
#include "test.pb.h"
#include "test2.pb.h"

namespace corvane::jsonpb {
namespace {

struct Case {
  const char* json;
  bool reads;  // by the default settings
};

// Runs every case on an empty message and on filled ones.
template <typename M>
void CheckAll(const std::vector<Case>& cases) {
  std::vector<M> starts(3);
  testing::Filler(1).Fill(&starts[1]);
  testing::Filler(2).Fill(&starts[2]);
  Unmarshaler lax;
  lax.AllowUnknownFields = true;
  lax.EnableUTF8BytesToString = true;
  const Unmarshaler strict;
  const Unmarshaler* const modes[] = {&strict, &lax};
  for (const Case& c : cases) {
    const std::string_view shown = std::string_view(c.json).substr(0, 300);
    for (size_t i = 0; i < starts.size(); ++i) {
      for (const Unmarshaler* u : modes) {
        const testing::WireCheck r = testing::CheckWireAgainstReflection(c.json, starts[i], *u);
        ASSERT_TRUE(r.parsed) << shown;
        EXPECT_EQ(r.difference, "") << shown << " (start " << i << ", lax " << (u == &lax) << ")";
        if (u == &strict) {
          EXPECT_EQ(r.wire_read, c.reads) << shown;
        }
      }
    }
  }
}

TEST(WireForm, Scalars) {
  CheckAll<jsonpbtest::Scalars>({
      {R"({})", true},
      {R"({"d":1.5,"f":-2.25,"i32":-1,"i64":"-9223372036854775808","u32":4294967295,)"
       R"("u64":"18446744073709551615","s32":-2147483648,"s64":"-5","fx32":7,"fx64":"8",)"
       R"("sfx32":-9,"sfx64":"-10","b":true,"str":"h\u00e9llo","by":"0x0102","color":"BLUE"})",
       true},
      {R"({"d":"NaN","f":"-Infinity","i32":"12","color":2,"opt":0,"b":false,"i64":0})", true},
      {R"({"d":null,"i32":null,"str":null,"inner":null,"opt":null,"by":null})", true},
      {R"({"d":-0,"f":-0,"i64":-0,"str":"\u0042LUE","color":"BLUE"})", true},
      {R"({"color":"\u0042LUE"})", false},
      {R"({"i32":"\u0031"})", false},
      {R"({"f":"\u004eaN"})", false},
      {R"({"inner":{"n":1,"s":"x"},"inner":{"s":"y"}})", true},
      {R"({"assetExec":"a","asset_exec":"b"})", true},
      {R"({"asset_exec":"b","assetExec":"a"})", true},
      {R"({"str":"z","d":2,"i32":3})", true},  // out of declaration order
      {R"({"by":"0X1"})", true},
      {R"({"by":"str://abc"})", true},
      {R"({"by":[]})", true},
      {R"({"by":""})", true},
      {R"({"by":"0x"})", true},
      {R"({"color":7})", true},  // open enums keep unknown numbers
      // A later member of the same field wins, even over a bad one.
      {R"({"by":"0x zz","str":"a","by":"0x00ff"})", true},
      {R"({"opt":"x","i32":1,"opt":null})", true},
      {R"({"i32":"x","inner":{"n":1},"i32":2})", true},
      {R"({"inner":{"n":"x"},"i32":1,"inner":{"n":2}})", true},
      {R"({"i32":"x","inner":{"n":1}})", false},
      {R"({"i32":1,"inner":{"n":"x"},"opt":2})", false},
      {R"({"by":"hello"})", false},
      {R"({"by":"0xzz"})", false},
      {R"({"by":1})", false},
      {R"({"i32":2147483648})", false},
      {R"({"i64":1.5})", false},
      {R"({"u32":-1})", false},
      {R"({"f":1e39})", false},
      {R"({"color":"PURPLE"})", false},
      {R"({"b":"true"})", false},
      {R"({"str":1})", false},
      {R"({"inner":{"n":1,"x":2}})", false},
      {R"({"i32":1,"nope":2})", false},
      {R"({"inner":[]})", false},
  });
}

TEST(WireForm, ListsMapsAndOneofs) {
  CheckAll<jsonpbtest::Repeated>({
      {R"({"d":[1,"NaN",null],"f":[0.5],"i32":[-1,"2",null],"i64":[],"u64":["1"],"b":[true,null],)"
       R"("str":["a",null,""],"by":["0x01",null,[],"str://x"],"color":["RED",1,null],)"
       R"("inner":[null,{"n":1},{}]})",
       true},
      {R"({"i32":null,"inner":null})", true},
      {R"({"color":"RED"})", false},
      {R"({"i32":{}})", false},
      {R"({"inner":[1]})", false},
  });
  CheckAll<jsonpbtest::Maps>({
      {R"({"ss":{"k":"v","":"e","k":"w"},"ii":{"15":1,"-2":"3"},"ls":{"9":null},)"
       R"("um":{"4":{"n":2},"5":null},"bc":{"true":"GREEN","false":null},"sb":{"a":"0x01","b":null},)"
       R"("ud":{"18446744073709551615":"NaN"}})",
       true},
      {R"({"ss":null,"um":{}})", true},
      {R"({"ii":{"x":1}})", false},
      {R"({"bc":{"1":"RED"}})", false},
      {R"({"ii":[1]})", false},
  });
  CheckAll<jsonpbtest::Oneofs>({
      {R"({"b":"7","before":1,"after":2})", true},
      {R"({"a":null})", true},
      {R"({"c":null,"e":"GREEN"})", true},
      {R"({"c":{"n":1},"a":"x"})", true},  // the later member wins
      {R"({"d":null})", true},
      {R"({"d":"0x05","e":null})", true},
      {R"({"after":1,"c":{"s":"q"}})", true},
      {R"({"c":{"n":"x"}})", false},
  });
}

TEST(WireForm, WellKnownTypesInside) {
  CheckAll<jsonpbtest::Wkts>({
      {R"({"dur":"1.5s","ts":"2023-11-14T22:13:20.12+01:00","dv":"2.5","fv":1,"i64v":"-7",)"
       R"("u64v":"9","i32v":3,"u32v":4,"bv":true,"sv":"s","byv":"0x0a","nv":null,)"
       R"("st":{"a":[1,{"b":null}],"c":"d"},"lv":[1,"x",true,null],"v":null,)"
       R"("any":{"@type":"type.googleapis.com/jsonpbtest.Inner","n":3},)"
       R"("anys":[{"@type":"type.googleapis.com/google.protobuf.Duration","value":"2s"}]})",
       true},
      {R"({"v":{"x":[]},"dv":null,"st":null})", true},
      {R"({"dur":"1x"})", false},
      {R"({"any":{"n":3}})", false},
  });
}

TEST(WireForm, Proto2GroupsAndClosedEnums) {
  CheckAll<jsonpbtest2::Plain>({
      {R"({"a":1,"grp":{"g":2,"s":"x"},"item":[{"v":"-3"},{},null],"child":{"z":5,"child":{"a":6}},)"
       R"("nums":[1,-1],"z":-7,"level":"HIGH","levels":["LOW",2],"data":"0xff"})",
       true},
      {R"({"level":5,"levels":[9,1]})", true},  // unknown numbers of a closed enum
      {R"({"grp":null,"item":null,"z":null})", true},
      {R"({"grp":{"g":"x"}})", false},
  });
}

// Long values need lengths of two and three bytes.
TEST(WireForm, LongValues) {
  const std::string hex(2 * 20000, 'a');
  const std::string long_str(300, 'q');
  const std::string json = R"({"txs":[{"payload":"0x)" + hex + R"(","to":")" + long_str +
                           R"("},{"payload":"0x01"}],"height":"5"})";
  CheckAll<types::Block>({{json.c_str(), true}});
}

// Objects nested deep, each with members out of order, are each read once
// (a path that read an object's members again at every level would not
// finish here).
TEST(WireForm, DeepMembersOutOfOrder) {
  std::string json;
  constexpr int kDepth = 60;
  for (int i = 0; i < kDepth; ++i) json += R"({"child":)";
  json += "{}";
  for (int i = 0; i < kDepth; ++i) json += R"(,"n":1,"n":2})";
  CheckAll<jsonpbtest::Nested>({{json.c_str(), true}});
}

// Nesting up to the JSON parser's limit goes through the wire form whole:
// the runtime's own recursion limit (100) does not cut it short.
TEST(WireForm, NestingUpToTheParserLimit) {
  constexpr int kDepth = 1000;
  std::string json;
  for (int i = 0; i < kDepth; ++i) json += R"({"child":)";
  json += R"({"n":7})";
  json.append(kDepth, '}');
  jsonpbtest::Nested m;
  ASSERT_TRUE(JSONToPB(json, &m));
  const jsonpbtest::Nested* at = &m;
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_TRUE(at->has_child()) << i;
    at = &at->child();
  }
  EXPECT_EQ(at->n(), 7);
  EXPECT_TRUE(
      testing::CheckWireAgainstReflection(json, jsonpbtest::Nested(), Unmarshaler()).wire_read);
}

// A message type with extension ranges, a well-known type and a class
// that is not generated are read through reflection only.
TEST(WireForm, WhichTypesItReads) {
  const auto readable = [](const Message& m) {
    return internal::WireReadable(m, internal::TableFor(m.GetDescriptor()));
  };
  EXPECT_TRUE(readable(types::BlockDetail()));
  EXPECT_TRUE(readable(jsonpbtest2::Plain()));
  EXPECT_FALSE(readable(jsonpbtest2::Req()));
  EXPECT_FALSE(readable(google::protobuf::Struct()));
  EXPECT_FALSE(readable(google::protobuf::Duration()));
}

// Plain digit texts, which the fast kinds read without the number grammar:
// lengths up to the 19 digits it takes, non-digits next to '0' and '9', and
// the limits of each kind. Anything it refuses goes to the full grammar, so
// false is never an error by itself.
TEST(WireForm, PlainIntegerTexts) {
  using internal::NumKind;
  struct Case {
    const char* text;
    NumKind kind;
    bool ok;
    uint64_t magnitude;  // for ok, the value (signed kinds: its magnitude)
  } cases[] = {
      {"0", NumKind::kInt64, true, 0},
      {"-0", NumKind::kInt64, true, 0},
      {"7", NumKind::kUInt32, true, 7},
      {"1234567", NumKind::kInt64, true, 1234567},
      {"12345678", NumKind::kInt64, true, 12345678},
      {"123456789", NumKind::kInt64, true, 123456789},
      {"9876543210123456", NumKind::kUInt64, true, 9876543210123456u},
      {"98765432101234567", NumKind::kUInt64, true, 98765432101234567u},
      {"1234567890123456789", NumKind::kUInt64, true, 1234567890123456789u},
      {"12345678901234567890", NumKind::kUInt64, false, 0},  // 20 digits: the grammar's
      {"9223372036854775807", NumKind::kInt64, true, 9223372036854775807u},
      {"9223372036854775808", NumKind::kInt64, false, 0},
      {"-9223372036854775808", NumKind::kInt64, true, 9223372036854775808u},
      {"9223372036854775808", NumKind::kUInt64, true, 9223372036854775808u},
      {"4294967295", NumKind::kUInt32, true, 4294967295u},
      {"4294967296", NumKind::kUInt32, false, 0},
      {"-2147483648", NumKind::kInt32, true, 2147483648u},
      {"-1", NumKind::kUInt64, false, 0},
      {"0123", NumKind::kInt64, false, 0},
      {"1234:678", NumKind::kInt64, false, 0},
      {"1234/678", NumKind::kInt64, false, 0},
      {"12345678:", NumKind::kInt64, false, 0},
      {"1234567/9", NumKind::kInt64, false, 0},
      {"a2345678", NumKind::kInt64, false, 0},
      {"1234567\xff", NumKind::kInt64, false, 0},
      {"", NumKind::kInt64, false, 0},
      {"-", NumKind::kInt64, false, 0},
      {"+1", NumKind::kInt64, false, 0},
      {" 1", NumKind::kInt64, false, 0},
      {"1.5", NumKind::kInt64, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    internal::Num n;
    ASSERT_EQ(internal::ParsePlainInteger(c.text, c.kind, &n), c.ok);
    if (!c.ok) continue;
    const bool is_signed = c.kind == NumKind::kInt64 || c.kind == NumKind::kInt32;
    if (is_signed) {
      const bool neg = c.text[0] == '-';
      EXPECT_EQ(n.i,
                neg ? static_cast<int64_t>(0 - c.magnitude) : static_cast<int64_t>(c.magnitude));
    } else {
      EXPECT_EQ(n.u, c.magnitude);
    }
  }
}

// Member names are matched by length class (word loads that overlap for 4
// to 16 characters, three characters below 4): every length, equal and with
// one character changed at each place.
TEST(WireForm, MemberNameMatching) {
  const std::string base = "abcdefghijklmnopqrstu";
  for (size_t n = 0; n < base.size(); ++n) {
    const std::string a = base.substr(0, n);
    EXPECT_TRUE(internal::MessageTable::SameName(a, std::string(a))) << n;
    EXPECT_FALSE(internal::MessageTable::SameName(a, base.substr(0, n + 1))) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string b = a;
      b[i] = '_';
      EXPECT_FALSE(internal::MessageTable::SameName(a, b)) << n << " " << i;
    }
  }
}

}  // namespace
}  // namespace corvane::jsonpb
