/*
 * Checks how JSON text is read into protobuf messages, by value conversion, field matching, error
 * texts and stream handling, and how the writer's output reads back. Expected successes often go
 * through a helper that reads from a stream and returns the filled message; expected failures go
 * through one that decodes a single value and returns the error text. A decoder keeps its position
 * between calls, so several tests take values from one decoder in turn until it reports the end.
 * Messages are often filled before a read, so that a field left alone can be told from one that
 * was overwritten. The later tests cover chunk edges, size and nesting bounds, buffers kept per
 * thread, concurrent use and a message type that does its own reading.
 */
#include <cmath>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>
#include <atomic>

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "corvane/types/jsonpb/internal/reader.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "test.pb.h"
#include "test2.pb.h"

namespace corvane::jsonpb {
namespace {

using google::protobuf::util::MessageDifferencer;
using jsonpbtest::Inner;
using jsonpbtest::Maps;
using jsonpbtest::Oneofs;
using jsonpbtest::Repeated;
using jsonpbtest::Scalars;
using jsonpbtest::Wkts;

// Reads through the stream entry point. A failure is recorded without stopping the test, and the
// message is returned as far as it was filled, so the caller's own checks still run on it.
template <typename M>
M Read(std::string_view json, const Unmarshaler& u = Unmarshaler()) {
  M m;
  std::istringstream in{std::string(json)};
  auto st = u.Unmarshal(in, &m);
  EXPECT_TRUE(st) << json << ": " << st.error().message();
  return m;
}

// Decodes one value into the caller's message and returns the error text. Nothing is cleared
// first, so a message used for several calls keeps what earlier ones stored. An unexpected success
// is recorded and gives an empty string, which also fails a comparison with a real error text.
std::string ReadError(std::string_view json, Message* m, const Unmarshaler& u = Unmarshaler()) {
  Decoder dec(json);
  auto st = u.UnmarshalNext(dec, m);
  EXPECT_FALSE(st) << json;
  return st ? "" : st.error().message();
}

TEST(JSONToPB, BytesForms) {
  const struct {
    const char* json;
    std::string want;
  } cases[] = {
      {R"("0x01ab")", "\x01\xab"},
      {R"("0X1")", "\x01"},
      {R"("0x")", ""},
      {R"("")", ""},
      {R"("str://abc")", "abc"},
      {R"("str://")", ""},
      {"[]", ""},
      {R"("0xABcd")", "\xab\xcd"},
  };
  for (const auto& c : cases) {
    Scalars s;
    // The old value shows that the empty forms really overwrite the field and are not skipped.
    s.set_by("old");
    ASSERT_TRUE(JSONToPB(std::string(R"({"by":)") + c.json + "}", &s)) << c.json;
    EXPECT_EQ(s.by(), c.want) << c.json;
  }
  // Null empties a bytes field, whereas null leaves a number or string field as it was (see
  // NullsAndReplacement).
  Scalars s;
  s.set_by("old");
  ASSERT_TRUE(JSONToPB(R"({"by":null})", &s));
  EXPECT_EQ(s.by(), "");

  Unmarshaler utf8;
  utf8.EnableUTF8BytesToString = true;
  EXPECT_EQ(Read<Scalars>(R"({"by":"hello"})", utf8).by(), "hello");
  EXPECT_EQ(Read<Scalars>(R"({"by":"str://x"})", utf8).by(), "x");

  // Without the option, unprefixed text is an error even where it would be valid base64, as "AQI="
  // is.
  for (const char* bad : {R"({"by":"hello"})", R"({"by":"AQI="})", R"({"by":"s"})"}) {
    Scalars t;
    Decoder dec(bad);
    auto st = Unmarshaler().UnmarshalNext(dec, &t);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error() == ErrBytesFormat()) << bad;
  }
  // The position counts from the start of the string, prefix included: the first z of 0xzz is at
  // 2, and a bad character after 32 good digits is at 2 + 32 = 34.
  EXPECT_EQ(ReadError(R"({"by":"0xzz"})", &s), "invalid hex character 'z' at position 2");
  EXPECT_EQ(ReadError(R"({"by":"0x0123456789abcdef0123456789ABCDEFg0"})", &s),
            "invalid hex character 'g' at position 34");
  // 37 digits make 19 bytes: the added zero shifts each digit by one place, so the result starts
  // 00 01 12, not 00 11 22.
  EXPECT_EQ(ToHex(Read<Scalars>(R"({"by":"0x00112233445566778899AABBCCDDEEFF00112"})").by()),
            "0x000112233445566778899aabbccddeeff00112");
  EXPECT_EQ(ReadError(R"({"by":12})", &s),
            "json: cannot unmarshal number into value of type bytes");
  EXPECT_EQ(ReadError(R"({"by":[1]})", &s),
            "json: cannot unmarshal array into value of type bytes");

  // Null and "" inside a repeated bytes field each become an empty element, so later elements keep
  // their index.
  Repeated r = Read<Repeated>(R"({"by":["0x01","",null,"str://a"]})");
  ASSERT_EQ(r.by_size(), 4);
  EXPECT_EQ(r.by(0), "\x01");
  EXPECT_EQ(r.by(2), "");
  EXPECT_EQ(r.by(3), "a");
}

// A field answers to its lowerCamelCase name and to its declared name. When both are present the
// camelCase one wins, whichever comes first in the text.
TEST(JSONToPB, BothNamesOfAField) {
  EXPECT_EQ(Read<Scalars>(R"({"assetExec":"a"})").asset_exec(), "a");
  EXPECT_EQ(Read<Scalars>(R"({"asset_exec":"b"})").asset_exec(), "b");
  EXPECT_EQ(Read<Scalars>(R"({"assetExec":"a","asset_exec":"b"})").asset_exec(), "a");
  EXPECT_EQ(Read<Scalars>(R"({"asset_exec":"b","assetExec":"a"})").asset_exec(), "a");
  // A repeated key: the last one counts.
  EXPECT_EQ(Read<Scalars>(R"({"str":"1","str":"2"})").str(), "2");
  // The repeated key still counts as the same field when other members stand between its two uses.
  EXPECT_EQ(Read<Scalars>(R"({"asset_exec":"1","i32":2,"d":1,"asset_exec":"3"})").asset_exec(),
            "3");
  // The last-one-counts rule applies within one spelling: "3" replaces "1" under asset_exec, but
  // assetExec still has precedence, so "2" is the result.
  EXPECT_EQ(
      Read<Scalars>(R"({"asset_exec":"1","d":1,"assetExec":"2","asset_exec":"3"})").asset_exec(),
      "2");
  // Out of declaration order, the failure is still the first field's.
  Scalars s;
  EXPECT_FALSE(JSONToPB(R"({"i64":"x","d":"y","str":"z"})", &s));
  // The field d is declared before i64, so the error quotes d's text y although i64's bad value is
  // met first in the input.
  EXPECT_EQ(ReadError(R"({"i64":"x","d":"y"})", &s), "json: invalid number literal \"y\"");
}

TEST(JSONToPB, UnknownFields) {
  Scalars s;
  EXPECT_EQ(ReadError(R"({"i32":1,"nope":2})", &s), "unknown field \"nope\" in jsonpbtest.Scalars");
  EXPECT_EQ(s.i32(), 1);  // fields before the failure are kept
  Inner in;
  // The error names the message type that lacks the field, here the nested one and not the outer
  // one.
  EXPECT_EQ(ReadError(R"({"inner":{"x":1}})", &s), "unknown field \"x\" in jsonpbtest.Inner");
  Unmarshaler lax;
  // An unknown member is passed over together with its whole nested value, and reading goes on
  // with the member after it.
  lax.AllowUnknownFields = true;
  EXPECT_EQ(Read<Scalars>(R"({"nope":{"deep":[1]},"i32":3})", lax).i32(), 3);
}

// Numeric fields take bare numbers and quoted ones alike, and blanks inside the quotes are
// ignored, as " 7 " shows. The values sit at the ends of their ranges, where a wrong width or sign
// would show.
TEST(JSONToPB, Numbers) {
  Scalars s = Read<Scalars>(
      R"({"i64":12,"u64":"18446744073709551615","i32":"-5","s64":"-9223372036854775808",)"
      R"("u32":4294967295,"d":"1.5","f":"3","fx64":" 7 ","sfx32":-0})");
  EXPECT_EQ(s.i64(), 12);
  EXPECT_EQ(s.u64(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(s.i32(), -5);
  EXPECT_EQ(s.s64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(s.u32(), 4294967295u);
  EXPECT_EQ(s.d(), 1.5);
  EXPECT_EQ(s.f(), 3.0f);
  EXPECT_EQ(s.fx64(), 7u);
  // Exact: no detour through floating point.
  EXPECT_EQ(Read<Scalars>(R"({"i64":"9007199254740993"})").i64(), 9007199254740993);
  // This is 2^53 + 1, the first positive integer a double cannot hold; going through one would
  // give 9007199254740992.
  EXPECT_EQ(Read<Scalars>(R"({"i64":9007199254740993})").i64(), 9007199254740993);
  // The quoted word null is accepted by an integer field, which ends up as 0.
  EXPECT_EQ(Read<Scalars>(R"({"i64":"null"})").i64(), 0);

  // A bare number is quoted in the error in a normalised form, so 1e3 shows as 1000 and 1e39 as
  // 1e+39. A number given as a string is quoted as it was written. Exponent forms are refused for
  // integers even when the value is whole.
  const struct {
    const char* json;
    const char* error;
  } bad[] = {
      {R"({"i64":1.5})", "json: cannot unmarshal number 1.5 into value of type int64"},
      {R"({"i64":1e3})", "json: cannot unmarshal number 1000 into value of type int64"},
      {R"({"i64":"1e3"})", "json: cannot unmarshal number 1e3 into value of type int64"},
      {R"({"i32":2147483648})",
       "json: cannot unmarshal number 2147483648 into value of type int32"},
      {R"({"u32":-1})", "json: cannot unmarshal number -1 into value of type uint32"},
      {R"({"u64":"18446744073709551616"})",
       "json: cannot unmarshal number 18446744073709551616 into value of type uint64"},
      {R"({"i64":"12a"})", "json: invalid number literal \"12a\""},
      {R"({"i64":""})", "json: invalid number literal \"\""},
      {R"({"i64":true})", "json: cannot unmarshal bool into value of type int64"},
      {R"({"i64":[1]})", "json: cannot unmarshal array into value of type int64"},
      {R"({"f":1e39})", "json: cannot unmarshal number 1e+39 into value of type float"},
      {R"({"f":"1e39"})", "json: cannot unmarshal number 1e39 into value of type float"},
      {R"({"d":"1e400"})", "json: cannot unmarshal number 1e400 into value of type double"},
      {R"({"b":"true"})", "json: cannot unmarshal string into value of type bool"},
      {R"({"str":5})", "json: cannot unmarshal number into value of type string"},
  };
  for (const auto& c : bad) {
    Scalars t;
    EXPECT_EQ(ReadError(c.json, &t), c.error);
  }
  // The non-finite texts.
  Repeated r = Read<Repeated>(R"({"d":["NaN","Infinity","-Infinity",2],"f":["-Infinity"]})");
  ASSERT_EQ(r.d_size(), 4);
  // NaN is unequal to itself, so an equality check could not confirm it.
  EXPECT_TRUE(std::isnan(r.d(0)));
  EXPECT_EQ(r.d(1), std::numeric_limits<double>::infinity());
  EXPECT_EQ(r.d(2), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(r.f(0), -std::numeric_limits<float>::infinity());
  // A value too small for a float becomes 0 without an error, while one too large, such as 1e39
  // above, is refused.
  EXPECT_EQ(Read<Scalars>(R"({"f":1e-50})").f(), 0.0f);
}

// An enum is read from its name or its number. A number without a name, such as 77, is kept, but
// an unknown name is an error.
TEST(JSONToPB, Enums) {
  EXPECT_EQ(Read<Scalars>(R"({"color":"BLUE"})").color(), jsonpbtest::BLUE);
  EXPECT_EQ(Read<Scalars>(R"({"color":2})").color(), jsonpbtest::BLUE);
  EXPECT_EQ(Read<Scalars>(R"({"color":77})").color(), 77);
  Scalars s;
  EXPECT_EQ(ReadError(R"({"color":"PURPLE"})", &s),
            "unknown value \"PURPLE\" for enum jsonpbtest.Color");
  // A quoted number is looked up as a name, so "2" fails where a bare 2 gives BLUE.
  EXPECT_EQ(ReadError(R"({"color":"2"})", &s), "unknown value \"2\" for enum jsonpbtest.Color");
  Repeated r = Read<Repeated>(R"({"color":["GREEN",2]})");
  ASSERT_EQ(r.color_size(), 2);
  EXPECT_EQ(r.color(0), jsonpbtest::GREEN);
  // A single name is not taken as a list of one; the error calls the target "list".
  EXPECT_EQ(ReadError(R"({"color":"GREEN"})", &r),
            "invalid target \"list\" for enum jsonpbtest.Color");
  // JSON keys are strings, so bool keys arrive as "true" and "false", while the enum values may be
  // a name or a number as elsewhere.
  Maps m = Read<Maps>(R"({"bc":{"true":"BLUE","false":1}})");
  EXPECT_EQ(m.bc().at(true), jsonpbtest::BLUE);
  EXPECT_EQ(m.bc().at(false), jsonpbtest::GREEN);
}

TEST(JSONToPB, NullsAndReplacement) {
  Scalars s;
  s.mutable_inner()->set_n(4);
  s.set_i32(3);
  s.set_str("keep");
  // Null for these fields means no change: it neither clears the value nor reports an error.
  ASSERT_TRUE(JSONToPB(R"({"inner":null,"i32":null,"str":null})", &s));
  EXPECT_EQ(s.inner().n(), 4);
  EXPECT_EQ(s.i32(), 3);
  EXPECT_EQ(s.str(), "keep");
  ASSERT_TRUE(JSONToPB(R"({"inner":{"s":"x"}})", &s));
  EXPECT_EQ(s.inner().n(), 0);  // the whole sub-message is replaced
  EXPECT_EQ(s.inner().s(), "x");
  Scalars fresh;
  // Null must not create the sub-message either, since presence can be observed.
  ASSERT_TRUE(JSONToPB(R"({"inner":null})", &fresh));
  EXPECT_FALSE(fresh.has_inner());

  Repeated r;
  r.add_i32(1);
  ASSERT_TRUE(JSONToPB(R"({"i32":null})", &r));
  EXPECT_EQ(r.i32_size(), 1);
  // An array replaces the old elements: the 1 stored before is gone, so the size is 2 and not 3.
  ASSERT_TRUE(JSONToPB(R"({"i32":[5,6]})", &r));
  EXPECT_EQ(r.i32_size(), 2);
  EXPECT_EQ(r.i32(0), 5);
  // An empty array clears the field, unlike null. A null element in a list of messages still takes
  // a place, which is why {"n":1} is found at index 1.
  ASSERT_TRUE(JSONToPB(R"({"i32":[],"inner":[null,{"n":1}]})", &r));
  EXPECT_EQ(r.i32_size(), 0);
  ASSERT_EQ(r.inner_size(), 2);
  EXPECT_EQ(r.inner(1).n(), 1);

  // The whole input null: nothing changes, no error.
  ASSERT_TRUE(JSONToPB("null", &s));
  EXPECT_EQ(s.str(), "keep");
  // Fields missing from the object keep their values; a read does not clear the message first.
  ASSERT_TRUE(JSONToPB(" {} ", &s));
  EXPECT_EQ(s.str(), "keep");
  EXPECT_EQ(ReadError("[]", &s),
            "json: cannot unmarshal array into value of type jsonpbtest.Scalars");
}

TEST(JSONToPB, MapsAndOneofs) {
  // Each key string is parsed as the map's key type, so "15" and "-2" become integers and
  // 18446744073709551615 must fit an unsigned 64-bit key exactly. Values follow the same rules as
  // ordinary fields, quoted numbers and NaN included.
  Maps m = Read<Maps>(R"({"ii":{"15":1,"-2":"3"},"ls":{"9":"x"},"um":{"4":{"n":2}},"ss":{"k":"v"},)"
                      R"("ud":{"18446744073709551615":"NaN"},"sb":{"a":"0x01"}})");
  EXPECT_EQ(m.ii().at(15), 1);
  EXPECT_EQ(m.ii().at(-2), 3);
  EXPECT_EQ(m.ls().at(9), "x");
  EXPECT_EQ(m.um().at(4).n(), 2);
  EXPECT_EQ(m.ss().at("k"), "v");
  EXPECT_TRUE(std::isnan(m.ud().at(18446744073709551615u)));
  EXPECT_EQ(m.sb().at("a"), "\x01");
  Maps bad;
  EXPECT_FALSE(JSONToPB(R"({"ii":{"x":1}})", &bad));
  EXPECT_FALSE(JSONToPB(R"({"bc":{"1":"RED"}})", &bad));
  EXPECT_FALSE(JSONToPB(R"({"ii":[1]})", &bad));
  // A present map replaces the whole map.
  Maps keep = Read<Maps>(R"({"ii":{"1":1}})");
  // The entry for key 1 does not survive, so the size is 1 and not 2.
  ASSERT_TRUE(JSONToPB(R"({"ii":{"2":2}})", &keep));
  EXPECT_EQ(keep.ii().size(), 1u);
  EXPECT_EQ(keep.ii().count(2), 1u);

  EXPECT_EQ(Read<Oneofs>(R"({"b":"7"})").b(), 7);
  EXPECT_EQ(Read<Oneofs>(R"({"c":{"n":1}})").c().n(), 1);
  // Null for a oneof member still selects that member, although a null for an ordinary field
  // changes nothing.
  Oneofs o = Read<Oneofs>(R"({"a":null})");
  EXPECT_EQ(o.value_case(), Oneofs::kA);
  // The same holds for a message member, and reading e and before does not disturb the choice.
  o = Read<Oneofs>(R"({"c":null,"e":"GREEN","before":1})");
  EXPECT_EQ(o.value_case(), Oneofs::kC);
  EXPECT_EQ(o.e(), jsonpbtest::GREEN);
  EXPECT_EQ(o.before(), 1);
  // An empty string selects its member as well: the choice depends on the key being present, not
  // on the value.
  o = Read<Oneofs>(R"({"d":""})");
  EXPECT_EQ(o.value_case(), Oneofs::kD);
}

TEST(JSONToPB, WellKnownTypes) {
  Wkts w = Read<Wkts>(
      R"({"dur":"1.5s","ts":"2023-11-14T22:13:20.12+01:00","dv":"2.5","fv":1,"i64v":"-7",)"
      R"("u64v":8,"i32v":null,"bv":true,"sv":"s","byv":"0x01","v":null,"nv":null,)"
      R"("st":{"a":[1,"x",null,{"b":false}]},"lv":[1,2]})");
  EXPECT_EQ(w.dur().seconds(), 1);
  EXPECT_EQ(w.dur().nanos(), 500000000);
  // 22:13:20 is 1700000000 when taken as UTC; the +01:00 offset puts the instant one hour earlier.
  EXPECT_EQ(w.ts().seconds(), 1700000000 - 3600);
  EXPECT_EQ(w.ts().nanos(), 120000000);
  EXPECT_EQ(w.dv().value(), 2.5);
  EXPECT_EQ(w.fv().value(), 1.0f);
  EXPECT_EQ(w.i64v().value(), -7);
  EXPECT_EQ(w.u64v().value(), 8u);
  // Null leaves a wrapper field unset, but for a Value field it is a value of its own: the field
  // becomes present with the null kind.
  EXPECT_FALSE(w.has_i32v());
  EXPECT_TRUE(w.bv().value());
  EXPECT_EQ(w.byv().value(), "\x01");
  EXPECT_TRUE(w.has_v());
  EXPECT_EQ(w.v().kind_case(), google::protobuf::Value::kNullValue);
  const auto& list = w.st().fields().at("a").list_value();
  ASSERT_EQ(list.values_size(), 4);
  EXPECT_EQ(list.values(0).number_value(), 1);
  EXPECT_EQ(list.values(1).string_value(), "x");
  EXPECT_EQ(list.values(2).kind_case(), google::protobuf::Value::kNullValue);
  EXPECT_FALSE(list.values(3).struct_value().fields().at("b").bool_value());
  EXPECT_EQ(w.lv().values_size(), 2);

  // Parts with different units add up, so 2m30s is 150 seconds. The sign goes to both seconds and
  // nanos, and -0.5s carries it in nanos alone because its seconds are 0. A bare 0 needs no unit.
  // The bytes c2 b5 are the UTF-8 micro sign, so that text means 1000 nanoseconds.
  const struct {
    const char* text;
    int64_t seconds;
    int32_t nanos;
  } durations[] = {{"1.5s", 1, 500000000},
                   {"-0.5s", 0, -500000000},
                   {"2m30s", 150, 0},
                   {"1h", 3600, 0},
                   {"0", 0, 0},
                   {"-1.000000001s", -1, -1},
                   {"1\xc2\xb5s", 0, 1000},
                   {"+3ms", 0, 3000000},
                   {".5s", 0, 500000000}};
  for (const auto& c : durations) {
    auto d = Read<google::protobuf::Duration>(std::string("\"") + c.text + "\"");
    EXPECT_EQ(d.seconds(), c.seconds) << c.text;
    EXPECT_EQ(d.nanos(), c.nanos) << c.text;
  }
  google::protobuf::Duration d;
  EXPECT_EQ(ReadError(R"("1")", &d), "bad Duration: time: missing unit in duration \"1\"");
  EXPECT_EQ(ReadError(R"("1x")", &d), "bad Duration: time: unknown unit \"x\" in duration \"1x\"");
  // The number parses, but the total does not fit 64 bits of nanoseconds, and this is reported
  // rather than clamped.
  EXPECT_EQ(ReadError(R"("9999999999h")", &d),
            "bad Duration: time: invalid duration \"9999999999h\"");
  // A top-level null is an error for a Duration, which treats it as empty text, while an ordinary
  // message accepts null unchanged.
  EXPECT_EQ(ReadError("null", &d), "bad Duration: time: invalid duration \"\"");
  EXPECT_EQ(ReadError("5", &d), "json: cannot unmarshal number into value of type string");

  google::protobuf::Timestamp t;
  // In turn: a 29 February in a year that is not a leap year, no zone, a blank in place of the T,
  // ten fraction digits where nine is the limit, and hour 24.
  for (const char* bad :
       {R"("2023-02-29T00:00:00Z")", R"("2023-01-01T00:00:00")", R"("2023-01-01 00:00:00Z")",
        R"("2023-01-01T00:00:00.1234567891Z")", R"("2023-01-01T24:00:00Z")"}) {
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test;
    // the rest of the message is left open.
    EXPECT_EQ(ReadError(bad, &t).rfind("bad Timestamp: parsing time ", 0), 0u) << bad;
  }
  t = Read<google::protobuf::Timestamp>(R"("1969-12-31T23:59:59.999999999Z")");
  // Before 1970 the seconds round down and the nanos stay positive: -1 s + 999999999 ns is one
  // nanosecond before the epoch. A Duration instead gives both parts the same sign.
  EXPECT_EQ(t.seconds(), -1);
  EXPECT_EQ(t.nanos(), 999999999);

  google::protobuf::Struct st;
  EXPECT_EQ(ReadError("[1]", &st),
            "bad StructValue: json: cannot unmarshal array into value of type object");
  // The fault lies three levels down; the check is that it surfaces as an error, whatever its
  // wording.
  EXPECT_NE(ReadError(R"({"k":{"x":[1,{"b":}]}})", &st), "");
  google::protobuf::ListValue lv;
  EXPECT_EQ(ReadError("{}", &lv),
            "bad ListValue: json: cannot unmarshal object into value of type array");
}

TEST(JSONToPB, Any) {
  // "@type" need not come first. The type name is the part after the slash, so the prefix x/ works
  // as well. An ordinary message has its fields beside "@type", while a type with a JSON form of
  // its own, such as Duration, is put under "value".
  Wkts w = Read<Wkts>(R"({"any":{"n":5,"@type":"type.googleapis.com/jsonpbtest.Inner"},)"
                      R"("anys":[{"@type":"x/google.protobuf.Duration","value":"3s"}]})");
  Inner inner;
  ASSERT_TRUE(w.any().UnpackTo(&inner));
  EXPECT_EQ(inner.n(), 5);
  google::protobuf::Duration d;
  ASSERT_TRUE(w.anys(0).UnpackTo(&d));
  EXPECT_EQ(d.seconds(), 3);

  google::protobuf::Any any;
  // A null "@type" counts as missing. Errors from the nested message are wrapped with its type
  // name. In the last case the JSON itself reads, but packing the result into the Any fails
  // because a required field is unset.
  const struct {
    const char* json;
    const char* error;
  } bad[] = {
      {R"({"n":1})", "Any JSON doesn't have '@type'"},
      {R"({"@type":null})", "Any JSON doesn't have '@type'"},
      {"null", "Any JSON doesn't have '@type'"},
      {R"({"@type":5})", "can't unmarshal Any's '@type': \"5\""},
      {R"({"@type":"a/no.Such"})", "unknown message type \"no.Such\""},
      {R"({"@type":"a/google.protobuf.Duration"})", "Any JSON doesn't have 'value'"},
      {R"({"@type":"a/google.protobuf.Duration","value":"x"})",
       "can't unmarshal Any nested proto google.protobuf.Duration: bad Duration: time: invalid "
       "duration \"x\""},
      {R"({"@type":"a/jsonpbtest.Inner","z":1})",
       "can't unmarshal Any nested proto jsonpbtest.Inner: unknown field \"z\" in "
       "jsonpbtest.Inner"},
      {R"({"@type":"a/jsonpbtest2.Req"})",
       "can't marshal proto jsonpbtest2.Req into Any.Value: required field \"id\" is not set"},
  };
  for (const auto& c : bad) EXPECT_EQ(ReadError(c.json, &any), c.error);
}

// Values may follow one another with blanks, a line break or several spaces between them, and each
// call takes exactly one.
TEST(Unmarshal, ReadsValuesOneAfterAnother) {
  std::istringstream in(R"({"n":1} {"n":2}
{"s":"x"}   null 3)");
  Decoder dec(in);
  Inner m;
  ASSERT_TRUE(Unmarshaler().UnmarshalNext(dec, &m));
  EXPECT_EQ(m.n(), 1);
  ASSERT_TRUE(Unmarshaler().UnmarshalNext(dec, &m));
  EXPECT_EQ(m.n(), 2);
  ASSERT_TRUE(Unmarshaler().UnmarshalNext(dec, &m));
  EXPECT_EQ(m.s(), "x");
  // The null is consumed as a value, although it leaves m unchanged.
  ASSERT_TRUE(Unmarshaler().UnmarshalNext(dec, &m));
  auto st = Unmarshaler().UnmarshalNext(dec, &m);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "json: cannot unmarshal number into value of type jsonpbtest.Inner");
  // The number 3 had the wrong type but was still consumed, so the next call finds the end of the
  // input and not the 3 again.
  st = Unmarshaler().UnmarshalNext(dec, &m);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error() == ErrEndOfInput());

  // Values larger than the decoder's read chunk.
  std::string big = "[";
  // 30000 quoted numbers come to about 229 KB, more than three chunks of 64 KiB. The object after
  // them shows that the bytes read beyond the first value are kept for the next call.
  for (int i = 0; i < 30000; ++i) big += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
  big += "]";
  std::istringstream in2(R"({"i64":)" + big + "}" + R"({"str":"after"})");
  Decoder dec2(in2);
  Repeated r;
  ASSERT_TRUE(Unmarshaler().UnmarshalNext(dec2, &r));
  EXPECT_EQ(r.i64_size(), 30000);
  Scalars s;
  ASSERT_TRUE(Unmarshaler().UnmarshalNext(dec2, &s));
  EXPECT_EQ(s.str(), "after");
}

TEST(Unmarshal, EndsAndTrailingText) {
  Inner m;
  // Blank input is the end of input and not a syntax error, which lets a loop over a stream stop
  // cleanly after trailing white space.
  for (const char* empty : {"", "  \n\t"}) {
    auto st = JSONToPB(empty, &m);
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error() == ErrEndOfInput());
  }
  // Reading stops at the closing brace, so what follows is not even checked for being JSON.
  ASSERT_TRUE(JSONToPB(R"({"n":1}garbage{)", &m));
  EXPECT_EQ(m.n(), 1);
  ASSERT_TRUE(JSONToPB(R"({"n":2}})", &m));
  EXPECT_EQ(m.n(), 2);
  std::istringstream in(R"({"n":3} trailing)");
  ASSERT_TRUE(Unmarshal(in, &m));
  EXPECT_EQ(m.n(), 3);
  google::protobuf::Duration d;
  ASSERT_TRUE(JSONToPB(R"("1s" x)", &d));
  // Input that ends inside a value has its own error, distinct from the plain end of input between
  // values.
  EXPECT_EQ(ReadError(R"({"n":1)", &m), "unexpected EOF");
  EXPECT_EQ(ReadError("}", &m), "invalid character '}' looking for beginning of value");
}

// Text after a top-level scalar is not read, as after an object or an
// array: the scalar ends where its own grammar ends.
TEST(Unmarshal, NothingIsReadAfterATopLevelScalar) {
  Inner m;
  m.set_n(4);
  for (const char* text : {"null{", "null}", "nullx", "null", " null ,"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(JSONToPB(text, &m));
    EXPECT_EQ(m.n(), 4);
  }
  EXPECT_EQ(ReadError("5}", &m),
            "json: cannot unmarshal number into value of type jsonpbtest.Inner");
  // A broken literal gives the same error whether another byte or the end follows it; the two
  // results are compared, so the wording is not fixed here.
  EXPECT_EQ(ReadError("nul}", &m), ReadError("nul", &m));
  google::protobuf::Duration d;
  for (const char* text : {R"("1s"x)", R"("1s"})", R"("1s"{"a":)"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(JSONToPB(text, &d));
    EXPECT_EQ(d.seconds(), 1);
  }
  // In turn from a stream, where a number may run into the next chunk: each
  // value ends at the first byte that cannot go on with it.
  const struct {
    // The leading blanks place the chunk's end: after 65535 of them just the 1 of 123456 fits into
    // the first 65536 bytes, and after 65534 the closing quote of "x" falls into the second chunk.
    // In "01" a leading 0 cannot be followed by a digit, so two numbers result.
    std::string text;
    std::vector<std::string> values;  // each read into a Value, shown as JSON
    std::string then;                 // the error after them
  } cases[] = {
      {"5}", {"5"}, "invalid character '}' looking for beginning of value"},
      {"-0.5e+3[1]0 7", {"-500", "[1]", "0", "7"}, "EOF"},
      {"01", {"0", "1"}, "EOF"},
      {std::string(65535, ' ') + "123456 true", {"123456", "true"}, "EOF"},
      {std::string(65534, ' ') + "\"x\"null", {"\"x\"", "null"}, "EOF"},
  };
  for (const auto& c : cases) {
    // The padding is cut from the trace, which would otherwise print some 65000 blanks.
    SCOPED_TRACE(c.text.substr(c.text.find_first_not_of(' ')));
    std::istringstream in(c.text);
    Decoder dec(in);
    for (const std::string& want : c.values) {
      google::protobuf::Value v;
      ASSERT_TRUE(Unmarshaler().UnmarshalNext(dec, &v));
      std::string shown;
      // Writing the value back gives one text to compare for every kind, so -0.5e+3 is expected as
      // -500.
      ASSERT_TRUE(Marshaler().MarshalAppend(&v, &shown));
      EXPECT_EQ(shown, want);
    }
    google::protobuf::Value v;
    auto st = Unmarshaler().UnmarshalNext(dec, &v);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.then);
  }
}

// The text between the quotes of an enum name, of a number given as a
// string and of a non-finite text is taken as written, escapes and all; any
// other string is unescaped.
// A stream gives text 64 KiB at a time; a scan that stops at a chunk's end
// goes on where it stopped, also inside an escape or a run of backslashes.
TEST(Unmarshal, ValuesAcrossChunkEnds) {
  // This must equal the decoder's chunk size. With another value the cuts would fall elsewhere and
  // the cases would pass without touching a chunk's end.
  constexpr size_t kChunk = 65536;
  // `head` + filler + `tail`, the filler sized so that the chunk ends `cut`
  // bytes into `tail`; the "str" member read is the filler + `str_tail`.
  const struct {
    std::string head, tail;
    size_t cut;
    std::string str_tail;
  } cases[] = {
      {R"({"str":")", R"(\"x"})", 1, "\"x"},        // cut after the backslash
      {R"({"str":")", R"(\\"})", 1, "\\"},          // an escaped backslash, then the end
      {R"({"str":")", R"(\\\"y"})", 2, "\\\"y"},    // cut inside a run of three
      {R"({"str":")", R"(}{[\"]"})", 2, "}{[\"]"},  // brackets inside the text
      {R"({"inner":{"n":1},"str":")", R"(\u0041"})", 3, "A"},
      {R"({"inner":{"n":1},"str":")", R"(b"})", 0, "b"},  // a string that starts a chunk
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    // Head, filler and the cut bytes of the tail add up to one chunk. In the first case the head
    // has 8 bytes and the cut is 1, so the filler is 65536 - 8 - 1 = 65527 letters.
    const std::string filler(kChunk - c.head.size() - c.cut, 'a');
    std::istringstream in(c.head + filler + c.tail + R"({"str":"next"})");
    Decoder dec(in);
    Scalars m;
    ASSERT_TRUE(Unmarshaler().UnmarshalNext(dec, &m));
    EXPECT_EQ(m.str(), filler + c.str_tail);
    // A scan that lost track of an escape or a quote would end the first value in the wrong place,
    // and this second read would then fail.
    ASSERT_TRUE(Unmarshaler().UnmarshalNext(dec, &m));
    EXPECT_EQ(m.str(), "next");
  }
  // Top-level scalars over several chunks: a string, and a number whose
  // digits run on for longer than two chunks.
  const std::string text(3 * kChunk, 'q');
  // The zeros after "1." leave the value at 1, however many chunks they fill; the 7 shows that the
  // number's end was found.
  std::istringstream in("\"" + text + "\" 1." + std::string(3 * kChunk, '0') + " 7");
  Decoder dec(in);
  google::protobuf::Value v;
  ASSERT_TRUE(Unmarshaler().UnmarshalNext(dec, &v));
  EXPECT_EQ(v.string_value(), text);
  ASSERT_TRUE(Unmarshaler().UnmarshalNext(dec, &v));
  EXPECT_EQ(v.number_value(), 1);
  ASSERT_TRUE(Unmarshaler().UnmarshalNext(dec, &v));
  EXPECT_EQ(v.number_value(), 7);
}

// A stream that never ends: an endless string, counted as it is taken.
class EndlessText : public std::streambuf {
 public:
  size_t given() const { return given_; }

 protected:
  // Called when the current chunk is used up, and always supplies another. The opening quote
  // appears in the first chunk alone and no closing one follows, so a reader without a bound would
  // go on forever.
  int_type underflow() override {
    if (given_ == 0) {
      chunk_.assign(4096, 'x');
      chunk_[0] = '"';
    } else {
      chunk_.assign(4096, 'x');
    }
    // Counts bytes when they are handed out, not when they are consumed, so the total includes
    // what a reader has buffered.
    given_ += chunk_.size();
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  std::string chunk_;
  // Also tells the first chunk, which needs the quote, from the later ones.
  size_t given_ = 0;
};

TEST(Unmarshal, StreamValuesAreBounded) {
  const std::string limit_error = "JSON value longer than 1000 bytes";
  const struct {
    // The bound of 1000 is inclusive. The object has 8 bytes before the x's and 2 after them, so
    // 990 x's make exactly 1000 and 991 are one too many. Likewise "0." with 998 digits passes and
    // with 999 fails.
    std::string text;
    std::string error;  // empty: read
  } cases[] = {
      {R"({"str":")" + std::string(1000 - 10, 'x') + R"("})", ""},
      {R"({"str":")" + std::string(1000 - 9, 'x') + R"("})", limit_error},
      {"\"" + std::string(1000 - 2, 'x') + "\"", ""},
      {"\"" + std::string(5000, 'x') + "\"", limit_error},
      {"\"" + std::string(5000, 'x'), limit_error},  // unfinished as well
      {"0." + std::string(998, '1'), ""},
      {"0." + std::string(999, '1'), limit_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    std::istringstream in(c.text);
    Decoder dec(in, 1000);
    google::protobuf::Value v;
    auto st = Unmarshaler().UnmarshalNext(dec, &v);
    if (c.error.empty()) {
      EXPECT_TRUE(st) << st.error().message();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message(), c.error);
      st = Unmarshaler().UnmarshalNext(dec, &v);  // the error stays
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message(), c.error);
    }
  }
  // The endless stream is read no further than the bound and a chunk.
  EndlessText endless;
  std::istream in(&endless);
  Decoder dec(in, 1 << 20);
  google::protobuf::Value v;
  auto st = Unmarshaler().UnmarshalNext(dec, &v);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "JSON value longer than 1048576 bytes");
  // The bound can be noticed after more bytes were fetched than it allows; two chunks of 64 KiB
  // are granted for that.
  EXPECT_LE(endless.given(), (1u << 20) + 2 * 65536);
}

// The text read may hold a key: the buffers that the thread keeps for the
// next read (its copy of the text and the parser's strings) hold none of it
// afterwards, after a failure as well.
TEST(Unmarshal, KeptBuffersHoldNoTextAfterARead) {
  // The marker stands at both ends, so a remnant of either end of the key is found even if the
  // rest was overwritten.
  const std::string secret = "5ecre7" + std::string(40, 'k') + "5ecre7";
  auto holds_secret = [&](const char* what) {
    SCOPED_TRACE(what);
    // These reach the buffers kept by the current thread, so the check has to run on the thread
    // that did the read.
    internal::ThreadKept<std::string> copy;
    internal::ThreadParser parser;
    const std::string& kept = copy.get();
    EXPECT_EQ(kept.find("5ecre7"), std::string::npos);
    const simdjson::dom::document& doc = parser.get().doc;
    ASSERT_NE(doc.string_buf, nullptr);
    // The whole of the string buffer, as the document sizes it.
    const size_t room = SIMDJSON_ROUNDUP_N(5 * doc.capacity() / 3 + simdjson::SIMDJSON_PADDING, 64);
    // The view covers the whole allocation and not just the strings last parsed, because leftovers
    // could lie behind them. The size has to follow simdjson's own formula: smaller would miss
    // bytes, larger would read beyond the buffer.
    const std::string_view strings(reinterpret_cast<const char*>(doc.string_buf.get()), room);
    EXPECT_EQ(strings.find("5ecre7"), std::string_view::npos);
  };
  // Texts in which the key is followed by strings in several places, and
  // by none, read into a Value (which takes any JSON), from a text and from
  // a stream.
  const std::string q = "\"" + secret + "\"";
  for (const std::string& text : {
           "{\"str\":" + q + "}", "[" + q + ",[\"x\"],[1],{}]",
           "[" + q + ",{\"a\":[{\"b\":\"c\"}]},[[2]]]", "{\"k\":" + q + ",\"n\":1}",
           "[1," + q + "]", q,
           "{\"big\":123456789012345678901234,\"s\":" + q + "}",  // widened in a copy of its own
       }) {
    SCOPED_TRACE(text);
    google::protobuf::Value v;
    ASSERT_TRUE(JSONToPB(text, &v));
    holds_secret("text");
    std::istringstream in(text);
    ASSERT_TRUE(Unmarshal(in, &v));
    holds_secret("stream");
  }
  Scalars m;
  // Here the parser meets the syntax error after it has passed the key, so the key may already
  // have been copied.
  EXPECT_FALSE(JSONToPB(R"({"str":")" + secret + R"(","n":})", &m));
  holds_secret("malformed text");
  // This text is valid JSON and fails later, when n matches no field of the message, so it leaves
  // by a different error path.
  EXPECT_FALSE(JSONToPB(R"({"str":")" + secret + R"(","n":1})", &m));
  holds_secret("unknown field");
}

TEST(JSONToPB, EnumNamesAndNumberStringsAreTakenRaw) {
  const struct {
    const char* json;
    const char* error;
  } bad[] = {
      {R"({"color":"\u0042LUE"})", R"(unknown value "\\u0042LUE" for enum jsonpbtest.Color)"},
      {R"({"str":"a\"b","color":"BL\u0055E"})",
       R"(unknown value "BL\\u0055E" for enum jsonpbtest.Color)"},
      {R"({"i64":"\u0031"})", R"(json: invalid number literal "\\u0031")"},
      {R"({"d":"\u004eaN"})", R"(json: invalid number literal "\\u004eaN")"},
  };
  for (const auto& c : bad) {
    Scalars s;
    EXPECT_EQ(ReadError(c.json, &s), c.error);
  }
  Repeated r;
  EXPECT_EQ(ReadError(R"({"color":["GREEN","\u0047REEN"]})", &r),
            R"(unknown value "\\u0047REEN" for enum jsonpbtest.Color)");
  Maps m;
  EXPECT_EQ(ReadError(R"({"bc":{"true":"\u0042LUE"}})", &m),
            R"(unknown value "\\u0042LUE" for enum jsonpbtest.Color)");
  Scalars s = Read<Scalars>(
      R"({"str":"\u0042LUE \"q\"","color":"BLUE","by":"str://\u00e9","i64":"12","d":"NaN"})");
  EXPECT_EQ(s.str(), "BLUE \"q\"");
  EXPECT_EQ(s.color(), jsonpbtest::BLUE);
  EXPECT_EQ(s.by(), "\xc3\xa9");
  EXPECT_EQ(s.i64(), 12);
  EXPECT_TRUE(std::isnan(s.d()));
}

// -0 reads as negative zero wherever a float is read; integers take it as 0.
TEST(JSONToPB, NegativeZero) {
  for (const char* json :
       {R"({"d":-0,"f":-0,"i64":-0,"i32":-0})", R"({"d":-0.0,"f":"-0","i64":"-0","i32":0})"}) {
    SCOPED_TRACE(json);
    Scalars s = Read<Scalars>(json);
    // Negative zero compares equal to 0, so the sign bit has to be looked at directly.
    EXPECT_TRUE(std::signbit(s.d()));
    EXPECT_TRUE(std::signbit(s.f()));
    EXPECT_EQ(s.i64(), 0);
  }
  // Mixing 0 and -0 shows that the sign goes to the right element and not to the whole list.
  Repeated r = Read<Repeated>(R"({"d":[-0,0,-0],"f":[0,-0]})");
  ASSERT_EQ(r.d_size(), 3);
  EXPECT_TRUE(std::signbit(r.d(0)));
  EXPECT_FALSE(std::signbit(r.d(1)));
  EXPECT_TRUE(std::signbit(r.d(2)));
  EXPECT_TRUE(std::signbit(r.f(1)));
  Wkts w = Read<Wkts>(R"({"v":-0,"dv":-0,"fv":-0,"lv":[0,-0],"st":{"z":-0}})");
  EXPECT_TRUE(std::signbit(w.v().number_value()));
  EXPECT_TRUE(std::signbit(w.dv().value()));
  EXPECT_TRUE(std::signbit(w.fv().value()));
  EXPECT_FALSE(std::signbit(w.lv().values(0).number_value()));
  EXPECT_TRUE(std::signbit(w.lv().values(1).number_value()));
  EXPECT_TRUE(std::signbit(w.st().fields().at("z").number_value()));
  // The writer's own -0 comes back.
  Repeated neg;
  neg.add_d(-0.0);
  std::string json;
  ASSERT_TRUE(Marshaler().MarshalAppend(&neg, &json));
  EXPECT_EQ(json, R"({"d":[-0]})");
  EXPECT_TRUE(std::signbit(Read<Repeated>(json).d(0)));
}

// The text is searched for escapes and "-0" sixteen bytes at a time: each is
// found wherever it falls, and a "-0" that is part of a longer number, or not
// a number, is passed over.
TEST(JSONToPB, MarksFoundAtEveryOffset) {
  // 40 offsets take the marks through every position of a sixteen-byte block at least twice,
  // including those that straddle two blocks.
  for (size_t pad = 0; pad < 40; ++pad) {
    SCOPED_TRACE(pad);
    const std::string space(pad, ' ');
    // The text a-01 and the number -0.5 both contain "-0" ahead of the real one, so a search that
    // stopped at the first match would miss f.
    Scalars s = Read<Scalars>("{" + space + R"("str":"a-01","d":-0.5,"f":-0})");
    EXPECT_TRUE(std::signbit(s.f()));
    EXPECT_TRUE(std::signbit(Read<Scalars>("{" + space + R"("f":-0})").f()));
    Scalars e;
    EXPECT_EQ(ReadError("{" + space + R"("color":"\u0042LUE"})", &e),
              R"(unknown value "\\u0042LUE" for enum jsonpbtest.Color)");
  }
}

TEST(Unmarshal, BadInputLeavesTheMessage) {
  // Unclosed brackets far beyond the nesting limit must give an error and not exhaust the stack.
  std::string deep(100000, '[');
  std::string deep_obj;
  for (int i = 0; i < 2000; ++i) deep_obj += R"({"child":)";
  deep_obj += "{}";
  deep_obj += std::string(2000, '}');
  const std::string inputs[] = {
      R"({"n":1,})",
      R"({"n":1 "s":"x"})",
      R"({"n":01})",
      R"({"n":1e400})",
      R"({"n":123456789012345678901234567890})",
      R"({"s":"x","n":18446744073709551616})",
      "{\"s\":\"\xff\"}",
      "{\"s\":\"\xed\xa0\x80\"}",
      R"({"s":"\ud800"})",
      R"({"n":tru})",
      R"({"n":NaN})",
      deep,
      deep_obj,
  };
  for (const auto& in : inputs) {
    Inner m;
    m.set_s("keep");
    Decoder dec(in);
    auto st = Unmarshaler().UnmarshalNext(dec, &m);
    // Just the start is shown, since one of the inputs is 100000 bytes long.
    EXPECT_FALSE(st) << in.substr(0, 40);
    EXPECT_EQ(m.s(), "keep") << in.substr(0, 40);
    EXPECT_EQ(m.n(), 0);
  }
  // Nesting within the limit reads.
  std::string nested;
  for (int i = 0; i < 500; ++i) nested += R"({"child":)";
  nested += R"({"n":7})" + std::string(500, '}');
  jsonpbtest::Nested n;
  ASSERT_TRUE(JSONToPB(nested, &n));
  const jsonpbtest::Nested* p = &n;
  // Steps down through all 500 children to the innermost object, the one that holds n.
  for (int i = 0; i < 500; ++i) p = &p->child();
  EXPECT_EQ(p->n(), 7);
}

TEST(Unmarshal, IntegersBeyond64Bits) {
  // Valid JSON numbers: a double reads them; an integer field rejects them.
  Repeated r = Read<Repeated>(
      R"({"d":[55358895116434440000,-123456789012345678901234567890,9223372036854775808]})");
  // The first two lie beyond 64 bits, and the third is 2^63, one more than the largest signed
  // 64-bit integer.
  ASSERT_EQ(r.d_size(), 3);
  EXPECT_EQ(r.d(0), 55358895116434440000.0);
  EXPECT_EQ(r.d(1), -123456789012345678901234567890.0);
  EXPECT_EQ(r.d(2), 9223372036854775808.0);
  google::protobuf::Value v =
      Read<google::protobuf::Value>(R"({"k":"18446744073709551616 in a text","n":1e20})");
  // The same digits inside a string are text and must come through unchanged while the real number
  // next to them is read as a double.
  EXPECT_EQ(v.struct_value().fields().at("k").string_value(), "18446744073709551616 in a text");
  Scalars s;
  // The bare number has become a double by the time it is refused, so the error shows its shortest
  // form, 18446744073709552000. Given as a string, the same number is quoted exactly (see
  // Numbers).
  EXPECT_EQ(ReadError(R"({"u64":18446744073709551616})", &s),
            "json: cannot unmarshal number 18446744073709552000 into value of type uint64");
}

TEST(Unmarshal, DeepValuesReadAndWriteBack) {
  // 1,000 levels of lists and objects: within the reader's nesting limit,
  // so the writer takes them too.
  std::string json;
  // Each round opens a list and an object, so 500 rounds make 1,000 levels.
  for (int i = 0; i < 500; ++i) json += R"([{"k":)";
  json += "1";
  for (int i = 0; i < 500; ++i) json += "}]";
  google::protobuf::Value v;
  ASSERT_TRUE(JSONToPB(json, &v));
  auto back = Marshaler().MarshalToString(&v);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, json);
}

TEST(Unmarshal, PartlyFilledOnFailure) {
  Scalars s;
  // A value that does not convert stops the filling, and what was stored before it is not undone.
  EXPECT_FALSE(JSONToPB(R"({"d":1,"i32":"x","i64":5})", &s));
  EXPECT_EQ(s.d(), 1);
  EXPECT_EQ(s.i64(), 0);  // declaration order: i64 comes after the failing i32
}

TEST(Unmarshal, RequiredAndExtensions) {
  jsonpbtest2::Req req;
  // Required fields are checked after the message has been filled, which is why name is set
  // although the read fails.
  EXPECT_EQ(ReadError(R"({"name":"x"})", &req), "required field \"id\" is not set");
  EXPECT_EQ(req.name(), "x");
  // The outer id is given here; the error comes from the child, because nested messages are
  // checked too.
  EXPECT_EQ(ReadError(R"({"id":1,"child":{}})", &req), "required field \"id\" is not set");
  // Failed reads keep what they stored, so without this the name from the first one would stay in
  // the message.
  req.Clear();
  // An extension is addressed by its full name in square brackets, and its message value is
  // subject to the required-field check as well.
  ASSERT_TRUE(JSONToPB(
      R"({"id":1,"[jsonpbtest2.ext_num]":5,"[jsonpbtest2.ext_req]":{"id":2},"opt":null})", &req));
  EXPECT_EQ(req.GetExtension(jsonpbtest2::ext_num), 5);
  EXPECT_EQ(req.GetExtension(jsonpbtest2::ext_req).id(), 2);
  EXPECT_FALSE(req.has_opt());
  EXPECT_EQ(ReadError(R"({"id":1,"[jsonpbtest2.nope]":5})", &req),
            "unknown field \"[jsonpbtest2.nope]\" in jsonpbtest2.Req");
  // An optional bytes field tells empty from absent: [] makes it present and empty, while null
  // removes it even though the previous read had set it.
  ASSERT_TRUE(JSONToPB(R"({"id":1,"data":[]})", &req));
  EXPECT_TRUE(req.has_data());
  ASSERT_TRUE(JSONToPB(R"({"id":1,"data":null})", &req));
  EXPECT_FALSE(req.has_data());
}

// A null target is reported as an error before any of the text is used.
TEST(Unmarshal, NilTarget) {
  auto st = JSONToPB("{}", nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "Unmarshal called with nil");
}

// The writer's output of every test message reads back to an equal message.
TEST(RoundTrip, WriterOutputReadsBack) {
  Scalars s;
  s.set_d(0.1);
  s.set_f(3.4e38f);
  s.set_i64(-1);
  s.set_u64(1ull << 63);
  // The length is passed because the first byte is NUL, at which a plain C string would end.
  s.set_by(std::string("\0\xff", 2));
  s.set_str("<\u2028\xc3\xa9>");
  // A number without an enum name has to survive the trip as a number.
  s.set_color(static_cast<jsonpbtest::Color>(99));
  s.set_asset_exec("x");
  // Set to its default on purpose: presence alone must be carried through the text, as with the
  // empty inner message below.
  s.set_opt(0);
  s.mutable_inner();
  Maps m;
  (*m.mutable_bc())[true] = jsonpbtest::BLUE;
  (*m.mutable_ii())[-3] = 4;
  (*m.mutable_um())[1].set_n(1);
  (*m.mutable_ud())[3] = -std::numeric_limits<double>::infinity();
  Oneofs o;
  // The member holds an empty string, so just the choice of member can be lost here.
  o.set_d("");
  Wkts w;
  w.mutable_any()->PackFrom(s);
  w.mutable_dur()->set_nanos(-1);
  // This is 0001-01-01T00:00:00Z, the earliest time a Timestamp may hold.
  w.mutable_ts()->set_seconds(-62135596800);
  (*w.mutable_st()->mutable_fields())["a"].mutable_list_value()->add_values()->set_string_value(
      "b");
  w.mutable_byv();
  w.mutable_u64v()->set_value(5);
  // An unset Value written with defaults (null) reads back as the null kind.
  w.mutable_v()->set_bool_value(false);
  // An Any inside an Any: the inner one has a JSON form of its own and so goes under "value".
  google::protobuf::Any inner_any;
  inner_any.PackFrom(*w.mutable_dur());
  w.add_anys()->PackFrom(inner_any);
  for (const Message* msg : std::initializer_list<const Message*>{&s, &m, &o, &w}) {
    for (bool emit : {false, true}) {
      for (const char* indent : {"", "  "}) {
        Marshaler wr;
        wr.EmitDefaults = emit;
        wr.Indent = indent;
        // Tied to the defaults switch, so both spellings of the field names are written and read
        // without doubling the number of combinations.
        wr.OrigName = emit;
        auto json = wr.MarshalToString(msg);
        ASSERT_TRUE(json) << json.error().message();
        // Creates an empty message of the same type as msg, which is known here just as a Message;
        // the pointer owns it.
        std::unique_ptr<Message> back(msg->New());
        auto st = JSONToPB(*json, back.get());
        ASSERT_TRUE(st) << *json << ": " << st.error().message();
        // The comparison takes presence into account, so a field that comes back set when it was
        // unset, or the reverse, counts as a difference.
        EXPECT_TRUE(MessageDifferencer::Equals(*msg, *back)) << *json;
      }
    }
  }
}

// Threads share the settings and the per-type tables, which are built on
// first use by whichever thread comes first.
TEST(RoundTrip, FromSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // The counter is shared by reference and outlives the threads, which are joined below; t is
    // copied because the loop goes on changing it.
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 50; ++i) {
        jsonpbtest::Nested n;
        n.set_n(t * 100 + i);
        n.add_kids()->mutable_child()->set_n(i);
        Wkts w;
        w.mutable_any()->PackFrom(n);
        (*w.mutable_st()->mutable_fields())["k"].set_number_value(i);
        w.mutable_v()->set_bool_value(true);  // an unset Value would come back as null
        auto json = PBToJSON(w);
        Wkts back;
        // The order of the conditions matters: the text is dereferenced after the write is known
        // to have succeeded, and back is compared after a successful read.
        if (!json || !JSONToPB(*json, &back) || !MessageDifferencer::Equals(w, back)) ++failures;
      }
    });
  }
  // Joining comes before the counter is read, so the total is complete.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// A message that also implements JSONPBUnmarshaler: the reader passes it the JSON text instead of
// filling its fields. It records what it was given so that the test can look at it.
class SelfReading : public google::protobuf::Message, public JSONPBUnmarshaler {
 public:
  [[nodiscard]] Status UnmarshalJSONPB(const Unmarshaler&, std::string_view json) override {
    // Copied because a string_view does not own its bytes.
    seen = std::string(json);
    return {};
  }
  Message* New(google::protobuf::Arena*) const override { return new SelfReading; }
  // Lends Inner's descriptor to satisfy the Message interface. The reflection that comes with it
  // is laid out for Inner objects, so fields of this class must not be reached through it.
  google::protobuf::Metadata GetMetadata() const override { return Inner().GetMetadata(); }
  int GetCachedSize() const override { return 0; }
  std::string seen;
};

TEST(Unmarshal, MessageThatReadsItself) {
  SelfReading self;
  ASSERT_TRUE(JSONToPB(R"({"anything": [1, 2]})", &self));
  // The text arrives in compact form, with the blanks after the colon and the comma removed, not
  // byte for byte as in the input.
  EXPECT_EQ(self.seen, R"({"anything":[1,2]})");
}

}  // namespace
}  // namespace corvane::jsonpb
