#include "corvane/common/ed25519/edwards25519/edwards25519.h"

#include <cstring>
#include <vector>

#include <openssl/crypto.h>

#include "corvane/common/no_destructor.h"

namespace corvane::edwards25519 {
namespace {

// Projective (X : Y : Z), enough for doubling and for the final encoding.
struct P2 {
  Fe X, Y, Z;
};

// A "completed" point: x = e/g, y = h/f.
struct P1P1 {
  Fe e, f, g, h;
};

// A point ready to be added: (Y + X, Y - X, Z, 2d T).
struct Cached {
  Fe ypx, ymx, z, t2d;
};

// An affine point ready to be added: (y + x, y - x, 2d x y), the Cached form
// with Z = 1.
struct Niels {
  Fe ypx, ymx, t2d;
};

inline Point ToP3(const P1P1& p) {
  return {FeMul(p.e, p.f), FeMul(p.g, p.h), FeMul(p.f, p.g), FeMul(p.e, p.h)};
}

inline P2 ToP2(const P1P1& p) { return {FeMul(p.e, p.f), FeMul(p.g, p.h), FeMul(p.f, p.g)}; }

inline P2 ToP2(const Point& p) { return {p.X, p.Y, p.Z}; }

inline Cached ToCached(const Point& p) {
  return {FeAdd(p.Y, p.X), FeSub(p.Y, p.X), p.Z, FeMul(p.T, kFeD2)};
}

// 2p, for a = -1 (dbl-2008-hwcd). Every output coordinate carries the same
// factor -1, which leaves the projective point unchanged.
inline P1P1 Double(const P2& p) {
  Fe xx = FeSq(p.X);
  Fe yy = FeSq(p.Y);
  Fe zz = FeSq(p.Z);
  Fe c = FeAdd(zz, zz);
  Fe aa = FeSq(FeAdd(p.X, p.Y));
  Fe h = FeAdd(xx, yy);
  Fe g = FeSub(yy, xx);
  return {FeSub(aa, h), FeSub(c, g), g, h};
}

// 2 Z1 Z2: with an affine q, Z2 = 1.
inline Fe TwoZ(const Point& p, const Cached& q) {
  Fe zz = FeMul(p.Z, q.z);
  return FeAdd(zz, zz);
}
inline Fe TwoZ(const Point& p, const Niels&) { return FeAdd(p.Z, p.Z); }

// p + q (add-2008-hwcd-3) for a Cached or Niels q; with subtract set, p - q.
// The flag is a compile-time choice at each call site.
template <bool subtract, typename Q>
inline P1P1 Add(const Point& p, const Q& q) {
  Fe a = FeMul(FeSub(p.Y, p.X), subtract ? q.ypx : q.ymx);
  Fe b = FeMul(FeAdd(p.Y, p.X), subtract ? q.ymx : q.ypx);
  Fe c = FeMul(p.T, q.t2d);
  Fe d = TwoZ(p, q);
  if (subtract) return {FeSub(b, a), FeAdd(d, c), FeSub(d, c), FeAdd(b, a)};
  return {FeSub(b, a), FeSub(d, c), FeAdd(d, c), FeAdd(b, a)};
}

// Two 64-bit lanes; the compiler maps it to SSE2 or NEON registers.
typedef uint64_t U64x2 __attribute__((vector_size(16)));

// A niels point as 16 words (15 and a pad) in eight vectors, so that the
// constant-time table scan runs on whole vectors.
struct alignas(32) PackedNiels {
  U64x2 v[8];
};

// Precomputed multiples of B:
//   base[i][j] = (j + 1) * 256^i * B, for the constant-time radix-16 method;
//   odd[j] = (2j + 1) * B, for the width-8 wNAF of verification.
struct Tables {
  PackedNiels base[32][8];
  Niels odd[64];
};

PackedNiels Pack(const Niels& n) {
  uint64_t w[16] = {};
  std::memcpy(w, n.ypx.v, 40);
  std::memcpy(w + 5, n.ymx.v, 40);
  std::memcpy(w + 10, n.t2d.v, 40);
  PackedNiels p;
  std::memcpy(p.v, w, sizeof w);
  return p;
}

// Affine niels forms of n points, with one shared inversion.
void ToNiels(const Point* p, Niels* out, size_t n) {
  std::vector<Fe> prefix(n);
  Fe acc = kFeOne;
  for (size_t i = 0; i < n; ++i) {
    acc = FeMul(acc, p[i].Z);
    prefix[i] = acc;
  }
  Fe inv = FeInvert(acc);
  for (size_t i = n; i-- > 0;) {
    Fe zinv = i > 0 ? FeMul(inv, prefix[i - 1]) : inv;
    inv = FeMul(inv, p[i].Z);
    Fe x = FeMul(p[i].X, zinv);
    Fe y = FeMul(p[i].Y, zinv);
    out[i] = {FeCarry(FeAdd(y, x)), FeSub(y, x), FeMul(FeMul(x, y), kFeD2)};
  }
}

Tables* BuildTables() {
  auto* t = new Tables;
  const Point b = PointBase();
  std::vector<Point> pts;
  pts.reserve(32 * 8 + 64);
  Point row = b;  // 256^i * B
  for (int i = 0; i < 32; ++i) {
    Cached c = ToCached(row);
    Point m = row;
    for (int j = 0; j < 8; ++j) {
      pts.push_back(m);
      m = ToP3(Add<false>(m, c));
    }
    for (int k = 0; k < 8; ++k) row = PointDouble(row);
  }
  Cached b2 = ToCached(PointDouble(b));
  Point m = b;
  for (int j = 0; j < 64; ++j) {
    pts.push_back(m);
    m = ToP3(Add<false>(m, b2));
  }
  std::vector<Niels> niels(pts.size());
  ToNiels(pts.data(), niels.data(), pts.size());
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 8; ++j) t->base[i][j] = Pack(niels[i * 8 + j]);
  for (int j = 0; j < 64; ++j) t->odd[j] = niels[32 * 8 + j];
  return t;
}

const Tables& GetTables() {
  static const Tables* const tables = BuildTables();
  return *tables;
}

// 1 when a == b, without a branch.
inline uint64_t EqualMask(uint32_t a, uint32_t b) {
  return static_cast<uint64_t>((static_cast<uint64_t>(a ^ b) - 1) >> 63);
}

// row[|digit| - 1], negated when digit < 0, or the identity for 0. Every
// entry is read and combined under a mask, so neither the memory access
// pattern nor the branches depend on digit.
inline Niels SelectBase(const PackedNiels (&row)[8], int8_t digit) {
  const uint32_t negative = static_cast<uint32_t>(static_cast<uint8_t>(digit) >> 7);
  const uint32_t abs = static_cast<uint32_t>(static_cast<uint8_t>(
      digit - ((static_cast<uint8_t>(0 - negative) & static_cast<uint8_t>(digit)) << 1)));
  // The identity (1, 1, 0), kept when no entry matches.
  const uint64_t none = EqualMask(abs, 0);
  U64x2 a0 = {none, 0}, a1 = {0, 0}, a2 = {0, none}, a3 = {0, 0};
  U64x2 a4 = {0, 0}, a5 = {0, 0}, a6 = {0, 0}, a7 = {0, 0};
  for (uint32_t j = 0; j < 8; ++j) {
    const uint64_t m = 0 - EqualMask(abs, j + 1);
    const U64x2 mask = {m, m};
    const U64x2* e = row[j].v;
    a0 |= e[0] & mask;
    a1 |= e[1] & mask;
    a2 |= e[2] & mask;
    a3 |= e[3] & mask;
    a4 |= e[4] & mask;
    a5 |= e[5] & mask;
    a6 |= e[6] & mask;
    a7 |= e[7] & mask;
  }
  const U64x2 acc[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
  uint64_t w[16];
  std::memcpy(w, acc, sizeof w);
  Niels r;
  std::memcpy(r.ypx.v, w, 40);
  std::memcpy(r.ymx.v, w + 5, 40);
  std::memcpy(r.t2d.v, w + 10, 40);
  // -(x, y) = (-x, y): y + x and y - x swap, x y changes sign.
  Niels neg = {r.ymx, r.ypx, FeNeg(r.t2d)};
  FeCmov(&r.ypx, neg.ypx, negative);
  FeCmov(&r.ymx, neg.ymx, negative);
  FeCmov(&r.t2d, neg.t2d, negative);
  return r;
}

// Width-w non-adjacent form of a 256-bit scalar: naf[i] is 0 or odd with
// |naf[i]| < 2^(w-1), and sum naf[i] 2^i equals the scalar. 258 digits hold
// the final carry of any 256-bit input.
void Naf(int8_t naf[258], const uint8_t s[32], int w) {
  uint64_t x[6] = {};
  std::memcpy(x, s, 32);
  std::memset(naf, 0, 258);
  const uint64_t width = uint64_t{1} << w;
  const uint64_t mask = width - 1;
  uint64_t carry = 0;
  int pos = 0;
  while (pos < 258) {
    const int idx = pos / 64, bit = pos % 64;
    uint64_t buf = x[idx] >> bit;
    if (bit > 64 - w) buf |= x[idx + 1] << (64 - bit);
    const uint64_t window = carry + (buf & mask);
    if ((window & 1) == 0) {
      ++pos;
      continue;
    }
    if (window < width / 2) {
      carry = 0;
      naf[pos] = static_cast<int8_t>(window);
    } else {
      carry = 1;
      naf[pos] = static_cast<int8_t>(static_cast<int64_t>(window) - static_cast<int64_t>(width));
    }
    pos += w;
  }
}

}  // namespace

Point PointIdentity() { return {kFeZero, kFeOne, kFeOne, kFeZero}; }

Point PointBase() {
  static constexpr uint8_t kBaseBytes[32] = {0x58, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                             0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                             0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,
                                             0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66};
  Point b;
  (void)PointFromBytes(&b, kBaseBytes);
  return b;
}

bool PointFromBytes(Point* p, const uint8_t s[32]) {
  const Fe y = FeFromBytes(s);
  const Fe yy = FeSq(y);
  const Fe u = FeSub(yy, kFeOne);
  const Fe v = FeAdd(FeMul(yy, kFeD), kFeOne);
  Fe x;
  if (!FeSqrtRatio(&x, u, v)) return false;
  if (FeIsNegative(x) != static_cast<uint32_t>(s[31] >> 7)) x = FeNeg(x);
  *p = {x, y, kFeOne, FeMul(x, y)};
  return true;
}

void PointToBytes(uint8_t s[32], const Point& p) {
  const Fe zinv = FeInvert(p.Z);
  const Fe x = FeMul(p.X, zinv);
  const Fe y = FeMul(p.Y, zinv);
  FeToBytes(s, y);
  s[31] ^= static_cast<uint8_t>(FeIsNegative(x) << 7);
}

Point PointAdd(const Point& a, const Point& b) { return ToP3(Add<false>(a, ToCached(b))); }

Point PointNeg(const Point& a) { return {FeNeg(a.X), a.Y, a.Z, FeNeg(a.T)}; }

Point PointDouble(const Point& a) { return ToP3(Double(ToP2(a))); }

bool PointEqual(const Point& a, const Point& b) {
  return FeEqual(FeMul(a.X, b.Z), FeMul(b.X, a.Z)) && FeEqual(FeMul(a.Y, b.Z), FeMul(b.Y, a.Z));
}

Point ScalarMultBase(const uint8_t a[32]) {
  const Tables& t = GetTables();
  // 64 signed radix-16 digits in [-8, 8): a = sum e[i] 16^i.
  int8_t e[64];
  for (int i = 0; i < 32; ++i) {
    e[2 * i] = static_cast<int8_t>(a[i] & 15);
    e[2 * i + 1] = static_cast<int8_t>((a[i] >> 4) & 15);
  }
  int8_t carry = 0;
  for (int i = 0; i < 63; ++i) {
    e[i] = static_cast<int8_t>(e[i] + carry);
    carry = static_cast<int8_t>((e[i] + 8) >> 4);
    e[i] = static_cast<int8_t>(e[i] - carry * 16);
  }
  e[63] = static_cast<int8_t>(e[63] + carry);  // at most 8, since a < 2^255

  // Odd digits first (each a multiple of 16 * 256^i), then times 16, then
  // the even digits.
  Point h = PointIdentity();
  for (int i = 1; i < 64; i += 2) h = ToP3(Add<false>(h, SelectBase(t.base[i / 2], e[i])));
  P2 r = ToP2(Double(ToP2(h)));
  r = ToP2(Double(r));
  r = ToP2(Double(r));
  h = ToP3(Double(r));
  for (int i = 0; i < 64; i += 2) h = ToP3(Add<false>(h, SelectBase(t.base[i / 2], e[i])));
  // The digits are the secret scalar, and r a multiple of it.
  OPENSSL_cleanse(e, sizeof e);
  OPENSSL_cleanse(&r, sizeof r);
  return h;
}

Point DoubleScalarMultBaseVartime(const uint8_t a[32], const Point& A, const uint8_t b[32]) {
  const Tables& t = GetTables();
  int8_t na[258], nb[258];
  Naf(na, a, 5);
  Naf(nb, b, 8);
  // Odd multiples A, 3A, ..., 15A.
  Cached ai[8];
  ai[0] = ToCached(A);
  const Point a2 = PointDouble(A);
  Point m = A;
  for (int j = 1; j < 8; ++j) {
    m = ToP3(Add<false>(a2, ai[j - 1]));
    ai[j] = ToCached(m);
  }

  int i = 257;
  while (i >= 0 && na[i] == 0 && nb[i] == 0) --i;
  if (i < 0) return PointIdentity();

  P2 r = ToP2(PointIdentity());
  for (; i >= 0; --i) {
    P1P1 s = Double(r);
    if (na[i] > 0) {
      s = Add<false>(ToP3(s), ai[na[i] / 2]);
    } else if (na[i] < 0) {
      s = Add<true>(ToP3(s), ai[-na[i] / 2]);
    }
    if (nb[i] > 0) {
      s = Add<false>(ToP3(s), t.odd[nb[i] / 2]);
    } else if (nb[i] < 0) {
      s = Add<true>(ToP3(s), t.odd[-nb[i] / 2]);
    }
    if (i == 0) return ToP3(s);
    r = ToP2(s);
  }
  return PointIdentity();  // not reached
}

Point ScalarMultVartime(const uint8_t a[32], const Point& A) {
  Point r = PointIdentity();
  for (int i = 255; i >= 0; --i) {
    r = PointDouble(r);
    if ((a[i / 8] >> (i % 8)) & 1) r = PointAdd(r, A);
  }
  return r;
}

void InitTables() { (void)GetTables(); }

}  // namespace corvane::edwards25519
