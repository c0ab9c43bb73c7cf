// The secp256k1 driver's keys and signatures, behind the interfaces of
// crypto.h. Only the driver and its tests use these types by name.
//
// Thread contract: immutable values; any thread may use them.
#ifndef CORVANE_SYSTEM_CRYPTO_SECP256K1_INTERNAL_KEYS_H_
#define CORVANE_SYSTEM_CRYPTO_SECP256K1_INTERNAL_KEYS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <secp256k1.h>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/crypto/secret.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"

namespace corvane::secp256k1::internal {

inline constexpr size_t kPrivKeyLen = 32;
inline constexpr size_t kPubKeyLen = 33;

// The private scalar d, 32 big-endian bytes, wiped when the key goes.
class PrivKeySecp256k1 final : public crypto::PrivKey {
 public:
  // REQUIRES: key.size() == kPrivKeyLen.
  explicit PrivKeySecp256k1(ByteView key) : key_(key) {}

  std::string Bytes() const override { return key_.Copy(); }
  bool Equals(const crypto::PrivKey& other) const override;
  // d·G compressed. A key that is zero modulo the order has no point; its
  // public key is 33 zero bytes, which never verifies. A key of the order
  // or more acts as its remainder modulo the order.
  crypto::PubKeyPtr PubKey() const override;
  // The low-s DER signature of SHA-256(msg); never null. Signing with a key
  // that is zero modulo the order stops the process ("Error signing
  // secp256k1...").
  [[nodiscard]] crypto::SignaturePtr Sign(ByteView msg) const override;
  std::string_view DriverName() const override { return kName; }
  // Never shows the key: "PrivKeySecp256k1{*****}".
  std::string String() const;

 private:
  crypto::SecretBytes<kPrivKeyLen> key_;
};

// A SEC 1 compressed point, 33 bytes, parsed once when it is made.
class PubKeySecp256k1 final : public crypto::PubKey {
 public:
  // REQUIRES: key.size() == kPubKeyLen.
  explicit PubKeySecp256k1(ByteView key);

  std::string Bytes() const override { return crypto::ToBytes(key_); }
  bool Equals(const crypto::PubKey& other) const override;
  // 66 upper-case hexadecimal digits.
  std::string KeyString() const override;
  // Unwraps one SignatureS; anything but a SignatureSecp256k1 answers false.
  [[nodiscard]] bool VerifyBytes(ByteView msg, const crypto::Signature& sig) const override;
  // "PubKeySecp256k1{" + KeyString() + "}".
  std::string String() const;

 private:
  std::array<uint8_t, kPubKeyLen> key_;
  bool parsed_ = false;  // whether key_ is a compressed point on the curve
  secp256k1_pubkey point_{};
};

// Bytes of any length; signing makes the DER form.
class SignatureSecp256k1 final : public crypto::ByteSignature<SignatureSecp256k1> {
 public:
  using ByteSignature::ByteSignature;
};

// The driver's wrapper around one signature; it answers by passing on.
class SignatureS final : public crypto::SignatureWrapper {
 public:
  using SignatureWrapper::SignatureWrapper;
};

}  // namespace corvane::secp256k1::internal

#endif  // CORVANE_SYSTEM_CRYPTO_SECP256K1_INTERNAL_KEYS_H_
