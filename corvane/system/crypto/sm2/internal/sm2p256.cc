#include "corvane/system/crypto/sm2/internal/sm2p256.h"

#include <memory>
#include <vector>

#include "corvane/common/crypto/secret.h"

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace corvane::sm2::internal {
namespace {

__extension__ typedef unsigned __int128 u128;

// A field element in Montgomery form (a·2^256 mod p), little-endian limbs.
struct Fe {
  uint64_t v[4];
};

constexpr uint64_t kP[4] = {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF00000000ull, 0xFFFFFFFFFFFFFFFFull,
                            0xFFFFFFFEFFFFFFFFull};

// Add and subtract with carry. The x86-64 intrinsics compile to adc/sbb,
// which GCC does not reliably produce from 128-bit arithmetic.
#if defined(__x86_64__)
inline uint64_t AddCarry(uint64_t a, uint64_t b, uint64_t carry, uint64_t* out) {
  unsigned long long r;
  const unsigned char c = _addcarry_u64(static_cast<unsigned char>(carry), a, b, &r);
  *out = r;
  return c;
}
inline uint64_t SubBorrow(uint64_t a, uint64_t b, uint64_t borrow, uint64_t* out) {
  unsigned long long r;
  const unsigned char c = _subborrow_u64(static_cast<unsigned char>(borrow), a, b, &r);
  *out = r;
  return c;
}
#else
inline uint64_t AddCarry(uint64_t a, uint64_t b, uint64_t carry, uint64_t* out) {
  const u128 s = static_cast<u128>(a) + b + carry;
  *out = static_cast<uint64_t>(s);
  return static_cast<uint64_t>(s >> 64);
}
inline uint64_t SubBorrow(uint64_t a, uint64_t b, uint64_t borrow, uint64_t* out) {
  const u128 d = static_cast<u128>(a) - b - borrow;
  *out = static_cast<uint64_t>(d);
  return static_cast<uint64_t>(d >> 64) & 1;
}
#endif

// r = t - p if t (with its fifth limb `hi`) is at least p, else t. Constant time.
inline void ReduceOnce(Fe& r, const uint64_t t[4], uint64_t hi) {
  uint64_t s[4];
  uint64_t borrow = SubBorrow(t[0], kP[0], 0, &s[0]);
  borrow = SubBorrow(t[1], kP[1], borrow, &s[1]);
  borrow = SubBorrow(t[2], kP[2], borrow, &s[2]);
  borrow = SubBorrow(t[3], kP[3], borrow, &s[3]);
  uint64_t ignored;
  borrow = SubBorrow(hi, 0, borrow, &ignored);
  // t < p exactly when the subtraction borrows beyond the fifth limb.
  const uint64_t keep_t = 0 - borrow;
  for (int i = 0; i < 4; ++i) r.v[i] = (t[i] & keep_t) | (s[i] & ~keep_t);
}

inline void Add(Fe& r, const Fe& a, const Fe& b) {
  uint64_t t[4];
  uint64_t carry = AddCarry(a.v[0], b.v[0], 0, &t[0]);
  carry = AddCarry(a.v[1], b.v[1], carry, &t[1]);
  carry = AddCarry(a.v[2], b.v[2], carry, &t[2]);
  carry = AddCarry(a.v[3], b.v[3], carry, &t[3]);
  ReduceOnce(r, t, carry);
}

inline void Sub(Fe& r, const Fe& a, const Fe& b) {
  uint64_t t[4];
  uint64_t borrow = SubBorrow(a.v[0], b.v[0], 0, &t[0]);
  borrow = SubBorrow(a.v[1], b.v[1], borrow, &t[1]);
  borrow = SubBorrow(a.v[2], b.v[2], borrow, &t[2]);
  borrow = SubBorrow(a.v[3], b.v[3], borrow, &t[3]);
  const uint64_t mask = 0 - borrow;  // add p back when a < b
  uint64_t carry = AddCarry(t[0], kP[0] & mask, 0, &r.v[0]);
  carry = AddCarry(t[1], kP[1] & mask, carry, &r.v[1]);
  carry = AddCarry(t[2], kP[2] & mask, carry, &r.v[2]);
  AddCarry(t[3], kP[3] & mask, carry, &r.v[3]);
}

// Montgomery product a·b·2^-256 mod p (CIOS). Because the lowest limb of p
// is 2^64 - 1, each round's multiplier m is the lowest limb, and adding m·p
// then dividing by 2^64 is, with p = 2^256 - 2^224 - 2^96 + 2^64 - 1,
//   t/2^64 + m + m·2^192 - m·2^32 - m·2^160:
// shifts and additions instead of four products.
inline void Mul(Fe& r, const Fe& a, const Fe& b) {
  uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
  for (int i = 0; i < 4; ++i) {
    const uint64_t bi = b.v[i];
    const u128 p0 = static_cast<u128>(a.v[0]) * bi;
    const u128 p1 = static_cast<u128>(a.v[1]) * bi;
    const u128 p2 = static_cast<u128>(a.v[2]) * bi;
    const u128 p3 = static_cast<u128>(a.v[3]) * bi;
    uint64_t c = AddCarry(t0, static_cast<uint64_t>(p0), 0, &t0);
    c = AddCarry(t1, static_cast<uint64_t>(p1), c, &t1);
    c = AddCarry(t2, static_cast<uint64_t>(p2), c, &t2);
    c = AddCarry(t3, static_cast<uint64_t>(p3), c, &t3);
    uint64_t t5 = AddCarry(t4, 0, c, &t4);
    c = AddCarry(t1, static_cast<uint64_t>(p0 >> 64), 0, &t1);
    c = AddCarry(t2, static_cast<uint64_t>(p1 >> 64), c, &t2);
    c = AddCarry(t3, static_cast<uint64_t>(p2 >> 64), c, &t3);
    c = AddCarry(t4, static_cast<uint64_t>(p3 >> 64), c, &t4);
    t5 += c;

    // (t + m·p) / 2^64 with m = t0; the result is never negative.
    const uint64_t m = t0;
    const uint64_t lo = m << 32, hi = m >> 32;
    c = AddCarry(t1, m, 0, &t0);
    c = AddCarry(t2, 0, c, &t1);
    c = AddCarry(t3, 0, c, &t2);
    c = AddCarry(t4, m, c, &t3);
    t4 = t5 + c;
    uint64_t bw = SubBorrow(t0, lo, 0, &t0);
    bw = SubBorrow(t1, hi, bw, &t1);
    bw = SubBorrow(t2, lo, bw, &t2);
    bw = SubBorrow(t3, hi, bw, &t3);
    t4 -= bw;
  }
  const uint64_t t[4] = {t0, t1, t2, t3};
  ReduceOnce(r, t, t4);
}

inline void Sqr(Fe& r, const Fe& a) { Mul(r, a, a); }

Fe FromBytes(const Bytes32& b) {
  Fe r;
  for (int i = 0; i < 4; ++i) {
    uint64_t w = 0;
    for (int j = 0; j < 8; ++j) w = (w << 8) | b[static_cast<size_t>(8 * (3 - i) + j)];
    r.v[i] = w;
  }
  return r;
}

Bytes32 ToBytes(const Fe& a) {
  Bytes32 b;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 8; ++j) {
      b[static_cast<size_t>(8 * (3 - i) + j)] = static_cast<uint8_t>(a.v[i] >> (56 - 8 * j));
    }
  }
  return b;
}

// a < p, from the borrow of a - p; constant time.
bool LessThanP(const Fe& a) {
  uint64_t ignored;
  uint64_t borrow = SubBorrow(a.v[0], kP[0], 0, &ignored);
  borrow = SubBorrow(a.v[1], kP[1], borrow, &ignored);
  borrow = SubBorrow(a.v[2], kP[2], borrow, &ignored);
  borrow = SubBorrow(a.v[3], kP[3], borrow, &ignored);
  return borrow != 0;
}

bool Equal(const Fe& a, const Fe& b) {
  uint64_t d = 0;
  for (int i = 0; i < 4; ++i) d |= a.v[i] ^ b.v[i];
  return d == 0;
}

bool IsZero(const Fe& a) { return Equal(a, Fe{{0, 0, 0, 0}}); }

struct Constants {
  Fe r2;   // 2^512 mod p: multiplying by it enters Montgomery form
  Fe one;  // 1 in Montgomery form (2^256 mod p)
  Fe b;    // the curve's b in Montgomery form
  Fe gx, gy;
};

const Constants& K() {
  static const Constants k = [] {
    Constants c;
    // 2^256 mod p = 2^256 - p, then doubled 256 times: 2^512 mod p.
    Fe x{{1, 0x00000000FFFFFFFFull, 0, 0x0000000100000000ull}};
    c.one = x;
    for (int i = 0; i < 256; ++i) Add(x, x, x);
    c.r2 = x;
    const auto mont = [&](const char* hex) {
      Bytes32 b{};
      for (size_t i = 0; i < 32; ++i) {
        auto nib = [](char ch) { return ch <= '9' ? ch - '0' : ch - 'a' + 10; };
        b[i] = static_cast<uint8_t>(nib(hex[2 * i]) << 4 | nib(hex[2 * i + 1]));
      }
      Fe r;
      Mul(r, FromBytes(b), c.r2);
      return r;
    };
    c.b = mont("28e9fa9e9d9f5e344d5a9e4bcf6509a7f39789f515ab8f92ddbcbd414d940e93");
    c.gx = mont("32c4ae2c1f1981195f9904466a39c9948fe30bbff2660be1715a4589334c74c7");
    c.gy = mont("bc3736a2f4f6779c59bdcee36b692153d0a9877cc62a474002df32e52139f0a0");
    return c;
  }();
  return k;
}

Fe ToMont(const Fe& a) {
  Fe r;
  Mul(r, a, K().r2);
  return r;
}

Fe FromMont(const Fe& a) {
  Fe r;
  Mul(r, a, Fe{{1, 0, 0, 0}});
  return r;
}

// a squared n times, then multiplied by b.
Fe SqrNMul(Fe a, int n, const Fe& b) {
  for (int i = 0; i < n; ++i) Sqr(a, a);
  Mul(a, a, b);
  return a;
}

// a^(p-2) = a^-1 (0 for a = 0), by an addition chain. From the top bit,
// p - 2 is 31 ones, a zero, 128 ones, 32 zeros, 62 ones, a zero and a one;
// x_k below is a^(2^k - 1).
Fe Invert(const Fe& a) {
  const Fe x2 = SqrNMul(a, 1, a);
  const Fe x3 = SqrNMul(x2, 1, a);
  const Fe x4 = SqrNMul(x2, 2, x2);
  const Fe x7 = SqrNMul(x4, 3, x3);
  const Fe x8 = SqrNMul(x7, 1, a);
  const Fe x15 = SqrNMul(x8, 7, x7);
  const Fe x16 = SqrNMul(x15, 1, a);
  const Fe x30 = SqrNMul(x15, 15, x15);
  const Fe x31 = SqrNMul(x30, 1, a);
  const Fe x32 = SqrNMul(x16, 16, x16);
  const Fe x62 = SqrNMul(x32, 30, x30);
  const Fe x64 = SqrNMul(x32, 32, x32);
  const Fe x128 = SqrNMul(x64, 64, x64);
  Fe r = SqrNMul(x31, 129, x128);  // 31 ones, a zero, 128 ones
  for (int i = 0; i < 32; ++i) Sqr(r, r);
  r = SqrNMul(r, 62, x62);
  Sqr(r, r);
  return SqrNMul(r, 1, a);
}

// Projective point (X:Y:Z) with x = X/Z, y = Y/Z; infinity is (0:1:0).
struct Point {
  Fe x, y, z;
};

Point Infinity() { return Point{Fe{{0, 0, 0, 0}}, K().one, Fe{{0, 0, 0, 0}}}; }

// Complete addition for a = -3 (RCB 2016, algorithm 4); any inputs, including
// equal points and infinity.
void PointAdd(Point& out, const Point& p1, const Point& p2) {
  const Fe& b = K().b;
  Fe t0, t1, t2, t3, t4, x3, y3, z3;
  Mul(t0, p1.x, p2.x);
  Mul(t1, p1.y, p2.y);
  Mul(t2, p1.z, p2.z);
  Add(t3, p1.x, p1.y);
  Add(t4, p2.x, p2.y);
  Mul(t3, t3, t4);
  Add(t4, t0, t1);
  Sub(t3, t3, t4);
  Add(t4, p1.y, p1.z);
  Add(x3, p2.y, p2.z);
  Mul(t4, t4, x3);
  Add(x3, t1, t2);
  Sub(t4, t4, x3);
  Add(x3, p1.x, p1.z);
  Add(y3, p2.x, p2.z);
  Mul(x3, x3, y3);
  Add(y3, t0, t2);
  Sub(y3, x3, y3);
  Mul(z3, b, t2);
  Sub(x3, y3, z3);
  Add(z3, x3, x3);
  Add(x3, x3, z3);
  Sub(z3, t1, x3);
  Add(x3, t1, x3);
  Mul(y3, b, y3);
  Add(t1, t2, t2);
  Add(t2, t1, t2);
  Sub(y3, y3, t2);
  Sub(y3, y3, t0);
  Add(t1, y3, y3);
  Add(y3, t1, y3);
  Add(t1, t0, t0);
  Add(t0, t1, t0);
  Sub(t0, t0, t2);
  Mul(t1, t4, y3);
  Mul(t2, t0, y3);
  Mul(y3, x3, z3);
  Add(y3, y3, t2);
  Mul(x3, t3, x3);
  Sub(x3, x3, t1);
  Mul(z3, t4, z3);
  Mul(t1, t3, t0);
  Add(z3, z3, t1);
  out = Point{x3, y3, z3};
}

// Affine coordinates (in Montgomery form); false for infinity.
bool ToAffine(const Point& p, Fe* x, Fe* y) {
  if (IsZero(p.z)) return false;
  const Fe zinv = Invert(p.z);
  Mul(*x, p.x, zinv);
  if (y != nullptr) Mul(*y, p.y, zinv);
  return true;
}

// The 4-bit digit i (0 = least significant) of a big-endian scalar.
inline unsigned Nibble(const Bytes32& k, int i) {
  const uint8_t byte = k[static_cast<size_t>(31 - i / 2)];
  return (i & 1) ? byte >> 4 : byte & 15;
}

// table[i][j] = j·16^i·G for i < 64, j < 16.
using Comb = std::array<std::array<Point, 16>, 64>;

const Comb& BaseTable() {
  static const Comb* const table = [] {
    auto* t = new Comb;
    Point base{K().gx, K().gy, K().one};
    for (auto& row : *t) {
      row[0] = Infinity();
      row[1] = base;
      for (size_t j = 2; j < 16; ++j) PointAdd(row[j], row[j - 1], base);
      PointAdd(base, row[15], base);  // 16·base
    }
    return t;
  }();
  return *table;
}

// row[index] read without a secret-dependent address or branch.
void Select(Point& out, const std::array<Point, 16>& row, unsigned index) {
  out = Point{};
  for (unsigned j = 0; j < 16; ++j) {
    const uint64_t mask = 0 - static_cast<uint64_t>(((j ^ index) - 1u) >> 31 & 1u);
    for (int l = 0; l < 4; ++l) {
      out.x.v[l] |= row[j].x.v[l] & mask;
      out.y.v[l] |= row[j].y.v[l] & mask;
      out.z.v[l] |= row[j].z.v[l] & mask;
    }
  }
}

// k·G in projective form; the selected entries, which reveal k, are wiped.
Point BaseMult(const Bytes32& k) {
  const Comb& table = BaseTable();
  Point acc = Infinity();
  Point t;
  for (int i = 0; i < 64; ++i) {
    Select(t, table[static_cast<size_t>(i)], Nibble(k, i));
    PointAdd(acc, acc, t);
  }
  crypto::Wipe(&t, sizeof t);
  return acc;
}

// ---- Variable-time arithmetic for verification (public scalars only) ----

// Jacobian point (X:Y:Z) with x = X/Z², y = Y/Z³; Z = 0 is infinity.
struct Jacobian {
  Fe x, y, z;
};

// The base comb table in affine form, for mixed additions.
struct AffineFe {
  Fe x, y;
};
using AffineComb = std::array<std::array<AffineFe, 16>, 64>;

const AffineComb& BaseTableAffine() {
  static const AffineComb* const table = [] {
    const Comb& proj = BaseTable();
    // One inversion for all Z values (Montgomery's trick); entry 0 of each
    // row is infinity and is never used.
    std::vector<Fe> prefix;
    prefix.reserve(64 * 15);
    Fe acc = K().one;
    for (const auto& row : proj) {
      for (size_t j = 1; j < 16; ++j) {
        Mul(acc, acc, row[j].z);
        prefix.push_back(acc);
      }
    }
    Fe inv = Invert(acc);
    auto* t = new AffineComb;
    for (int i = 63; i >= 0; --i) {
      for (int j = 15; j >= 1; --j) {
        const size_t at = static_cast<size_t>(i) * 15 + static_cast<size_t>(j - 1);
        Fe zinv = inv;
        if (at > 0) Mul(zinv, inv, prefix[at - 1]);
        const Point& pt = proj[static_cast<size_t>(i)][static_cast<size_t>(j)];
        Mul(inv, inv, pt.z);
        AffineFe& out = (*t)[static_cast<size_t>(i)][static_cast<size_t>(j)];
        Mul(out.x, pt.x, zinv);
        Mul(out.y, pt.y, zinv);
      }
    }
    return t;
  }();
  return *table;
}

// dbl-2001-b (a = -3).
void JDouble(Jacobian& r, const Jacobian& p) {
  Fe delta, gamma, beta, alpha, t, u;
  Sqr(delta, p.z);
  Sqr(gamma, p.y);
  Mul(beta, p.x, gamma);
  Sub(t, p.x, delta);
  Add(u, p.x, delta);
  Mul(alpha, t, u);
  Add(t, alpha, alpha);
  Add(alpha, t, alpha);
  // Z3 = (Y + Z)² - gamma - delta, before X and Y are overwritten.
  Add(t, p.y, p.z);
  Sqr(t, t);
  Sub(t, t, gamma);
  Sub(r.z, t, delta);
  Add(beta, beta, beta);
  Add(beta, beta, beta);  // 4·beta
  Sqr(t, alpha);
  Add(u, beta, beta);
  Sub(r.x, t, u);
  Sub(t, beta, r.x);
  Mul(t, alpha, t);
  Sqr(gamma, gamma);
  Add(gamma, gamma, gamma);
  Add(gamma, gamma, gamma);
  Add(gamma, gamma, gamma);  // 8·gamma²
  Sub(r.y, t, gamma);
}

// The common end of both additions below, given r, J, V and S1·J:
// X3 = r² - J - 2V, Y3 = r·(V - X3) - 2·S1·J.
void AddTail(Jacobian& out, const Fe& rr, const Fe& j, const Fe& v, const Fe& s1j) {
  Fe t, u;
  Sqr(t, rr);
  Sub(t, t, j);
  Sub(t, t, v);
  Sub(out.x, t, v);
  Sub(t, v, out.x);
  Mul(t, rr, t);
  Add(u, s1j, s1j);
  Sub(out.y, t, u);
}

// madd-2007-bl: r = p + (x2, y2), with the special cases handled by branches.
void JAddAffineVartime(Jacobian& r, const Jacobian& p, const AffineFe& q) {
  if (IsZero(p.z)) {
    r = Jacobian{q.x, q.y, K().one};
    return;
  }
  Fe z1z1, u2, s2, h, hh, i, j, rr, v, t;
  Sqr(z1z1, p.z);
  Mul(u2, q.x, z1z1);
  Mul(s2, q.y, p.z);
  Mul(s2, s2, z1z1);
  Sub(h, u2, p.x);
  Sub(rr, s2, p.y);
  if (IsZero(h)) {
    if (IsZero(rr)) {
      JDouble(r, Jacobian{q.x, q.y, K().one});
    } else {
      r = Jacobian{K().one, K().one, Fe{{0, 0, 0, 0}}};
    }
    return;
  }
  Add(rr, rr, rr);
  Sqr(hh, h);
  Add(i, hh, hh);
  Add(i, i, i);
  Mul(j, h, i);
  Mul(v, p.x, i);
  Fe y1j;
  Mul(y1j, p.y, j);
  Add(t, p.z, h);
  Sqr(t, t);
  Sub(t, t, z1z1);
  Sub(r.z, t, hh);
  AddTail(r, rr, j, v, y1j);
}

// add-2007-bl: r = p + q, with the special cases handled by branches.
void JAddVartime(Jacobian& r, const Jacobian& p, const Jacobian& q) {
  if (IsZero(p.z)) {
    r = q;
    return;
  }
  if (IsZero(q.z)) {
    r = p;
    return;
  }
  Fe z1z1, z2z2, u1, u2, s1, s2, h, i, j, rr, v, t;
  Sqr(z1z1, p.z);
  Sqr(z2z2, q.z);
  Mul(u1, p.x, z2z2);
  Mul(u2, q.x, z1z1);
  Mul(s1, p.y, q.z);
  Mul(s1, s1, z2z2);
  Mul(s2, q.y, p.z);
  Mul(s2, s2, z1z1);
  Sub(h, u2, u1);
  Sub(rr, s2, s1);
  if (IsZero(h)) {
    if (IsZero(rr)) {
      JDouble(r, p);
    } else {
      r = Jacobian{K().one, K().one, Fe{{0, 0, 0, 0}}};
    }
    return;
  }
  Add(rr, rr, rr);
  Add(i, h, h);
  Sqr(i, i);
  Mul(j, h, i);
  Mul(v, u1, i);
  Add(t, p.z, q.z);
  Sqr(t, t);
  Sub(t, t, z1z1);
  Sub(t, t, z2z2);
  Mul(r.z, t, h);
  Mul(s1, s1, j);
  AddTail(r, rr, j, v, s1);
}

// Width-5 NAF of a big-endian scalar: digits in {0, ±1, ±3, ..., ±15},
// least significant first; returns the number of digits.
int Wnaf5Vartime(const Bytes32& k, int8_t out[257]) {
  uint64_t w[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 8; ++j) w[i] = (w[i] << 8) | k[static_cast<size_t>(8 * (3 - i) + j)];
  }
  int n = 0;
  while ((w[0] | w[1] | w[2] | w[3] | w[4]) != 0) {
    int8_t d = 0;
    if (w[0] & 1) {
      int v = static_cast<int>(w[0] & 31);
      if (v >= 16) v -= 32;
      d = static_cast<int8_t>(v);
      // w -= d
      if (v > 0) {
        uint64_t bw = SubBorrow(w[0], static_cast<uint64_t>(v), 0, &w[0]);
        for (int l = 1; l < 5; ++l) bw = SubBorrow(w[l], 0, bw, &w[l]);
      } else {
        uint64_t c = AddCarry(w[0], static_cast<uint64_t>(-v), 0, &w[0]);
        for (int l = 1; l < 5; ++l) c = AddCarry(w[l], 0, c, &w[l]);
      }
    }
    out[n++] = d;
    for (int l = 0; l < 4; ++l) w[l] = (w[l] >> 1) | (w[l + 1] << 63);
    w[4] >>= 1;
  }
  return n;
}

}  // namespace

bool ScalarBaseMult(const Bytes32& k, AffinePoint* out) {
  Point p = BaseMult(k);
  Fe x, y;
  const bool finite = ToAffine(p, &x, &y);
  if (finite) {
    out->x = ToBytes(FromMont(x));
    out->y = ToBytes(FromMont(y));
  }
  crypto::Wipe(&p, sizeof p);
  crypto::Wipe(&x, sizeof x);
  crypto::Wipe(&y, sizeof y);
  return finite;
}

bool IsOnCurve(const AffinePoint& p) {
  const Fe xr = FromBytes(p.x), yr = FromBytes(p.y);
  if (!LessThanP(xr) || !LessThanP(yr)) return false;
  const Fe x = ToMont(xr), y = ToMont(yr);
  // y² = x³ - 3x + b
  Fe lhs, rhs, t;
  Sqr(lhs, y);
  Sqr(rhs, x);
  Mul(rhs, rhs, x);
  Add(t, x, x);
  Add(t, t, x);
  Sub(rhs, rhs, t);
  Add(rhs, rhs, K().b);
  return Equal(lhs, rhs);
}

bool DoubleScalarMultBaseXVartime(const Bytes32& t, const AffinePoint& p, const Bytes32& s,
                                  Bytes32* x) {
  // t·P by width-5 NAF over the odd multiples P, 3P, ..., 15P.
  std::array<Jacobian, 8> odd;
  odd[0] = Jacobian{ToMont(FromBytes(p.x)), ToMont(FromBytes(p.y)), K().one};
  Jacobian twice;
  JDouble(twice, odd[0]);
  for (size_t j = 1; j < odd.size(); ++j) JAddVartime(odd[j], odd[j - 1], twice);
  int8_t digits[257];
  const int n = Wnaf5Vartime(t, digits);
  Jacobian acc{K().one, K().one, Fe{{0, 0, 0, 0}}};
  for (int i = n - 1; i >= 0; --i) {
    JDouble(acc, acc);
    const int d = digits[i];
    if (d > 0) {
      JAddVartime(acc, acc, odd[static_cast<size_t>(d / 2)]);
    } else if (d < 0) {
      Jacobian neg = odd[static_cast<size_t>(-d / 2)];
      Sub(neg.y, Fe{{0, 0, 0, 0}}, neg.y);
      JAddVartime(acc, acc, neg);
    }
  }
  // s·G from the affine comb, skipping zero digits.
  const AffineComb& table = BaseTableAffine();
  for (int i = 0; i < 64; ++i) {
    const unsigned d = Nibble(s, i);
    if (d != 0) JAddAffineVartime(acc, acc, table[static_cast<size_t>(i)][d]);
  }
  if (IsZero(acc.z)) return false;
  Fe zinv = Invert(acc.z);
  Sqr(zinv, zinv);
  Fe xm;
  Mul(xm, acc.x, zinv);
  *x = ToBytes(FromMont(xm));
  return true;
}

}  // namespace corvane::sm2::internal
