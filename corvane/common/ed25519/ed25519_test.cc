// Signing and verification against libsodium as an independent oracle, and
// the points where this system's verification deliberately differs from it.
#include "corvane/common/ed25519/ed25519.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>
#include <string>

#include "corvane/common/ed25519/edwards25519/edwards25519.h"
#include "corvane/common/hex.h"

namespace corvane::ed25519 {
namespace {

using PrivBytes = std::array<uint8_t, kPrivateKeySize>;

// L, little-endian.
constexpr uint8_t kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                            0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                            0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

// s + L over 32 bytes (no overflow for s below 2^253).
void AddL(uint8_t s[32]) {
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    unsigned t = s[i] + kL[i] + carry;
    s[i] = static_cast<uint8_t>(t);
    carry = t >> 8;
  }
}

PublicKeyBytes FromHex32(const char* hex) {
  Bytes b = FromHex(hex).value();
  PublicKeyBytes out;
  std::copy(b.begin(), b.end(), out.begin());
  return out;
}

TEST(Ed25519Test, AgreesWithLibsodiumOnRandomKeysAndMessages) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937_64 rng(7);
  for (int i = 0; i < 40; ++i) {
    PrivBytes priv{};
    for (size_t j = 0; j < kSeedSize; ++j) priv[j] = static_cast<uint8_t>(rng());
    std::string msg(rng() % 300, '\0');
    for (char& c : msg) c = static_cast<char>(rng());
    SCOPED_TRACE(i);

    uint8_t pk[32], sk[64], want[64];
    crypto_sign_seed_keypair(pk, sk, priv.data());
    PublicKeyBytes pub = MakePublicKey(priv);
    ASSERT_EQ(0, std::memcmp(pub.data(), pk, 32));
    ASSERT_EQ(0, std::memcmp(priv.data() + 32, pk, 32));

    SignatureBytes sig = Sign(priv, msg);
    const auto* m = reinterpret_cast<const uint8_t*>(msg.data());
    crypto_sign_detached(want, nullptr, m, msg.size(), sk);
    EXPECT_EQ(0, std::memcmp(sig.data(), want, 64));
    EXPECT_TRUE(Verify(pub, msg, sig));

    // Any flipped bit in the message, R, S or the key is rejected.
    for (int bit : {0, 7, 100, 255, 256, 300, 500}) {
      SignatureBytes bad = sig;
      bad[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
      EXPECT_FALSE(Verify(pub, msg, bad)) << bit;
      PublicKeyBytes badpub = pub;
      badpub[(bit / 8) % 32] ^= static_cast<uint8_t>(1 << (bit % 8));
      EXPECT_FALSE(Verify(badpub, msg, sig)) << bit;
    }
    std::string other = msg + "x";
    EXPECT_FALSE(Verify(pub, other, sig));
  }
}

TEST(Ed25519Test, SignUsesTheStoredPublicHalf) {
  PrivBytes priv{};
  priv[0] = 1;
  const PublicKeyBytes pub = MakePublicKey(priv);
  SignatureBytes good = Sign(priv, "m");
  priv[40] ^= 1;  // a wrong public half changes the challenge
  SignatureBytes odd = Sign(priv, "m");
  EXPECT_EQ(std::memcmp(good.data(), odd.data(), 32), 0);  // same nonce, same R
  EXPECT_NE(std::memcmp(good.data() + 32, odd.data() + 32, 32), 0);
  EXPECT_FALSE(Verify(pub, "m", odd));
}

// S is only required to be below 2^253: S + L verifies when it stays below,
// and nothing with any of the top three bits of S set verifies.
TEST(Ed25519Test, AcceptsSPlusLBelow2To253) {
  PrivBytes priv{};
  int tried = 0, accepted = 0;
  for (int i = 0; tried < 4; ++i) {
    priv[0] = static_cast<uint8_t>(i);
    const PublicKeyBytes pub = MakePublicKey(priv);
    const std::string msg = "message " + std::to_string(i);
    SignatureBytes sig = Sign(priv, msg);
    for (int bit = 5; bit < 8; ++bit) {  // any of the top three bits: never
      SignatureBytes high = sig;
      high[63] |= static_cast<uint8_t>(1 << bit);
      EXPECT_FALSE(Verify(pub, msg, high)) << bit;
    }
    AddL(sig.data() + 32);
    if ((sig[63] & 0xE0) != 0) {
      EXPECT_FALSE(Verify(pub, msg, sig));  // the range test itself
      continue;
    }
    ++tried;
    EXPECT_TRUE(Verify(pub, msg, sig));
    accepted +=
        crypto_sign_verify_detached(sig.data(), reinterpret_cast<const uint8_t*>(msg.data()),
                                    msg.size(), pub.data()) == 0;
  }
  EXPECT_EQ(accepted, 0);  // the strict verifier rejects every one
}

// A signature (R, S) under the identity A verifies when R = S B, whatever the
// message. The identity has non-canonical encodings (y = p + 1, or x = 0
// with the sign bit set), which this system accepts; R must be canonical.
TEST(Ed25519Test, NonCanonicalKeysAcceptedNonCanonicalRNot) {
  struct Case {
    const char* name;
    const char* pub;
    bool s_zero;    // S = 0, so R' is the identity
    const char* r;  // nullptr: R = S B, canonical
    bool want;
  };
  const Case cases[] = {
      {"identity", "0x0100000000000000000000000000000000000000000000000000000000000000", false,
       nullptr, true},
      {"identity, y = p + 1", "0xeeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       false, nullptr, true},
      {"identity, x = 0 with sign bit",
       "0x0100000000000000000000000000000000000000000000000000000000000080", false, nullptr, true},
      {"R = identity, canonical",
       "0x0100000000000000000000000000000000000000000000000000000000000000", true,
       "0x0100000000000000000000000000000000000000000000000000000000000000", true},
      {"R = identity as y = p + 1",
       "0x0100000000000000000000000000000000000000000000000000000000000000", true,
       "0xeeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
      {"A not on the curve (y = 2)",
       "0x0200000000000000000000000000000000000000000000000000000000000000", false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignatureBytes sig{};
    if (!c.s_zero) sig[32] = 9;
    if (c.r == nullptr) {
      edwards25519::PointToBytes(sig.data(), edwards25519::ScalarMultBase(sig.data() + 32));
    } else {
      PublicKeyBytes r = FromHex32(c.r);
      std::copy(r.begin(), r.end(), sig.begin());
    }
    EXPECT_EQ(Verify(FromHex32(c.pub), "any message", sig), c.want);
  }
}

}  // namespace
}  // namespace corvane::ed25519
