// Scalars modulo the group order L = 2^252 + 27742317777372353535851937790883648493.
//
// Scalars travel as 32 little-endian bytes. Both functions run in constant
// time and wipe their temporaries: they touch secret nonces and keys during
// signing.
//
// Thread contract: pure functions.
#ifndef CORVANE_COMMON_ED25519_EDWARDS25519_SCALAR_H_
#define CORVANE_COMMON_ED25519_EDWARDS25519_SCALAR_H_

#include <cstdint>

namespace corvane::edwards25519 {

// out = in mod L, for a 64-byte little-endian number (a SHA-512 digest).
void ScReduce64(uint8_t out[32], const uint8_t in[64]);

// out = (a * b + c) mod L, for any 32-byte a, b, c.
void ScMulAdd(uint8_t out[32], const uint8_t a[32], const uint8_t b[32], const uint8_t c[32]);

}  // namespace corvane::edwards25519

#endif  // CORVANE_COMMON_ED25519_EDWARDS25519_SCALAR_H_
