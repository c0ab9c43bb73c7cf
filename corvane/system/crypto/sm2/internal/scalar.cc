#include "corvane/system/crypto/sm2/internal/scalar.h"

#include "corvane/common/crypto/secret.h"

namespace corvane::sm2::internal {
namespace {

using field_detail::SubBorrow;
using field_detail::u64;

// -n^-1 mod 2^64 and 2^512 mod n.
constexpr u64 kNPrime = 0x327f9e8872350975ull;
constexpr Sc kR2 = {
    {0x901192af7c114f20ull, 0x3464504ade6fa2faull, 0x620fc84c3affe0d4ull, 0x1eb5e412a22b3d3bull}};

// a - n when a (with fifth word hi, a < 2n) is at least n, else a.
Sc CondSubN(u64 a0, u64 a1, u64 a2, u64 a3, u64 hi) {
  u64 s0, s1, s2, s3, ignored;
  unsigned char b = SubBorrow(0, a0, kScN.v[0], &s0);
  b = SubBorrow(b, a1, kScN.v[1], &s1);
  b = SubBorrow(b, a2, kScN.v[2], &s2);
  b = SubBorrow(b, a3, kScN.v[3], &s3);
  b = SubBorrow(b, hi, 0, &ignored);
  const u64 keep = 0 - static_cast<u64>(b);  // a < n
  return Sc{{(a0 & keep) | (s0 & ~keep), (a1 & keep) | (s1 & ~keep), (a2 & keep) | (s2 & ~keep),
             (a3 & keep) | (s3 & ~keep)}};
}

}  // namespace

Sc ScFromBytes(const Bytes32& b) {
  const Fe f = FeFromBytes(b);
  return Sc{{f.v[0], f.v[1], f.v[2], f.v[3]}};
}

Bytes32 ScToBytes(const Sc& a) { return FeToBytes(Fe{{a.v[0], a.v[1], a.v[2], a.v[3]}}); }

Sc ScReduce(const Sc& a) { return CondSubN(a.v[0], a.v[1], a.v[2], a.v[3], 0); }

Sc ScAdd(const Sc& a, const Sc& b) {
  u64 t[4];
  const unsigned char c = field_detail::Add4(a.v, b.v, t);
  return CondSubN(t[0], t[1], t[2], t[3], c);
}

Sc ScSub(const Sc& a, const Sc& b) {
  Sc r;
  field_detail::SubMod(a.v, b.v, kScN.v, r.v);
  return r;
}

// Montgomery multiplication, one word of b at a time (CIOS); the running
// value stays below 2n, so five words and one final subtraction suffice.
Sc ScMontMul(const Sc& a, const Sc& b) {
  u64 t[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    u64 c = 0;
    for (int j = 0; j < 4; ++j) {
      const uint128 z = static_cast<uint128>(a.v[j]) * b.v[i] + t[j] + c;
      t[j] = static_cast<u64>(z);
      c = static_cast<u64>(z >> 64);
    }
    uint128 z = static_cast<uint128>(t[4]) + c;
    t[4] = static_cast<u64>(z);
    t[5] = static_cast<u64>(z >> 64);
    // Add m·n, which clears the lowest word, and shift down one word.
    const u64 m = t[0] * kNPrime;
    z = static_cast<uint128>(m) * kScN.v[0] + t[0];
    c = static_cast<u64>(z >> 64);
    for (int j = 1; j < 4; ++j) {
      z = static_cast<uint128>(m) * kScN.v[j] + t[j] + c;
      t[j - 1] = static_cast<u64>(z);
      c = static_cast<u64>(z >> 64);
    }
    z = static_cast<uint128>(t[4]) + c;
    t[3] = static_cast<u64>(z);
    t[4] = t[5] + static_cast<u64>(z >> 64);
  }
  return CondSubN(t[0], t[1], t[2], t[3], t[4]);
}

Sc ScToMont(const Sc& a) { return ScMontMul(a, kR2); }

Sc ScMontInvert(const Sc& a) {
  // Fixed 4-bit windows over the public exponent n - 2, from the top.
  static constexpr Sc kExp = {{kScN.v[0] - 2, kScN.v[1], kScN.v[2], kScN.v[3]}};
  Sc table[16];
  table[0] = ScToMont(Sc{{1, 0, 0, 0}});
  for (int i = 1; i < 16; ++i) table[i] = ScMontMul(table[i - 1], a);
  Sc r = table[0];
  for (int i = 63; i >= 0; --i) {
    for (int j = 0; j < 4; ++j) r = ScMontMul(r, r);
    const unsigned nibble = (kExp.v[i / 16] >> (4 * (i % 16))) & 15;
    r = ScMontMul(r, table[nibble]);
  }
  // The powers of a secret (1 + d for a key) stay behind no longer.
  crypto::Wipe(table, sizeof table);
  return r;
}

uint64_t ScIsZero(const Sc& a) { return FeIsZero(Fe{{a.v[0], a.v[1], a.v[2], a.v[3]}}); }

uint64_t ScEqual(const Sc& a, const Sc& b) {
  return ScIsZero(Sc{{a.v[0] ^ b.v[0], a.v[1] ^ b.v[1], a.v[2] ^ b.v[2], a.v[3] ^ b.v[3]}});
}

uint64_t ScLessThanN(const Sc& a) {
  u64 ignored;
  unsigned char b = SubBorrow(0, a.v[0], kScN.v[0], &ignored);
  b = SubBorrow(b, a.v[1], kScN.v[1], &ignored);
  b = SubBorrow(b, a.v[2], kScN.v[2], &ignored);
  b = SubBorrow(b, a.v[3], kScN.v[3], &ignored);
  return b;
}

}  // namespace corvane::sm2::internal
