// The SM2 signature driver ("sm2", type 3): SM2 over the recommended 256-bit
// curve with DER signatures. The value signed is e = SM3(message) itself;
// no user-identity digest Z_A is put in front, so signatures made with a
// user ID do not verify here.
//
// Verification writes one diagnostic line to standard output when the
// signature is of another driver ("convert failed"), the key is not a point
// ("parse pubkey failed") or the DER is malformed ("unmarshal sign failed",
// without a line end).
//
// Thread contract: every value is immutable; any thread may use it.
#ifndef CORVANE_SYSTEM_CRYPTO_SM2_SM2_H_
#define CORVANE_SYSTEM_CRYPTO_SM2_SM2_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/crypto/der.h"

namespace corvane::sm2 {

inline constexpr char kName[] = "sm2";
inline constexpr int32_t kType = 3;
inline constexpr size_t kPrivKeyLen = 32;
inline constexpr size_t kPubKeyLen = 65;

class Driver final : public crypto::Crypto {
 public:
  Result<crypto::PrivKeyPtr> GenKey() const override;
  // Exactly 32 bytes, else "invalid priv key byte". No range test.
  Result<crypto::PrivKeyPtr> PrivKeyFromBytes(ByteView b) const override;
  // Exactly 65 bytes, else "invalid pub key byte". No point test.
  Result<crypto::PubKeyPtr> PubKeyFromBytes(ByteView b) const override;
  // Never fails: the inner signature of a CertSignature with a non-empty
  // certificate, else the bytes unchanged.
  Result<crypto::SignaturePtr> SignatureFromBytes(ByteView b) const override;
};

class PrivKeySM2 final : public crypto::PrivKey {
 public:
  // Also works out (1 + d)^-1 mod n once, for every later signature.
  explicit PrivKeySM2(const crypto::Scalar& d);

  std::string Bytes() const override;
  bool Equals(const crypto::PrivKey& other) const override;
  // 0x04 ‖ x ‖ y of d·G (d taken modulo n; zero gives 0x04 and 64 zeros).
  crypto::PubKeyPtr PubKey() const override;
  // The DER signature of e = SM3(msg) with a fresh nonce; null when signing
  // fails (no inverse of 1 + d, or no system randomness).
  crypto::SignaturePtr Sign(ByteView msg) const override;
  // Never shows the key: "PrivKeySM2{*****}".
  std::string String() const;

 private:
  crypto::Scalar d_;
  crypto::Scalar d_mod_n_{};
  crypto::Scalar inverse_{};  // (1 + d)^-1 mod n
  bool can_sign_ = false;     // false when 1 + d has no inverse
};

class PubKeySM2 final : public crypto::PubKey {
 public:
  explicit PubKeySM2(const std::array<uint8_t, kPubKeyLen>& key);

  std::string Bytes() const override;
  bool Equals(const crypto::PubKey& other) const override;
  std::string KeyString() const override;
  bool VerifyBytes(ByteView msg, const crypto::Signature& sig) const override;
  // "PubKeySM2{" + KeyString() + "}".
  std::string String() const;

 private:
  std::array<uint8_t, kPubKeyLen> key_;
};

class SignatureSM2 final : public crypto::ByteSignature<SignatureSM2> {
 public:
  using ByteSignature::ByteSignature;
};

class SignatureS final : public crypto::SignatureWrapper {
 public:
  using SignatureWrapper::SignatureWrapper;
};

// The DER form of (r, s), s as computed.
std::string Serialize(const crypto::Scalar& r, const crypto::Scalar& s);
// Strict DER reading with N the SM2 group order.
[[nodiscard]] Result<crypto::DERSignature> Deserialize(ByteView sig);

// Registers the driver under "sm2" with type number 3.
void RegisterDriver();

}  // namespace corvane::sm2

#endif  // CORVANE_SYSTEM_CRYPTO_SM2_SM2_H_
