/*
 * Checks the DER code against hand-written byte strings, given as hexadecimal and decoded by H.
 * The signature cases are mostly one-field variations of the smallest valid form, 30 06 02 01 01
 * 02 01 02, so that a rejection points to one rule. Order supplies a two-byte group order, which
 * lets the range edges be written out in short integers. The certificate test covers the separate
 * reader with its long-form lengths.
 */
#include "corvane/common/crypto/der.h"

#include <gtest/gtest.h>

namespace corvane::crypto {
namespace {

Bytes H(std::string_view hex) { return FromHex(hex).value(); }

// A small order so that range edges are easy to write.
Scalar Order() {
  Scalar n{};
  n[31] = 0x90;
  n[30] = 0x01;  // n = 0x0190
  return n;
}

TEST(Der, CanonicalIntegers) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "0x00"},       {"0x00", "0x00"},       {"0x0000", "0x00"},     {"0x7f", "0x7f"},
      {"0x80", "0x0080"}, {"0x000080", "0x0080"}, {"0x0001ff", "0x01ff"}, {"0xff00", "0x00ff00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ToHex(canonicalizeInt(H(c.in))), c.out);
  }
  // 0x80 gains a sign byte and becomes 00 80, so the sequence length is 4 + 2 + 1 = 7.
  EXPECT_EQ(ToHex(SerializeDER(H("0x80"), H("0x01"))), "0x300702020080020101");
}

// With n = 0x0190 = 400, the largest accepted value is 0x018f = 399. Where a case makes an integer
// longer, the sequence length grows with it, so that the intended check is reached and not an
// earlier length check.
TEST(Der, StrictReading) {
  struct Case {
    const char* sig;
    bool ok;
    const char* why;
  } cases[] = {
      {"0x3006020101020102", true, "smallest form"},
      {"0x3006020101020102ffff", true, "bytes after the sequence are ignored"},
      {"0x3008020200800202018f", true, "padding needed for the sign bit; s = n - 1 (upper half)"},
      {"0x30060201010201", false, "shorter than 8 bytes"},
      {"0x3106020101020102", false, "not a sequence"},
      {"0x3005020101020102", false, "length below 6"},
      {"0x3007020101020102", false, "length beyond the input"},
      {"0x3006030101020102", false, "r is not an integer"},
      {"0x3006020001020102", false, "rlen zero"},
      {"0x3006020201020102", false, "rlen beyond total - 7"},
      {"0x3006020181020102", false, "negative r"},
      {"0x300702020001020102", false, "excess padding in r"},
      {"0x3006020101030102", false, "s is not an integer"},
      {"0x3006020101020002", false, "slen zero"},
      {"0x3007020101020102ff", false, "sequence longer than its integers"},
      {"0x3006020101020181", false, "negative s"},
      {"0x300702010102020001", false, "excess padding in s"},
      {"0x3006020100020102", false, "r zero"},
      {"0x3006020101020100", false, "s zero"},
      {"0x300702020190020101", false, "r equals the order"},
      {"0x300702010102020190", false, "s equals the order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sig) + ": " + c.why);
    auto r = DeserializeDER(H(c.sig), Order());
    // The error text is printed only on a mismatch, and it tells which check turned the input
    // away.
    EXPECT_EQ(static_cast<bool>(r), c.ok) << (r ? "" : r.error().message());
  }
  auto v = DeserializeDER(H("0x3008020200800202018f"), Order());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->r[31], 0x80);
  EXPECT_EQ(v->r[30], 0);
  EXPECT_EQ(v->s[31], 0x8f);
  EXPECT_EQ(v->s[30], 0x01);
}

TEST(Der, EveryTruncationIsRejectedSafely) {
  // 0x0123 = 291 and 0x0122 = 290 are both below 400, so the whole form is valid and 10 bytes
  // long. Prefixes of up to 7 bytes fail the minimum size, and those of 8 and 9 fail because the
  // header announces 10.
  const Bytes full = SerializeDER(H("0x0123"), H("0x0122"));
  ASSERT_TRUE(DeserializeDER(full, Order()));
  for (size_t n = 0; n < full.size(); ++n) {
    EXPECT_FALSE(DeserializeDER(full.substr(0, n), Order())) << n;
  }
}

TEST(Der, CertSignature) {
  const Bytes cert(300, 'c');
  // SEQUENCE with long-form length 0x0135 = 5 + 4 + 300
  const Bytes der = H("0x30820135") + H("0x0403aabbcc") + H("0x0482012c") + cert;
  auto r = ReadCertSignature(der + "trailing");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(ToHex(r->Signature), "0xaabbcc");
  EXPECT_EQ(r->Cert, cert);

  // Zero-length fields are valid here: the sequence holds 4 bytes, two bare headers 04 00.
  auto empty =
      ReadCertSignature(H("0x30040400"
                          "0400"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Signature.empty());
  EXPECT_TRUE(empty->Cert.empty());

  // The one-field case fails when the second Element call finds no bytes left. The third-field
  // case reads both strings and then stops at 5 of 7 content bytes.
  const char* bad[] = {
      "0x",
      "0x3006020101020102",    // integers, not octet strings
      "0x30060401aa0400",      // sequence longer than its input
      "0x30030401aa",          // one field
      "0x30070401aa04000500",  // a third field
      "0x3081050401aa0400",    // non-minimal long form
      "0x30800401aa04000000",  // indefinite length
      "0x30060401aa0482",      // truncated long form inside
  };
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    EXPECT_FALSE(ReadCertSignature(H(b)));
  }
}

}  // namespace
}  // namespace corvane::crypto
