// The arithmetic against independent oracles: OpenSSL's big numbers for the
// field and the scalars, libsodium for points.
#include "corvane/common/ed25519/edwards25519/edwards25519.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <sodium.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "corvane/common/ed25519/edwards25519/field.h"
#include "corvane/common/ed25519/edwards25519/scalar.h"
#include "corvane/common/hex.h"

namespace corvane::edwards25519 {
namespace {

using Bytes32 = std::array<uint8_t, 32>;
using Bytes64 = std::array<uint8_t, 64>;

// Little-endian bytes <-> BIGNUM.
struct BnDeleter {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

// A null third argument makes OpenSSL allocate the number, and the returned Bn owns it. The n
// bytes are read unsigned.
Bn FromLe(const uint8_t* s, size_t n) { return Bn(BN_lebin2bn(s, static_cast<int>(n), nullptr)); }
// Pads to exactly 32 bytes. A value of 2^256 or more makes the conversion return -1, which fails
// the running test here. The pointer is only borrowed.
Bytes32 ToLe(const BIGNUM* b) {
  Bytes32 out{};
  EXPECT_EQ(BN_bn2lebinpad(b, out.data(), 32), 32);
  return out;
}
Bn FromDec(const char* s) {
  // BN_dec2bn allocates a number only when this pointer is null, so it must start out that way.
  BIGNUM* b = nullptr;
  BN_dec2bn(&b, s);
  return Bn(b);
}

// 2^255 - 19 in decimal, written out separately from the limb constants in field.h so that the
// oracle shares nothing with the code under test.
const char* kP = "57896044618658097711785492504343953926634992332820282019728792003956564819949";
const char* kL = "7237005577332262213973186563042994240857116359379907606001950938285454250989";

// The seed is fixed, so a failure repeats on every run. Each new instance replays the same byte
// sequence, so draws that must differ have to come from one instance.
class Rng {
 public:
  template <size_t N>
  std::array<uint8_t, N> Bytes() {
    std::array<uint8_t, N> out;
    for (auto& b : out) b = static_cast<uint8_t>(gen_());
    return out;
  }

 private:
  std::mt19937_64 gen_{20260101};
};

// Field inputs that stress carries: random, all-ones limbs, values at and
// above p (non-canonical encodings), and zero.
std::vector<Bytes32> FieldInputs() {
  std::vector<Bytes32> v;
  Rng rng;
  for (int i = 0; i < 200; ++i) v.push_back(rng.Bytes<32>());
  Bytes32 ones;
  ones.fill(0xff);
  v.push_back(ones);  // 2^256 - 1 (read as 2^255 - 1)
  Bytes32 zero{};
  v.push_back(zero);
  Bn p = FromDec(kP);
  // Gives p - 1, the largest canonical value, then p, p + 1 and p + 18 = 2^255 - 1, the largest
  // value that 255 bits hold. OpenSSL's word operations take unsigned words, hence the separate
  // branch for -1.
  for (int delta : {-1, 0, 1, 18}) {
    Bn t(BN_dup(p.get()));
    if (delta < 0) BN_sub_word(t.get(), 1);
    else BN_add_word(t.get(), delta);
    v.push_back(ToLe(t.get()));
  }
  return v;
}

// Results are compared as canonical bytes because equal residues can have different limbs: p and 0
// are the same element, for example.
Bytes32 FeBytes(const Fe& a) {
  Bytes32 out;
  FeToBytes(out.data(), a);
  return out;
}

// The residue of an encoding, as the field reads it (top bit dropped).
Bn FieldValue(Bytes32 s) {
  // Mirrors the masking in FeFromBytes. Without it 2^256 - 1 would reduce to 37 here, while the
  // field reads 2^255 - 1 and gets 18.
  s[31] &= 127;
  Bn p = FromDec(kP);
  Bn x = FromLe(s.data(), 32);
  BN_CTX* ctx = BN_CTX_new();
  BN_nnmod(x.get(), x.get(), p.get(), ctx);
  BN_CTX_free(ctx);
  return x;
}

TEST(FieldTest, MulSquareAddSubMatchBigNumbers) {
  Bn p = FromDec(kP);
  // One scratch context serves the whole loop and is freed by hand at the end. The checks use
  // EXPECT, so a mismatch does not return early and skip the free.
  BN_CTX* ctx = BN_CTX_new();
  auto inputs = FieldInputs();
  for (size_t i = 0; i + 1 < inputs.size(); ++i) {
    const Bytes32& sa = inputs[i];
    // The stride mixes random and edge values: input 0 meets input 3, and input 1 meets input 10.
    // With 206 inputs and a stride of 7, no partner repeats and no input meets itself.
    const Bytes32& sb = inputs[(i * 7 + 3) % inputs.size()];
    SCOPED_TRACE(ToHex(ByteView(reinterpret_cast<const char*>(sa.data()), 32)));
    Fe a = FeFromBytes(sa.data()), b = FeFromBytes(sb.data());
    Bn x = FieldValue(sa), y = FieldValue(sb), r(BN_new());

    BN_mod_mul(r.get(), x.get(), y.get(), p.get(), ctx);
    EXPECT_EQ(FeBytes(FeMul(a, b)), ToLe(r.get()));
    BN_mod_sqr(r.get(), x.get(), p.get(), ctx);
    EXPECT_EQ(FeBytes(FeSq(a)), ToLe(r.get()));
    BN_mod_add(r.get(), x.get(), y.get(), p.get(), ctx);
    EXPECT_EQ(FeBytes(FeAdd(a, b)), ToLe(r.get()));
    BN_mod_sub(r.get(), x.get(), y.get(), p.get(), ctx);
    EXPECT_EQ(FeBytes(FeSub(a, b)), ToLe(r.get()));
    // Unreduced sums as Mul inputs, the way the point formulas use them.
    BN_mod_add(r.get(), x.get(), y.get(), p.get(), ctx);
    BN_mod_mul(r.get(), r.get(), r.get(), p.get(), ctx);
    EXPECT_EQ(FeBytes(FeMul(FeAdd(a, b), FeAdd(a, b))), ToLe(r.get()));
    BN_copy(r.get(), x.get());
    BN_mul_word(r.get(), 121666);
    BN_nnmod(r.get(), r.get(), p.get(), ctx);
    EXPECT_EQ(FeBytes(FeMulSmall(a, 121666)), ToLe(r.get()));

    // Zero has no inverse, so BN_mod_inverse would fail and leave nothing to compare. Both the
    // all-zero input and p itself land here.
    if (!BN_is_zero(x.get())) {
      BN_mod_inverse(r.get(), x.get(), p.get(), ctx);
      EXPECT_EQ(FeBytes(FeInvert(a)), ToLe(r.get()));
    }
  }
  BN_CTX_free(ctx);
}

// Sends each encoding through FeFromBytes and FeToBytes. All ones loses its top bit, becomes 2^255
// - 1 = p + 18, and comes out as 18 (0x12), while p - 1 is already reduced and must come back
// unchanged.
TEST(FieldTest, EncodingIsCanonical) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      // p itself, p + 1, 2^255 - 1, and the top bit ignored.
      {"0xedffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "0x0000000000000000000000000000000000000000000000000000000000000000"},
      {"0xeeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "0x0100000000000000000000000000000000000000000000000000000000000000"},
      {"0xffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       "0x1200000000000000000000000000000000000000000000000000000000000000"},
      {"0xecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "0xecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Bytes in = FromHex(c.in).value();
    uint8_t out[32];
    FeToBytes(out, FeFromBytes(reinterpret_cast<const uint8_t*>(in.data())));
    EXPECT_EQ(ToHex(ByteView(reinterpret_cast<char*>(out), 32)), c.out);
  }
}

TEST(FieldTest, SqrtRatio) {
  Rng rng;
  int squares = 0;
  for (int i = 0; i < 100; ++i) {
    auto su = rng.Bytes<32>(), sv = rng.Bytes<32>();
    Fe u = FeFromBytes(su.data()), v = FeFromBytes(sv.data()), r;
    bool ok = FeSqrtRatio(&r, u, v);
    if (ok) {
      ++squares;
      // Checks v r^2 = u, which needs no division and holds for either root, since FeSqrtRatio
      // does not promise a sign.
      EXPECT_EQ(FeBytes(FeMul(v, FeSq(r))), FeBytes(u));
    } else {
      // 2 is not a square modulo p, so 2u/v is one.
      Fe r2;
      EXPECT_TRUE(FeSqrtRatio(&r2, FeMulSmall(u, 2), v));
    }
  }
  // Half of the nonzero residues are squares, so about 50 hits are expected. The limits lie four
  // standard deviations away and catch a routine that nearly always gives the same answer.
  EXPECT_GT(squares, 30);
  EXPECT_LT(squares, 70);
  Fe r;
  // With u = 0 the candidate root is 0, which matches both u and -u. The ok flag then suppresses
  // the multiplication by sqrt(-1).
  EXPECT_TRUE(FeSqrtRatio(&r, kFeZero, kFeOne));
  EXPECT_EQ(FeIsZero(r), 1u);
}

TEST(ScalarTest, ReduceAndMulAddMatchBigNumbers) {
  Bn l = FromDec(kL);
  BN_CTX* ctx = BN_CTX_new();
  Rng rng;
  std::vector<Bytes64> wide;
  for (int i = 0; i < 200; ++i) wide.push_back(rng.Bytes<64>());
  Bytes64 ones;
  ones.fill(0xff);
  wide.push_back(ones);
  wide.push_back(Bytes64{});
  // kL - 1, kL and kL + 1 must reduce to L - 1, 0 and 1, the places where a final subtraction is
  // easily one too many or too few.
  for (int k : {1, 2, 3, 1000}) {  // multiples of L, and neighbours
    Bn t(BN_dup(l.get()));
    BN_mul_word(t.get(), k);
    for (int d : {-1, 0, 1}) {
      Bn u(BN_dup(t.get()));
      if (d < 0) BN_sub_word(u.get(), 1);
      if (d > 0) BN_add_word(u.get(), 1);
      Bytes64 b{};
      BN_bn2lebinpad(u.get(), b.data(), 64);
      wide.push_back(b);
    }
  }
  for (const Bytes64& w : wide) {
    Bn x = FromLe(w.data(), 64), r(BN_new());
    BN_nnmod(r.get(), x.get(), l.get(), ctx);
    Bytes32 got;
    ScReduce64(got.data(), w.data());
    EXPECT_EQ(got, ToLe(r.get()));
  }
  for (size_t i = 0; i + 2 < wide.size(); ++i) {
    // The first two operands are low halves and the third is a high half, each a full 256-bit
    // value that may exceed L. ScMulAdd is therefore also tested on unreduced input.
    const uint8_t *a = wide[i].data(), *b = wide[i + 1].data(), *c = wide[i + 2].data() + 32;
    Bn x = FromLe(a, 32), y = FromLe(b, 32), z = FromLe(c, 32), r(BN_new());
    BN_mul(r.get(), x.get(), y.get(), ctx);
    BN_add(r.get(), r.get(), z.get());
    BN_nnmod(r.get(), r.get(), l.get(), ctx);
    Bytes32 got;
    ScMulAdd(got.data(), a, b, c);
    EXPECT_EQ(got, ToLe(r.get()));
  }
  BN_CTX_free(ctx);
}

// One point has many (X, Y, Z, T) forms, differing by a common factor. Encoding divides by Z, so
// equal points give equal bytes.
Bytes32 Encode(const Point& p) {
  Bytes32 out;
  PointToBytes(out.data(), p);
  return out;
}

// A random scalar below L.
Bytes32 RandomScalar(Rng& rng) {
  // Reducing 512 random bits makes the bias modulo L negligible. The result is below 2^253, which
  // meets the bound ScalarMultBase puts on its argument.
  Bytes64 w = rng.Bytes<64>();
  Bytes32 s;
  ScReduce64(s.data(), w.data());
  return s;
}

TEST(PointTest, BaseMultMatchesLibsodium) {
  // sodium_init returns 1 when the library is already initialised, as happens when several tests
  // run in one process, so only a negative value is a failure.
  ASSERT_GE(sodium_init(), 0);
  Rng rng;
  for (int i = 0; i < 64; ++i) {
    Bytes32 s = RandomScalar(rng);
    Bytes32 want;
    // The noclamp variant is needed because the ordinary one alters bits of the scalar and would
    // compute a different multiple of B.
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(want.data(), s.data()), 0);
    EXPECT_EQ(Encode(ScalarMultBase(s.data())), want);
  }
}

TEST(PointTest, BaseMultAgreesWithPlainLadderOnEdgeScalars) {
  // Scalars whose radix-16 digits hit the table's ends: 0, 1, 8s and 7s,
  // and the largest allowed value 2^255 - 1.
  std::vector<Bytes32> scalars(5);
  // The vector starts zeroed, so scalars[0] stays the scalar 0, where every table lookup yields
  // the identity.
  scalars[1][0] = 1;
  scalars[2].fill(0x88);
  // Each nibble is 8. Digit 0 becomes -8 with a carry, the following ones 8 + 1 - 16 = -7, and the
  // top one 7 + 1 = 8, so both signs of the last table entry are used.
  scalars[2][31] = 0x78;
  scalars[3].fill(0x77);
  scalars[4].fill(0xff);
  // Recodes to -1 in digit 0, zeros between, and 8 in digit 63, because 2^255 - 1 = 8 * 16^63 - 1.
  // The carry runs through the whole array.
  scalars[4][31] = 0x7f;
  Rng rng;
  for (int i = 0; i < 8; ++i) {
    scalars.push_back(rng.Bytes<32>());
    scalars.back()[31] &= 0x7f;
  }
  const Point b = PointBase();
  for (const Bytes32& s : scalars) {
    EXPECT_EQ(Encode(ScalarMultBase(s.data())), Encode(ScalarMultVartime(s.data(), b)));
  }
}

TEST(PointTest, DoubleScalarMultMatchesSeparateProducts) {
  ASSERT_GE(sodium_init(), 0);
  Rng rng;
  const Point b = PointBase();
  std::vector<std::pair<Bytes32, Bytes32>> cases;
  for (int i = 0; i < 32; ++i) cases.push_back({RandomScalar(rng), RandomScalar(rng)});
  Bytes32 zero{}, ones, top{};
  // In wNAF form this is -1 at position 0 and +1 at position 256, one place beyond the input's own
  // bits.
  ones.fill(0xff);  // 2^256 - 1: the final carry of the wNAF
  top[31] = 0x1f;   // 2^253 - 2^248 region, the largest S accepted
  top[0] = 0xff;
  // Both digit arrays are empty here, which takes the early return of the identity. The next two
  // cases use only the table of B and only the multiples of A.
  cases.push_back({zero, zero});
  cases.push_back({zero, ones});
  cases.push_back({ones, zero});
  cases.push_back({ones, top});
  for (const auto& [a, s] : cases) {
    // A random point A = x B.
    Bytes32 x = RandomScalar(rng);
    Point pa = ScalarMultBase(x.data());
    // The plain ladder computes both products because it takes any 256-bit scalar, whereas
    // ScalarMultBase needs one below 2^255 and some cases exceed that.
    Point want = PointAdd(ScalarMultVartime(a.data(), pa), ScalarMultVartime(s.data(), b));
    EXPECT_EQ(Encode(DoubleScalarMultBaseVartime(a.data(), pa, s.data())), Encode(want));
  }
  // And one against libsodium's own scalar multiplication.
  Bytes32 a = RandomScalar(rng), s = RandomScalar(rng), x = RandomScalar(rng);
  Bytes32 pa_bytes, as, sb, sum;
  ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(pa_bytes.data(), x.data()), 0);
  ASSERT_EQ(crypto_scalarmult_ed25519_noclamp(as.data(), a.data(), pa_bytes.data()), 0);
  ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(sb.data(), s.data()), 0);
  ASSERT_EQ(crypto_core_ed25519_add(sum.data(), as.data(), sb.data()), 0);
  Point pa;
  ASSERT_TRUE(PointFromBytes(&pa, pa_bytes.data()));
  EXPECT_EQ(Encode(DoubleScalarMultBaseVartime(a.data(), pa, s.data())), sum);
}

TEST(PointTest, GroupLaws) {
  Rng rng;
  Bytes32 x = RandomScalar(rng), y = RandomScalar(rng);
  Point p = ScalarMultBase(x.data()), q = ScalarMultBase(y.data());
  EXPECT_TRUE(PointEqual(PointAdd(p, q), PointAdd(q, p)));
  // Adding a point to itself must work without a special case: BuildTables gets the second entry
  // of each row by adding the row's first entry to itself.
  EXPECT_TRUE(PointEqual(PointAdd(p, p), PointDouble(p)));
  EXPECT_TRUE(PointEqual(PointAdd(p, PointNeg(p)), PointIdentity()));
  // Distinct scalars below L give distinct multiples of B. This also shows that PointEqual can say
  // no.
  EXPECT_FALSE(PointEqual(p, q));
  // L * B is the identity.
  Bytes32 l = ToLe(FromDec(kL).get());
  EXPECT_TRUE(PointEqual(ScalarMultVartime(l.data(), PointBase()), PointIdentity()));
}

// Decoding follows the curve equation only: y is reduced modulo p, x = 0
// with the sign bit set is accepted, and only a missing square root fails.
TEST(PointTest, DecodingRules) {
  struct Case {
    const char* name;
    const char* hex;
    bool ok;
    const char* reencoded;  // canonical encoding when ok
  };
  // For y = 1 and y = p - 1, y^2 - 1 is 0, so x is 0. Negating 0 changes nothing, so a set sign
  // bit disappears on re-encoding.
  const Case cases[] = {
      {"identity", "0x0100000000000000000000000000000000000000000000000000000000000000", true,
       "0x0100000000000000000000000000000000000000000000000000000000000000"},
      {"identity, sign bit set (x = 0)",
       "0x0100000000000000000000000000000000000000000000000000000000000080", true,
       "0x0100000000000000000000000000000000000000000000000000000000000000"},
      {"y = p + 1 (the identity, non-canonical)",
       "0xeeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true,
       "0x0100000000000000000000000000000000000000000000000000000000000000"},
      {"y = p - 1: the point (0, -1) of order 2",
       "0xecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true,
       "0xecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
      {"y = 2: not on the curve",
       "0x0200000000000000000000000000000000000000000000000000000000000000", false, nullptr},
      {"base point", "0x5866666666666666666666666666666666666666666666666666666666666666", true,
       "0x5866666666666666666666666666666666666666666666666666666666666666"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes in = FromHex(c.hex).value();
    Point p;
    bool ok = PointFromBytes(&p, reinterpret_cast<const uint8_t*>(in.data()));
    ASSERT_EQ(ok, c.ok);
    // PointFromBytes leaves p unwritten on failure, so it must not be encoded.
    if (!ok) continue;
    Bytes32 enc = Encode(p);
    EXPECT_EQ(ToHex(ByteView(reinterpret_cast<char*>(enc.data()), 32)), c.reencoded);
  }
  // Random points survive a round trip and agree with libsodium's checks.
  Rng rng;
  for (int i = 0; i < 32; ++i) {
    Bytes32 s = RandomScalar(rng);
    Bytes32 enc = Encode(ScalarMultBase(s.data()));
    // This check is stricter than PointFromBytes, as it also demands a canonical encoding and
    // membership in the prime-order subgroup. Nonzero multiples of B satisfy both.
    ASSERT_EQ(crypto_core_ed25519_is_valid_point(enc.data()), 1);
    Point p;
    ASSERT_TRUE(PointFromBytes(&p, enc.data()));
    EXPECT_EQ(Encode(p), enc);
  }
}

}  // namespace
}  // namespace corvane::edwards25519
