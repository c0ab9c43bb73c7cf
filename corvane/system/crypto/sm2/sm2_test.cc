#include "corvane/system/crypto/sm2/sm2.h"

#include <gtest/gtest.h>

#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/sm2_internal.h"

namespace corvane::sm2 {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

Bytes H(std::string_view hex) { return FromHex(hex).value(); }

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
  for (size_t n : {0, 33, 64, 66}) {
    auto r = driver_.PubKeyFromBytes(Bytes(n, '\x04'));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid pub key byte");
  }
  auto key = driver_.GenKey().value();
  EXPECT_EQ(key->Bytes().size(), 32u);
  EXPECT_EQ(dynamic_cast<const PrivKeySM2&>(*key).String(), "PrivKeySM2{*****}");
  EXPECT_TRUE(Sig("")->IsZero());
}

TEST_F(Sm2Test, KeyOneGivesTheBasePoint) {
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
  EXPECT_FALSE(a->Equals(*b));
  EXPECT_LE(a->Bytes().size(), 72u);
  EXPECT_EQ(Verify(*pub, "message", *a), std::make_pair(true, std::string()));
  EXPECT_EQ(Verify(*pub, "message", *b), std::make_pair(true, std::string()));
  EXPECT_EQ(Verify(*pub, "massage", *a), std::make_pair(false, std::string()))
      << "a well-formed signature that fails the equation writes nothing";
  EXPECT_TRUE(pub->VerifyBytes("message", SignatureS(a)));
  EXPECT_TRUE(pub->VerifyBytes("message", *Sig(a->Bytes() + "trailing")));
}

TEST_F(Sm2Test, FirstKeyByteIsNotExamined) {
  auto key = driver_.GenKey().value();
  auto sig = key->Sign("m");
  Bytes pub = key->PubKey()->Bytes();
  pub[0] = 0;
  EXPECT_TRUE(Pub(pub)->VerifyBytes("m", *sig));
}

TEST_F(Sm2Test, DiagnosticLines) {
  auto key = driver_.GenKey().value();
  auto pub = key->PubKey();
  auto good = key->Sign("m");
  auto other = secp256k1::Driver().GenKey().value()->Sign("m");
  Bytes off_curve = pub->Bytes();
  off_curve[64] ^= 1;
  Bytes x_too_big = pub->Bytes();
  std::fill(x_too_big.begin() + 1, x_too_big.begin() + 33, '\xff');

  EXPECT_EQ(Verify(*pub, "m", *other), std::make_pair(false, std::string("convert failed\n")));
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
  auto cert_sig = [&](const Bytes& cert) {
    Bytes body = "\x04" + Bytes(1, static_cast<char>(sig.size())) + sig + "\x04" +
                 Bytes(1, static_cast<char>(cert.size())) + cert;
    return "\x30" + Bytes(1, static_cast<char>(body.size())) + body;
  };
  auto with_cert = Sig(cert_sig("a certificate"));
  EXPECT_EQ(with_cert->Bytes(), sig);
  EXPECT_TRUE(pub->VerifyBytes("m", *with_cert));

  const Bytes no_cert = cert_sig("");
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
  const Bytes pub = "\x04" +
                    H("0x09f9df311e5421a150dd7d161e4bc5c672179fad1833fc076bb08ff356f35020") +
                    H("0xccea490ce26775a52dc6ea718cc1aa600aed05fbf35e084a6632f6072da9ad13");
  crypto::Scalar r2, s2;
  ASSERT_TRUE(internal::SignDigest(d, e, &r2, &s2, &k));
  EXPECT_EQ(r2, r);
  EXPECT_EQ(s2, s);
  EXPECT_TRUE(internal::VerifyDigest(pub, e, r, s));
  EXPECT_FALSE(internal::VerifyDigest(pub, e, s, r));

  Driver driver;
  auto key = driver.PrivKeyFromBytes(Bytes(d.begin(), d.end())).value();
  EXPECT_EQ(key->PubKey()->Bytes(), pub);
  // Signed with Z_A in front, so this system's e = SM3(message) rejects it.
  auto with_za = driver.SignatureFromBytes(Serialize(r, s)).value();
  EXPECT_FALSE(driver.PubKeyFromBytes(pub).value()->VerifyBytes("message digest", *with_za));
}

TEST(Sm2Equations, UnusableKeysAndNonces) {
  crypto::Scalar r, s;
  const auto e = S("0x01");
  // d = n - 1: 1 + d has no inverse modulo n.
  EXPECT_FALSE(internal::SignDigest(
      S("0xfffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54122"), e, &r, &s));
  const auto zero = S("0x00");
  EXPECT_FALSE(internal::SignDigest(S("0x02"), e, &r, &s, &zero));
  Driver driver;
  auto unusable = driver.PrivKeyFromBytes(Bytes(H(
      "0xfffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54122"))).value();
  EXPECT_EQ(unusable->Sign("m"), nullptr);
  EXPECT_EQ(driver.PrivKeyFromBytes(Bytes(32, '\0')).value()->PubKey()->Bytes(),
            "\x04" + Bytes(64, '\0'));
}

}  // namespace
}  // namespace corvane::sm2
