// Point arithmetic on the SM2 recommended curve
//   y² = x³ - 3x + b over p = 2^256 - 2^224 - 2^96 + 2^64 - 1
// (field.h), in Jacobian coordinates.
//
//   AffinePoint kg;
//   if (!ScalarBaseMult(k, &kg)) return false;                    // k·G, k secret
//   bool ok = DoubleScalarMultBaseXEqualsVartime(t, pub, s, v);   // x(t·P + s·G) ≡ v
//
// Scalars are 32 big-endian bytes. ScalarBaseMult is for secrets (the
// scalars of key generation and signing) and runs in constant time over a
// table of multiples of G built on first use; functions named *Vartime take
// time that depends on their inputs and must see public values only.
//
// Thread contract: pure functions. The precomputed tables are built once,
// on first use, and only read afterwards.
#ifndef CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_SM2P256_H_
#define CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_SM2P256_H_

#include "corvane/system/crypto/sm2/internal/field.h"

namespace corvane::sm2::internal {

struct AffinePoint {
  Bytes32 x;
  Bytes32 y;
};

// k·G for any 256-bit k (taken modulo n), in constant time; the temporaries
// are wiped. False when the result is the point at infinity (k ≡ 0 mod n).
bool ScalarBaseMult(const Bytes32& k, AffinePoint* out);

// True when x, y < p and (x, y) lies on the curve.
bool IsOnCurve(const AffinePoint& p);

// True when t·P + s·G is a finite point whose x coordinate, reduced modulo
// the group order n, is v; for a point P on the curve, any 256-bit t and s
// and v < n. Variable-time: the x coordinate is compared in projective form,
// without an inversion.
bool DoubleScalarMultBaseXEqualsVartime(const Bytes32& t, const AffinePoint& p, const Bytes32& s,
                                        const Bytes32& v);

}  // namespace corvane::sm2::internal

#endif  // CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_SM2P256_H_
