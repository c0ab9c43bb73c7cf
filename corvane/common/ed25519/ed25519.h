// Ed25519 signatures (RFC 8032 PureEdDSA over edwards25519 with SHA-512),
// with this system's key layout and acceptance rules.
//
//   std::array<uint8_t, 64> priv;            // seed, then public key
//   std::copy(seed.begin(), seed.end(), priv.begin());
//   ed25519::MakePublicKey(priv);            // fills bytes 32..63
//   auto sig = ed25519::Sign(priv, msg);
//   bool ok = ed25519::Verify(pub, msg, sig);
//
// Signing runs in constant time with respect to the seed and the nonce.
// Verification accepts exactly: S below 2^253 (not only below L); any A that
// decodes to a curve point, canonical or not; and R' = S B - k A whose
// canonical encoding equals R, compared in constant time.
//
// Thread contract: pure functions.
#ifndef CORVANE_COMMON_ED25519_ED25519_H_
#define CORVANE_COMMON_ED25519_ED25519_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "corvane/common/hex.h"

namespace corvane::ed25519 {

inline constexpr size_t kSeedSize = 32;
inline constexpr size_t kPrivateKeySize = 64;
inline constexpr size_t kPublicKeySize = 32;
inline constexpr size_t kSignatureSize = 64;

using PublicKeyBytes = std::array<uint8_t, kPublicKeySize>;
using SignatureBytes = std::array<uint8_t, kSignatureSize>;

// Computes the public key of the seed in priv[0..31], writes it into
// priv[32..63] and returns it.
PublicKeyBytes MakePublicKey(std::span<uint8_t, kPrivateKeySize> priv);

// The RFC 8032 signature of `message`. The public key hashed into the
// challenge is priv[32..63] as stored, not recomputed.
SignatureBytes Sign(std::span<const uint8_t, kPrivateKeySize> priv, ByteView message);

// True when `sig` is a valid signature of `message` under `pub` by the rules
// in the file comment.
bool Verify(std::span<const uint8_t, kPublicKeySize> pub, ByteView message,
            std::span<const uint8_t, kSignatureSize> sig);

}  // namespace corvane::ed25519

#endif  // CORVANE_COMMON_ED25519_ED25519_H_
