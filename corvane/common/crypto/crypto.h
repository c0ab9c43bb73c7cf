// The signature drivers' common vocabulary and their process-wide registry.
//
// Each signature scheme is a driver (`Crypto`) registered under a name and a
// small type number. A signed record carries only the number, so a checker
// goes number -> name -> driver -> key and signature -> verification:
//
//   Result<crypto::CryptoPtr> d = crypto::New(crypto::GetName(ty));
//   if (!d) return false;
//   auto pub = (*d)->PubKeyFromBytes(pub_bytes);
//   auto sig = (*d)->SignatureFromBytes(sig_bytes);
//   return pub && sig && (*pub)->VerifyBytes(data, **sig);
//
// Thread contract: keys, signatures and drivers are immutable and may be
// used from any thread. The registry is filled during start-up only; after
// that it is only read.
#ifndef CORVANE_COMMON_CRYPTO_CRYPTO_H_
#define CORVANE_COMMON_CRYPTO_CRYPTO_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/common/error.h"
#include "corvane/common/hex.h"

namespace corvane::crypto {

class Crypto;
class PrivKey;
class PubKey;
class Signature;

using CryptoPtr = std::shared_ptr<const Crypto>;
using PrivKeyPtr = std::shared_ptr<const PrivKey>;
using PubKeyPtr = std::shared_ptr<const PubKey>;
using SignaturePtr = std::shared_ptr<const Signature>;

// A signature. `Bytes` hands out a fresh copy.
class Signature {
 public:
  virtual ~Signature() = default;
  virtual std::string Bytes() const = 0;
  // True only for a signature of the same driver's type with equal bytes.
  virtual bool Equals(const Signature& other) const = 0;
  virtual bool IsZero() const = 0;
  // "/" + the bytes as upper-case hexadecimal + ".../".
  virtual std::string String() const = 0;
};

class PubKey {
 public:
  virtual ~PubKey() = default;
  virtual std::string Bytes() const = 0;
  // True only for a key of the same driver's type with equal bytes.
  virtual bool Equals(const PubKey& other) const = 0;
  // The bytes as upper-case hexadecimal, no prefix.
  virtual std::string KeyString() const = 0;
  // True when `sig` is a valid signature of `msg` under this key. Never
  // fails otherwise: any malformed key or signature answers false.
  [[nodiscard]] virtual bool VerifyBytes(ByteView msg, const Signature& sig) const = 0;
};

class PrivKey {
 public:
  virtual ~PrivKey() = default;
  virtual std::string Bytes() const = 0;
  // True only for a key of the same driver's type with equal bytes.
  virtual bool Equals(const PrivKey& other) const = 0;
  virtual PubKeyPtr PubKey() const = 0;
  // The signature of `msg`. A driver documents when this can be null.
  [[nodiscard]] virtual SignaturePtr Sign(ByteView msg) const = 0;
  // The name of the driver whose key this is ("secp256k1", ...), which
  // tells a signer the scheme type to record; empty for a key of no
  // registered driver.
  virtual std::string_view DriverName() const { return {}; }
};

// A signature driver: one stateless instance per scheme.
class Crypto {
 public:
  virtual ~Crypto() = default;
  [[nodiscard]] virtual Result<PrivKeyPtr> GenKey() const = 0;
  [[nodiscard]] virtual Result<PrivKeyPtr> PrivKeyFromBytes(ByteView b) const = 0;
  [[nodiscard]] virtual Result<PubKeyPtr> PubKeyFromBytes(ByteView b) const = 0;
  [[nodiscard]] virtual Result<SignaturePtr> SignatureFromBytes(ByteView b) const = 0;
};

// The wrapper that every driver defines as its own `SignatureS`
// (`class SignatureS final : public crypto::SignatureWrapper`): it holds one
// signature and passes the four operations to it.
class SignatureWrapper : public Signature {
 public:
  // REQUIRES: `held` is not null.
  explicit SignatureWrapper(SignaturePtr held);
  const SignaturePtr& signature() const { return held_; }

  std::string Bytes() const override { return held_->Bytes(); }
  bool Equals(const Signature& other) const override { return held_->Equals(other); }
  bool IsZero() const override { return held_->IsZero(); }
  std::string String() const override { return held_->String(); }

 private:
  SignaturePtr held_;
};

// One level of unwrapping, as every driver's VerifyBytes does with its own
// `SignatureS` type `W`.
template <typename W>
const Signature& Unwrap(const Signature& sig) {
  if (const auto* w = dynamic_cast<const W*>(&sig)) return *w->signature();
  return sig;
}

// A signature held as bytes of any length, for the driver type `Self`
// (`class SignatureX final : public crypto::ByteSignature<SignatureX>`).
template <typename Self>
class ByteSignature : public Signature {
 public:
  explicit ByteSignature(std::string bytes) : bytes_(std::move(bytes)) {}
  const std::string& bytes() const { return bytes_; }

  std::string Bytes() const override { return bytes_; }
  bool Equals(const Signature& other) const override {
    const auto* o = dynamic_cast<const Self*>(&other);
    return o != nullptr && o->bytes_ == bytes_;
  }
  bool IsZero() const override { return bytes_.empty(); }
  std::string String() const override;

 private:
  std::string bytes_;
};

// A fixed-size byte array as a byte string.
template <size_t N>
std::string ToBytes(const std::array<uint8_t, N>& a) {
  return std::string(reinterpret_cast<const char*>(a.data()), N);
}

// The bytes as upper-case hexadecimal digits without prefix (format "%X").
std::string UpperHex(ByteView bytes);
// "/" + UpperHex(bytes) + ".../", the text form of every signature.
std::string SignatureString(ByteView bytes);

template <typename Self>
std::string ByteSignature<Self>::String() const {
  return SignatureString(bytes_);
}

// Registry. A null driver, or a name registered twice, stops the process.
void Register(std::string_view name, CryptoPtr driver);
// Records the type number of a name; a name given twice stops the process.
// Neither a free number nor a registered driver is required.
void RegisterType(std::string_view name, int32_t ty);
// The name registered with type number `ty`, or "unknown". Lock-free: all
// registration happens during start-up.
std::string GetName(int32_t ty);
// The type number registered for exactly `name`, or none. Lock-free, as
// GetName.
std::optional<int32_t> GetType(std::string_view name);
// The driver registered under exactly `name`; else the error
// `unknown driver "<name>"`.
[[nodiscard]] Result<CryptoPtr> New(std::string_view name);

// The 32-byte SHA-256 digest (FIPS 180-4).
std::string Sha256(ByteView data);
// The 32-byte SM3 digest (GM/T 0004-2012).
std::string Sm3Hash(ByteView data);

// Start-up of the package: the empty registry. The entropy source follows
// (InitEntropy, rand.h), then the drivers register.
void InitRegistry();

}  // namespace corvane::crypto

#endif  // CORVANE_COMMON_CRYPTO_CRYPTO_H_
