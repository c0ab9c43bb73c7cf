// The SM2 field and scalar arithmetic against OpenSSL's BIGNUM, on edge
// values (0, 1, p - 1, n - 1, values at or above the modulus, limbs of all
// ones that carry through every word) and on random ones.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rand.h>

#include <string>
#include <vector>

#include "corvane/system/crypto/sm2/internal/field.h"
#include "corvane/system/crypto/sm2/internal/scalar.h"

namespace corvane::sm2::internal {
namespace {

// Checks the limb arithmetic by computing each expected result a second time with BIGNUM and
// comparing the two as hex strings. The fixture holds the BN context, the moduli p_ and n_, and
// owned_, which keeps the helpers' BIGNUMs alive until TearDown. Values supplies reduced operands,
// ToFe and ToSc turn them into limbs, and Str turns limbs back into text. The tests run single
// operands first, then every ordered pair.
class Arithmetic : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = BN_CTX_new();
    // BN_hex2bn allocates the number only when the pointer it is given is null, so p_ and n_ must
    // start out null.
    ASSERT_TRUE(BN_hex2bn(&p_, "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF"));
    ASSERT_TRUE(BN_hex2bn(&n_, "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123"));
  }
  void TearDown() override {
    for (BIGNUM* b : owned_) BN_free(b);
    BN_free(p_);
    BN_free(n_);
    BN_CTX_free(ctx_);
  }

  BIGNUM* New() { return owned_.emplace_back(BN_new()); }
  // FeToBytes serves only to reorder limbs into big-endian bytes. Nothing is reduced, so scalar
  // limbs can take the same path.
  BIGNUM* Bn(const uint64_t v[4]) {
    Fe f{{v[0], v[1], v[2], v[3]}};
    const Bytes32 b = FeToBytes(f);
    return BN_bin2bn(b.data(), 32, New());
  }
  Fe ToFe(const BIGNUM* b) {
    Bytes32 out{};
    // Padding keeps small values at 32 bytes. A number of 2^256 or more makes the call return -1
    // and fails the expectation. Values from p up to 2^256 - 1 pass through unreduced, which
    // FieldBounds and the scalar reductions need.
    EXPECT_EQ(BN_bn2binpad(b, out.data(), 32), 32);
    return FeFromBytes(out);
  }
  Sc ToSc(const BIGNUM* b) {
    const Fe f = ToFe(b);
    return Sc{{f.v[0], f.v[1], f.v[2], f.v[3]}};
  }
  // x·2^-256 mod m.
  BIGNUM* MontDiv(const BIGNUM* x, const BIGNUM* m) {
    BIGNUM* r = New();
    BIGNUM* inv = New();
    BIGNUM* two256 = New();
    EXPECT_TRUE(BN_set_bit(two256, 256));
    // The inverse exists because both moduli are odd. x may be a full 512-bit product, since
    // BN_mod_mul reduces it; x = 2^256 gives 1.
    EXPECT_TRUE(BN_mod_inverse(inv, two256, m, ctx_));
    EXPECT_TRUE(BN_mod_mul(r, x, inv, m, ctx_));
    return r;
  }
  BIGNUM* Hex(const char* hex) {
    BIGNUM* b = nullptr;
    EXPECT_TRUE(BN_hex2bn(&b, hex));
    owned_.push_back(b);
    return b;
  }
  std::string Str(const BIGNUM* b) {
    char* h = BN_bn2hex(b);
    std::string s(h);
    // BN_bn2hex allocates the string, so it is copied and then released with OpenSSL's own free.
    OPENSSL_free(h);
    return s;
  }
  std::string Str(const uint64_t v[4]) { return Str(Bn(v)); }

  // Edge values below the modulus m, then random ones.
  std::vector<BIGNUM*> Values(const BIGNUM* m, int random) {
    std::vector<BIGNUM*> out;
    for (const char* hex : {"0", "1", "2", "FFFFFFFFFFFFFFFF", "10000000000000000",
                            "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "100000000000000000000000000000000",
                            "8000000000000000000000000000000000000000000000000000000000000000",
                            "FFFFFFFF00000000FFFFFFFFFFFFFFFF00000000FFFFFFFF",
                            "100000000000000000000000000000000000000000000000000000000"}) {
      BIGNUM* b = Hex(hex);
      // Keeps every entry below m, as the operations under test require, even if a larger constant
      // is added to the list.
      BN_nnmod(b, b, m, ctx_);
      out.push_back(b);
    }
    for (int k = 1; k <= 3; ++k) {
      BIGNUM* b = New();
      BN_copy(b, m);
      BN_sub_word(b, static_cast<BN_ULONG>(k));  // m - 1, m - 2, m - 3
      out.push_back(b);
    }
    for (int i = 0; i < random; ++i) {
      BIGNUM* b = New();
      BN_rand_range(b, m);
      out.push_back(b);
    }
    return out;
  }

  BN_CTX* ctx_ = nullptr;
  BIGNUM* p_ = nullptr;
  BIGNUM* n_ = nullptr;
  std::vector<BIGNUM*> owned_;
};

TEST_F(Arithmetic, FieldOperations) {
  // 10 constants, 3 values just below p and 24 random ones make 37 operands, so the inner loop
  // runs 1369 pairs.
  const auto values = Values(p_, 24);
  BIGNUM* want = New();
  for (const BIGNUM* a : values) {
    const Fe fa = ToFe(a);
    SCOPED_TRACE("a = " + Str(a));
    ASSERT_EQ(FeLessThanP(fa), 1u);
    const Fe ma = FeToMont(fa);
    ASSERT_EQ(Str(FeFromMont(ma).v), Str(a)) << "into Montgomery form and back";
    // Square and inverse, through Montgomery form.
    BN_mod_sqr(want, a, p_, ctx_);
    // With ma = a·2^256, FeSqr yields a²·2^256, and FeFromMont removes the remaining factor.
    EXPECT_EQ(Str(FeFromMont(FeSqr(ma)).v), Str(want)) << "square";
    // Zero has no inverse for BIGNUM to compute, so the convention of FeInvert is checked
    // directly. Zero is its own Montgomery form and needs no conversion.
    if (BN_is_zero(a)) {
      EXPECT_EQ(FeIsZero(FeInvert(ma)), 1u) << "the inverse of zero is zero";
    } else {
      BN_mod_inverse(want, a, p_, ctx_);
      EXPECT_EQ(Str(FeFromMont(FeInvert(ma)).v), Str(want)) << "inverse";
    }
    // The modular subtraction matters for a = 0, where the expected result is 0 and not p.
    BN_mod_sub(want, p_, a, p_, ctx_);
    EXPECT_EQ(Str(FeNeg(fa).v), Str(want)) << "negation";
    for (const BIGNUM* b : values) {
      SCOPED_TRACE("b = " + Str(b));
      const Fe fb = ToFe(b);
      BN_mod_add(want, a, b, p_, ctx_);
      // Sums and differences are linear, so plain operands test them as well as Montgomery ones
      // would.
      EXPECT_EQ(Str(FeAdd(fa, fb).v), Str(want)) << "sum";
      BN_mod_sub(want, a, b, p_, ctx_);
      EXPECT_EQ(Str(FeSub(fa, fb).v), Str(want)) << "difference";
      // The raw Montgomery product a·b·2^-256 mod p.
      BN_mul(want, a, b, ctx_);
      // The operands are plain here, so the factor 2^-256 stays in the result: 1 times 1 gives
      // 2^-256 mod p, not 1.
      EXPECT_EQ(Str(FeMul(fa, fb).v), Str(MontDiv(want, p_))) << "Montgomery product";
      EXPECT_EQ(FeEqual(fa, fb), static_cast<uint64_t>(BN_cmp(a, b) == 0));
    }
  }
}

TEST_F(Arithmetic, FieldBounds) {
  // p - 1, p, p + 1, 2^256 - 1 and 0 against p.
  struct Case {
    int offset_from_p;
    uint64_t below_p;
  } cases[] = {{-1, 1}, {0, 0}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset_from_p);
    BIGNUM* v = New();
    BN_copy(v, p_);
    if (c.offset_from_p < 0) BN_sub_word(v, 1);
    if (c.offset_from_p > 0) BN_add_word(v, 1);
    EXPECT_EQ(FeLessThanP(ToFe(v)), c.below_p);
  }
  EXPECT_EQ(FeLessThanP(Fe{{~0ull, ~0ull, ~0ull, ~0ull}}), 0u);
  EXPECT_EQ(FeLessThanP(kFeZero), 1u);
}

TEST_F(Arithmetic, ScalarOperations) {
  auto values = Values(n_, 24);
  BIGNUM* want = New();
  // Reduction of any 256-bit value: n, n + 1, p, 2^256 - 1 and random ones.
  std::vector<BIGNUM*> wide = {
      Hex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123"),
      Hex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54124"), p_,
      Hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF")};
  for (int i = 0; i < 8; ++i) {
    BIGNUM* b = New();
    // n is so close to 2^256 that a random value almost never reaches it. The fixed entries are
    // what exercise the subtraction: n must become 0 and n + 1 must become 1.
    BN_rand(b, 256, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    wide.push_back(b);
  }
  for (const BIGNUM* w : wide) {
    SCOPED_TRACE("w = " + Str(w));
    BN_nnmod(want, w, n_, ctx_);
    EXPECT_EQ(Str(ScReduce(ToSc(w)).v), Str(want));
    EXPECT_EQ(ScLessThanN(ToSc(w)), static_cast<uint64_t>(BN_cmp(w, n_) < 0));
  }
  for (const BIGNUM* a : values) {
    SCOPED_TRACE("a = " + Str(a));
    const Sc sa = ToSc(a);
    EXPECT_EQ(ScLessThanN(sa), 1u);
    EXPECT_EQ(Str(ScReduce(sa).v), Str(a));
    EXPECT_EQ(ScIsZero(sa), static_cast<uint64_t>(BN_is_zero(a)));
    BIGNUM* r = New();
    // The shifted value can take 512 bits, so BIGNUM does the reduction before the comparison.
    BN_lshift(r, a, 256);
    BN_nnmod(want, r, n_, ctx_);
    EXPECT_EQ(Str(ScToMont(sa).v), Str(want)) << "Montgomery form";
    if (BN_is_zero(a)) {
      EXPECT_EQ(ScIsZero(ScMontInvert(ScToMont(sa))), 1u);
    } else {
      // (a·2^256)^-1 in Montgomery form is a^-1·2^256.
      BN_mod_inverse(want, a, n_, ctx_);
      BN_lshift(want, want, 256);
      BN_nnmod(want, want, n_, ctx_);
      EXPECT_EQ(Str(ScMontInvert(ScToMont(sa)).v), Str(want)) << "inverse";
    }
    for (const BIGNUM* b : values) {
      SCOPED_TRACE("b = " + Str(b));
      const Sc sb = ToSc(b);
      BN_mod_add(want, a, b, n_, ctx_);
      EXPECT_EQ(Str(ScAdd(sa, sb).v), Str(want)) << "sum";
      BN_mod_sub(want, a, b, n_, ctx_);
      EXPECT_EQ(Str(ScSub(sa, sb).v), Str(want)) << "difference";
      BN_mul(want, a, b, ctx_);
      // SignWithKeyScalars depends on this factor: a scalar in Montgomery form times a plain one
      // gives a plain product.
      EXPECT_EQ(Str(ScMontMul(sa, sb).v), Str(MontDiv(want, n_))) << "Montgomery product";
      EXPECT_EQ(ScEqual(sa, sb), static_cast<uint64_t>(BN_cmp(a, b) == 0));
    }
  }
}

}  // namespace
}  // namespace corvane::sm2::internal
