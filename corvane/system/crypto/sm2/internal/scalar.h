// Arithmetic modulo the SM2 group order
//   n = FFFFFFFE FFFFFFFF FFFFFFFF FFFFFFFF 7203DF6B 21C6052B 53BBF409 39D54123,
// for the signing and verifying equations.
//
//   Sc a = ScReduce(ScFromBytes(bytes));          // any 256-bit value, mod n
//   Sc p = ScMontMul(ScToMont(a), b);             // a·b mod n
//
// A scalar is four little-endian 64-bit limbs. Unless a function says
// otherwise, inputs are below n and so are results. Montgomery form is
// a·2^256 mod n; ScMontMul(x, y) = x·y·2^-256 mod n, so one factor in
// Montgomery form gives a plain product.
//
// Every function runs in constant time: they see private keys and nonces.
//
// Thread contract: pure functions on values.
#ifndef CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_SCALAR_H_
#define CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_SCALAR_H_

#include <cstdint>

#include "corvane/system/crypto/sm2/internal/field.h"

namespace corvane::sm2::internal {

struct Sc {
  uint64_t v[4];
};

inline constexpr Sc kScN = {
    {0x53bbf40939d54123ull, 0x7203df6b21c6052bull, 0xffffffffffffffffull, 0xfffffffeffffffffull}};

// The 32 big-endian bytes as limbs (not reduced), and back.
Sc ScFromBytes(const Bytes32& b);
Bytes32 ScToBytes(const Sc& a);

// a mod n for any a < 2^256 (one conditional subtraction: 2^256 < 2n).
Sc ScReduce(const Sc& a);
// (a + b) mod n and (a - b) mod n.
Sc ScAdd(const Sc& a, const Sc& b);
Sc ScSub(const Sc& a, const Sc& b);
// a·b·2^-256 mod n.
Sc ScMontMul(const Sc& a, const Sc& b);
// a·2^256 mod n.
Sc ScToMont(const Sc& a);
// For a = x·2^256 mod n, x^-1·2^256 mod n (zero for zero), as x^(n-2).
Sc ScMontInvert(const Sc& a);

// 1 when a is zero, when a = b, when the limbs read as a number are below n;
// else 0.
uint64_t ScIsZero(const Sc& a);
uint64_t ScEqual(const Sc& a, const Sc& b);
uint64_t ScLessThanN(const Sc& a);

}  // namespace corvane::sm2::internal

#endif  // CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_SCALAR_H_
