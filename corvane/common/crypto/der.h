// The DER form of an ECDSA-style signature (r, s), shared by the secp256k1
// and SM2 drivers, and the certificate-carrying signature record.
//
//   30 L 02 len(R) R 02 len(S) S     (single-byte lengths only)
//
// R and S are canonical integers: minimal big-endian magnitude, zero as one
// 0x00 byte, and a 0x00 byte in front when the top bit would be set.
//
// Thread contract: pure functions over plain values; any thread may call
// them.
#ifndef CORVANE_COMMON_CRYPTO_DER_H_
#define CORVANE_COMMON_CRYPTO_DER_H_

#include <array>
#include <cstdint>
#include <string>

#include "corvane/common/error.h"
#include "corvane/common/hex.h"

namespace corvane::crypto {

using Scalar = std::array<uint8_t, 32>;  // a big-endian 256-bit number

// The canonical integer form of the big-endian magnitude `n`.
std::string canonicalizeInt(ByteView n);

// The DER form of (r, s), both big-endian magnitudes of at most 32 bytes.
std::string SerializeDER(ByteView r, ByteView s);

struct DERSignature {
  Scalar r;
  Scalar s;
};

// Strict reading of the DER form against the group order `order`: the
// sequence must be well formed and minimal, 1 <= r, s < order; bytes after
// the sequence are ignored; s may lie in the upper half of the order.
[[nodiscard]] Result<DERSignature> DeserializeDER(ByteView sig, const Scalar& order);

// A signature that arrives with a certificate: the DER SEQUENCE of two
// OCTET STRINGs `Signature` then `Cert`. This system only reads it.
struct CertSignature {
  std::string Signature;
  std::string Cert;
};

// Reads a CertSignature (definite DER lengths, short or minimal long form).
// Bytes after the SEQUENCE are ignored.
[[nodiscard]] Result<CertSignature> ReadCertSignature(ByteView der);

}  // namespace corvane::crypto

#endif  // CORVANE_COMMON_CRYPTO_DER_H_
