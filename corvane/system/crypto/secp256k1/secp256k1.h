// The secp256k1 signature driver, registered as "secp256k1" with type number
// 1: ECDSA over secp256k1 with SHA-256 of the message, RFC 6979 nonces,
// low-s signatures in DER and compressed public keys. Verification accepts
// s in the upper half of the order and reads DER strictly (bytes after the
// sequence are ignored).
//
//   auto d = crypto::New(secp256k1::kName);
//   auto priv = (*d)->GenKey();
//   crypto::SignaturePtr sig = (*priv)->Sign(msg);   // deterministic
//   bool ok = (*priv)->PubKey()->VerifyBytes(msg, *sig);
//
// The key and signature types live in internal/keys.h; users hold them
// through the interfaces of crypto.h.
//
// Thread contract: the driver is stateless; keys and signatures are
// immutable and may be shared between threads.
#ifndef CORVANE_SYSTEM_CRYPTO_SECP256K1_SECP256K1_H_
#define CORVANE_SYSTEM_CRYPTO_SECP256K1_SECP256K1_H_

#include <cstdint>

#include "corvane/common/crypto/crypto.h"

namespace corvane::secp256k1 {

inline constexpr char kName[] = "secp256k1";
inline constexpr int32_t kType = 1;

class Driver final : public crypto::Crypto {
 public:
  // A key of 32 bytes from CRandBytes, unchanged (no range test).
  [[nodiscard]] Result<crypto::PrivKeyPtr> GenKey() const override;
  // Exactly 32 bytes, else "invalid priv key byte". No range test.
  [[nodiscard]] Result<crypto::PrivKeyPtr> PrivKeyFromBytes(ByteView b) const override;
  // Exactly 33 bytes, else "invalid pub key byte". No point test.
  [[nodiscard]] Result<crypto::PubKeyPtr> PubKeyFromBytes(ByteView b) const override;
  // Never fails: the bytes unchanged, whatever their length.
  [[nodiscard]] Result<crypto::SignaturePtr> SignatureFromBytes(ByteView b) const override;
};

// Registers the driver as "secp256k1" with type number 1. Start-up only.
void RegisterDriver();

}  // namespace corvane::secp256k1

#endif  // CORVANE_SYSTEM_CRYPTO_SECP256K1_SECP256K1_H_
