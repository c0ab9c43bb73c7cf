// Field arithmetic modulo p = 2^255 - 19.
//
// An element is five unsigned 51-bit limbs, v[0] + v[1]*2^51 + ... +
// v[4]*2^204, not necessarily fully reduced. Products are formed in 128-bit
// integers and carried once ("lazy" reduction).
//
// Limb bounds: Mul, Sq, Sub and Carry return limbs below 2^51 + 2^15. Add
// does not carry; the sum of two such elements (limbs below 2^52 + 2^16) is a
// valid input to every function here, and Mul and Sq accept limbs up to 2^54.
// Sub requires its second argument's limbs below 2^54.
//
// Every function is constant-time except those whose name ends in Vartime.
// The functions are inline so that the point formulas compile into straight
// code.
//
// Thread contract: pure functions on values.
#ifndef CORVANE_COMMON_ED25519_EDWARDS25519_FIELD_H_
#define CORVANE_COMMON_ED25519_EDWARDS25519_FIELD_H_

#include <cstdint>
#include <cstring>

namespace corvane::edwards25519 {

__extension__ typedef unsigned __int128 uint128;

struct Fe {
  uint64_t v[5];
};

// The hot primitives are always inlined: the point formulas are straight
// lines of them, and a call per multiply costs more than the multiply.
#define CORVANE_FE_INLINE inline __attribute__((always_inline))

inline constexpr uint64_t kMask51 = (uint64_t{1} << 51) - 1;

inline constexpr Fe kFeZero = {{0, 0, 0, 0, 0}};
inline constexpr Fe kFeOne = {{1, 0, 0, 0, 0}};
// d = -121665/121666, the curve constant.
inline constexpr Fe kFeD = {
    {0x34dca135978a3, 0x1a8283b156ebd, 0x5e7a26001c029, 0x739c663a03cbb, 0x52036cee2b6ff}};
inline constexpr Fe kFeD2 = {
    {0x69b9426b2f159, 0x35050762add7a, 0x3cf44c0038052, 0x6738cc7407977, 0x2406d9dc56dff}};
// A square root of -1: 2^((p-1)/4).
inline constexpr Fe kFeSqrtM1 = {
    {0x61b274a0ea0b0, 0xd5a5fc8f189d, 0x7ef5e9cbd0c60, 0x78595a6804c9e, 0x2b8324804fc1d}};

CORVANE_FE_INLINE Fe FeCarry(const Fe& a) {
  Fe r;
  uint64_t c;
  r.v[0] = a.v[0] & kMask51;
  c = a.v[0] >> 51;
  r.v[1] = (a.v[1] & kMask51) + c;
  c = a.v[1] >> 51;
  r.v[2] = (a.v[2] & kMask51) + c;
  c = a.v[2] >> 51;
  r.v[3] = (a.v[3] & kMask51) + c;
  c = a.v[3] >> 51;
  r.v[4] = (a.v[4] & kMask51) + c;
  c = a.v[4] >> 51;
  r.v[0] += c * 19;
  return r;
}

CORVANE_FE_INLINE Fe FeAdd(const Fe& a, const Fe& b) {
  return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3], a.v[4] + b.v[4]}};
}

// a - b, computed as a + 4p - b so that no limb goes below zero.
CORVANE_FE_INLINE Fe FeSub(const Fe& a, const Fe& b) {
  constexpr uint64_t k4p0 = 0x1fffffffffffb4;  // 4 * (2^51 - 19)
  constexpr uint64_t k4pi = 0x1ffffffffffffc;  // 4 * (2^51 - 1)
  return FeCarry({{a.v[0] + k4p0 - b.v[0], a.v[1] + k4pi - b.v[1], a.v[2] + k4pi - b.v[2],
                   a.v[3] + k4pi - b.v[3], a.v[4] + k4pi - b.v[4]}});
}

CORVANE_FE_INLINE Fe FeNeg(const Fe& a) { return FeSub(kFeZero, a); }

// Folds five 128-bit column sums into a carried element.
CORVANE_FE_INLINE Fe FeReduceWide(uint128 c0, uint128 c1, uint128 c2, uint128 c3, uint128 c4) {
  Fe r;
  c1 += static_cast<uint64_t>(c0 >> 51);
  r.v[0] = static_cast<uint64_t>(c0) & kMask51;
  c2 += static_cast<uint64_t>(c1 >> 51);
  r.v[1] = static_cast<uint64_t>(c1) & kMask51;
  c3 += static_cast<uint64_t>(c2 >> 51);
  r.v[2] = static_cast<uint64_t>(c2) & kMask51;
  c4 += static_cast<uint64_t>(c3 >> 51);
  r.v[3] = static_cast<uint64_t>(c3) & kMask51;
  uint64_t carry = static_cast<uint64_t>(c4 >> 51);
  r.v[4] = static_cast<uint64_t>(c4) & kMask51;
  r.v[0] += carry * 19;
  r.v[1] += r.v[0] >> 51;
  r.v[0] &= kMask51;
  return r;
}

CORVANE_FE_INLINE Fe FeMul(const Fe& a, const Fe& b) {
  const uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
  const uint64_t b0 = b.v[0], b1 = b.v[1], b2 = b.v[2], b3 = b.v[3], b4 = b.v[4];
  const uint64_t b1_19 = b1 * 19, b2_19 = b2 * 19, b3_19 = b3 * 19, b4_19 = b4 * 19;
  uint128 c0 = (uint128)a0 * b0 + (uint128)a1 * b4_19 + (uint128)a2 * b3_19 + (uint128)a3 * b2_19 +
               (uint128)a4 * b1_19;
  uint128 c1 = (uint128)a0 * b1 + (uint128)a1 * b0 + (uint128)a2 * b4_19 + (uint128)a3 * b3_19 +
               (uint128)a4 * b2_19;
  uint128 c2 = (uint128)a0 * b2 + (uint128)a1 * b1 + (uint128)a2 * b0 + (uint128)a3 * b4_19 +
               (uint128)a4 * b3_19;
  uint128 c3 = (uint128)a0 * b3 + (uint128)a1 * b2 + (uint128)a2 * b1 + (uint128)a3 * b0 +
               (uint128)a4 * b4_19;
  uint128 c4 =
      (uint128)a0 * b4 + (uint128)a1 * b3 + (uint128)a2 * b2 + (uint128)a3 * b1 + (uint128)a4 * b0;
  return FeReduceWide(c0, c1, c2, c3, c4);
}

CORVANE_FE_INLINE Fe FeSq(const Fe& a) {
  const uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
  const uint64_t d0 = a0 * 2, d1 = a1 * 2, d2 = a2 * 2;
  const uint64_t a3_19 = a3 * 19, a4_19 = a4 * 19;
  uint128 c0 = (uint128)a0 * a0 + (uint128)d1 * a4_19 + (uint128)d2 * a3_19;
  uint128 c1 = (uint128)d0 * a1 + (uint128)d2 * a4_19 + (uint128)a3 * a3_19;
  uint128 c2 = (uint128)d0 * a2 + (uint128)a1 * a1 + (uint128)(a3 * 2) * a4_19;
  uint128 c3 = (uint128)d0 * a3 + (uint128)d1 * a2 + (uint128)a4 * a4_19;
  uint128 c4 = (uint128)d0 * a4 + (uint128)d1 * a3 + (uint128)a2 * a2;
  return FeReduceWide(c0, c1, c2, c3, c4);
}

// a squared n times (n >= 1).
inline Fe FeSqN(Fe a, int n) {
  for (int i = 0; i < n; ++i) a = FeSq(a);
  return a;
}

// Multiplies by a small constant (below 2^13).
CORVANE_FE_INLINE Fe FeMulSmall(const Fe& a, uint32_t k) {
  return FeReduceWide((uint128)a.v[0] * k, (uint128)a.v[1] * k, (uint128)a.v[2] * k,
                      (uint128)a.v[3] * k, (uint128)a.v[4] * k);
}

// Reads 32 little-endian bytes; the top bit of byte 31 is ignored, so values
// from p to 2^255 - 1 are accepted and stand for their residue.
inline Fe FeFromBytes(const uint8_t s[32]) {
  uint64_t w[4];
  std::memcpy(w, s, 32);  // x86-64 and aarch64 Linux are little-endian.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  Fe r;
  r.v[0] = w[0] & kMask51;
  r.v[1] = ((w[0] >> 51) | (w[1] << 13)) & kMask51;
  r.v[2] = ((w[1] >> 38) | (w[2] << 26)) & kMask51;
  r.v[3] = ((w[2] >> 25) | (w[3] << 39)) & kMask51;
  r.v[4] = (w[3] >> 12) & kMask51;
  return r;
}

// Writes the canonical (fully reduced) 32-byte form.
inline void FeToBytes(uint8_t s[32], const Fe& a) {
  Fe t = FeCarry(FeCarry(a));  // limbs < 2^51, value < 2^255 + small
  // Compute q = 1 when t >= p, by adding 19 and watching the carry out of bit 255.
  uint64_t q = (t.v[0] + 19) >> 51;
  q = (t.v[1] + q) >> 51;
  q = (t.v[2] + q) >> 51;
  q = (t.v[3] + q) >> 51;
  q = (t.v[4] + q) >> 51;
  t.v[0] += 19 * q;
  t.v[1] += t.v[0] >> 51;
  t.v[0] &= kMask51;
  t.v[2] += t.v[1] >> 51;
  t.v[1] &= kMask51;
  t.v[3] += t.v[2] >> 51;
  t.v[2] &= kMask51;
  t.v[4] += t.v[3] >> 51;
  t.v[3] &= kMask51;
  t.v[4] &= kMask51;
  uint64_t w[4] = {t.v[0] | (t.v[1] << 51), (t.v[1] >> 13) | (t.v[2] << 38),
                   (t.v[2] >> 26) | (t.v[3] << 25), (t.v[3] >> 39) | (t.v[4] << 12)};
  std::memcpy(s, w, 32);
}

// 1 when the canonical form of a is odd ("negative" in RFC 8032 terms).
inline uint32_t FeIsNegative(const Fe& a) {
  uint8_t s[32];
  FeToBytes(s, a);
  return s[0] & 1;
}

// 1 when a is zero modulo p, else 0.
inline uint32_t FeIsZero(const Fe& a) {
  uint8_t s[32];
  FeToBytes(s, a);
  uint8_t acc = 0;
  for (uint8_t b : s) acc |= b;
  return static_cast<uint32_t>((static_cast<uint64_t>(acc) - 1) >> 63);
}

// 1 when a == b modulo p.
inline uint32_t FeEqual(const Fe& a, const Fe& b) { return FeIsZero(FeSub(a, b)); }

// r = a when flag is 1, unchanged when it is 0; no branch on flag.
CORVANE_FE_INLINE void FeCmov(Fe* r, const Fe& a, uint64_t flag) {
  const uint64_t mask = 0 - flag;
  for (int i = 0; i < 5; ++i) r->v[i] ^= mask & (r->v[i] ^ a.v[i]);
}

// z^(2^250 - 1), and z^11 on the side: the common head of the two
// exponentiations below.
inline Fe FePow2250Minus1(const Fe& z, Fe* z11) {
  Fe z2 = FeSq(z);                          // 2
  Fe z9 = FeMul(FeSqN(z2, 2), z);           // 9
  *z11 = FeMul(z9, z2);                     // 11
  Fe t = FeMul(FeSq(*z11), z9);             // 2^5 - 1
  Fe z10 = FeMul(FeSqN(t, 5), t);           // 2^10 - 1
  Fe z20 = FeMul(FeSqN(z10, 10), z10);      // 2^20 - 1
  Fe z40 = FeMul(FeSqN(z20, 20), z20);      // 2^40 - 1
  Fe z50 = FeMul(FeSqN(z40, 10), z10);      // 2^50 - 1
  Fe z100 = FeMul(FeSqN(z50, 50), z50);     // 2^100 - 1
  Fe z200 = FeMul(FeSqN(z100, 100), z100);  // 2^200 - 1
  return FeMul(FeSqN(z200, 50), z50);       // 2^250 - 1
}

// z^(p-2) = 1/z (0 for z = 0).
inline Fe FeInvert(const Fe& z) {
  Fe z11;
  Fe t = FePow2250Minus1(z, &z11);
  return FeMul(FeSqN(t, 5), z11);  // 2^255 - 21
}

// z^((p-5)/8) = z^(2^252 - 3), the core of the square root.
inline Fe FePow22523(const Fe& z) {
  Fe z11;
  Fe t = FePow2250Minus1(z, &z11);
  return FeMul(FeSqN(t, 2), z);
}

// Square root of u/v: sets *r to a root and returns true when u/v is a
// square (for u = 0 the root is 0); returns false otherwise. Variable-time
// only in its result.
inline bool FeSqrtRatio(Fe* r, const Fe& u, const Fe& v) {
  Fe v3 = FeMul(FeSq(v), v);
  Fe v7 = FeMul(FeSq(v3), v);
  Fe x = FeMul(FeMul(u, v3), FePow22523(FeMul(u, v7)));  // u v^3 (u v^7)^((p-5)/8)
  Fe vx2 = FeMul(v, FeSq(x));
  uint32_t ok = FeEqual(vx2, u);
  uint32_t flipped = FeEqual(vx2, FeNeg(u));
  FeCmov(&x, FeMul(x, kFeSqrtM1), flipped & (ok ^ 1));
  *r = x;
  return (ok | flipped) != 0;
}

}  // namespace corvane::edwards25519

#endif  // CORVANE_COMMON_ED25519_EDWARDS25519_FIELD_H_
