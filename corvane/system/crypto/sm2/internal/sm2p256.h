// Point arithmetic on the SM2 recommended curve
//   y² = x³ - 3x + b over p = 2^256 - 2^224 - 2^96 + 2^64 - 1,
// with 4×64-bit Montgomery field elements and the complete projective
// formulas of Renes, Costello and Batina (2016) for a = -3.
//
//   AffinePoint kg;
//   if (!ScalarBaseMult(k, &kg)) return false;                 // k·G, k secret
//   Bytes32 x1;
//   if (!DoubleScalarMultBaseXVartime(t, pub, s, &x1)) ...     // x of t·P + s·G
//
// Scalars are 32 big-endian bytes. ScalarBaseMult uses a fixed 4-bit comb
// over a table built once, with constant-time table lookups, and is meant
// for secrets (the scalars of key generation and signing); functions named
// *Vartime take time that depends on their inputs and must see public
// values only.
//
// Thread contract: pure functions. The precomputed tables are built once,
// on first use, and only read afterwards.
#ifndef CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_SM2P256_H_
#define CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_SM2P256_H_

#include <array>
#include <cstdint>

namespace corvane::sm2::internal {

using Bytes32 = std::array<uint8_t, 32>;  // big-endian

struct AffinePoint {
  Bytes32 x;
  Bytes32 y;
};

// k·G for any 256-bit k, in constant time; the temporaries are wiped. False
// when the result is the point at infinity (k a multiple of n).
bool ScalarBaseMult(const Bytes32& k, AffinePoint* out);

// True when x, y < p and (x, y) lies on the curve.
bool IsOnCurve(const AffinePoint& p);

// The x coordinate of t·P + s·G for a point P on the curve, variable-time
// (wNAF for t·P, the comb for s·G); false when the sum is the point at
// infinity. Any 256-bit t and s.
bool DoubleScalarMultBaseXVartime(const Bytes32& t, const AffinePoint& p, const Bytes32& s,
                                  Bytes32* x);

}  // namespace corvane::sm2::internal

#endif  // CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_SM2P256_H_
