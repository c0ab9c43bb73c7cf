// The secp256k1 signature driver ("secp256k1", type 1): ECDSA over
// secp256k1 with SHA-256 of the message, RFC 6979 nonces, low-s signatures
// in DER, compressed public keys.
//
//   auto priv = Driver().PrivKeyFromBytes(key32).value();
//   crypto::SignaturePtr sig = priv->Sign(msg);          // deterministic
//   bool ok = priv->PubKey()->VerifyBytes(msg, *sig);
//
// Verification accepts s in the upper half of the order and reads DER
// strictly (bytes after the sequence are ignored).
//
// Thread contract: every value is immutable; any thread may use it.
#ifndef CORVANE_SYSTEM_CRYPTO_SECP256K1_SECP256K1_H_
#define CORVANE_SYSTEM_CRYPTO_SECP256K1_SECP256K1_H_

#include <array>
#include <cstdint>
#include <string>

#include <secp256k1.h>

#include "corvane/common/crypto/crypto.h"

namespace corvane::secp256k1 {

inline constexpr char kName[] = "secp256k1";
inline constexpr int32_t kType = 1;
inline constexpr size_t kPrivKeyLen = 32;
inline constexpr size_t kPubKeyLen = 33;

class Driver final : public crypto::Crypto {
 public:
  // 32 bytes of the entropy source, unchanged.
  Result<crypto::PrivKeyPtr> GenKey() const override;
  // Exactly 32 bytes, else "invalid priv key byte". No range test.
  Result<crypto::PrivKeyPtr> PrivKeyFromBytes(ByteView b) const override;
  // Exactly 33 bytes, else "invalid pub key byte". No point test.
  Result<crypto::PubKeyPtr> PubKeyFromBytes(ByteView b) const override;
  // Any bytes; never fails.
  Result<crypto::SignaturePtr> SignatureFromBytes(ByteView b) const override;
};

class PrivKeySecp256k1 final : public crypto::PrivKey {
 public:
  explicit PrivKeySecp256k1(const std::array<uint8_t, kPrivKeyLen>& key) : key_(key) {}

  std::string Bytes() const override;
  bool Equals(const crypto::PrivKey& other) const override;
  // d·G compressed. A key that is zero modulo the order has no point; its
  // public key is 33 zero bytes, which never verifies. A key of the order
  // or more acts as its remainder modulo the order.
  crypto::PubKeyPtr PubKey() const override;
  // The low-s DER signature of SHA-256(msg); never null. Signing with a key
  // that is zero modulo the order stops the process ("Error signing
  // secp256k1...").
  crypto::SignaturePtr Sign(ByteView msg) const override;
  // Never shows the key: "PrivKeySecp256k1{*****}".
  std::string String() const;

 private:
  std::array<uint8_t, kPrivKeyLen> key_;
};

class PubKeySecp256k1 final : public crypto::PubKey {
 public:
  explicit PubKeySecp256k1(const std::array<uint8_t, kPubKeyLen>& key);

  std::string Bytes() const override;
  bool Equals(const crypto::PubKey& other) const override;
  std::string KeyString() const override;
  bool VerifyBytes(ByteView msg, const crypto::Signature& sig) const override;
  // "PubKeySecp256k1{" + KeyString() + "}".
  std::string String() const;

 private:
  std::array<uint8_t, kPubKeyLen> key_;
  bool parsed_ = false;  // whether key_ is a compressed point on the curve
  secp256k1_pubkey point_{};
};

class SignatureSecp256k1 final : public crypto::ByteSignature<SignatureSecp256k1> {
 public:
  using ByteSignature::ByteSignature;
};

class SignatureS final : public crypto::SignatureWrapper {
 public:
  using SignatureWrapper::SignatureWrapper;
};

// Registers the driver under "secp256k1" with type number 1.
void RegisterDriver();

}  // namespace corvane::secp256k1

#endif  // CORVANE_SYSTEM_CRYPTO_SECP256K1_SECP256K1_H_
