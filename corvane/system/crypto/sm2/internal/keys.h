// The SM2 driver's keys and signatures, behind the interfaces of crypto.h.
// Only the driver and its tests use these types by name.
//
// Thread contract: immutable values; any thread may use them.
#ifndef CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_KEYS_H_
#define CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_KEYS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/crypto/secret.h"
#include "corvane/system/crypto/sm2/sm2.h"

namespace corvane::sm2::internal {

inline constexpr size_t kPrivKeyLen = 32;
inline constexpr size_t kPubKeyLen = 65;

// The private scalar d, 32 big-endian bytes, with (1 + d)^-1 and
// (1 + d)^-1·d modulo n worked out once for every later signature; all
// three are wiped when the key goes.
class PrivKeySM2 final : public crypto::PrivKey {
 public:
  // REQUIRES: key.size() == kPrivKeyLen.
  explicit PrivKeySM2(ByteView key);

  std::string Bytes() const override { return key_.Copy(); }
  bool Equals(const crypto::PrivKey& other) const override;
  // 0x04 ‖ x ‖ y of d·G (d taken modulo n; zero gives 0x04 and 64 zeros).
  crypto::PubKeyPtr PubKey() const override;
  // The DER signature of e = SM3(msg) with a fresh nonce; null when signing
  // fails (no inverse of 1 + d, or no system randomness).
  [[nodiscard]] crypto::SignaturePtr Sign(ByteView msg) const override;
  std::string_view DriverName() const override { return kName; }
  // Never shows the key: "PrivKeySM2{*****}".
  std::string String() const;

 private:
  crypto::SecretBytes<kPrivKeyLen> key_;
  crypto::SecretBytes<32> inverse_;    // (1 + d)^-1 mod n, Montgomery form
  crypto::SecretBytes<32> inverse_d_;  // (1 + d)^-1·d mod n, Montgomery form
  bool can_sign_ = false;              // false when 1 + d has no inverse
};

// 0x04 ‖ x ‖ y, 65 bytes, not checked to be a point until it verifies.
class PubKeySM2 final : public crypto::PubKey {
 public:
  // REQUIRES: key.size() == kPubKeyLen.
  explicit PubKeySM2(ByteView key);

  std::string Bytes() const override { return crypto::ToBytes(key_); }
  bool Equals(const crypto::PubKey& other) const override;
  // 130 upper-case hexadecimal digits.
  std::string KeyString() const override;
  // Unwraps one SignatureS; writes "convert failed\n", "parse pubkey
  // failed\n" or "unmarshal sign failed" to standard output when the
  // signature is of another driver, the key is not a point or the DER is
  // malformed.
  [[nodiscard]] bool VerifyBytes(ByteView msg, const crypto::Signature& sig) const override;
  // "PubKeySM2{" + KeyString() + "}".
  std::string String() const;

 private:
  std::array<uint8_t, kPubKeyLen> key_;
};

// Bytes of any length; signing makes the DER form.
class SignatureSM2 final : public crypto::ByteSignature<SignatureSM2> {
 public:
  using ByteSignature::ByteSignature;
};

// The driver's wrapper around one signature; it answers by passing on.
class SignatureS final : public crypto::SignatureWrapper {
 public:
  using SignatureWrapper::SignatureWrapper;
};

}  // namespace corvane::sm2::internal

#endif  // CORVANE_SYSTEM_CRYPTO_SM2_INTERNAL_KEYS_H_
