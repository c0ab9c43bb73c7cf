// Field arithmetic modulo the SM2 prime p = 2^256 - 2^224 - 2^96 + 2^64 - 1.
//
// An element is four 64-bit limbs, little-endian, in Montgomery form
// (a·2^256 mod p) and always fully reduced (below p). Because p ≡ -1 mod
// 2^64, a Montgomery round's multiplier is the lowest word itself, and
// adding that multiple of p is a few shifted additions instead of four
// products.
//
// Every function is constant-time except those whose name ends in Vartime.
// The hot ones are always inlined: the point formulas are straight lines of
// them, and a call per multiply costs more than the multiply. Carries use
// the add-with-carry intrinsics, which GCC turns into adc/sbb chains.
//
// Thread contract: pure functions on values.
#ifndef CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_FIELD_H_
#define CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_FIELD_H_

#include <array>
#include <cstdint>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace corvane::sm2::internal {

__extension__ typedef unsigned __int128 uint128;

using Bytes32 = std::array<uint8_t, 32>;  // big-endian

struct Fe {
  uint64_t v[4];
};

#define CORVANE_SM2_INLINE inline __attribute__((always_inline))

inline constexpr uint64_t kFieldP[4] = {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF00000000ull,
                                        0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFEFFFFFFFFull};
inline constexpr Fe kFeZero = {{0, 0, 0, 0}};
// 1 in Montgomery form: 2^256 mod p = 2^224 + 2^96 - 2^64 + 1.
inline constexpr Fe kFeOne = {{1, 0x00000000FFFFFFFFull, 0, 0x0000000100000000ull}};
// 2^512 mod p: a Montgomery product with it enters Montgomery form.
inline constexpr Fe kFeR2 = {
    {0x0000000200000003ull, 0x00000002FFFFFFFFull, 0x0000000100000001ull, 0x0000000400000002ull}};

namespace field_detail {

using u64 = unsigned long long;

#if defined(__x86_64__)
CORVANE_SM2_INLINE unsigned char AddCarry(unsigned char c, u64 a, u64 b, u64* out) {
  return _addcarry_u64(c, a, b, out);
}
CORVANE_SM2_INLINE unsigned char SubBorrow(unsigned char c, u64 a, u64 b, u64* out) {
  return _subborrow_u64(c, a, b, out);
}
#else
CORVANE_SM2_INLINE unsigned char AddCarry(unsigned char c, u64 a, u64 b, u64* out) {
  const uint128 s = static_cast<uint128>(a) + b + c;
  *out = static_cast<u64>(s);
  return static_cast<unsigned char>(s >> 64);
}
CORVANE_SM2_INLINE unsigned char SubBorrow(unsigned char c, u64 a, u64 b, u64* out) {
  const uint128 d = static_cast<uint128>(a) - b - c;
  *out = static_cast<u64>(d);
  return static_cast<unsigned char>((d >> 64) & 1);
}
#endif

// out = a + b; returns the carry.
CORVANE_SM2_INLINE unsigned char Add4(const uint64_t a[4], const uint64_t b[4], u64 out[4]) {
  unsigned char c = AddCarry(0, a[0], b[0], &out[0]);
  c = AddCarry(c, a[1], b[1], &out[1]);
  c = AddCarry(c, a[2], b[2], &out[2]);
  return AddCarry(c, a[3], b[3], &out[3]);
}

// (a - b) mod m for a, b < m: the difference, with m added back when it
// borrows.
CORVANE_SM2_INLINE void SubMod(const uint64_t a[4], const uint64_t b[4], const uint64_t m[4],
                               uint64_t out[4]) {
  u64 t[4], o;
  unsigned char bw = SubBorrow(0, a[0], b[0], &t[0]);
  bw = SubBorrow(bw, a[1], b[1], &t[1]);
  bw = SubBorrow(bw, a[2], b[2], &t[2]);
  bw = SubBorrow(bw, a[3], b[3], &t[3]);
  const u64 mask = 0 - static_cast<u64>(bw);
  unsigned char c = 0;
  for (int i = 0; i < 4; ++i) {
    c = AddCarry(c, t[i], m[i] & mask, &o);
    out[i] = o;
  }
}

// t (with fifth word `hi`, t < 2p) reduced below p: t - p when t ≥ p. Since
// t - p = t + (2^256 - p) - 2^256, t ≥ p exactly when adding 2^256 - p
// carries out of the five words. The choice is made by conditional moves:
// GCC would otherwise build it from vector masks, which are slower.
CORVANE_SM2_INLINE Fe Reduce(u64 t0, u64 t1, u64 t2, u64 t3, u64 hi) {
  u64 s0, s1, s2, s3, top;
  unsigned char c = AddCarry(0, t0, kFeOne.v[0], &s0);
  c = AddCarry(c, t1, kFeOne.v[1], &s1);
  c = AddCarry(c, t2, kFeOne.v[2], &s2);
  c = AddCarry(c, t3, kFeOne.v[3], &s3);
  AddCarry(c, hi, 0, &top);
#if defined(__x86_64__)
  __asm__(
      "testq %4, %4\n\t"
      "cmovnzq %5, %0\n\t"
      "cmovnzq %6, %1\n\t"
      "cmovnzq %7, %2\n\t"
      "cmovnzq %8, %3"
      : "+r"(t0), "+r"(t1), "+r"(t2), "+r"(t3)
      : "r"(top), "r"(s0), "r"(s1), "r"(s2), "r"(s3)
      : "cc");
  return Fe{{t0, t1, t2, t3}};
#else
  const u64 use_s = 0 - static_cast<u64>(top != 0);
  return Fe{{(s0 & use_s) | (t0 & ~use_s), (s1 & use_s) | (t1 & ~use_s),
             (s2 & use_s) | (t2 & ~use_s), (s3 & use_s) | (t3 & ~use_s)}};
#endif
}

// One Montgomery round on the low half of a product: the lowest word m is
// cleared by adding m·p, and since m + m·(2^64 - 1) = m·2^64, the other
// words gain m·(2^192 - 2^160 - 2^32 + 1) = (m, 0, 0, m) - (lo, hi, lo, hi)
// with m·2^32 = hi:lo. The value stays below 2^256 (it is at most
// (2^256 + m·p)/2^64), so the four words, shifted down, hold it exactly and
// the carries out of the top are dropped. The new words are u1, u2, u3, u0.
CORVANE_SM2_INLINE void Round(u64& u0, u64& u1, u64& u2, u64& u3) {
  const u64 m = u0, lo = m << 32, hi = m >> 32;
  unsigned char c = AddCarry(0, u1, m, &u1);
  c = AddCarry(c, u2, 0, &u2);
  c = AddCarry(c, u3, 0, &u3);
  AddCarry(c, m, 0, &u0);
  unsigned char b = SubBorrow(0, u1, lo, &u1);
  b = SubBorrow(b, u2, hi, &u2);
  b = SubBorrow(b, u3, lo, &u3);
  SubBorrow(b, u0, hi, &u0);
}

// (t0..t7)·2^-256 mod p for t < p·2^256: the low half reduced to
// U = (t_lo + M·p)/2^256 ≤ p, plus the high half (below p).
CORVANE_SM2_INLINE Fe MontReduce(u64 t0, u64 t1, u64 t2, u64 t3, u64 t4, u64 t5, u64 t6, u64 t7) {
  Round(t0, t1, t2, t3);
  Round(t1, t2, t3, t0);
  Round(t2, t3, t0, t1);
  Round(t3, t0, t1, t2);
  unsigned char c = AddCarry(0, t0, t4, &t0);
  c = AddCarry(c, t1, t5, &t1);
  c = AddCarry(c, t2, t6, &t2);
  c = AddCarry(c, t3, t7, &t3);
  return Reduce(t0, t1, t2, t3, c);
}

// w0..w4 += (hi:lo words of p0..p3), the products of one row.
CORVANE_SM2_INLINE void AddRow(u64& w0, u64& w1, u64& w2, u64& w3, u64& w4, uint128 p0, uint128 p1,
                               uint128 p2, uint128 p3) {
  unsigned char c = AddCarry(0, w0, static_cast<u64>(p0), &w0);
  c = AddCarry(c, w1, static_cast<u64>(p1), &w1);
  c = AddCarry(c, w2, static_cast<u64>(p2), &w2);
  c = AddCarry(c, w3, static_cast<u64>(p3), &w3);
  w4 = c;
  c = AddCarry(0, w1, static_cast<u64>(p0 >> 64), &w1);
  c = AddCarry(c, w2, static_cast<u64>(p1 >> 64), &w2);
  c = AddCarry(c, w3, static_cast<u64>(p2 >> 64), &w3);
  AddCarry(c, w4, static_cast<u64>(p3 >> 64), &w4);
}

}  // namespace field_detail

// a + b mod p.
CORVANE_SM2_INLINE Fe FeAdd(const Fe& a, const Fe& b) {
  field_detail::u64 t[4];
  const unsigned char c = field_detail::Add4(a.v, b.v, t);
  return field_detail::Reduce(t[0], t[1], t[2], t[3], c);
}

// a - b mod p.
CORVANE_SM2_INLINE Fe FeSub(const Fe& a, const Fe& b) {
  Fe r;
  field_detail::SubMod(a.v, b.v, kFieldP, r.v);
  return r;
}

// -a mod p.
CORVANE_SM2_INLINE Fe FeNeg(const Fe& a) { return FeSub(kFeZero, a); }

// a·b·2^-256 mod p: the Montgomery product.
CORVANE_SM2_INLINE Fe FeMul(const Fe& a, const Fe& b) {
  using namespace field_detail;
  const u64 a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3];
  u64 t0, t1, t2, t3, t4, t5, t6, t7;
  {
    const u64 bi = b.v[0];
    const uint128 p0 = static_cast<uint128>(a0) * bi, p1 = static_cast<uint128>(a1) * bi;
    const uint128 p2 = static_cast<uint128>(a2) * bi, p3 = static_cast<uint128>(a3) * bi;
    t0 = static_cast<u64>(p0);
    unsigned char c = AddCarry(0, static_cast<u64>(p0 >> 64), static_cast<u64>(p1), &t1);
    c = AddCarry(c, static_cast<u64>(p1 >> 64), static_cast<u64>(p2), &t2);
    c = AddCarry(c, static_cast<u64>(p2 >> 64), static_cast<u64>(p3), &t3);
    t4 = static_cast<u64>(p3 >> 64) + c;
  }
  const auto row = [&](u64 bi, u64& w0, u64& w1, u64& w2, u64& w3, u64& w4) {
    AddRow(w0, w1, w2, w3, w4, static_cast<uint128>(a0) * bi, static_cast<uint128>(a1) * bi,
           static_cast<uint128>(a2) * bi, static_cast<uint128>(a3) * bi);
  };
  row(b.v[1], t1, t2, t3, t4, t5);
  row(b.v[2], t2, t3, t4, t5, t6);
  row(b.v[3], t3, t4, t5, t6, t7);
  return MontReduce(t0, t1, t2, t3, t4, t5, t6, t7);
}

// a²·2^-256 mod p: six cross products doubled, plus four squares.
CORVANE_SM2_INLINE Fe FeSqr(const Fe& a) {
  using namespace field_detail;
  const u64 a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3];
  u64 t1, t2, t3, t4, t5, t6, t7;
  // Cross products a_i·a_j, i < j, at words i + j.
  {
    const uint128 p01 = static_cast<uint128>(a0) * a1, p02 = static_cast<uint128>(a0) * a2;
    const uint128 p03 = static_cast<uint128>(a0) * a3;
    t1 = static_cast<u64>(p01);
    unsigned char c = AddCarry(0, static_cast<u64>(p01 >> 64), static_cast<u64>(p02), &t2);
    c = AddCarry(c, static_cast<u64>(p02 >> 64), static_cast<u64>(p03), &t3);
    t4 = static_cast<u64>(p03 >> 64) + c;
    const uint128 p12 = static_cast<uint128>(a1) * a2, p13 = static_cast<uint128>(a1) * a3;
    c = AddCarry(0, t3, static_cast<u64>(p12), &t3);
    c = AddCarry(c, t4, static_cast<u64>(p13), &t4);
    t5 = c;
    c = AddCarry(0, t4, static_cast<u64>(p12 >> 64), &t4);
    AddCarry(c, t5, static_cast<u64>(p13 >> 64), &t5);
    const uint128 p23 = static_cast<uint128>(a2) * a3;
    c = AddCarry(0, t5, static_cast<u64>(p23), &t5);
    AddCarry(c, static_cast<u64>(p23 >> 64), 0, &t6);
  }
  // Doubled.
  t7 = t6 >> 63;
  t6 = (t6 << 1) | (t5 >> 63);
  t5 = (t5 << 1) | (t4 >> 63);
  t4 = (t4 << 1) | (t3 >> 63);
  t3 = (t3 << 1) | (t2 >> 63);
  t2 = (t2 << 1) | (t1 >> 63);
  t1 <<= 1;
  // Plus the squares a_i² at words 2i.
  const uint128 q0 = static_cast<uint128>(a0) * a0, q1 = static_cast<uint128>(a1) * a1;
  const uint128 q2 = static_cast<uint128>(a2) * a2, q3 = static_cast<uint128>(a3) * a3;
  const u64 t0 = static_cast<u64>(q0);
  unsigned char c = AddCarry(0, t1, static_cast<u64>(q0 >> 64), &t1);
  c = AddCarry(c, t2, static_cast<u64>(q1), &t2);
  c = AddCarry(c, t3, static_cast<u64>(q1 >> 64), &t3);
  c = AddCarry(c, t4, static_cast<u64>(q2), &t4);
  c = AddCarry(c, t5, static_cast<u64>(q2 >> 64), &t5);
  c = AddCarry(c, t6, static_cast<u64>(q3), &t6);
  AddCarry(c, t7, static_cast<u64>(q3 >> 64), &t7);
  return MontReduce(t0, t1, t2, t3, t4, t5, t6, t7);
}

// a squared n times.
inline Fe FeSqrN(Fe a, int n) {
  for (int i = 0; i < n; ++i) a = FeSqr(a);
  return a;
}

// Montgomery form of a plain element (a < p) and back.
inline Fe FeToMont(const Fe& a) { return FeMul(a, kFeR2); }
inline Fe FeFromMont(const Fe& a) { return FeMul(a, Fe{{1, 0, 0, 0}}); }

// r = a when flag is 1, unchanged when 0; flag must be 0 or 1.
CORVANE_SM2_INLINE void FeCmov(Fe* r, const Fe& a, uint64_t flag) {
  const uint64_t mask = 0 - flag;
  for (int i = 0; i < 4; ++i) r->v[i] ^= (r->v[i] ^ a.v[i]) & mask;
}

// 1 when a is zero, else 0.
inline uint64_t FeIsZero(const Fe& a) {
  const uint64_t z = a.v[0] | a.v[1] | a.v[2] | a.v[3];
  return 1 ^ ((z | (0 - z)) >> 63);
}

// 1 when a = b, else 0.
inline uint64_t FeEqual(const Fe& a, const Fe& b) {
  return FeIsZero(Fe{{a.v[0] ^ b.v[0], a.v[1] ^ b.v[1], a.v[2] ^ b.v[2], a.v[3] ^ b.v[3]}});
}

// The 32 big-endian bytes as limbs, not reduced, and back.
inline Fe FeFromBytes(const Bytes32& b) {
  Fe r;
  for (int i = 0; i < 4; ++i) {
    uint64_t w = 0;
    for (int j = 0; j < 8; ++j) w = (w << 8) | b[static_cast<size_t>(8 * (3 - i) + j)];
    r.v[i] = w;
  }
  return r;
}
inline Bytes32 FeToBytes(const Fe& a) {
  Bytes32 b;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 8; ++j) {
      b[static_cast<size_t>(8 * (3 - i) + j)] = static_cast<uint8_t>(a.v[i] >> (56 - 8 * j));
    }
  }
  return b;
}

// 1 when the limbs, read as a number, are below p.
inline uint64_t FeLessThanP(const Fe& a) {
  using namespace field_detail;
  u64 ignored;
  unsigned char b = SubBorrow(0, a.v[0], kFieldP[0], &ignored);
  b = SubBorrow(b, a.v[1], kFieldP[1], &ignored);
  b = SubBorrow(b, a.v[2], kFieldP[2], &ignored);
  b = SubBorrow(b, a.v[3], kFieldP[3], &ignored);
  return b;
}

// a^-1 (0 for a = 0), as a^(p-2) by a fixed addition chain.
Fe FeInvert(const Fe& a);

}  // namespace corvane::sm2::internal

#endif  // CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_FIELD_H_
