// Point arithmetic on the SM2 recommended curve
//   y² = x³ - 3x + b over p = 2^256 - 2^224 - 2^96 + 2^64 - 1,
// with 4×64-bit Montgomery field elements and the complete projective
// formulas of Renes, Costello and Batina (2016) for a = -3.
//
// Base-point multiples use a fixed 4-bit comb over a table built once, with
// constant-time table lookups: the scalars of key generation and signing
// are secret. The variable-base multiple of verification is variable-time
// (its scalars are public).
#ifndef CORVANE_SYSTEM_CRYPTO_SM2_SM2P256_H_
#define CORVANE_SYSTEM_CRYPTO_SM2_SM2P256_H_

#include <array>
#include <cstdint>

namespace corvane::sm2::internal {

using Bytes32 = std::array<uint8_t, 32>;  // big-endian

struct AffinePoint {
  Bytes32 x;
  Bytes32 y;
};

// k·G for the big-endian scalar k (any 256-bit value). False when the
// result is the point at infinity (k a multiple of n).
bool ScalarBaseMult(const Bytes32& k, AffinePoint* out);

// True when x, y < p and (x, y) lies on the curve.
bool IsOnCurve(const AffinePoint& p);

// The x coordinate of s·G + t·P for a point P on the curve; false when the
// sum is the point at infinity.
bool ShamirX(const Bytes32& s, const AffinePoint& p, const Bytes32& t, Bytes32* x);

}  // namespace corvane::sm2::internal

#endif  // CORVANE_SYSTEM_CRYPTO_SM2_SM2P256_H_
