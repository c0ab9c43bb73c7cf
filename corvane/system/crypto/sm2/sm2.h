// The SM2 signature driver, registered as "sm2" with type number 3: SM2 over
// the recommended 256-bit curve with DER signatures. The value signed is
// e = SM3(message) itself; no user-identity digest Z_A is put in front, so
// signatures made with a user ID do not verify here. Every signature draws
// a fresh nonce from the system source.
//
//   auto d = crypto::New(sm2::kName);
//   auto priv = (*d)->GenKey();
//   crypto::SignaturePtr sig = (*priv)->Sign(msg);   // null if signing fails
//   bool ok = sig && (*priv)->PubKey()->VerifyBytes(msg, *sig);
//
// Verification writes one diagnostic to standard output when the signature
// is of another driver ("convert failed"), the key is not a point ("parse
// pubkey failed") or the DER is malformed ("unmarshal sign failed", without
// a line end).
//
// The key and signature types live in internal/keys.h; users hold them
// through the interfaces of crypto.h.
//
// Thread contract: the driver is stateless; keys and signatures are
// immutable and may be shared between threads.
#ifndef CORVANE_SYSTEM_CRYPTO_SM2_SM2_H_
#define CORVANE_SYSTEM_CRYPTO_SM2_SM2_H_

#include <cstdint>

#include "corvane/common/crypto/crypto.h"

namespace corvane::sm2 {

inline constexpr char kName[] = "sm2";
inline constexpr int32_t kType = 3;

class Driver final : public crypto::Crypto {
 public:
  // A key of 32 bytes from CRandBytes, unchanged (no range test).
  [[nodiscard]] Result<crypto::PrivKeyPtr> GenKey() const override;
  // Exactly 32 bytes, else "invalid priv key byte". No range test.
  [[nodiscard]] Result<crypto::PrivKeyPtr> PrivKeyFromBytes(ByteView b) const override;
  // Exactly 65 bytes, else "invalid pub key byte". No point test.
  [[nodiscard]] Result<crypto::PubKeyPtr> PubKeyFromBytes(ByteView b) const override;
  // Never fails: the inner signature of a CertSignature with a non-empty
  // certificate, else the bytes unchanged.
  [[nodiscard]] Result<crypto::SignaturePtr> SignatureFromBytes(ByteView b) const override;
};

// Registers the driver as "sm2" with type number 3. Start-up only.
void RegisterDriver();

}  // namespace corvane::sm2

#endif  // CORVANE_SYSTEM_CRYPTO_SM2_SM2_H_
