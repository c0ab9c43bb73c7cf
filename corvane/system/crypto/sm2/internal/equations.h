// The SM2 encodings and the signing and verifying equations on digests,
// for the driver, its tests and the fuzzer.
//
//   Scalar r, s;
//   if (SignDigest(d, e, &r, &s)) sig = Serialize(r, s);     // GM/T 0003.2 A3-A7
//   auto rs = Deserialize(sig);
//   bool ok = rs && VerifyDigest(pub, e, rs->r, rs->s);
//
// Scalars are 32 big-endian bytes. Private scalars and nonces are handled in
// constant time (scalar.h, sm2p256.h) and their temporaries wiped.
//
// Thread contract: pure functions.
#ifndef CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_EQUATIONS_H_
#define CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_EQUATIONS_H_

#include "corvane/common/crypto/der.h"
#include "corvane/common/error.h"
#include "corvane/common/hex.h"
#include "corvane/system/crypto/sm2/internal/sm2p256.h"

namespace corvane::sm2::internal {

using crypto::Scalar;

// The group order n.
inline constexpr Scalar kOrder = {0xff, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                  0xff, 0xff, 0xff, 0xff, 0xff, 0x72, 0x03, 0xdf, 0x6b, 0x21, 0xc6,
                                  0x05, 0x2b, 0x53, 0xbb, 0xf4, 0x09, 0x39, 0xd5, 0x41, 0x23};

// The DER form of (r, s), s as computed.
std::string Serialize(const Scalar& r, const Scalar& s);
// Strict DER reading with N the group order n.
[[nodiscard]] Result<crypto::DERSignature> Deserialize(ByteView sig);

// The point of a 65-byte key: x = bytes 1-32, y = bytes 33-64; byte 0 is not
// examined. Fails for another length, coordinates of p or more and points
// off the curve.
[[nodiscard]] Result<AffinePoint> parsePubKey(ByteView key);

// What signing needs of the private key d, worked out once:
// (1 + d)^-1 and (1 + d)^-1·d modulo n, both in Montgomery form (times
// 2^256 mod n). False for a key that cannot sign: 1 + d without an inverse
// modulo n, or d = 0 mod n (its public point is at infinity).
bool KeyScalars(const Scalar& d, Scalar* inverse, Scalar* inverse_d);
// SM2 signing of the digest `e` with the results of KeyScalars, as
// s = (1 + d)^-1·k - (1 + d)^-1·d·r. The nonce is drawn from the system
// source unless `k` is given. False when no signature can be made.
bool SignWithKeyScalars(const Scalar& inverse, const Scalar& inverse_d, const Scalar& e, Scalar* r,
                        Scalar* s, const Scalar* k = nullptr);
// SignWithKeyScalars for the private key d.
bool SignDigest(const Scalar& d, const Scalar& e, Scalar* r, Scalar* s, const Scalar* k = nullptr);

// The verification equation: r, s in [1, n - 1], t = r + s mod n and
// (x1, y1) = s·G + t·P; valid when e + x1 = r mod n.
bool VerifyPoint(const AffinePoint& pub, const Scalar& e, const Scalar& r, const Scalar& s);
// VerifyPoint for the 65-byte key `pub`; false when it is not a point.
bool VerifyDigest(ByteView pub, const Scalar& e, const Scalar& r, const Scalar& s);

}  // namespace corvane::sm2::internal

#endif  // CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_EQUATIONS_H_
