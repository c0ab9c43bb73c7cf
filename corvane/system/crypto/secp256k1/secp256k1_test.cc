/*
 * Checks the secp256k1 driver against fixed values of the curve and against signatures altered by
 * hand. Keys and signatures enter as bytes through the driver, which tests lengths only, so bad
 * values surface later, in PubKey, Sign or VerifyBytes. The helpers above the fixture do 32-byte
 * arithmetic and take DER apart, which lets a test build variants such as N - s. Byte strings here
 * are big-endian, and numbers are kept at their full 32 bytes.
 */
#include "corvane/system/crypto/secp256k1/secp256k1.h"

#include <gtest/gtest.h>

#include "corvane/common/crypto/der.h"
#include "corvane/system/crypto/secp256k1/internal/keys.h"

namespace corvane::secp256k1 {
namespace {

using internal::PrivKeySecp256k1;
using internal::PubKeySecp256k1;
using internal::SignatureS;

Bytes H(std::string_view hex) { return FromHex(hex).value(); }

const Bytes kOrder = H("0xfffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
// (N - 1) / 2, the largest s that counts as low. N is odd, so halving drops its last bit: the
// ending 0x4141 becomes 0x20a0.
const Bytes kHalfOrder = H("0x7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0");
const Bytes kGx = H("0x79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");

// a - b for 32-byte big-endian numbers, a >= b.
Bytes Sub(const Bytes& a, const Bytes& b) {
  Bytes out(32, '\0');
  int borrow = 0;
  for (int i = 31; i >= 0; --i) {
    // The casts matter because char may be signed. For 0x41 - 0x42, v is -1, borrow becomes 1, and
    // adding 256 stores 0xff.
    int v = static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]) - borrow;
    borrow = v < 0;
    out[i] = static_cast<char>(v + (borrow << 8));
  }
  return out;
}

struct Parts {
  Bytes r, s;
};
// Takes a DER signature apart into r and s of 32 bytes each. The lambda only copies kOrder into
// the Scalar type that DeserializeDER expects.
Parts Split(const Bytes& der) {
  auto rs = crypto::DeserializeDER(der, [] {
    crypto::Scalar n;
    std::copy(kOrder.begin(), kOrder.end(), n.begin());
    return n;
  }());
  EXPECT_TRUE(rs);
  return {Bytes(rs->r.begin(), rs->r.end()), Bytes(rs->s.begin(), rs->s.end())};
}

class Secp256k1Test : public ::testing::Test {
 protected:
  crypto::PrivKeyPtr Key(const Bytes& b) { return driver_.PrivKeyFromBytes(b).value(); }
  crypto::PubKeyPtr Pub(const Bytes& b) { return driver_.PubKeyFromBytes(b).value(); }
  crypto::SignaturePtr Sig(const Bytes& b) { return driver_.SignatureFromBytes(b).value(); }

  Driver driver_;
  const Bytes one_ = H("0x0000000000000000000000000000000000000000000000000000000000000001");
};

TEST_F(Secp256k1Test, Lengths) {
  // The lengths lie on both sides of the one accepted size, 32; the next loop does the same around
  // 33.
  for (size_t n : {0, 31, 33, 64}) {
    auto r = driver_.PrivKeyFromBytes(Bytes(n, '\x01'));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid priv key byte");
  }
  for (size_t n : {0, 32, 34, 65}) {
    auto r = driver_.PubKeyFromBytes(Bytes(n, '\x02'));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid pub key byte");
  }
  // Even an empty signature can be made, since SignatureFromBytes takes any length; it is refused
  // only in VerifyBytes, where the DER does not parse.
  auto empty = Sig("");
  EXPECT_TRUE(empty->IsZero());
  EXPECT_EQ(empty->String(), "/.../");
  auto key = driver_.GenKey().value();
  EXPECT_EQ(key->Bytes().size(), 32u);
  EXPECT_FALSE(key->PubKey()->VerifyBytes("m", *empty));
}

TEST_F(Secp256k1Test, KeyOneGivesTheBasePoint) {
  auto key = Key(one_);
  // The scalar 1 gives the base point itself. Its y is even, so the compressed form starts with
  // 0x02.
  EXPECT_EQ(key->PubKey()->Bytes(), "\x02" + kGx);
  EXPECT_EQ(key->PubKey()->KeyString(),
            "0279BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798");
  EXPECT_EQ(dynamic_cast<const PubKeySecp256k1&>(*key->PubKey()).String(),
            "PubKeySecp256k1{0279BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798}");
  EXPECT_EQ(dynamic_cast<const PrivKeySecp256k1&>(*key).String(), "PrivKeySecp256k1{*****}");
  // N + 1 acts as 1; zero has no point.
  Bytes n_plus_1 = kOrder;
  // The last byte of N is 0x41, so adding 1 gives 0x42 without a carry.
  n_plus_1[31] = static_cast<char>(n_plus_1[31] + 1);
  EXPECT_EQ(Key(n_plus_1)->PubKey()->Bytes(), "\x02" + kGx);
  EXPECT_TRUE(Key(n_plus_1)->PubKey()->VerifyBytes("m", *Key(n_plus_1)->Sign("m")));
  // The key is accepted and PubKey returns its zero-filled buffer, because no point was computed
  // to overwrite it.
  EXPECT_EQ(Key(Bytes(32, '\0'))->PubKey()->Bytes(), Bytes(33, '\0'));
}

TEST_F(Secp256k1Test, SigningIsDeterministicAndLowS) {
  auto key = driver_.GenKey().value();
  for (const char* msg : {"", "a", "the quick brown fox"}) {
    SCOPED_TRACE(msg);
    auto a = key->Sign(msg);
    auto b = key->Sign(msg);
    EXPECT_TRUE(a->Equals(*b));
    // The bound is 2 bytes of sequence header, 2 + 33 for r with a possible leading zero, and 2 +
    // 32 for s. A low s has its top bit clear and needs no such zero.
    EXPECT_LE(a->Bytes().size(), 71u);
    // Comparing the strings compares the numbers, because both have 32 big-endian bytes and
    // char_traits orders bytes as unsigned.
    EXPECT_LE(Split(a->Bytes()).s, kHalfOrder);
    EXPECT_TRUE(key->PubKey()->VerifyBytes(msg, *a));
    EXPECT_FALSE(key->PubKey()->VerifyBytes(std::string(msg) + "x", *a));
  }
}

TEST_F(Secp256k1Test, VerificationRules) {
  auto key = Key(H("0xc9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721"));
  auto pub = key->PubKey();
  const Bytes good = key->Sign("sample")->Bytes();
  const Parts p = Split(good);
  auto der = [](const Bytes& r, const Bytes& s) { return crypto::SerializeDER(r, s); };
  // R with an unneeded leading zero, lengths adjusted.
  Bytes padded_r = good;
  // Bytes 0 to 3 are the sequence tag, its length, the integer tag and the length of R, so R
  // starts at index 4. Both lengths grow by one, leaving the extra zero as the only defect.
  padded_r.insert(4, 1, '\0');
  padded_r[1] = static_cast<char>(padded_r[1] + 1);
  padded_r[3] = static_cast<char>(padded_r[3] + 1);

  // The high-s case holds because (r, N - s) satisfies the same equation as (r, s), and the driver
  // normalises s before verifying. The swapped case is well-formed DER, so it is the equation that
  // fails.
  struct Case {
    const char* why;
    Bytes sig;
    bool ok;
  } cases[] = {
      {"as made", good, true},
      {"re-encoded by the writer", der(p.r, p.s), true},
      {"high s", der(p.r, Sub(kOrder, p.s)), true},
      {"extra bytes after the sequence", good + "\x01\x02\x03", true},
      {"superfluous zero before R", padded_r, false},
      {"s = N", der(p.r, kOrder), false},
      {"r and s swapped", der(p.s, p.r), false},
      {"truncated", good.substr(0, good.size() - 1), false},
      {"garbage", Bytes(70, '\x30'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(pub->VerifyBytes("sample", *Sig(c.sig)), c.ok);
    EXPECT_EQ(pub->VerifyBytes("sample", SignatureS(Sig(c.sig))), c.ok) << "wrapped";
  }
  // Only one level is unwrapped.
  EXPECT_FALSE(pub->VerifyBytes("sample", SignatureS(std::make_shared<SignatureS>(Sig(good)))));
}

TEST_F(Secp256k1Test, BadPublicKeysNeverVerify) {
  auto key = Key(one_);
  auto sig = key->Sign("m");
  const Bytes good = key->PubKey()->Bytes();
  Bytes prefix4 = good;
  // Prefix 4 marks an uncompressed point of 65 bytes, so it cannot parse at 33.
  prefix4[0] = 4;
  Bytes flipped = good;
  flipped[0] = 3;  // the other y: a valid point, another key
  // Only flipped parses, so it goes through the full verification and fails there. The others
  // leave VerifyBytes early: a wrong prefix, an x above the field prime, or x = 5, which has no
  // point on the curve.
  const Bytes bad[] = {
      prefix4, flipped, Bytes(33, '\0'), Bytes("\x02") + Bytes(32, '\xff'),
      Bytes("\x02") + H("0x0000000000000000000000000000000000000000000000000000000000000005")};
  for (const auto& b : bad) {
    SCOPED_TRACE(ToHex(b));
    EXPECT_FALSE(Pub(b)->VerifyBytes("m", *sig));
  }
  // Shows that the signature itself is good, so the refusals above come from the keys.
  EXPECT_TRUE(Pub(good)->VerifyBytes("m", *sig));
}

TEST_F(Secp256k1Test, EqualityIsByTypeAndBytes) {
  auto a = Key(one_);
  auto b = Key(one_);
  EXPECT_TRUE(a->Equals(*b));
  EXPECT_FALSE(a->Equals(*driver_.GenKey().value()));
  EXPECT_TRUE(a->PubKey()->Equals(*b->PubKey()));
  auto sig = a->Sign("x");
  EXPECT_TRUE(sig->Equals(*Sig(sig->Bytes())));
  // The wrapper passes Equals on to the signature inside, so it equals a bare signature with the
  // same bytes.
  EXPECT_TRUE(SignatureS(sig).Equals(*Sig(sig->Bytes())));
  EXPECT_EQ(sig->String(), Bytes("/") + crypto::UpperHex(sig->Bytes()) + ".../");
}

TEST(Secp256k1DeathTest, SigningWithAZeroKeyStops) {
  Driver d;
  // Making the key succeeds, since only its length is tested; the process stops when Sign finds
  // the scalar to be zero.
  auto key = d.PrivKeyFromBytes(Bytes(32, '\0')).value();
  EXPECT_EXIT((void)key->Sign("m"), ::testing::ExitedWithCode(2), "^Error signing secp256k1");
}

}  // namespace
}  // namespace corvane::secp256k1
