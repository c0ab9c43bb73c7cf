#include "corvane/system/crypto/ed25519/ed25519.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "corvane/common/crypto/rand.h"
#include "corvane/common/ed25519/edwards25519/edwards25519.h"

namespace corvane::ed25519 {
namespace {

template <size_t N>
std::string ToString(const std::array<uint8_t, N>& a) {
  return std::string(reinterpret_cast<const char*>(a.data()), N);
}

}  // namespace

std::string SignatureEd25519::Bytes() const { return ToString(bytes_); }

bool SignatureEd25519::Equals(const crypto::Signature& other) const {
  const auto* o = dynamic_cast<const SignatureEd25519*>(&other);
  return o != nullptr && o->bytes_ == bytes_;
}

std::string SignatureEd25519::String() const {
  return crypto::SignatureString(ByteView(reinterpret_cast<const char*>(bytes_.data()), 64));
}

std::string PubKeyEd25519::Bytes() const { return ToString(bytes_); }

bool PubKeyEd25519::Equals(const crypto::PubKey& other) const {
  const auto* o = dynamic_cast<const PubKeyEd25519*>(&other);
  return o != nullptr && o->bytes_ == bytes_;
}

std::string PubKeyEd25519::KeyString() const {
  return crypto::UpperHex(ByteView(reinterpret_cast<const char*>(bytes_.data()), 32));
}

bool PubKeyEd25519::VerifyBytes(ByteView msg, const crypto::Signature& sig) const {
  const auto* s = dynamic_cast<const SignatureEd25519*>(&crypto::Unwrap<SignatureS>(sig));
  return s != nullptr && Verify(bytes_, msg, s->bytes());
}

PrivKeyEd25519::PrivKeyEd25519(const uint8_t seed[kSeedSize]) {
  std::memcpy(bytes_.data(), seed, kSeedSize);
  MakePublicKey(bytes_);
}

PrivKeyEd25519::~PrivKeyEd25519() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

std::string PrivKeyEd25519::Bytes() const { return ToString(bytes_); }

bool PrivKeyEd25519::Equals(const crypto::PrivKey& other) const {
  const auto* o = dynamic_cast<const PrivKeyEd25519*>(&other);
  return o != nullptr && CRYPTO_memcmp(o->bytes_.data(), bytes_.data(), kPrivateKeySize) == 0;
}

crypto::PubKeyPtr PrivKeyEd25519::PubKey() const {
  PublicKeyBytes pub;
  std::memcpy(pub.data(), bytes_.data() + kSeedSize, kPublicKeySize);
  return std::make_shared<const PubKeyEd25519>(pub);
}

crypto::SignaturePtr PrivKeyEd25519::Sign(ByteView msg) const {
  return std::make_shared<const SignatureEd25519>(ed25519::Sign(bytes_, msg));
}

Result<crypto::PrivKeyPtr> Driver::GenKey() const {
  std::string seed = crypto::CRandBytes(kSeedSize);
  crypto::PrivKeyPtr key = std::make_shared<const PrivKeyEd25519>(reinterpret_cast<const uint8_t*>(seed.data()));
  OPENSSL_cleanse(seed.data(), seed.size());
  return key;
}

Result<crypto::PrivKeyPtr> Driver::PrivKeyFromBytes(ByteView b) const {
  if (b.size() != kPrivateKeySize) return Fail("invalid priv key byte");
  return std::make_shared<const PrivKeyEd25519>(reinterpret_cast<const uint8_t*>(b.data()));
}

Result<crypto::PubKeyPtr> Driver::PubKeyFromBytes(ByteView b) const {
  if (b.size() != kPublicKeySize) return Fail("invalid pub key byte");
  PublicKeyBytes pub;
  std::memcpy(pub.data(), b.data(), kPublicKeySize);
  return std::make_shared<const PubKeyEd25519>(pub);
}

Result<crypto::SignaturePtr> Driver::SignatureFromBytes(ByteView b) const {
  SignatureBytes sig{};
  if (!b.empty()) std::memcpy(sig.data(), b.data(), std::min(b.size(), sig.size()));
  return std::make_shared<const SignatureEd25519>(sig);
}

void RegisterDriver() {
  edwards25519::InitTables();
  crypto::Register(kName, std::make_shared<const Driver>());
  crypto::RegisterType(kName, kTypeNumber);
}

}  // namespace corvane::ed25519
