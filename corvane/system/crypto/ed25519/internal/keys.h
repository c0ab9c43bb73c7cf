// The Ed25519 driver's keys and signatures, behind the interfaces of
// crypto.h. Only the driver and its tests use these types by name.
//
// Thread contract: immutable values; any thread may use them.
#ifndef CORVANE_SYSTEM_CRYPTO_ED25519_INTERNAL_KEYS_H_
#define CORVANE_SYSTEM_CRYPTO_ED25519_INTERNAL_KEYS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/crypto/secret.h"
#include "corvane/system/crypto/ed25519/ed25519.h"
#include "corvane/common/ed25519/ed25519.h"

namespace corvane::ed25519::internal {

inline constexpr size_t kPrivKeyLen = kPrivateKeySize;
inline constexpr size_t kPubKeyLen = kPublicKeySize;

// The 32-byte seed, then the public key computed from it (64 bytes), wiped
// when the key goes.
class PrivKeyEd25519 final : public crypto::PrivKey {
 public:
  // The key of `seed`; the public half is computed from it.
  // REQUIRES: seed.size() == kSeedSize.
  explicit PrivKeyEd25519(ByteView seed);

  std::string Bytes() const override { return key_.Copy(); }
  bool Equals(const crypto::PrivKey& other) const override;
  // The public key, which the second half holds by construction.
  crypto::PubKeyPtr PubKey() const override;
  // Never null.
  [[nodiscard]] crypto::SignaturePtr Sign(ByteView msg) const override;
  std::string_view DriverName() const override { return kName; }

 private:
  crypto::SecretBytes<kPrivKeyLen> key_;
};

// The encoded point A, 32 bytes, not checked to be a point.
class PubKeyEd25519 final : public crypto::PubKey {
 public:
  // REQUIRES: key.size() == kPubKeyLen.
  explicit PubKeyEd25519(ByteView key);

  std::string Bytes() const override { return crypto::ToBytes(key_); }
  bool Equals(const crypto::PubKey& other) const override;
  // 64 upper-case hexadecimal digits.
  std::string KeyString() const override;
  // Unwraps one SignatureS; anything but a SignatureEd25519 answers false.
  [[nodiscard]] bool VerifyBytes(ByteView msg, const crypto::Signature& sig) const override;

 private:
  PublicKeyBytes key_;
};

// R then S, always 64 bytes.
class SignatureEd25519 final : public crypto::Signature {
 public:
  explicit SignatureEd25519(const SignatureBytes& bytes) : bytes_(bytes) {}
  const SignatureBytes& bytes() const { return bytes_; }

  std::string Bytes() const override { return crypto::ToBytes(bytes_); }
  bool Equals(const crypto::Signature& other) const override;
  // Always false: the signature always holds 64 bytes, even all zero.
  bool IsZero() const override { return false; }
  std::string String() const override { return crypto::SignatureString(Bytes()); }

 private:
  SignatureBytes bytes_;
};

// The driver's wrapper around one signature; it answers by passing on.
class SignatureS final : public crypto::SignatureWrapper {
 public:
  using SignatureWrapper::SignatureWrapper;
};

}  // namespace corvane::ed25519::internal

#endif  // CORVANE_SYSTEM_CRYPTO_ED25519_INTERNAL_KEYS_H_
