#include "corvane/common/ed25519/edwards25519/scalar.h"

#include <cstring>

#include <openssl/crypto.h>

#include "corvane/common/ed25519/edwards25519/field.h"

namespace corvane::edwards25519 {
namespace {

// L and mu = floor(2^512 / L), in 64-bit limbs, least significant first.
constexpr uint64_t kL[4] = {0x5812631a5cf5d3ed, 0x14def9dea2f79cd6, 0, 0x1000000000000000};
constexpr uint64_t kMu[5] = {0xed9ce5a30a2c131b, 0x2106215d086329a7, 0xffffffffffffffeb,
                             0xffffffffffffffff, 0xf};

// out[0..na+nb) = a * b, schoolbook; fixed loop counts, so constant-time.
void MulWide(const uint64_t* a, int na, const uint64_t* b, int nb, uint64_t* out) {
  for (int i = 0; i < na + nb; ++i) out[i] = 0;
  for (int i = 0; i < na; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < nb; ++j) {
      uint128 t = (uint128)a[i] * b[j] + out[i + j] + carry;
      out[i + j] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    out[i + nb] = carry;
  }
}

// r = r - L when r >= L, without branching on r.
void CondSubL(uint64_t r[5]) {
  uint64_t t[5];
  uint64_t borrow = 0;
  for (int i = 0; i < 5; ++i) {
    const uint64_t li = i < 4 ? kL[i] : 0;
    uint128 d = (uint128)r[i] - li - borrow;
    t[i] = static_cast<uint64_t>(d);
    borrow = static_cast<uint64_t>(d >> 64) & 1;
  }
  const uint64_t keep = 0 - borrow;  // all ones when r < L
  for (int i = 0; i < 5; ++i) r[i] = (r[i] & keep) | (t[i] & ~keep);
}

// Barrett reduction of an 8-limb x (x < 2^512) to 32 bytes.
void Reduce512(uint8_t out[32], const uint64_t x[8]) {
  uint64_t q2[10];
  MulWide(x + 3, 5, kMu, 5, q2);  // q1 = x / 2^192; q2 = q1 * mu
  uint64_t r2[9];
  MulWide(q2 + 5, 4, kL, 4, r2);  // q3 = q2 / 2^320 (below 2^256); q3 * L
  // q3 has a fifth limb q2[9] at most; its product with L only touches limb 4+.
  r2[4] += q2[9] * kL[0];
  uint64_t r[5];
  uint64_t borrow = 0;
  for (int i = 0; i < 5; ++i) {
    uint128 d = (uint128)x[i] - r2[i] - borrow;
    r[i] = static_cast<uint64_t>(d);
    borrow = static_cast<uint64_t>(d >> 64) & 1;
  }
  // Now r = x - q3 * L < 3L (mod 2^320, which holds the true value).
  CondSubL(r);
  CondSubL(r);
  std::memcpy(out, r, 32);
  // Secret nonces and keys pass through here.
  OPENSSL_cleanse(q2, sizeof q2);
  OPENSSL_cleanse(r2, sizeof r2);
  OPENSSL_cleanse(r, sizeof r);
}

}  // namespace

void ScReduce64(uint8_t out[32], const uint8_t in[64]) {
  uint64_t x[8];
  std::memcpy(x, in, 64);
  Reduce512(out, x);
  OPENSSL_cleanse(x, sizeof x);
}

void ScMulAdd(uint8_t out[32], const uint8_t a[32], const uint8_t b[32], const uint8_t c[32]) {
  uint64_t aw[4], bw[4], cw[4], x[8];
  std::memcpy(aw, a, 32);
  std::memcpy(bw, b, 32);
  std::memcpy(cw, c, 32);
  MulWide(aw, 4, bw, 4, x);
  uint64_t carry = 0;
  for (int i = 0; i < 8; ++i) {
    uint128 t = (uint128)x[i] + (i < 4 ? cw[i] : 0) + carry;
    x[i] = static_cast<uint64_t>(t);
    carry = static_cast<uint64_t>(t >> 64);
  }
  Reduce512(out, x);
  OPENSSL_cleanse(bw, sizeof bw);
  OPENSSL_cleanse(cw, sizeof cw);
  OPENSSL_cleanse(x, sizeof x);
}

}  // namespace corvane::edwards25519
