/*
 * Pins down the exact JSON text and error messages that Marshaler and PBToJSON produce for the
 * test messages. Tests fill a message, pass it through Compact, Write or WriteError, and compare
 * the whole result, so a change of key order, spacing or escaping breaks them. Marshaler options
 * are plain members set before a call, and a default Marshaler leaves out unset fields. The later
 * tests plug in their own behaviour: a resolver that supplies the messages inside an Any, and a
 * message class that returns its own JSON.
 */
#include <cmath>
#include <limits>
#include <sstream>

#include <google/protobuf/util/time_util.h>
#include <gtest/gtest.h>

#include "corvane/types/jsonpb/internal/json_value.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "test.pb.h"
#include "test2.pb.h"

namespace corvane::jsonpb {
namespace {

using jsonpbtest::Inner;
using jsonpbtest::Maps;
using jsonpbtest::Oneofs;
using jsonpbtest::Repeated;
using jsonpbtest::Scalars;
using jsonpbtest::Wkts;

// A failed marshal is recorded as a non-fatal test failure and yields "", so the caller continues
// and its own comparison normally fails too. The streamed error() is evaluated only when the
// expectation fails, which is when an error exists.
std::string Write(const Marshaler& m, const Message& msg) {
  auto s = m.MarshalToString(&msg);
  EXPECT_TRUE(s) << s.error().message();
  return s ? *s : "";
}

std::string Compact(const Message& msg) { return Write(Marshaler(), msg); }

// Mirror of Write for inputs that must be refused. Dereferencing s in the streamed text is fine
// because gtest evaluates it only if the expectation fails, and then s holds a value. An
// unexpected success returns "", which matches no expected message.
std::string WriteError(const Marshaler& m, const Message& msg) {
  auto s = m.MarshalToString(&msg);
  EXPECT_FALSE(s) << *s;
  return s ? "" : s.error().message();
}

// Unset fields take a form that depends on their kind: 64-bit integers become quoted "0", singular
// bytes, messages and the optional field become null, lists [] and maps {}.
TEST(PBToJSON, WritesEveryUnsetField) {
  auto json = PBToJSON(Scalars());
  ASSERT_TRUE(json);
  EXPECT_EQ(
      *json,
      R"({"d":0,"f":0,"i32":0,"i64":"0","u32":0,"u64":"0","s32":0,"s64":"0","fx32":0,"fx64":"0",)"
      R"("sfx32":0,"sfx64":"0","b":false,"str":"","by":null,"color":"RED","inner":null,)"
      R"("assetExec":"","opt":null})");
  json = PBToJSON(Repeated());
  ASSERT_TRUE(json);
  EXPECT_EQ(
      *json,
      R"({"d":[],"f":[],"i32":[],"i64":[],"u64":[],"b":[],"str":[],"by":[],"color":[],"inner":[]})");
  json = PBToJSON(Maps());
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, R"({"ss":{},"ii":{},"ls":{},"um":{},"bc":{},"sb":{},"ud":{}})");
}

TEST(Marshal, SkipsDefaultsUnlessAsked) {
  Scalars s;
  EXPECT_EQ(Compact(s), "{}");
  s.set_d(-0.0);  // negative zero counts as zero
  s.set_opt(0);   // a field with presence is written when set, even at zero
  EXPECT_EQ(Compact(s), R"({"opt":0})");
  // NaN compares unequal to zero, so it is not skipped as a default. JSON has no literal for it,
  // hence the quoted string.
  s.set_d(std::nan(""));
  EXPECT_EQ(Compact(s), R"({"d":"NaN","opt":0})");
}

// Output follows the message's field order, not the order of the setters: i64 is set before i32
// but printed after it. The 64-bit limits are quoted because a reader that stores numbers as
// doubles would lose digits beyond 2^53.
TEST(Marshal, ScalarValues) {
  Scalars s;
  s.set_i64(5);
  s.set_i32(5);
  s.set_u64(std::numeric_limits<uint64_t>::max());
  s.set_s64(std::numeric_limits<int64_t>::min());
  s.set_b(true);
  s.set_by("\x01\xab");
  s.set_color(jsonpbtest::BLUE);
  s.mutable_inner()->set_n(1);
  EXPECT_EQ(
      Compact(s),
      R"({"i32":5,"i64":"5","u64":"18446744073709551615","s64":"-9223372036854775808","b":true,)"
      R"("by":"0x01ab","color":"BLUE","inner":{"n":1}})");
}

// Numbers use the fewest digits that read back to the same value, so 2^60 prints as
// 1152921504606847000. Plain notation covers magnitudes from 1e-6 up to but not including 1e21:
// 1e20 is written out, 1e21 is not, and 9.999999e-7 already needs an exponent. Exponents carry a
// sign but no zero padding.
TEST(Marshal, Numbers) {
  const struct {
    double v;
    bool is_float;
    const char* want;
  } cases[] = {
      {1e21, false, "1e+21"},
      {1e-7, false, "1e-7"},
      {100000, false, "100000"},
      {1e20, false, "100000000000000000000"},
      {0.000001, false, "0.000001"},
      {1.5e-10, false, "1.5e-10"},
      {-2.5, false, "-2.5"},
      {0.1, true, "0.1"},
      {3.4028234663852886e38, true, "3.4028235e+38"},
      {1.0 / 3, false, "0.3333333333333333"},
      {1e300, false, "1e+300"},
      {123456789, true, "123456790"},
      {1152921504606846976.0, false, "1152921504606847000"},
      {5e-324, false, "5e-324"},
      {1e-6, true, "0.000001"},
      {1.25e-6, false, "0.00000125"},
      {9.999999e-7, false, "9.999999e-7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    Scalars s;
    if (c.is_float) {
      // Narrowing to float matters to the digits expected: 0.1f widened to double would print
      // 0.10000000149011612, and 123456789 is stored as 123456792 but needs only the digits
      // 12345679. The float nearest 1e-6 lies slightly below the double 1e-6, so choosing the
      // notation by a double comparison would wrongly give it an exponent.
      s.set_f(static_cast<float>(c.v));
      EXPECT_EQ(Compact(s), std::string(R"({"f":)") + c.want + "}");
    } else {
      s.set_d(c.v);
      EXPECT_EQ(Compact(s), std::string(R"({"d":)") + c.want + "}");
    }
  }
  Repeated r;
  r.add_d(std::numeric_limits<double>::infinity());
  r.add_d(-std::numeric_limits<double>::infinity());
  r.add_f(std::nanf(""));
  EXPECT_EQ(Compact(r), R"({"d":["Infinity","-Infinity"],"f":["NaN"]})");
}

TEST(Marshal, StringEscapes) {
  const struct {
    std::string in;
    const char* want;
  } cases[] = {
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"\"\\\n\r\t", R"("\"\\\n\r\t")"},
      {std::string("\x01\x1f\b\f", 4), R"("\u0001\u001f\u0008\u000c")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"a\xffz", R"("a\ufffdz")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},            // cut short: each byte replaced
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // a surrogate is not UTF-8
      {"\xc0\xaf", R"("\ufffd\ufffd")"},            // overlong form
  };
  for (const auto& c : cases) {
    Scalars s;
    s.set_str(c.in);
    EXPECT_EQ(Compact(s), std::string(R"({"str":)") + c.want + "}") << c.want;
  }
}

// Bytes are written as 0x-prefixed hex by default. With EnableUTF8BytesToString, valid UTF-8 is
// written as text and still gets string escaping, while a value such as 0xff falls back to hex.
TEST(Marshal, Bytes) {
  Marshaler utf8;
  utf8.EnableUTF8BytesToString = true;
  Scalars s;
  s.set_by("abc");
  EXPECT_EQ(Compact(s), R"({"by":"0x616263"})");
  EXPECT_EQ(Write(utf8, s), R"({"by":"abc"})");
  s.set_by("\xff");
  EXPECT_EQ(Write(utf8, s), R"({"by":"0xff"})");
  s.set_by("<");
  EXPECT_EQ(Write(utf8, s), R"({"by":"\u003c"})");
  // Text that looks like a prefixed form is written unchanged.
  s.set_by("0x12");
  EXPECT_EQ(Write(utf8, s), R"({"by":"0x12"})");

  Oneofs o;
  // Empty bytes are written as "" without the 0x prefix, both here and as a list element below.
  o.set_d("");  // present but empty
  EXPECT_EQ(Compact(o), R"({"d":""})");
  Repeated r;
  r.add_by("");
  // The explicit length is needed because the value starts with a zero byte; as a plain C string
  // it would end up empty.
  r.add_by("\x00\x10", 2);
  EXPECT_EQ(Compact(r), R"({"by":["","0x0010"]})");
}

// A number without a name in the enum is written as a bare integer instead of failing. EnumsAsInts
// gives the same form to named values, and enum values inside a map are written by name as well.
TEST(Marshal, Enums) {
  Scalars s;
  s.set_color(static_cast<jsonpbtest::Color>(7));  // not defined by the enum
  EXPECT_EQ(Compact(s), R"({"color":7})");
  s.set_color(jsonpbtest::GREEN);
  Marshaler ints;
  ints.EnumsAsInts = true;
  EXPECT_EQ(Write(ints, s), R"({"color":1})");
  Maps m;
  (*m.mutable_bc())[true] = jsonpbtest::BLUE;
  (*m.mutable_bc())[false] = jsonpbtest::GREEN;
  EXPECT_EQ(Compact(m), R"({"bc":{"false":"GREEN","true":"BLUE"}})");
}

// Protobuf leaves map iteration order unspecified, so sorting is what makes the text repeatable.
// Integer keys are ordered by value before being quoted: 9 precedes 10, though as strings "10"
// would come first. The uint64 maximum must compare as unsigned, or it would land before 2. String
// keys go by byte, giving B, a<, b, and are escaped like string values.
TEST(Marshal, MapKeysAreSortedAndQuoted) {
  Maps m;
  (*m.mutable_ii())[10] = 1;
  (*m.mutable_ii())[9] = 2;
  (*m.mutable_ii())[-1] = 3;
  (*m.mutable_ls())[-5] = "x";
  (*m.mutable_ud())[18446744073709551615u] = 0.5;
  (*m.mutable_ud())[2] = 1;
  (*m.mutable_ss())["b"] = "1";
  (*m.mutable_ss())["a<"] = "2";
  (*m.mutable_ss())["B"] = "3";
  (*m.mutable_um())[3].set_n(4);
  EXPECT_EQ(Compact(m),
            R"({"ss":{"B":"3","a\u003c":"2","b":"1"},"ii":{"-1":3,"9":2,"10":1},)"
            R"("ls":{"-5":"x"},"um":{"3":{"n":4}},"ud":{"2":1,"18446744073709551615":0.5}})");
}

TEST(Marshal, OneofAtItsFirstMembersPlace) {
  Oneofs o;
  o.set_b(0);  // a set member is written even at zero
  Marshaler all;
  all.EmitDefaults = true;
  EXPECT_EQ(Write(all, o), R"({"before":0,"b":"0","after":0})");
  // An empty oneof leaves no trace even with EmitDefaults, unlike an unset message field, which
  // becomes null.
  o.clear_value();
  EXPECT_EQ(Write(all, o), R"({"before":0,"after":0})");
  // Setting e does not clear c, so the two do not share a oneof. RED is the enum's default, yet e
  // is written because it was explicitly set.
  o.mutable_c()->set_s("x");
  o.set_e(jsonpbtest::RED);
  EXPECT_EQ(Compact(o), R"({"c":{"s":"x"},"e":"RED"})");
}

TEST(Marshal, Names) {
  Scalars s;
  s.set_asset_exec("coins");
  EXPECT_EQ(Compact(s), R"({"assetExec":"coins"})");
  Marshaler orig;
  orig.OrigName = true;
  EXPECT_EQ(Write(orig, s), R"({"asset_exec":"coins"})");
}

TEST(Marshal, IndentLayout) {
  Marshaler m;
  m.Indent = "  ";
  Repeated r;
  r.add_i32(1);
  r.add_i32(2);
  r.add_inner()->set_n(3);
  // An element with nothing to write still gets its braces on separate lines with a blank line
  // between them, a layout the expected text below depends on.
  r.add_inner();
  EXPECT_EQ(Write(m, r),
            "{\n"
            "  \"i32\": [\n"
            "    1,\n"
            "    2\n"
            "  ],\n"
            "  \"inner\": [\n"
            "    {\n"
            "      \"n\": 3\n"
            "    },\n"
            "    {\n"
            "\n"
            "    }\n"
            "  ]\n"
            "}");
  Maps mp;
  (*mp.mutable_um())[1].set_s("a");
  EXPECT_EQ(Write(m, mp),
            "{\n"
            "  \"um\": {\n"
            "    \"1\": {\n"
            "      \"s\": \"a\"\n"
            "    }\n"
            "  }\n"
            "}");
  Scalars s;
  s.mutable_inner();
  EXPECT_EQ(Write(m, s), "{\n  \"inner\": {\n\n  }\n}");
  m.EmitDefaults = true;
  // The first 18 characters cover the opening brace, the whole empty list and the indent of the
  // next key. An empty list breaks the line but, unlike an empty message, has no blank line.
  EXPECT_EQ(Write(m, Repeated()).substr(0, 18), "{\n  \"d\": [\n  ],\n  ");
  EXPECT_EQ(Write(m, Inner()), "{\n  \"n\": 0,\n  \"s\": \"\"\n}");
  Marshaler tab;
  tab.Indent = "\t";
  EXPECT_EQ(Write(tab, Inner()), "{\n\n}");
}

// Wrapper messages are written as their bare value under the rules for plain fields: 64-bit
// integers quoted, bytes in hex.
TEST(Marshal, WellKnownTypes) {
  Wkts w;
  w.mutable_dur()->set_seconds(1);
  w.mutable_ts()->set_seconds(1700000000);
  w.mutable_ts()->set_nanos(120000000);
  w.mutable_dv()->set_value(1.5);
  w.mutable_fv()->set_value(0.25f);
  w.mutable_i64v()->set_value(-7);
  w.mutable_u64v()->set_value(8);
  // Calling the mutable accessor is enough to make the wrapper present, so its zero is written
  // even though EmitDefaults is off.
  w.mutable_i32v();
  w.mutable_bv()->set_value(true);
  w.mutable_sv()->set_value("s");
  w.mutable_byv()->set_value("\x01");
  EXPECT_EQ(Compact(w),
            R"({"dur":"1s","ts":"2023-11-14T22:13:20.120Z","dv":1.5,"fv":0.25,"i64v":"-7",)"
            R"("u64v":"8","i32v":0,"bv":true,"sv":"s","byv":"0x01"})");
  // A present BytesValue keeps its presence.
  w.Clear();
  w.mutable_byv();
  EXPECT_EQ(Compact(w), R"({"byv":""})");
}

// The fraction has 0, 3, 6 or 9 digits, the shortest group that loses nothing: 500000000 ns gives
// .500 and 1000 ns gives .000001. With zero seconds, the minus sign has to come from the nanos.
// The smallest int64_t is included because its magnitude does not fit in that type, so the seconds
// cannot simply be negated.
TEST(Marshal, DurationsAndTimestamps) {
  const struct {
    int64_t s;
    int32_t ns;
    const char* want;
  } durations[] = {
      {1, 0, R"("1s")"},
      {1, 500000000, R"("1.500s")"},
      {0, -500000000, R"("-0.500s")"},
      {-3, -1000, R"("-3.000001s")"},
      {0, 1, R"("0.000000001s")"},
      {0, 0, R"("0s")"},
      {std::numeric_limits<int64_t>::min(), 0, R"("-9223372036854775808s")"},
  };
  for (const auto& c : durations) {
    google::protobuf::Duration d;
    d.set_seconds(c.s);
    d.set_nanos(c.ns);
    EXPECT_EQ(Compact(d), c.want);
  }
  google::protobuf::Duration d;
  // One full second in nanos is just outside the exclusive bound. The next case is within range
  // but mixes signs, which a duration does not allow.
  d.set_nanos(1000000000);
  EXPECT_EQ(WriteError(Marshaler(), d), "ns out of range (-1000000000, 1000000000)");
  d.set_seconds(1);
  d.set_nanos(-1);
  EXPECT_EQ(WriteError(Marshaler(), d), "signs of seconds and nanos do not match");

  const struct {
    int64_t s;
    int32_t ns;
    const char* want;
  } times[] = {
      {0, 0, R"("1970-01-01T00:00:00Z")"},
      {-1, 999000000, R"("1969-12-31T23:59:59.999Z")"},
      {253402300799, 123456789, R"("9999-12-31T23:59:59.123456789Z")"},
      {253402300800, 0, R"("10000-01-01T00:00:00Z")"},
      {-62135596801, 0, R"("0000-12-31T23:59:59Z")"},
      {951782400, 1000, R"("2000-02-29T00:00:00.000001Z")"},
  };
  // Nanos count forward even before 1970, so -1 s plus 999000000 ns is 23:59:59.999, and negative
  // nanos are refused below. Years 0 and 10000 are still written rather than rejected.
  for (const auto& c : times) {
    google::protobuf::Timestamp t;
    t.set_seconds(c.s);
    t.set_nanos(c.ns);
    EXPECT_EQ(Compact(t), c.want);
  }
  google::protobuf::Timestamp t;
  t.set_nanos(-1);
  EXPECT_EQ(WriteError(Marshaler(), t), "ns out of range [0, 1000000000)");
}

TEST(Marshal, StructListValue) {
  google::protobuf::Struct st;
  (*st.mutable_fields())["b"].set_number_value(1);
  (*st.mutable_fields())["a"].set_string_value("x");
  auto* list = (*st.mutable_fields())["c"].mutable_list_value();
  list->add_values()->set_bool_value(true);
  list->add_values()->set_null_value(google::protobuf::NULL_VALUE);
  (*list->add_values()->mutable_struct_value()->mutable_fields())["k"].set_number_value(0.5);
  EXPECT_EQ(Compact(st), R"({"a":"x","b":1,"c":[true,null,{"k":0.5}]})");

  Marshaler m;
  m.Indent = " ";
  // With one space per level, columns show depth: "k" stands at three and its closing brace at
  // two, where a map field would have two and one.
  Wkts w;
  (*w.mutable_st()->mutable_fields())["k"].set_number_value(2);
  // Struct entries sit one level deeper than those of a map field.
  EXPECT_EQ(Write(m, w), "{\n \"st\": {\n   \"k\": 2\n  }\n}");

  // A Value with no kind set is an error, unlike one holding an explicit null_value, which prints
  // null. The bare ["z"] lookup below inserts such an empty Value, so the whole Struct fails.
  google::protobuf::Value nil;
  EXPECT_EQ(WriteError(Marshaler(), nil), "nil Value");
  (*st.mutable_fields())["z"];
  EXPECT_EQ(WriteError(Marshaler(), st), "nil Value");
}

// An ordinary message has its fields placed beside "@type", while a type with its own JSON form,
// such as Duration, goes under "value". The default lookup uses the name after the slash, as the
// error for no.Such shows.
TEST(Marshal, Any) {
  Inner inner;
  inner.set_n(5);
  Wkts w;
  w.mutable_any()->PackFrom(inner);
  EXPECT_EQ(Compact(w), R"({"any":{"@type":"type.googleapis.com/jsonpbtest.Inner","n":5}})");
  google::protobuf::Duration d;
  d.set_seconds(2);
  w.mutable_any()->PackFrom(d);
  EXPECT_EQ(Compact(w),
            R"({"any":{"@type":"type.googleapis.com/google.protobuf.Duration","value":"2s"}})");

  Marshaler m;
  m.Indent = "  ";
  EXPECT_EQ(Write(m, w),
            "{\n"
            "  \"any\": {\n"
            "    \"@type\": \"type.googleapis.com/google.protobuf.Duration\",\n"
            "    \"value\": \"2s\"\n"
            "  }\n"
            "}");
  w.mutable_any()->PackFrom(inner);
  EXPECT_EQ(Write(m, w),
            "{\n"
            "  \"any\": {\n"
            "    \"@type\": \"type.googleapis.com/jsonpbtest.Inner\",\n"
            "    \"n\": 5\n"
            "  }\n"
            "}");

  w.mutable_any()->set_type_url("example.com/no.Such");
  EXPECT_EQ(WriteError(Marshaler(), w), "unknown message type \"no.Such\"");
  w.mutable_any()->set_type_url("type.googleapis.com/jsonpbtest.Inner");
  // The type is known again, but 0xff is an unfinished varint, so the payload cannot be parsed and
  // the marshal fails.
  w.mutable_any()->set_value("\xff");
  EXPECT_FALSE(Marshaler().MarshalToString(&w));
}

class FixedResolver : public AnyResolver {
 public:
  // Matches the entire URL, with no stripping up to a slash, and hands over an empty Inner that
  // the marshaler then fills from the Any's value.
  [[nodiscard]] Result<std::unique_ptr<Message>> Resolve(std::string_view url) const override {
    if (url != "my/Inner") return Fail("no type for " + std::string(url));
    return std::unique_ptr<Message>(new Inner());
  }
};

TEST(Marshal, AnyResolver) {
  // The marshaler keeps only a pointer, so the resolver has to outlive its use. A resolver's error
  // reaches the caller with its text unchanged.
  FixedResolver resolver;
  Marshaler m;
  m.AnyResolver = &resolver;
  Inner inner;
  inner.set_s("v");
  google::protobuf::Any any;
  any.set_type_url("my/Inner");
  any.set_value(inner.SerializeAsString());
  EXPECT_EQ(Write(m, any), R"({"@type":"my/Inner","s":"v"})");
  any.set_type_url("other");
  EXPECT_EQ(WriteError(m, any), "no type for other");
}

TEST(Marshal, DeepAnyChainFails) {
  google::protobuf::Any any;
  Inner leaf;
  any.PackFrom(leaf);
  // Wrapping 2100 times goes past the 2000-level limit. Each payload is opaque bytes to its
  // parent, so protobuf's own parsing depth limit does not see the chain and the marshaler has to
  // count levels itself.
  for (int i = 0; i < 2100; ++i) {
    google::protobuf::Any outer;
    outer.PackFrom(any);
    any = std::move(outer);
  }
  EXPECT_EQ(WriteError(Marshaler(), any), "message nesting exceeds 2000 levels");
}

TEST(Marshal, NilRequiredAndExtensions) {
  auto r = Marshaler().MarshalToString(nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Marshal called with nil");

  jsonpbtest2::Req req;
  EXPECT_EQ(WriteError(Marshaler(), req), "required field \"id\" is not set");
  req.set_id(1);
  // The new item has no id, which shows that required fields are checked in nested messages too.
  // The error text gives only the field name, not the path to it.
  req.add_items();
  EXPECT_EQ(WriteError(Marshaler(), req), "required field \"id\" is not set");
  req.mutable_items(0)->set_id(2);
  // Extensions follow the regular fields, keyed by their full name in square brackets.
  req.SetExtension(jsonpbtest2::ext_num, 9);
  req.MutableExtension(jsonpbtest2::ext_req)->set_id(3);
  EXPECT_EQ(
      Compact(req),
      R"({"id":1,"items":[{"id":2}],"[jsonpbtest2.ext_num]":9,"[jsonpbtest2.ext_req]":{"id":3}})");
  Marshaler all;
  all.EmitDefaults = true;
  jsonpbtest2::Req one;
  // Fields here track presence, so an unset name is null under EmitDefaults, not "" as in Scalars.
  // Setting data to "" below makes it present, and it is then written without the option.
  one.set_id(1);
  EXPECT_EQ(Write(all, one),
            R"({"id":1,"name":null,"child":null,"items":[],"data":null,"opt":null})");
  one.set_data("");
  EXPECT_EQ(Compact(one), R"({"id":1,"data":""})");
}

TEST(Marshal, ToStream) {
  Inner inner;
  inner.set_n(1);
  std::ostringstream out;
  ASSERT_TRUE(Marshaler().Marshal(out, &inner));
  EXPECT_EQ(out.str(), R"({"n":1})");

  // A stream that fails: the first write error is the result.
  std::ostringstream bad;
  bad.setstate(std::ios::badbit);
  auto st = Marshaler().Marshal(bad, &inner);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "jsonpb: writing the output failed");

  // A failure leaves what was written so far.
  Wkts w;
  // dv is set first, but ts precedes it in field order. Its key is already in the stream when the
  // negative nanos are found, so the output stops right after the colon and callers must discard
  // it on failure.
  w.mutable_dv()->set_value(1);
  w.mutable_ts()->set_nanos(-1);
  std::ostringstream partial;
  EXPECT_FALSE(Marshaler().Marshal(partial, &w));
  EXPECT_EQ(partial.str(), R"({"ts":)");
}

// A hand-written message class that writes itself.
class SelfWriting : public google::protobuf::Message, public JSONPBMarshaler {
 public:
  [[nodiscard]] Result<std::string> MarshalJSONPB(const Marshaler&) const override {
    return std::string(R"({"z":1,"a":[1, 2]})");
  }
  Message* New(google::protobuf::Arena*) const override { return new SelfWriting; }
  // Borrows Inner's metadata although no Inner fields exist in this object. The marshaler must
  // therefore take the JSONPBMarshaler route before reading fields through reflection.
  google::protobuf::Metadata GetMetadata() const override { return Inner().GetMetadata(); }
  int GetCachedSize() const override { return 0; }
};

// The returned text is copied as is: z stays ahead of a, and the space inside the list survives.
TEST(Marshal, MessageThatWritesItself) {
  SelfWriting self;
  EXPECT_EQ(Compact(self), R"({"z":1,"a":[1, 2]})");
}

// Inside an Any, a self-written object is written again with "@type" and
// sorted keys, laid out as the platform's indented writer does.
TEST(Marshal, SelfWrittenObjectInsideAny) {
  std::string out;
  ASSERT_TRUE(internal::WithTypeMember(R"({"z":1,"a":{"b":[1, 2],"e":{}}})", "t/x", "", 0, &out));
  EXPECT_EQ(out, R"({"@type":"t/x","a":{"b":[1,2],"e":{}},"z":1})");
  out.clear();
  // Depth 1 puts members at two indents and the closing brace at one, while the opening brace has
  // none because it follows a key already on the line. Empty objects stay {} here, without the
  // blank line the marshaler gives empty messages.
  ASSERT_TRUE(internal::WithTypeMember(R"({"z":1,"a":{"b":[1, 2],"e":{}}})", "t/x", "  ", 1, &out));
  EXPECT_EQ(out,
            "{\n"
            "    \"@type\": \"t/x\",\n"
            "    \"a\": {\n"
            "      \"b\": [\n"
            "        1,\n"
            "        2\n"
            "      ],\n"
            "      \"e\": {}\n"
            "    },\n"
            "    \"z\": 1\n"
            "  }");
  // Only a complete JSON object can take the extra member, so an array and a truncated object are
  // both refused.
  EXPECT_FALSE(internal::WithTypeMember("[1]", "t/x", "", 0, &out));
  EXPECT_FALSE(internal::WithTypeMember("{", "t/x", "", 0, &out));
}

}  // namespace
}  // namespace corvane::jsonpb
