/*
 * Checks SM2 at three levels. Sm2Test drives the public Driver: length errors, sign and verify
 * round trips, the exact text written on failure, and signatures wrapped with a certificate. The
 * Sm2Equations tests call the digest-level equations with a fixed nonce and with keys and nonces
 * that must be refused. CurveAgreement compares the point arithmetic with OpenSSL on the same
 * curve, using chosen edge scalars and random ones, and Sm2Curve covers points that must be
 * rejected.
 */
#include "corvane/system/crypto/sm2/sm2.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/internal/equations.h"
#include "corvane/system/crypto/sm2/internal/keys.h"
#include "corvane/system/crypto/sm2/internal/sm2p256.h"

namespace corvane::sm2 {
namespace {

using internal::PrivKeySM2;
using internal::PubKeySM2;
using internal::Serialize;
using internal::SignatureS;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

Bytes H(std::string_view hex) { return FromHex(hex).value(); }

// Right-aligns short input, so S("0x0100") sets byte 30 to 1 and leaves the rest zero. The input
// must not exceed 32 bytes, as the offset 32 - b.size() is unsigned.
crypto::Scalar S(std::string_view hex) {
  const Bytes b = H(hex);
  crypto::Scalar out{};
  std::copy(b.begin(), b.end(), out.begin() + (32 - b.size()));
  return out;
}

const Bytes kGx = H("0x32c4ae2c1f1981195f9904466a39c9948fe30bbff2660be1715a4589334c74c7");
const Bytes kGy = H("0xbc3736a2f4f6779c59bdcee36b692153d0a9877cc62a474002df32e52139f0a0");

class Sm2Test : public ::testing::Test {
 protected:
  crypto::PrivKeyPtr Key(const Bytes& b) { return driver_.PrivKeyFromBytes(b).value(); }
  crypto::PubKeyPtr Pub(const Bytes& b) { return driver_.PubKeyFromBytes(b).value(); }
  crypto::SignaturePtr Sig(const Bytes& b) { return driver_.SignatureFromBytes(b).value(); }

  // VerifyBytes with what it wrote to standard output.
  std::pair<bool, std::string> Verify(const crypto::PubKey& pub, ByteView msg,
                                      const crypto::Signature& sig) {
    // The capture starts before the call and ends when the text is fetched, so each result holds
    // the output of one verification only.
    CaptureStdout();
    const bool ok = pub.VerifyBytes(msg, sig);
    return {ok, GetCapturedStdout()};
  }

  Driver driver_;
};

TEST_F(Sm2Test, Lengths) {
  for (size_t n : {0, 31, 33, 64}) {
    auto r = driver_.PrivKeyFromBytes(Bytes(n, '\x01'));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid priv key byte");
  }
  // 33 is the length of a compressed point and 64 that of x and y without the prefix byte; neither
  // form is accepted.
  for (size_t n : {0, 33, 64, 66}) {
    auto r = driver_.PubKeyFromBytes(Bytes(n, '\x04'));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid pub key byte");
  }
  auto key = driver_.GenKey().value();
  EXPECT_EQ(key->Bytes().size(), 32u);
  EXPECT_EQ(dynamic_cast<const PrivKeySM2&>(*key).String(), "PrivKeySM2{*****}");
  // An empty signature still yields an object, since SignatureFromBytes has no failing path;
  // IsZero is how a caller recognises it.
  EXPECT_TRUE(Sig("")->IsZero());
}

TEST_F(Sm2Test, KeyOneGivesTheBasePoint) {
  // The big-endian scalar is 1, so the public key must be 1·G, the generator itself.
  auto pub = Key(Bytes(31, '\0') + "\x01")->PubKey();
  EXPECT_EQ(pub->Bytes(), "\x04" + kGx + kGy);
  EXPECT_EQ(pub->KeyString(), crypto::UpperHex("\x04" + kGx + kGy));
  EXPECT_EQ(dynamic_cast<const PubKeySM2&>(*pub).String(), "PubKeySM2{" + pub->KeyString() + "}");
}

TEST_F(Sm2Test, SigningTwiceGivesTwoValidSignatures) {
  auto key = driver_.GenKey().value();
  auto pub = key->PubKey();
  auto a = key->Sign("message");
  auto b = key->Sign("message");
  ASSERT_TRUE(a && b);
  // Both signatures cover the same message under the same key, so only the fresh nonce can make
  // them differ.
  EXPECT_FALSE(a->Equals(*b));
  // In DER, r and s each take at most 33 content bytes (a leading zero when the top bit is set)
  // plus 2 of header, and the sequence adds 2: 2 + 2 · 35 = 72.
  EXPECT_LE(a->Bytes().size(), 72u);
  EXPECT_EQ(Verify(*pub, "message", *a), std::make_pair(true, std::string()));
  EXPECT_EQ(Verify(*pub, "message", *b), std::make_pair(true, std::string()));
  EXPECT_EQ(Verify(*pub, "massage", *a), std::make_pair(false, std::string()))
      << "a well-formed signature that fails the equation writes nothing";
  // Verification must also accept the signature inside a SignatureS wrapper, and one with extra
  // bytes after the DER value.
  EXPECT_TRUE(pub->VerifyBytes("message", SignatureS(a)));
  EXPECT_TRUE(pub->VerifyBytes("message", *Sig(a->Bytes() + "trailing")));
}

TEST_F(Sm2Test, FirstKeyByteIsNotExamined) {
  auto key = driver_.GenKey().value();
  auto sig = key->Sign("m");
  Bytes pub = key->PubKey()->Bytes();
  // Replaces the 0x04 prefix. Verification still succeeds because only the 64 coordinate bytes
  // after it matter.
  pub[0] = 0;
  EXPECT_TRUE(Pub(pub)->VerifyBytes("m", *sig));
}

TEST_F(Sm2Test, DiagnosticLines) {
  auto key = driver_.GenKey().value();
  auto pub = key->PubKey();
  auto good = key->Sign("m");
  auto other = secp256k1::Driver().GenKey().value()->Sign("m");
  Bytes off_curve = pub->Bytes();
  // Byte 64 is the last byte of y, so x stays valid and only the curve equation fails.
  off_curve[64] ^= 1;
  Bytes x_too_big = pub->Bytes();
  // Bytes 1 to 32 hold x. All ones is larger than the field prime, so this key fails the range
  // test on the coordinate.
  std::fill(x_too_big.begin() + 1, x_too_big.begin() + 33, '\xff');

  EXPECT_EQ(Verify(*pub, "m", *other), std::make_pair(false, std::string("convert failed\n")));
  // Wrapping does not hide the foreign type: the signature inside is still one of secp256k1.
  EXPECT_EQ(Verify(*pub, "m", SignatureS(other)),
            std::make_pair(false, std::string("convert failed\n")));
  EXPECT_EQ(Verify(*Pub(off_curve), "m", *good),
            std::make_pair(false, std::string("parse pubkey failed\n")));
  EXPECT_EQ(Verify(*Pub(x_too_big), "m", *good),
            std::make_pair(false, std::string("parse pubkey failed\n")));
  EXPECT_EQ(Verify(*pub, "m", *Sig("\x30\x00")),
            std::make_pair(false, std::string("unmarshal sign failed")));
}

TEST_F(Sm2Test, CertSignatures) {
  auto key = driver_.GenKey().value();
  auto pub = key->PubKey();
  const Bytes sig = key->Sign("m")->Bytes();
  // Builds the DER by hand as a SEQUENCE of two OCTET STRINGs, signature first and certificate
  // second. Single length bytes suffice only below 128: with a 72-byte signature and the 13-byte
  // certificate the body is 2 + 72 + 2 + 13 = 89 bytes.
  auto cert_sig = [&](const Bytes& cert) {
    Bytes body = Bytes("\x04") + Bytes(1, static_cast<char>(sig.size())) + sig + "\x04" +
                 Bytes(1, static_cast<char>(cert.size())) + cert;
    return Bytes("\x30") + Bytes(1, static_cast<char>(body.size())) + body;
  };
  auto with_cert = Sig(cert_sig("a certificate"));
  EXPECT_EQ(with_cert->Bytes(), sig);
  EXPECT_TRUE(pub->VerifyBytes("m", *with_cert));

  const Bytes no_cert = cert_sig("");
  // With no certificate the wrapper is kept byte for byte, so verification meets OCTET STRINGs
  // where it expects the integers r and s and reports malformed DER.
  EXPECT_EQ(Sig(no_cert)->Bytes(), no_cert);
  EXPECT_EQ(Verify(*pub, "m", *Sig(no_cert)),
            std::make_pair(false, std::string("unmarshal sign failed")));
}

// GM/T 0003.5 Annex A.2 on the recommended curve: d, k, e and the expected
// (r, s). That e includes Z_A for the ID "1234567812345678".
TEST(Sm2Equations, StandardExample) {
  const auto d = S("0x3945208f7b2144b13f36e38ac6d39f95889393692860b51a42fb81ef4df7c5b8");
  const auto e = S("0xf0b43e94ba45accaace692ed534382eb17e6ab5a19ce7b31f4486fdfc0d28640");
  const auto k = S("0x59276e27d506861a16680f3ad9c02dccef3cc1fa3cdbe4ce6d54b80deac1bc21");
  const auto r = S("0xf5a03b0648d2c4630eeac513e1bb81a15944da3827d5b74143ac7eaceee720b3");
  const auto s = S("0xb1b6aa29df212fd8763182bc0d421ca1bb9038fd1f7f42d4840b69c485bbc1aa");
  const Bytes pub = Bytes("\x04") +
                    H("0x09f9df311e5421a150dd7d161e4bc5c672179fad1833fc076bb08ff356f35020") +
                    H("0xccea490ce26775a52dc6ea718cc1aa600aed05fbf35e084a6632f6072da9ad13");
  crypto::Scalar r2, s2;
  // Passing k fixes the nonce, which makes the result reproducible and comparable with the
  // published pair.
  ASSERT_TRUE(internal::SignDigest(d, e, &r2, &s2, &k));
  EXPECT_EQ(r2, r);
  EXPECT_EQ(s2, s);
  EXPECT_TRUE(internal::VerifyDigest(pub, e, r, s));
  // Swapping r and s must fail, which shows that the two are not interchangeable in the equation.
  EXPECT_FALSE(internal::VerifyDigest(pub, e, s, r));

  Driver driver;
  auto key = driver.PrivKeyFromBytes(Bytes(d.begin(), d.end())).value();
  EXPECT_EQ(key->PubKey()->Bytes(), pub);
  // Signed with Z_A in front, so this system's e = SM3(message) rejects it.
  auto with_za = driver.SignatureFromBytes(Serialize(r, s)).value();
  EXPECT_FALSE(driver.PubKeyFromBytes(pub).value()->VerifyBytes("message digest", *with_za));
}

// Keys that cannot sign give no signature: d = n - 1, whose 1 + d has no
// inverse modulo n, and d = 0 or n, whose public point is at infinity, so
// that nothing they signed could ever verify. Any other key of 32 bytes
// signs as d mod n.
TEST(Sm2Equations, UnusableKeysAndNonces) {
  crypto::Scalar r, s;
  const auto e = S("0x01");
  Driver driver;
  for (const char* d :
       {"0xfffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54122",  // n - 1
        "0x0000000000000000000000000000000000000000000000000000000000000000",
        "0xfffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54123"}) {  // n
    SCOPED_TRACE(d);
    EXPECT_FALSE(internal::SignDigest(S(d), e, &r, &s));
    // Such a key can still be constructed, because only its length is tested; the refusal comes
    // from Sign as a null pointer.
    auto unusable = driver.PrivKeyFromBytes(H(d)).value();
    EXPECT_EQ(unusable->Sign("m"), nullptr);
  }
  // For d = 0 the public point is at infinity, and the key bytes show it as the prefix followed by
  // zero coordinates.
  EXPECT_EQ(driver.PrivKeyFromBytes(Bytes(32, '\0')).value()->PubKey()->Bytes(),
            Bytes("\x04") + Bytes(64, '\0'));
  // n + 1 acts as 1.
  auto one_more =
      driver
          .PrivKeyFromBytes(H("0xfffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54124"))
          .value();
  auto one =
      driver
          .PrivKeyFromBytes(H("0x0000000000000000000000000000000000000000000000000000000000000001"))
          .value();
  EXPECT_EQ(one_more->PubKey()->Bytes(), one->PubKey()->Bytes());
  auto sig = one_more->Sign("m");
  ASSERT_NE(sig, nullptr);
  // The signature made with n + 1 is checked under the public key of 1, so signing must have
  // reduced the key modulo n too.
  EXPECT_TRUE(one->PubKey()->VerifyBytes("m", *sig));

  const auto zero = S("0x00");
  // The key 2 is usable, so the zero nonce alone causes this failure.
  EXPECT_FALSE(internal::SignDigest(S("0x02"), e, &r, &s, &zero));
}

// The curve arithmetic against OpenSSL's on the same curve.
class CurveAgreement : public ::testing::Test {
 protected:
  void SetUp() override {
    group_ = EC_GROUP_new_by_curve_name(NID_sm2);
    ctx_ = BN_CTX_new();
    ASSERT_NE(group_, nullptr);
  }
  void TearDown() override {
    EC_GROUP_free(group_);
    BN_CTX_free(ctx_);
  }
  // The number belongs to ctx_, so call this only between BN_CTX_start and BN_CTX_end; the latter
  // releases it and the caller must not free it.
  BIGNUM* Bn(const crypto::Scalar& v) { return BN_bin2bn(v.data(), 32, BN_CTX_get(ctx_)); }
  // 0x04 ‖ x ‖ y of a·G + b·P by OpenSSL (P = G when `p` is null); "" for infinity.
  Bytes Theirs(const crypto::Scalar& a, const internal::AffinePoint* p, const crypto::Scalar& b) {
    BN_CTX_start(ctx_);
    EC_POINT* pt = EC_POINT_new(group_);
    EC_POINT* q = EC_POINT_new(group_);
    if (p != nullptr) {
      BIGNUM* x = BN_bin2bn(p->x.data(), 32, BN_CTX_get(ctx_));
      BIGNUM* y = BN_bin2bn(p->y.data(), 32, BN_CTX_get(ctx_));
      EXPECT_TRUE(EC_POINT_set_affine_coordinates(group_, q, x, y, ctx_));
    } else {
      EXPECT_TRUE(EC_POINT_copy(q, EC_GROUP_get0_generator(group_)));
    }
    // OpenSSL multiplies its generator by the first scalar and q by the second, giving a·G + b·q
    // in one call.
    EXPECT_TRUE(EC_POINT_mul(group_, pt, Bn(a), q, Bn(b), ctx_));
    Bytes out;
    // Infinity has no coordinates, so out stays empty and callers test for that instead of
    // comparing bytes.
    if (!EC_POINT_is_at_infinity(group_, pt)) {
      out.resize(65);
      EC_POINT_point2oct(group_, pt, POINT_CONVERSION_UNCOMPRESSED,
                         reinterpret_cast<unsigned char*>(out.data()), 65, ctx_);
    }
    EC_POINT_free(pt);
    EC_POINT_free(q);
    BN_CTX_end(ctx_);
    return out;
  }
  // (x + add) mod n for 32 big-endian bytes x.
  crypto::Scalar XModN(const Bytes& x, unsigned add) {
    BN_CTX_start(ctx_);
    BIGNUM* v = BN_bin2bn(reinterpret_cast<const unsigned char*>(x.data()), 32, BN_CTX_get(ctx_));
    BIGNUM* n = BN_CTX_get(ctx_);
    EXPECT_TRUE(EC_GROUP_get_order(group_, n, ctx_));
    // Adding before the reduction keeps the result below n: with x = n - 1 and add = 1 it wraps to
    // 0.
    EXPECT_TRUE(BN_add_word(v, add));
    EXPECT_TRUE(BN_nnmod(v, v, n, ctx_));
    crypto::Scalar out;
    // Pads on the left to 32 bytes, so a small remainder keeps its leading zeros and compares
    // equal as a Scalar.
    EXPECT_EQ(BN_bn2binpad(v, out.data(), 32), 32);
    BN_CTX_end(ctx_);
    return out;
  }
  // The value is not reduced modulo n, so tests using it also cover scalars at or above the order.
  static crypto::Scalar Random() {
    crypto::Scalar v;
    EXPECT_EQ(RAND_bytes(v.data(), 32), 1);
    return v;
  }
  static Bytes Encode(const internal::AffinePoint& p) {
    return "\x04" + Bytes(p.x.begin(), p.x.end()) + Bytes(p.y.begin(), p.y.end());
  }

  EC_GROUP* group_ = nullptr;
  BN_CTX* ctx_ = nullptr;
};

const crypto::Scalar kZero{};

TEST_F(CurveAgreement, BaseMultiples) {
  // 0x0f, 0x10 and 0x11 straddle a 4-bit digit boundary. Around the order, n - 1 gives -G, n gives
  // infinity and n + 1 gives G again; the all-ones value is the largest possible input.
  std::vector<crypto::Scalar> scalars = {
      S("0x01"),
      S("0x02"),
      S("0x0f"),
      S("0x10"),
      S("0x11"),
      S("0xfffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54122"),  // n - 1
      S("0xfffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54123"),  // n
      S("0xfffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54124"),  // n + 1
      S("0xffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"),
      kZero};
  for (int i = 0; i < 40; ++i) scalars.push_back(Random());
  for (const auto& k : scalars) {
    SCOPED_TRACE(ToHex(Bytes(k.begin(), k.end())));
    internal::AffinePoint p;
    const bool finite = internal::ScalarBaseMult(k, &p);
    const Bytes theirs = Theirs(k, nullptr, kZero);
    // Both sides must agree on infinity before any coordinates are compared, as p is only
    // meaningful for a finite result.
    ASSERT_EQ(finite, !theirs.empty());
    if (finite) {
      EXPECT_EQ(Encode(p), theirs);
      EXPECT_TRUE(internal::IsOnCurve(p));
    }
  }
}

TEST_F(CurveAgreement, DoubleMultiples) {
  const auto n_minus_1 = S("0xfffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54122");
  internal::AffinePoint g;
  ASSERT_TRUE(internal::ScalarBaseMult(S("0x01"), &g));
  // The x coordinate of t·P + s·G matches OpenSSL's modulo n, and no other value.
  const auto check = [&](const crypto::Scalar& t, const internal::AffinePoint& p,
                         const crypto::Scalar& s) {
    // Note the order: Theirs takes the scalar of G first, while the function under test takes t,
    // the scalar of P, first.
    const Bytes theirs = Theirs(s, &p, t);
    if (theirs.empty()) {
      // At infinity there is no x to match, so even the candidate value zero must be refused.
      EXPECT_FALSE(internal::DoubleScalarMultBaseXEqualsVartime(t, p, s, kZero)) << "infinity";
      return;
    }
    const crypto::Scalar v = XModN(theirs.substr(1, 32), 0);
    EXPECT_TRUE(internal::DoubleScalarMultBaseXEqualsVartime(t, p, s, v));
    // The neighbouring value x + 1 mod n must be refused, otherwise a check that accepts
    // everything would pass.
    EXPECT_FALSE(
        internal::DoubleScalarMultBaseXEqualsVartime(t, p, s, XModN(theirs.substr(1, 32), 1)));
  };
  struct Case {
    crypto::Scalar s, t;
  } cases[] = {
      {S("0x01"), S("0x01")},  // G + G: the addition meets equal points
      {n_minus_1, S("0x01")},  // -G + G: infinity
      {S("0x02"), n_minus_1},  // 2G - G
      {kZero, S("0x05")},      // t·P alone
      {S("0x05"), kZero},      // s·G alone
      {S("0x1f"), S("0x21")},
      {S("0x0100"), S("0x0100")},  // equal points inside the chain
      {S("0x07ff"), S("0x0f")},    // the last entries of both tables: 2047·G, 15·P
      {S("0x0801"), S("0x11")},    // their negatives: -2047·G + 2^12·G, -15·P + 32·P
      {S("0xffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"),
       S("0xffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff")},  // a digit above
                                                                                  // bit 255
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToHex(Bytes(c.s.begin(), c.s.end())) + " " + ToHex(Bytes(c.t.begin(), c.t.end())));
    // With P = G the sum is simply (s + t)·G, which lets the table force special cases: s = n - 1
    // and t = 1 give n·G, infinity.
    check(c.t, g, c.s);
  }
  for (int i = 0; i < 40; ++i) {
    internal::AffinePoint p;
    ASSERT_TRUE(internal::ScalarBaseMult(Random(), &p));
    check(Random(), p, Random());
  }
}

// A point whose x is n or more (x < p), where x mod n and x differ: the
// check must also try v + n.
TEST_F(CurveAgreement, XAtLeastTheOrder) {
  BN_CTX_start(ctx_);
  BIGNUM* x = BN_CTX_get(ctx_);
  ASSERT_TRUE(EC_GROUP_get_order(group_, x, ctx_));
  EC_POINT* q = EC_POINT_new(group_);
  // Starts at x = n and steps upwards until some curve point has that x coordinate. The field
  // prime is larger than n on this curve, which leaves room for such values.
  while (!EC_POINT_set_compressed_coordinates(group_, q, x, 0, ctx_))
    ASSERT_TRUE(BN_add_word(x, 1));
  Bytes enc(65, '\0');
  ASSERT_EQ(EC_POINT_point2oct(group_, q, POINT_CONVERSION_UNCOMPRESSED,
                               reinterpret_cast<unsigned char*>(enc.data()), 65, ctx_),
            65u);
  EC_POINT_free(q);
  BN_CTX_end(ctx_);
  internal::AffinePoint p;
  std::copy(enc.begin() + 1, enc.begin() + 33, p.x.begin());
  std::copy(enc.begin() + 33, enc.end(), p.y.begin());
  ASSERT_TRUE(internal::IsOnCurve(p));
  const crypto::Scalar v = XModN(enc.substr(1, 32), 0);
  // Confirms that the search reached the intended case: the reduced value is x - n, not x itself.
  EXPECT_NE(Bytes(v.begin(), v.end()), enc.substr(1, 32));
  // With t = 1 and s = 0 the sum is P itself, so its x coordinate is known exactly.
  EXPECT_TRUE(internal::DoubleScalarMultBaseXEqualsVartime(S("0x01"), p, kZero, v));
  EXPECT_FALSE(internal::DoubleScalarMultBaseXEqualsVartime(S("0x01"), p, kZero,
                                                            XModN(enc.substr(1, 32), 1)));
}

TEST(Sm2Curve, PointsOffTheCurveOrOutOfRange) {
  internal::AffinePoint g;
  ASSERT_TRUE(internal::ScalarBaseMult(S("0x01"), &g));
  EXPECT_TRUE(internal::IsOnCurve(g));
  internal::AffinePoint bad = g;
  bad.y[31] ^= 1;
  EXPECT_FALSE(internal::IsOnCurve(bad));
  internal::AffinePoint big = g;
  // Sets x above the field prime, so the range test must refuse it whatever y is.
  big.x.fill(0xff);
  EXPECT_FALSE(internal::IsOnCurve(big));
  // The pair (0, 0) fails because the curve constant b is not zero; the zero coordinates that
  // stand for infinity are thus not taken as a point.
  EXPECT_FALSE(internal::IsOnCurve(internal::AffinePoint{}));
}

}  // namespace
}  // namespace corvane::sm2
