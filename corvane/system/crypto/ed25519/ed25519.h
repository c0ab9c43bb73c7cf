// The Ed25519 signature driver, registered as "ed25519" with type number 2:
// RFC 8032 PureEdDSA over edwards25519 with this system's key layout and
// acceptance rules (common/ed25519/ed25519.h). A private key is the 32-byte
// seed followed by the 32-byte public key derived from it, a public key is
// the 32-byte encoded point A, a signature is R then S (64 bytes).
//
//   auto d = crypto::New(ed25519::kName);
//   auto priv = (*d)->GenKey();
//   crypto::SignaturePtr sig = (*priv)->Sign(msg);
//   bool ok = (*priv)->PubKey()->VerifyBytes(msg, *sig);
//
// A key kept as its 32-byte seed comes back with PrivKeyFromSeed.
//
// The key and signature types live in internal/keys.h; users hold them
// through the interfaces of crypto.h.
//
// Thread contract: the driver is stateless; keys and signatures are
// immutable and may be shared between threads.
#ifndef CORVANE_SYSTEM_CRYPTO_ED25519_ED25519_H_
#define CORVANE_SYSTEM_CRYPTO_ED25519_ED25519_H_

#include <cstdint>

#include "corvane/common/crypto/crypto.h"

namespace corvane::ed25519 {

inline constexpr char kName[] = "ed25519";
inline constexpr int32_t kType = 2;

class Driver final : public crypto::Crypto {
 public:
  // A key of a 32-byte seed from CRandBytes.
  [[nodiscard]] Result<crypto::PrivKeyPtr> GenKey() const override;
  // Exactly 64 bytes, else "invalid priv key byte"; bytes 32..63 are
  // recomputed from the seed, whatever they held.
  [[nodiscard]] Result<crypto::PrivKeyPtr> PrivKeyFromBytes(ByteView b) const override;
  // Exactly 32 bytes, else "invalid pub key byte". No point test.
  [[nodiscard]] Result<crypto::PubKeyPtr> PubKeyFromBytes(ByteView b) const override;
  // Never fails: the first min(len, 64) bytes, zero-padded to 64.
  [[nodiscard]] Result<crypto::SignaturePtr> SignatureFromBytes(ByteView b) const override;
};

// The private key of a 32-byte RFC 8032 secret (the seed): the seed
// followed by the public key computed from it, as PrivKeyFromBytes makes
// from the 64-byte form. Any other length: "invalid seed byte".
//
//   auto priv = ed25519::PrivKeyFromSeed(seed);   // seed from a wallet file
//   if (!priv) return priv.error();
[[nodiscard]] Result<crypto::PrivKeyPtr> PrivKeyFromSeed(ByteView seed);

// Registers the driver as "ed25519" with type number 2, and builds the
// curve's precomputed tables. Start-up only.
void RegisterDriver();

}  // namespace corvane::ed25519

#endif  // CORVANE_SYSTEM_CRYPTO_ED25519_ED25519_H_
