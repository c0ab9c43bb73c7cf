// The binary form on which every hash rests: field order, defaults,
// sub-messages, packing, negative varints, oneofs, unknown fields, and
// decoding of malformed input.
#include <gtest/gtest.h>

#include <string>

#include "corvane/common/hex.h"
#include "proto/blockchain.pb.h"
#include "proto/executor.pb.h"
#include "proto/p2p.pb.h"
#include "proto/transaction.pb.h"

namespace {

using corvane::ToHex;

// Takes ints so that values such as 0xff can be written without a narrowing error where char is
// signed. Bytes are appended one at a time, so a 0x00 is kept as data and does not end the string.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// Every encoding made here also has its length checked against the computed size. The checks are
// EXPECTs because gtest's ASSERTs work only in functions that return void.
std::string Encode(const google::protobuf::Message& m) {
  std::string out;
  EXPECT_TRUE(m.SerializeToString(&out));
  EXPECT_EQ(out.size(), m.ByteSizeLong());
  return out;
}

TEST(Wire, DefaultsAreNotWritten) {
  types::Header h;
  EXPECT_EQ(Encode(h), "");
  h.set_height(1);
  // A tag is the field number times 8 plus the wire type: height is field 5 as a varint (type 0),
  // so 5 * 8 + 0 = 0x28, followed by the value 1.
  EXPECT_EQ(ToHex(Encode(h)), "0x2801");
  // Going back to zero or the empty string is the same as never having set the field, so the
  // encoding is empty again.
  h.set_height(0);
  h.set_hash("");
  EXPECT_EQ(Encode(h), "");
}

TEST(Wire, NegativeIntIsTenByteVarint) {
  types::Transaction tx;
  tx.set_fee(-1);
  // After the tag 0x20 (field 4), -1 is 64 one-bits in groups of seven: nine bytes 0xff carry 63
  // of them and the last byte 0x01 carries the remaining one.
  EXPECT_EQ(ToHex(Encode(tx)), "0x20ffffffffffffffffff01");
  types::Signature sig;
  sig.set_ty(-1);  // int32 as well: sign-extended to 64 bits
  // One tag byte plus ten for the value; without the sign extension, 32 bits would fit in five.
  EXPECT_EQ(Encode(sig).size(), 11u);
}

TEST(Wire, SetButEmptySubMessageIsWritten) {
  types::Transaction tx;
  tx.set_fee(5);
  const std::string without = Encode(tx);
  // The mutable getter marks the sub-message as present even though nothing in it is set. Calling
  // it just to look would therefore change the encoding, and any hash over it.
  tx.mutable_signature();
  // Two more bytes, in number order: signature (3) before fee (4).
  EXPECT_EQ(Encode(tx), Bytes({0x1a, 0x00}) + without);
  tx.clear_signature();
  EXPECT_EQ(Encode(tx), without);
}

TEST(Wire, FieldsInNumberOrderNotDeclarationOrder) {
  types::Block b;
  b.set_difficulty(1);
  b.mutable_signature();
  // An element with no fields set still takes its place, as the tag 0x3a and length 0.
  b.add_txs();
  b.add_txs()->set_fee(2);
  // txs (7) twice, in element order, then signature (8), then difficulty (11).
  EXPECT_EQ(ToHex(Encode(b)),
            "0x3a003a0220024200"
            "5801");

  types::Header h;
  h.set_difficulty(3);
  h.mutable_signature()->set_ty(1);
  h.set_blocktime(9);
  h.set_txcount(4);
  EXPECT_EQ(ToHex(Encode(h)),
            "0x3009"
            "42020801"
            "4804"
            "5803");
}

// An empty element of a repeated field is not a default to be skipped: dropping it would shift the
// elements after it and change their count.
TEST(Wire, RepeatedBytesWriteEmptyElements) {
  types::TxDetail d;
  d.add_proofs("");
  d.add_proofs("ab");
  EXPECT_EQ(ToHex(Encode(d)),
            "0x2200"
            "22026162");
}

TEST(Wire, RepeatedNumbersArePacked) {
  types::TxHashList list;
  list.add_expire(1);
  list.add_expire(-1);
  list.add_expire(300);
  // One tag (field 3, type 2) covers the whole list, and 0x0d is its length: 1 + 10 + 2 = 13
  // bytes. 300 is 2 * 128 + 44, so it is written as 44 with the continuation bit (0xac), then 2.
  EXPECT_EQ(ToHex(Encode(list)),
            "0x1a0d"
            "01"
            "ffffffffffffffffff01"
            "ac02");

  types::P2PBlockTxReq req;
  req.add_txindices(1);
  req.add_txindices(2);
  EXPECT_EQ(ToHex(Encode(req)), "0x12020102");

  types::P2PBlockTxReply reply;
  reply.add_txindices(7);
  reply.add_txs();
  EXPECT_EQ(ToHex(Encode(reply)), "0x1201071a00");

  // The unpacked form is read as well.
  types::P2PBlockTxReq back;
  // Here each element has its own tag, 0x10 (field 2, type 0), instead of one tag 0x12 with a
  // length.
  ASSERT_TRUE(back.ParseFromString(Bytes({0x10, 0x05, 0x10, 0x06})));
  ASSERT_EQ(back.txindices_size(), 2);
  EXPECT_EQ(back.txindices(1), 6);
}

TEST(Wire, LaterOneofMemberReplacesEarlier) {
  types::ConfigItem arr;
  arr.mutable_arr()->add_value("x");
  types::ConfigItem str;
  str.mutable_str()->set_value("y");
  types::ConfigItem got;
  // Joining two encodings acts as a merge of the messages. The two members have different field
  // numbers, so the one read last wins, and nothing of the first is left to be written again.
  ASSERT_TRUE(got.ParseFromString(Encode(arr) + Encode(str)));
  EXPECT_EQ(got.value_case(), types::ConfigItem::kStr);
  EXPECT_FALSE(got.has_arr());
  EXPECT_EQ(got.str().value(), "y");
  EXPECT_EQ(Encode(got), Encode(str));

  types::BroadCastData tx;
  tx.mutable_tx()->mutable_tx()->set_fee(1);
  types::BroadCastData block;
  block.mutable_block()->mutable_block()->set_height(2);
  types::BroadCastData both;
  ASSERT_TRUE(both.ParseFromString(Encode(tx) + Encode(block)));
  EXPECT_EQ(both.value_case(), types::BroadCastData::kBlock);
  EXPECT_EQ(both.block().block().height(), 2);
}

// The member that is set carries information even when it is empty, so it is written with length
// 0; otherwise the reader could not tell which one was chosen.
TEST(Wire, SetOneofMemberWrittenEvenWhenEmpty) {
  types::ConfigItem item;
  item.mutable_int_();
  EXPECT_EQ(ToHex(Encode(item)), "0x2a00");
  item.mutable_str();  // clears int
  EXPECT_FALSE(item.has_int_());
  EXPECT_EQ(ToHex(Encode(item)), "0x2200");
}

TEST(Wire, UnknownFieldsKeptAndWrittenAfterKnownOnes) {
  // Field 15 (unknown to Header) as a varint, then height.
  const std::string in = Bytes({0x78, 0x07, 0x28, 0x01});
  types::Header h;
  ASSERT_TRUE(h.ParseFromString(in));
  EXPECT_EQ(h.height(), 1);
  EXPECT_EQ(ToHex(Encode(h)),
            "0x2801"
            "7807");
  h.set_version(2);
  EXPECT_EQ(ToHex(Encode(h)),
            "0x0802"
            "2801"
            "7807");
  // Kept inside sub-messages and repeated elements too.
  types::Block b;
  // A transaction of three bytes: the tag a0 01 is 32 + 128 = 160, so field 20 as a varint, with
  // the value 9.
  ASSERT_TRUE(b.ParseFromString(Bytes({0x3a, 0x03, 0xa0, 0x01, 0x09})));
  EXPECT_EQ(ToHex(Encode(b)), "0x3a03a00109");
}

TEST(Wire, MalformedInputFailsWithoutCrashing) {
  types::Block b;
  b.set_height(5);
  b.add_txs()->set_execer("coins");
  b.mutable_txs(0)->mutable_signature()->set_pubkey(std::string(33, 'k'));
  const std::string good = Encode(b);
  // Each case breaks one rule of the format. For example, 0x79 is field 15 as a fixed64, which
  // needs eight bytes but gets two, and 0x0f carries wire type 7, which does not exist.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated varint", Bytes({0x28, 0x80})},
      {"varint longer than ten bytes",
       Bytes({0x28, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})},
      {"length beyond the end", Bytes({0x12, 0x05, 0x01})},
      {"sub-message length beyond the end", Bytes({0x3a, 0x7f, 0x08, 0x01})},
      {"wrong type for a sub-message", Bytes({0x3a, 0x02, 0xff, 0xff})},
      {"field number zero", Bytes({0x00, 0x01})},
      {"end-group without start", Bytes({0x0c})},
      {"invalid wire type", Bytes({0x0f, 0x00})},
      {"truncated fixed64", Bytes({0x79, 0x01, 0x02})},
      {"truncated good block", good.substr(0, good.size() - 3)},
  };
  for (const auto& c : cases) {
    types::Block out;
    EXPECT_FALSE(out.ParseFromString(c.bytes)) << c.what;
  }
  // Every prefix and every single-byte change of a real block decodes or
  // fails cleanly (the sanitizer build checks that nothing reads astray).
  for (size_t n = 0; n <= good.size(); ++n) {
    types::Block out;
    (void)out.ParseFromString(good.substr(0, n));
  }
  for (size_t i = 0; i < good.size(); ++i) {
    // The edges of a varint byte: all bits clear, the largest value that ends a varint, and the
    // continuation bit with empty and with full payload.
    for (int v : {0x00, 0x7f, 0x80, 0xff}) {
      std::string bad = good;
      bad[i] = static_cast<char>(v);
      types::Block out;
      if (out.ParseFromString(bad)) {
        EXPECT_EQ(out.ByteSizeLong(), Encode(out).size());
      }
    }
  }
}

TEST(Wire, WrongWireTypeForAKnownScalarIsKeptAsUnknown) {
  // height (5) written as a length-delimited field: not a height, kept aside.
  types::Header h;
  // The tag 0x2a is 5 * 8 + 2, while height itself uses 0x28. The mismatch does not fail the
  // parse, and the bytes come out again unchanged.
  ASSERT_TRUE(h.ParseFromString(Bytes({0x2a, 0x01, 0x41})));
  EXPECT_EQ(h.height(), 0);
  EXPECT_EQ(ToHex(Encode(h)), "0x2a0141");
}

TEST(Wire, AbsentSubMessageReadsAsDefaults) {
  types::TxDetail d;
  EXPECT_FALSE(d.has_tx());
  // Getters on an absent sub-message return a default instance, so a chain of them works without
  // checking presence at each step.
  EXPECT_EQ(d.tx().signature().ty(), 0);
  EXPECT_EQ(d.tx().fee(), 0);
  EXPECT_FALSE(d.has_tx());  // reading does not set it
  EXPECT_EQ(Encode(d), "");
}

}  // namespace
