#include "corvane/system/crypto/sm2/internal/sm2p256.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "corvane/common/crypto/secret.h"
#include "corvane/system/crypto/sm2/internal/scalar.h"

namespace corvane::sm2::internal {

// a^(p-2) by an addition chain. From the top bit, p - 2 is 31 ones, a zero,
// 128 ones, 32 zeros, 62 ones, a zero and a one; xk below is a^(2^k - 1).
Fe FeInvert(const Fe& a) {
  const auto sqr_mul = [](const Fe& x, int n, const Fe& y) { return FeMul(FeSqrN(x, n), y); };
  // The chain's powers of `a` (a secret Z, as often as not) are wiped after.
  Fe x[14];
  Fe& x2 = x[0] = sqr_mul(a, 1, a);
  Fe& x3 = x[1] = sqr_mul(x2, 1, a);
  Fe& x4 = x[2] = sqr_mul(x2, 2, x2);
  Fe& x7 = x[3] = sqr_mul(x4, 3, x3);
  Fe& x8 = x[4] = sqr_mul(x7, 1, a);
  Fe& x15 = x[5] = sqr_mul(x8, 7, x7);
  Fe& x16 = x[6] = sqr_mul(x15, 1, a);
  Fe& x30 = x[7] = sqr_mul(x15, 15, x15);
  Fe& x31 = x[8] = sqr_mul(x30, 1, a);
  Fe& x32 = x[9] = sqr_mul(x16, 16, x16);
  Fe& x62 = x[10] = sqr_mul(x32, 30, x30);
  Fe& x64 = x[11] = sqr_mul(x32, 32, x32);
  Fe& x128 = x[12] = sqr_mul(x64, 64, x64);
  Fe& r = x[13] = sqr_mul(x31, 129, x128);  // 31 ones, a zero, 128 ones
  r = sqr_mul(r, 32 + 62, x62);             // 32 zeros, 62 ones
  const Fe inverse = sqr_mul(r, 2, a);      // a zero and a one
  crypto::Wipe(x, sizeof x);
  return inverse;
}

namespace {

// The curve's b and the generator, in Montgomery form.
constexpr Fe kB = {
    {0x90d230632bc0dd42ull, 0x71cf379ae9b537abull, 0x527981505ea51c3cull, 0x240fe188ba20e2c8ull}};
constexpr Fe kGx = {
    {0x61328990f418029eull, 0x3e7981eddca6c050ull, 0xd6a1ed99ac24c3c3ull, 0x91167a5ee1c13b05ull}};
constexpr Fe kGy = {
    {0xc1354e593c2d0dddull, 0xc1f5e5788d3295faull, 0x8d4cfb066e2a48f8ull, 0x63cd65d481d735bdull}};

// (X:Y:Z) with x = X/Z², y = Y/Z³; Z = 0 is the point at infinity.
struct Jacobian {
  Fe x, y, z;
};

struct Affine {
  Fe x, y;
};

constexpr Jacobian kInfinity = {kFeOne, kFeOne, kFeZero};

CORVANE_SM2_INLINE Fe Twice(const Fe& a) { return FeAdd(a, a); }

// a/2 mod p: a, or a + p when a is odd, shifted down one bit.
CORVANE_SM2_INLINE Fe FeHalf(const Fe& a) {
  using field_detail::u64;
  const u64 mask = 0 - (a.v[0] & 1);
  u64 t0, t1, t2, t3, top;
  unsigned char c = field_detail::AddCarry(0, a.v[0], kFieldP[0] & mask, &t0);
  c = field_detail::AddCarry(c, a.v[1], kFieldP[1] & mask, &t1);
  c = field_detail::AddCarry(c, a.v[2], kFieldP[2] & mask, &t2);
  c = field_detail::AddCarry(c, a.v[3], kFieldP[3] & mask, &t3);
  top = c;
  return Fe{{(t0 >> 1) | (t1 << 63), (t1 >> 1) | (t2 << 63), (t2 >> 1) | (t3 << 63),
             (t3 >> 1) | (top << 63)}};
}

// dbl-2001-b for a = -3 with 2Y squared: 4M + 4S. Infinity stays infinity (Z3 = 2·Y·Z).
CORVANE_SM2_INLINE Jacobian Double(const Jacobian& p) {
  const Fe delta = FeSqr(p.z);
  const Fe two_y = Twice(p.y);
  const Fe s = FeSqr(two_y);       // 4·Y²
  const Fe beta4 = FeMul(p.x, s);  // 4·X·Y²
  const Fe t = FeMul(FeSub(p.x, delta), FeAdd(p.x, delta));
  const Fe alpha = FeAdd(Twice(t), t);  // 3·(X - delta)·(X + delta)
  Jacobian r;
  r.x = FeSub(FeSqr(alpha), Twice(beta4));
  r.z = FeMul(two_y, p.z);
  r.y = FeSub(FeMul(alpha, FeSub(beta4, r.x)), FeHalf(FeSqr(s)));  // 8·Y⁴
  return r;
}

// The end of madd-2007-bl, p + (x2, y2) from h = x2·Z1² - X1,
// rr = 2·(y2·Z1³ - Y1) and Z1²; with h = 0 the result is meaningless.
CORVANE_SM2_INLINE Jacobian AddAffineTail(const Jacobian& p, const Fe& z1z1, const Fe& h,
                                          const Fe& rr) {
  const Fe hh = FeSqr(h);
  const Fe i = Twice(Twice(hh));
  const Fe j = FeMul(h, i);
  const Fe v = FeMul(p.x, i);
  Jacobian r;
  r.x = FeSub(FeSub(FeSqr(rr), j), Twice(v));
  r.y = FeSub(FeMul(rr, FeSub(v, r.x)), Twice(FeMul(p.y, j)));
  r.z = FeSub(FeSub(FeSqr(FeAdd(p.z, h)), z1z1), hh);
  return r;
}

// p + q (madd-2007-bl, 7M + 4S) without the special cases: p must not be
// infinity, nor ±q. The constant-time callers show that those never occur
// or replace the result.
CORVANE_SM2_INLINE Jacobian AddAffineUnchecked(const Jacobian& p, const Affine& q) {
  const Fe z1z1 = FeSqr(p.z);
  const Fe h = FeSub(FeMul(q.x, z1z1), p.x);
  const Fe rr = Twice(FeSub(FeMul(FeMul(q.y, p.z), z1z1), p.y));
  return AddAffineTail(p, z1z1, h, rr);
}

// p + q with the special cases by branches.
Jacobian AddAffineVartime(const Jacobian& p, const Affine& q) {
  if (FeIsZero(p.z)) return Jacobian{q.x, q.y, kFeOne};
  const Fe z1z1 = FeSqr(p.z);
  const Fe h = FeSub(FeMul(q.x, z1z1), p.x);
  const Fe rr = FeSub(FeMul(FeMul(q.y, p.z), z1z1), p.y);
  if (FeIsZero(h)) return FeIsZero(rr) ? Double(p) : kInfinity;
  return AddAffineTail(p, z1z1, h, Twice(rr));
}

// A Jacobian point with Z² and Z³ kept, for repeated additions.
struct Cached {
  Fe x, y, z, zz, zzz;
};

Cached ToCached(const Jacobian& p) {
  const Fe zz = FeSqr(p.z);
  return Cached{p.x, p.y, p.z, zz, FeMul(zz, p.z)};
}

// p + q (add-2007-bl with q's Z² and Z³ known, 11M + 3S), the special
// cases by branches.
Jacobian AddCachedVartime(const Jacobian& p, const Cached& q) {
  if (FeIsZero(p.z)) return Jacobian{q.x, q.y, q.z};
  if (FeIsZero(q.z)) return p;
  const Fe z1z1 = FeSqr(p.z);
  const Fe u1 = FeMul(p.x, q.zz);
  const Fe s1 = FeMul(p.y, q.zzz);
  const Fe h = FeSub(FeMul(q.x, z1z1), u1);
  Fe rr = FeSub(FeMul(FeMul(q.y, p.z), z1z1), s1);
  if (FeIsZero(h)) return FeIsZero(rr) ? Double(p) : kInfinity;
  rr = Twice(rr);
  const Fe i = FeSqr(Twice(h));
  const Fe j = FeMul(h, i);
  const Fe v = FeMul(u1, i);
  Jacobian r;
  r.x = FeSub(FeSub(FeSqr(rr), j), Twice(v));
  r.y = FeSub(FeMul(rr, FeSub(v, r.x)), Twice(FeMul(s1, j)));
  r.z = Twice(FeMul(FeMul(p.z, q.z), h));
  return r;
}

// Affine forms of finite points with one inversion for all (Montgomery's
// trick). Public points only.
void ToAffineBatchVartime(const std::vector<Jacobian>& in, Affine* out) {
  std::vector<Fe> prefix(in.size());
  Fe acc = kFeOne;
  for (size_t i = 0; i < in.size(); ++i) {
    prefix[i] = acc;  // the product of the Z values before i
    acc = FeMul(acc, in[i].z);
  }
  Fe inv = FeInvert(acc);  // the inverse of the product of Z values up to i
  for (size_t i = in.size(); i-- > 0;) {
    const Fe zi = FeMul(inv, prefix[i]);
    inv = FeMul(inv, in[i].z);
    const Fe zi2 = FeSqr(zi);
    out[i].x = FeMul(in[i].x, zi2);
    out[i].y = FeMul(in[i].y, FeMul(zi2, zi));
  }
}

// ---- Constant time: k·G for secret k ----

// Signed 5-bit windows: k = Σ d_i·32^i with d_i in [-16, 16], i < 52
// (Booth recoding, so the digits of any k < 2^256 fit). Row i of the table
// holds j·32^i·G for j = 1..16 in affine form.
constexpr int kWindows = 52;
using CombRow = Affine[16];

const CombRow* CombTable() {
  static const CombRow* const table = [] {
    std::vector<Jacobian> points;
    points.reserve(kWindows * 16);
    Jacobian base{kGx, kGy, kFeOne};
    for (int i = 0; i < kWindows; ++i) {
      const Cached b = ToCached(base);
      points.push_back(base);
      points.push_back(Double(base));
      for (int j = 2; j < 16; ++j) points.push_back(AddCachedVartime(points.back(), b));
      base = Double(points.back());  // 32·base
    }
    auto* rows = new CombRow[kWindows];
    ToAffineBatchVartime(points, &rows[0][0]);
    return rows;
  }();
  return table;
}

// The six bits 5i - 1 .. 5i + 4 of k (bit -1 and bits above 255 are zero).
unsigned WindowBits(const Sc& k, int i) {
  const int lo = 5 * i - 1;
  if (lo < 0) return static_cast<unsigned>(k.v[0] << 1) & 63;
  const int word = lo / 64, shift = lo % 64;
  uint64_t bits = k.v[word] >> shift;
  if (shift > 58 && word < 3) bits |= k.v[word + 1] << (64 - shift);
  return static_cast<unsigned>(bits) & 63;
}

// row[index - 1] (zeros for index 0), read without a secret-dependent
// address or branch.
void Select(Affine* out, const CombRow& row, unsigned index) {
  *out = Affine{kFeZero, kFeZero};
  for (unsigned j = 0; j < 16; ++j) {
    const uint64_t mask = 0 - static_cast<uint64_t>(((((j + 1) ^ index) - 1u) >> 31) & 1u);
    for (int l = 0; l < 4; ++l) {
      out->x.v[l] |= row[j].x.v[l] & mask;
      out->y.v[l] |= row[j].y.v[l] & mask;
    }
  }
}

void CmovJacobian(Jacobian* r, const Jacobian& a, uint64_t flag) {
  FeCmov(&r->x, a.x, flag);
  FeCmov(&r->y, a.y, flag);
  FeCmov(&r->z, a.z, flag);
}

// k·G for k < n in constant time; *infinity is 1 when k = 0.
//
// The additions skip the special cases safely. Before window i the sum is
// K·G with K = (k mod 32^i) - 32^i·bit(5i - 1), so |K| ≤ 32^i/2, while the
// added point is d·32^i·G with 1 ≤ |d| ≤ 16: K ± d·32^i is nonzero and,
// for i < 51, below 2^255 < n, so the two points are never equal or
// opposite. In the last window d is 0, 1 or 2 and k = K + d·2^255 < n;
// equal points would need k ≡ d·2^256 (mod n), which is 2^256 - n or
// 2·(2^256 - n), both below 2^226 and so too small for d ≥ 1, and opposite
// ones k ≡ 0. The one remaining case, a sum still at infinity (all lower
// digits zero), and zero digits are handled by conditional moves.
Jacobian BaseMult(const Sc& k, uint64_t* infinity) {
  const CombRow* table = CombTable();
  Jacobian acc = kInfinity;
  uint64_t inf = 1;
  Affine q;
  Jacobian sum;
  for (int i = 0; i < kWindows; ++i) {
    const unsigned s = WindowBits(k, i);
    const unsigned negative = s >> 5;
    const unsigned d = (s + 1) >> 1;
    const unsigned abs = d ^ ((d ^ (32 - d)) & (0u - negative));
    Select(&q, table[i], abs);
    FeCmov(&q.y, FeNeg(q.y), negative);
    sum = AddAffineUnchecked(acc, q);
    CmovJacobian(&sum, Jacobian{q.x, q.y, kFeOne}, inf);
    const uint64_t zero_digit = static_cast<uint64_t>(((abs - 1u) >> 31) & 1u);
    CmovJacobian(&sum, acc, zero_digit);
    acc = sum;
    inf &= zero_digit;
  }
  crypto::Wipe(&q, sizeof q);
  crypto::Wipe(&sum, sizeof sum);
  *infinity = inf;
  return acc;
}

// ---- Variable time, for verification ----

// Width-w NAF of a big-endian scalar: digits zero or odd in
// (-2^(w-1), 2^(w-1)), least significant first; returns the number of
// digits (the top one nonzero). Runs of equal bits are stepped over one bit
// at a time and each digit takes a w-bit window at once: where the bit
// differs from the carry the window plus the carry is odd, and a window of
// 2^(w-1) or more becomes the negative digit and carries one up.
int WnafVartime(const Bytes32& k, int w, int16_t out[257]) {
  const Fe v = FeFromBytes(k);
  // The w bits from `bit` up (w <= 16); bits above 255 are zero.
  const auto bits = [&v, w](int bit) {
    const int word = bit >> 6, shift = bit & 63;
    uint64_t x = word < 4 ? v.v[word] >> shift : 0;
    if (shift > 64 - w && word < 3) x |= v.v[word + 1] << (64 - shift);
    return static_cast<int>(x & ((uint64_t{1} << w) - 1));
  };
  std::fill(out, out + 257, int16_t{0});
  int n = 0, carry = 0;
  for (int bit = 0; bit < 257;) {
    const int window = bits(bit);
    if ((window & 1) == carry) {
      ++bit;
      continue;
    }
    int d = window + carry;
    carry = (d >> (w - 1)) & 1;
    d -= carry << w;
    out[bit] = static_cast<int16_t>(d);
    n = bit + 1;
    bit += w;
  }
  return n;
}

// The odd multiples G, 3G, ..., (2^(w-1) - 1)·G in affine form, for
// width-w NAF: 1024 points for w = 12.
constexpr int kBaseWnaf = 12;
const Affine* BaseOddMultiples() {
  static const Affine* const table = [] {
    std::vector<Jacobian> points;
    const Jacobian g{kGx, kGy, kFeOne};
    const Cached twice = ToCached(Double(g));
    points.push_back(g);
    for (int j = 1; j < (1 << (kBaseWnaf - 2)); ++j) {
      points.push_back(AddCachedVartime(points.back(), twice));
    }
    auto* t = new Affine[points.size()];
    ToAffineBatchVartime(points, t);
    return t;
  }();
  return table;
}

}  // namespace

bool ScalarBaseMult(const Bytes32& k, AffinePoint* out) {
  Sc reduced = ScReduce(ScFromBytes(k));
  uint64_t infinity;
  Jacobian p = BaseMult(reduced, &infinity);
  // Only k ≡ 0 gives infinity; the caller learns that anyway.
  crypto::Declassify(&infinity, sizeof infinity);
  if (infinity == 0) {
    Fe zi = FeInvert(p.z);
    Fe zi2 = FeSqr(zi);
    out->x = FeToBytes(FeFromMont(FeMul(p.x, zi2)));
    out->y = FeToBytes(FeFromMont(FeMul(p.y, FeMul(zi2, zi))));
    crypto::Wipe(&zi, sizeof zi);
    crypto::Wipe(&zi2, sizeof zi2);
  }
  crypto::Wipe(&reduced, sizeof reduced);
  crypto::Wipe(&p, sizeof p);
  return infinity == 0;
}

bool IsOnCurve(const AffinePoint& p) {
  const Fe xr = FeFromBytes(p.x), yr = FeFromBytes(p.y);
  if (!FeLessThanP(xr) || !FeLessThanP(yr)) return false;
  const Fe x = FeToMont(xr), y = FeToMont(yr);
  // y² = x³ - 3x + b
  const Fe rhs = FeAdd(FeSub(FeMul(FeSqr(x), x), FeAdd(Twice(x), x)), kB);
  return FeEqual(FeSqr(y), rhs) != 0;
}

bool DoubleScalarMultBaseXEqualsVartime(const Bytes32& t, const AffinePoint& p, const Bytes32& s,
                                        const Bytes32& v) {
  // t·P by width-5 NAF over P, 3P, ..., 15P; s·G by width-8 NAF over the
  // fixed table; one chain of doublings for both (Strauss-Shamir).
  Cached odd[8];
  const Jacobian pj{FeToMont(FeFromBytes(p.x)), FeToMont(FeFromBytes(p.y)), kFeOne};
  odd[0] = ToCached(pj);
  const Cached twice = ToCached(Double(pj));
  for (int j = 1; j < 8; ++j) {
    odd[j] = ToCached(AddCachedVartime(Jacobian{odd[j - 1].x, odd[j - 1].y, odd[j - 1].z}, twice));
  }
  int16_t tn[257], sn[257];
  const int tlen = WnafVartime(t, 5, tn);
  const int slen = WnafVartime(s, kBaseWnaf, sn);
  const Affine* gt = BaseOddMultiples();
  Jacobian acc = kInfinity;
  const int top = std::max(tlen, slen) - 1;
  for (int i = top; i >= 0; --i) {
    if (i != top) acc = Double(acc);  // the sum starts at infinity
    if (tn[i] != 0) {
      Cached q = odd[std::abs(tn[i]) / 2];
      if (tn[i] < 0) q.y = FeNeg(q.y);
      acc = AddCachedVartime(acc, q);
    }
    if (sn[i] != 0) {
      Affine q = gt[std::abs(sn[i]) / 2];
      if (sn[i] < 0) q.y = FeNeg(q.y);
      acc = AddAffineVartime(acc, q);
    }
  }
  if (FeIsZero(acc.z)) return false;
  // x = X/Z² ≡ v (mod n) with x < p: x is v or, when v + n < p, v + n.
  const Fe zz = FeSqr(acc.z);
  const Fe vr = FeFromBytes(v);
  if (FeEqual(FeMul(FeToMont(vr), zz), acc.x)) return true;
  field_detail::u64 o;
  Fe w;
  unsigned char c = 0;
  for (int l = 0; l < 4; ++l) {
    c = field_detail::AddCarry(c, vr.v[l], kScN.v[l], &o);
    w.v[l] = o;
  }
  return c == 0 && FeLessThanP(w) && FeEqual(FeMul(FeToMont(w), zz), acc.x);
}

}  // namespace corvane::sm2::internal
