// The Ed25519 signature driver, registered as "ed25519" with type number 2.
//
// Keys and signatures are immutable values of fixed length: a private key is
// the 32-byte seed followed by the 32-byte public key derived from it, a
// public key is the 32-byte encoded point A, a signature is R then S (64
// bytes). Every way of making a private key recomputes its second half.
//
//   auto d = crypto::New("ed25519");
//   auto priv = (*d)->GenKey();
//   crypto::SignaturePtr sig = (*priv)->Sign(msg);
//   bool ok = (*priv)->PubKey()->VerifyBytes(msg, *sig);
//
// Thread contract: the driver is stateless; all values are immutable and may
// be shared between threads.
#ifndef CORVANE_SYSTEM_CRYPTO_ED25519_ED25519_H_
#define CORVANE_SYSTEM_CRYPTO_ED25519_ED25519_H_

#include <array>
#include <cstdint>
#include <string>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/ed25519/ed25519.h"

namespace corvane::ed25519 {

inline constexpr char kName[] = "ed25519";
inline constexpr int32_t kTypeNumber = 2;

class SignatureEd25519 final : public crypto::Signature {
 public:
  explicit SignatureEd25519(const SignatureBytes& bytes) : bytes_(bytes) {}
  const SignatureBytes& bytes() const { return bytes_; }

  std::string Bytes() const override;
  bool Equals(const crypto::Signature& other) const override;
  // Always false: the signature always holds 64 bytes, even all zero.
  bool IsZero() const override { return false; }
  std::string String() const override;

 private:
  SignatureBytes bytes_;
};

// The driver's wrapper around one signature; it answers by passing on.
class SignatureS final : public crypto::SignatureWrapper {
 public:
  using SignatureWrapper::SignatureWrapper;
};

class PubKeyEd25519 final : public crypto::PubKey {
 public:
  explicit PubKeyEd25519(const PublicKeyBytes& bytes) : bytes_(bytes) {}
  const PublicKeyBytes& bytes() const { return bytes_; }

  std::string Bytes() const override;
  bool Equals(const crypto::PubKey& other) const override;
  // 64 upper-case hexadecimal digits.
  std::string KeyString() const override;
  // Unwraps one SignatureS; anything but a SignatureEd25519 answers false.
  bool VerifyBytes(ByteView msg, const crypto::Signature& sig) const override;

 private:
  PublicKeyBytes bytes_;
};

class PrivKeyEd25519 final : public crypto::PrivKey {
 public:
  // The key of a 32-byte seed; the public half is computed from it.
  explicit PrivKeyEd25519(const uint8_t seed[kSeedSize]);
  ~PrivKeyEd25519() override;
  PrivKeyEd25519(const PrivKeyEd25519&) = delete;
  PrivKeyEd25519& operator=(const PrivKeyEd25519&) = delete;

  std::string Bytes() const override;
  bool Equals(const crypto::PrivKey& other) const override;
  // The public key, which the second half holds by construction.
  crypto::PubKeyPtr PubKey() const override;
  // Never null.
  crypto::SignaturePtr Sign(ByteView msg) const override;

 private:
  std::array<uint8_t, kPrivateKeySize> bytes_;
};

class Driver final : public crypto::Crypto {
 public:
  // A key from CRandBytes(32).
  [[nodiscard]] Result<crypto::PrivKeyPtr> GenKey() const override;
  // Exactly 64 bytes, else "invalid priv key byte"; bytes 32..63 are
  // recomputed from the seed, whatever they held.
  [[nodiscard]] Result<crypto::PrivKeyPtr> PrivKeyFromBytes(ByteView b) const override;
  // Exactly 32 bytes, else "invalid pub key byte"; not checked to be a point.
  [[nodiscard]] Result<crypto::PubKeyPtr> PubKeyFromBytes(ByteView b) const override;
  // Never fails: the first min(len, 64) bytes, zero-padded to 64.
  [[nodiscard]] Result<crypto::SignaturePtr> SignatureFromBytes(ByteView b) const override;
};

// Registers the driver as "ed25519" with type number 2, and builds the
// curve's precomputed tables. Called once, at start-up.
void RegisterDriver();

}  // namespace corvane::ed25519

#endif  // CORVANE_SYSTEM_CRYPTO_ED25519_ED25519_H_
