// The SM2 equations on digests, for the driver and its tests.
#ifndef CORVANE_SYSTEM_CRYPTO_SM2_SM2_INTERNAL_H_
#define CORVANE_SYSTEM_CRYPTO_SM2_SM2_INTERNAL_H_

#include "corvane/common/crypto/der.h"
#include "corvane/common/hex.h"

namespace corvane::sm2 {
namespace internal {

// SM2 signing of the digest `e` (GM/T 0003.2 A3-A7) with the private key d.
// The nonce is drawn from the system source unless `k` is given. False
// when no signature can be made.
bool SignDigest(const crypto::Scalar& d, const crypto::Scalar& e, crypto::Scalar* r,
                crypto::Scalar* s, const crypto::Scalar* k = nullptr);
// d mod n and (1 + d)^-1 mod n; false when 1 + d has no inverse modulo n.
bool KeyInverse(const crypto::Scalar& d, crypto::Scalar* d_mod_n, crypto::Scalar* inverse);
// SignDigest with the results of KeyInverse.
bool SignWithInverse(const crypto::Scalar& d_mod_n, const crypto::Scalar& inverse,
                     const crypto::Scalar& e, crypto::Scalar* r, crypto::Scalar* s,
                     const crypto::Scalar* k = nullptr);
// The verification equation for digest `e` under the 65-byte key `pub`.
bool VerifyDigest(ByteView pub, const crypto::Scalar& e, const crypto::Scalar& r,
                  const crypto::Scalar& s);

}  // namespace internal
}  // namespace corvane::sm2

#endif  // CORVANE_SYSTEM_CRYPTO_SM2_SM2_INTERNAL_H_
