// The edwards25519 group: -x^2 + y^2 = 1 + d x^2 y^2 over GF(2^255 - 19).
//
//   Point a;
//   if (!PointFromBytes(&a, encoded)) return false;   // not on the curve
//   Point r = DoubleScalarMultBaseVartime(k, a, s);   // k*a + s*B
//   PointToBytes(out, r);
//
// Scalars are 32 little-endian bytes. ScalarMultBase runs in constant time
// and is meant for secrets; functions named *Vartime take time that depends
// on their inputs and must see public values only.
//
// Thread contract: pure functions. The precomputed tables are built once,
// on first use (or by InitTables, ahead of it), and only read afterwards.
#ifndef CORVANE_COMMON_ED25519_EDWARDS25519_EDWARDS25519_H_
#define CORVANE_COMMON_ED25519_EDWARDS25519_EDWARDS25519_H_

#include <cstdint>

#include "corvane/common/ed25519/edwards25519/field.h"

namespace corvane::edwards25519 {

// Extended coordinates: x = X/Z, y = Y/Z, x*y = T/Z.
struct Point {
  Fe X, Y, Z, T;
};

Point PointIdentity();
// The base point B (y = 4/5, x even).
Point PointBase();

// Decodes 32 bytes: y from the low 255 bits, reduced modulo p (so values of p
// and above are accepted), x from the curve equation with the sign given by
// the top bit. Fails only when x^2 has no square root; x = 0 with the sign
// bit set is accepted and gives x = 0. Variable-time.
[[nodiscard]] bool PointFromBytes(Point* p, const uint8_t s[32]);

// The canonical encoding: y fully reduced, the sign of x in the top bit.
void PointToBytes(uint8_t s[32], const Point& p);

Point PointAdd(const Point& a, const Point& b);
Point PointNeg(const Point& a);
Point PointDouble(const Point& a);
// True when a and b are the same group element.
bool PointEqual(const Point& a, const Point& b);

// a * B in constant time; the temporaries that reveal a are wiped.
// REQUIRES: a[31] <= 127 (a below 2^255).
Point ScalarMultBase(const uint8_t a[32]);

// a * A + b * B, variable-time (wNAF windows). Any 32-byte a and b.
Point DoubleScalarMultBaseVartime(const uint8_t a[32], const Point& A, const uint8_t b[32]);

// a * A, variable-time; a plain reference for tests and small-order checks.
Point ScalarMultVartime(const uint8_t a[32], const Point& A);

// Builds the precomputed tables of multiples of B. Safe to call more than
// once; start-up calls it so that no signer pays for it.
void InitTables();

}  // namespace corvane::edwards25519

#endif  // CORVANE_COMMON_ED25519_EDWARDS25519_EDWARDS25519_H_
