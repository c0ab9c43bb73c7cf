#include "corvane/rpc/jsonclient/json_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corvane/rpc/jsonclient/internal/envelope_decoder.h"
#include "proto/blockchain.pb.h"
#include "proto/executor.pb.h"

namespace {

struct Inner {
  int32_t n = 0;
  std::vector<std::string> tags;
};

struct Outer {
  std::string name;
  int64_t amount = 0;
  // The narrow type makes range errors easy to provoke: 256 is already one too many.
  uint8_t small = 0;
  bool on = false;
  double ratio = 0;
  Inner inner;
  std::vector<Inner> list;
};

}  // namespace

template <>
struct corvane::jsonclient::JsonRecord<Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields =
      std::make_tuple(Field("n", &Inner::n), Field("tags", &Inner::tags));
};
template <>
struct corvane::jsonclient::JsonRecord<Outer> {
  static constexpr std::string_view name = "Outer";
  static constexpr auto fields = std::make_tuple(
      Field("name", &Outer::name), Field("amount", &Outer::amount), Field("small", &Outer::small),
      Field("on", &Outer::on), Field("ratio", &Outer::ratio), Field("inner", &Outer::inner),
      Field("list", &Outer::list));
};

namespace corvane::jsonclient {
namespace {

using internal::DecodeValue;
using internal::OpsFor;

TEST(JsonWriter, CompactRecordInFieldOrder) {
  Outer o{"a\"b<", -5, 7, true, 0.5, {3, {"x"}}, {}};
  EXPECT_EQ(
      *ToJson(o),
      R"({"name":"a\"b\u003c","amount":-5,"small":7,"on":true,"ratio":0.5,"inner":{"n":3,"tags":["x"]},"list":[]})");
}

// Blanks are 4 times the depth: records at 4, their keys at 8, the tags of the second at 12. An
// empty list stays on one line.
TEST(JsonWriter, IndentedByFourBlanks) {
  std::vector<Inner> v = {{1, {}}, {2, {"a", "b"}}};
  EXPECT_EQ(*ToJson(v, 4),
            "[\n    {\n        \"n\": 1,\n        \"tags\": []\n    },\n    {\n        \"n\": 2,\n"
            "        \"tags\": [\n            \"a\",\n            \"b\"\n        ]\n    }\n]");
}

TEST(JsonWriter, Strings) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"\n\t\x01", R"("\n\t\u0001")"},
      {"a&b>c", R"("a\u0026b\u003ec")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"bad\xff", R"("bad\ufffd")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(*ToJson(c.in), c.out);
  }
  // A list of texts is sized before it is written; escapes still grow it.
  EXPECT_EQ(*ToJson(std::vector<std::string>{"a\"", "", "<\xff>", "plain"}),
            R"(["a\"","","\u003c\ufffd\u003e","plain"])");
}

// Plain digits end below 1e21, where the exponent form begins.
TEST(JsonWriter, FloatsAndTheirLimits) {
  EXPECT_EQ(*ToJson(1e21), "1e+21");
  EXPECT_EQ(*ToJson(1e20), "100000000000000000000");
  // The shortest digits padded with zeros, not the exact 123456789012345677824.
  EXPECT_EQ(*ToJson(1.2345678901234568e20), "123456789012345680000");
  EXPECT_EQ(*ToJson(1e-7), "1e-7");
  EXPECT_EQ(*ToJson(0.1), "0.1");
  EXPECT_FALSE(ToJson(std::numeric_limits<double>::quiet_NaN()));
  // One element that cannot be written fails the whole list.
  EXPECT_FALSE(ToJson(std::vector<double>{1, INFINITY}));
}

TEST(JsonWriter, ProtocolMessagesAsPlainRecords) {
  types::Header h;
  h.set_height(-7);
  h.set_parenthash(std::string("\x01\x02\xff", 3));
  h.set_difficulty(9);
  h.mutable_signature()->set_ty(2);
  EXPECT_EQ(*ToJson(h), R"({"parentHash":"AQL/","height":-7,"difficulty":9,"signature":{"ty":2}})");

  types::ConfigItem c;
  c.set_key("k");
  c.mutable_int_()->set_value(5);
  c.set_ty(1);
  EXPECT_EQ(*ToJson(c, 2),
            "{\n  \"key\": \"k\",\n  \"Value\": {\n    \"int\": {\n      \"value\": 5\n    }\n  "
            "},\n  \"Ty\": 1\n}");
  EXPECT_EQ(*ToJson(types::Header()), "{}");
}

TEST(JsonReader, FillsRecordsMatchingKeysWithoutCase) {
  Outer o;
  auto d =
      DecodeValue(R"({"NAME":"x","Amount":-9223372036854775808,"unknown":{"deep":[1,2]},"on":true,
      "ratio":1e2,"inner":{"n":4,"tags":["p","q"]},"list":[{"n":1},{"n":2}],"name":"y"})",
                  OpsFor<Outer>(), &o);
  ASSERT_FALSE(d.syntax_error);
  ASSERT_FALSE(d.type_error) << d.type_error->message();
  EXPECT_EQ(o.name, "y");  // a later member wins
  EXPECT_EQ(o.amount, std::numeric_limits<int64_t>::min());
  EXPECT_TRUE(o.on);
  EXPECT_EQ(o.ratio, 100);
  EXPECT_EQ(o.inner.tags, (std::vector<std::string>{"p", "q"}));
  ASSERT_EQ(o.list.size(), 2u);
  EXPECT_EQ(o.list[1].n, 2);
}

// Both spellings reach the same field, so the member that stands later in the text decides: 2 in
// the first case, 1 in the second.
TEST(JsonReader, ExactKeyBeatsFoldedKey) {
  struct Case {
    const char* text;
    int64_t amount;
  } cases[] = {{R"({"amount":1,"AMOUNT":2})", 2}, {R"({"AMOUNT":2,"amount":1})", 1}};
  for (const auto& c : cases) {
    Outer o;
    ASSERT_FALSE(DecodeValue(c.text, OpsFor<Outer>(), &o).type_error);
    EXPECT_EQ(o.amount, c.amount) << c.text;
  }
}

TEST(JsonReader, TypeErrorsNameFieldAndKindAndDecodingGoesOn) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"amount":"5","name":"after"})",
       "json: cannot unmarshal string into field Outer.amount of type int64"},
      {R"({"amount":1.5,"name":"after"})",
       "json: cannot unmarshal number 1.5 into field Outer.amount of type int64"},
      {R"({"small":256,"name":"after"})",
       "json: cannot unmarshal number 256 into field Outer.small of type uint8"},
      {R"({"amount":99999999999999999999,"name":"after"})",
       "json: cannot unmarshal number 99999999999999999999 into field Outer.amount of type int64"},
      {R"({"list":{"n":1},"name":"after"})",
       "json: cannot unmarshal object into field Outer.list of type []Inner"},
      {R"({"inner":[1],"name":"after"})",
       "json: cannot unmarshal array into field Outer.inner of type Inner"},
      {R"({"on":"true","name":"after"})",
       "json: cannot unmarshal string into field Outer.on of type bool"},
      {R"({"list":[{"tags":[1]}],"name":"after"})",
       "json: cannot unmarshal number into value of type string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Outer o;
    auto d = DecodeValue(c.text, OpsFor<Outer>(), &o);
    EXPECT_FALSE(d.syntax_error);
    ASSERT_TRUE(d.type_error);
    EXPECT_EQ(d.type_error->message(), c.error);
    EXPECT_EQ(o.name, "after");
  }
}

TEST(JsonReader, NullLeavesScalarsAndEmptiesLists) {
  Outer o;
  // Values other than zero are set beforehand, so that a field left alone can be told from one
  // that was reset.
  o.amount = 3;
  o.list = {{1, {}}};
  auto d = DecodeValue(R"({"amount":null,"list":null})", OpsFor<Outer>(), &o);
  EXPECT_FALSE(d.type_error);
  EXPECT_EQ(o.amount, 3);
  EXPECT_TRUE(o.list.empty());
}

TEST(JsonReader, ListSinkSeesEveryElement) {
  std::vector<int32_t> seen;
  int resets = 0;
  // The lambdas have unnamed types, so the sink's type can only be spelled with decltype when its
  // table is looked up.
  auto sink = MakeListSink<Inner>([&](const Inner& i) { seen.push_back(i.n); }, [&] { ++resets; });
  auto d = DecodeValue(R"([{"n":1},{"n":2,"tags":["a"]},{}])", OpsFor<decltype(sink)>(), &sink);
  EXPECT_FALSE(d.type_error);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 0}));  // the scratch element starts fresh
  EXPECT_EQ(resets, 1);
}

// A ListSink's element is reused and reset only where the next element
// leaves a field unset: each element it hands out must equal a fresh one.
TEST(JsonReader, ListSinkElementsEqualFreshOnes) {
  const char* list = R"([
    {"name":"a long name, past any short text","amount":5,"small":7,"on":true,"ratio":0.5,
     "inner":{"n":3,"tags":["x","y"]},"list":[{"n":1}]},
    {"name":"short","amount":null,"small":300,"on":1,"inner":null,"list":null},
    {"name":"a long name, past any short text","inner":{"tags":["z"]},"amount":9,"ratio":3},
    {"NAME":"case","amount":"x","ratio":1e400,"list":[{"n":2},{}]},
    {},
    null, 7, [1],
    {"name":"a","name":null,"small":1,"small":"bad","on":false},
    {"ratio":-2,"unknown":{"name":"no"},"inner":{"n":1}}
  ])";
  std::vector<Outer> fresh;
  auto want = DecodeValue(list, OpsFor<std::vector<Outer>>(), &fresh);
  ASSERT_FALSE(want.syntax_error);
  std::vector<std::string> seen;
  auto sink = MakeListSink<Outer>([&](const Outer& o) { seen.push_back(*ToJson(o)); }, [] {});
  auto got = DecodeValue(list, OpsFor<decltype(sink)>(), &sink);
  ASSERT_FALSE(got.syntax_error);
  ASSERT_EQ(seen.size(), fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i)
    EXPECT_EQ(seen[i], *ToJson(fresh[i])) << "element " << i;
  ASSERT_TRUE(want.type_error);
  ASSERT_TRUE(got.type_error);
  EXPECT_EQ(got.type_error->message(), want.type_error->message());
}

TEST(JsonReader, RawKeepsTheValue) {
  RawJson raw;
  auto d =
      DecodeValue(R"( {"a" : [1.50, true, null, "x\u0041"], "b":{}} )", OpsFor<RawJson>(), &raw);
  EXPECT_FALSE(d.syntax_error);
  EXPECT_EQ(raw.text, R"({"a":[1.50,true,null,"x\u0041"],"b":{}})");
}

}  // namespace
}  // namespace corvane::jsonclient
