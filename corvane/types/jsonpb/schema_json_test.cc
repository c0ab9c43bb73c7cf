// Every message of the chain's schema, filled with generated values, through
// the chain JSON form and back, and against the protobuf runtime's own JSON
// printer and parser.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <simdjson.h>

#include "corvane/common/hex.h"
#include "corvane/common/text/json_escape.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "corvane/types/jsonpb/testing/fill.h"
#include "test.pb.h"

namespace corvane::jsonpb {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;
using google::protobuf::MessageFactory;
using google::protobuf::util::MessageDifferencer;

std::vector<const Descriptor*> SchemaMessages() {
  std::vector<const Descriptor*> out;
  for (const char* file :
       {"account.proto", "common.proto", "transaction.proto", "blockchain.proto", "executor.proto",
        "db.proto", "p2p.proto", "pbft.proto", "statistic.proto", "wallet.proto", "rpc.proto"}) {
    const auto* f = DescriptorPool::generated_pool()->FindFileByName(file);
    if (f == nullptr) continue;
    for (int i = 0; i < f->message_type_count(); ++i) out.push_back(f->message_type(i));
  }
  return out;
}

std::unique_ptr<Message> NewMessage(const Descriptor* d) {
  return std::unique_ptr<Message>(MessageFactory::generated_factory()->GetPrototype(d)->New());
}

// A filled message, passed once through the binary form so that a map
// holds each key once.
std::unique_ptr<Message> Filled(const Descriptor* d, testing::Filler* filler) {
  auto m = NewMessage(d);
  filler->Fill(m.get());
  const std::string wire = m->SerializeAsString();
  m->Clear();
  EXPECT_TRUE(m->ParseFromString(wire));
  return m;
}

// The test schema's own messages: maps, enums, floats, well-known types.
std::vector<const Descriptor*> TestMessages() {
  return {jsonpbtest::Scalars::descriptor(), jsonpbtest::Repeated::descriptor(),
          jsonpbtest::Maps::descriptor(), jsonpbtest::Oneofs::descriptor(),
          jsonpbtest::Nested::descriptor()};
}

TEST(SchemaJSON, EveryMessageRoundTrips) {
  const auto messages = SchemaMessages();
  ASSERT_EQ(messages.size(), 216u);
  Marshaler layout;
  layout.Indent = "\t";
  layout.OrigName = true;
  testing::Filler filler(20261220);
  auto all = messages;
  for (const Descriptor* d : TestMessages()) all.push_back(d);
  for (const Descriptor* d : all) {
    for (int round = 0; round < 4; ++round) {
      auto m = round > 0 ? Filled(d, &filler) : NewMessage(d);
      for (bool pb_to_json : {true, false}) {
        auto json = pb_to_json ? PBToJSON(*m) : layout.MarshalToString(m.get());
        ASSERT_TRUE(json) << d->full_name() << ": " << json.error().message();
        auto back = NewMessage(d);
        auto st = JSONToPB(*json, back.get());
        ASSERT_TRUE(st) << d->full_name() << ": " << st.error().message() << "\n" << *json;
        MessageDifferencer diff;
        std::string report;
        diff.ReportDifferencesToString(&report);
        EXPECT_TRUE(diff.Compare(*m, *back)) << d->full_name() << "\n" << *json << "\n" << report;
      }
    }
  }
}

// Base64 of the protobuf runtime's JSON form.
std::string Base64(const std::string& in) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v =
        uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out.push_back(kAlphabet[(v >> k) & 63]);
  }
  if (i < in.size()) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16;
    if (i + 1 < in.size()) v |= uint32_t(uint8_t(in[i + 1])) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string FromBase64(std::string_view in) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
  };
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    const int v = value(c);
    if (v < 0) continue;
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

const FieldDescriptor* FieldByMember(const Descriptor* d, std::string_view name) {
  for (int i = 0; i < d->field_count(); ++i) {
    if (d->field(i)->name() == name || d->field(i)->json_name() == name) return d->field(i);
  }
  return nullptr;
}

// Re-writes a JSON text of messages of type `d` with every bytes value moved
// from one form to the other: hexadecimal to base64 (`to_base64`) or back.
void ConvertBytes(simdjson::dom::element el, const Descriptor* d, bool to_base64,
                  std::string* out) {
  simdjson::dom::object obj;
  if (d == nullptr || el.get_object().get(obj)) {
    out->append(simdjson::minify(el));
    return;
  }
  auto bytes = [&](simdjson::dom::element v) {
    if (v.type() != simdjson::dom::element_type::STRING) {
      out->append(simdjson::minify(v));
      return;
    }
    const std::string_view s(v);
    std::string raw = to_base64 ? FromHex(s).value() : FromBase64(s);
    text::AppendJsonString(to_base64 ? Base64(raw) : ToHex(raw), out);
  };
  out->push_back('{');
  bool first = true;
  for (auto member : obj) {
    if (!first) out->push_back(',');
    first = false;
    text::AppendJsonString(member.key, out);
    out->push_back(':');
    const FieldDescriptor* f = FieldByMember(d, member.key);
    const bool is_bytes = f != nullptr && f->type() == FieldDescriptor::TYPE_BYTES;
    const Descriptor* sub = f != nullptr && !f->is_map() ? f->message_type() : nullptr;
    if (f != nullptr && f->is_repeated() && !f->is_map() && member.value.is_array()) {
      out->push_back('[');
      bool first_item = true;
      for (auto item : simdjson::dom::array(member.value)) {
        if (!first_item) out->push_back(',');
        first_item = false;
        if (is_bytes) bytes(item);
        else ConvertBytes(item, sub, to_base64, out);
      }
      out->push_back(']');
    } else if (is_bytes) {
      bytes(member.value);
    } else {
      ConvertBytes(member.value, sub, to_base64, out);
    }
  }
  out->push_back('}');
}

std::string Convert(const std::string& json, const Descriptor* d, bool to_base64) {
  simdjson::dom::parser parser;
  std::string out;
  ConvertBytes(parser.parse(json).value(), d, to_base64, &out);
  return out;
}

// The member names of a JSON object of type `d`: those of fields outside
// oneofs in order, then the oneof members in sorted order; null members of
// fields with presence left out.
std::vector<std::string> Keys(const std::string& json, const Descriptor* d) {
  simdjson::dom::parser parser;
  std::vector<std::string> keys, oneof_keys;
  for (auto member : simdjson::dom::object(parser.parse(json).value())) {
    const FieldDescriptor* f = FieldByMember(d, member.key);
    if (member.value.is_null() && f != nullptr && f->has_presence()) continue;
    (f != nullptr && f->real_containing_oneof() != nullptr ? oneof_keys : keys)
        .emplace_back(member.key);
  }
  std::sort(oneof_keys.begin(), oneof_keys.end());
  keys.insert(keys.end(), oneof_keys.begin(), oneof_keys.end());
  return keys;
}

// Where the two JSON forms differ by design, and how the comparison bridges it:
//  - bytes: "0x" hexadecimal here, base64 there; converted through the
//    descriptor before the other side reads the text;
//  - unset fields with presence (messages, proto3 optional): written as null
//    here (with defaults emitted), left out there; such null members are
//    dropped before member names are compared (empty bytes are null here and
//    "" there: both read as empty);
//  - oneof members: here at the place of the oneof's first member, there
//    after the other fields; member order is compared outside oneofs only;
//  - text forms of the same values (HTML-safe escapes \u003c \u003e \u0026
//    here, shortest digits, quoting of 64-bit numbers): compared by reading the
//    other side's text back into a message, not character by character.
TEST(SchemaJSON, AgreesWithTheProtobufRuntime) {
  google::protobuf::util::JsonPrintOptions print;
  print.always_print_primitive_fields = true;
  testing::Filler filler(7);
  auto all = SchemaMessages();
  for (const Descriptor* d : TestMessages()) all.push_back(d);
  for (const Descriptor* d : all) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(d->full_name());
      auto m = Filled(d, &filler);
      auto ours = PBToJSON(*m);
      ASSERT_TRUE(ours);
      std::string theirs;
      ASSERT_TRUE(google::protobuf::util::MessageToJsonString(*m, &theirs, print).ok());

      // Our writer, read by their parser.
      auto back = NewMessage(d);
      const std::string ours_b64 = Convert(*ours, d, true);
      auto parsed = google::protobuf::util::JsonStringToMessage(ours_b64, back.get());
      ASSERT_TRUE(parsed.ok()) << parsed.ToString() << "\n" << ours_b64;
      EXPECT_TRUE(MessageDifferencer::Equals(*m, *back)) << ours_b64;

      // Their printer, read by our reader.
      auto back2 = NewMessage(d);
      const std::string theirs_hex = Convert(theirs, d, false);
      auto st = JSONToPB(theirs_hex, back2.get());
      ASSERT_TRUE(st) << st.error().message() << "\n" << theirs_hex;
      EXPECT_TRUE(MessageDifferencer::Equals(*m, *back2)) << theirs_hex;

      // The same members in the same (declaration) order.
      EXPECT_EQ(Keys(*ours, d), Keys(theirs, d)) << *ours << "\n" << theirs;
    }
  }
}

}  // namespace
}  // namespace corvane::jsonpb
