/*
 * Holds keys and signatures as fixed-size byte arrays and leaves the curve arithmetic to the
 * shared ed25519 functions. Comparing and verifying first cast to the concrete type, so an object
 * of another driver yields false.
 */
#include "corvane/system/crypto/ed25519/internal/keys.h"

#include <cstring>

namespace corvane::ed25519::internal {

PrivKeyEd25519::PrivKeyEd25519(ByteView seed) {
  std::memcpy(key_.data(), seed.data(), kSeedSize);
  // Needs the seed already in bytes 0..31; the derived public key fills bytes 32..63.
  MakePublicKey(key_.bytes());
}

bool PrivKeyEd25519::Equals(const crypto::PrivKey& other) const {
  const auto* o = dynamic_cast<const PrivKeyEd25519*>(&other);
  return o != nullptr && o->key_.Equals(key_);
}

crypto::PubKeyPtr PrivKeyEd25519::PubKey() const {
  // This view borrows from key_, but the new object copies the bytes and so may outlive the
  // private key.
  const ByteView pub(reinterpret_cast<const char*>(key_.data()) + kSeedSize, kPubKeyLen);
  return std::make_shared<const PubKeyEd25519>(pub);
}

crypto::SignaturePtr PrivKeyEd25519::Sign(ByteView msg) const {
  return std::make_shared<const SignatureEd25519>(ed25519::Sign(key_.bytes(), msg));
}

PubKeyEd25519::PubKeyEd25519(ByteView key) { std::memcpy(key_.data(), key.data(), key_.size()); }

bool PubKeyEd25519::Equals(const crypto::PubKey& other) const {
  const auto* o = dynamic_cast<const PubKeyEd25519*>(&other);
  return o != nullptr && o->key_ == key_;
}

std::string PubKeyEd25519::KeyString() const { return crypto::UpperHex(Bytes()); }

bool PubKeyEd25519::VerifyBytes(ByteView msg, const crypto::Signature& sig) const {
  // A doubly wrapped signature is still a SignatureS after Unwrap, so the pointer cast gives null.
  const auto* s = dynamic_cast<const SignatureEd25519*>(&crypto::Unwrap<SignatureS>(sig));
  return s != nullptr && Verify(key_, msg, s->bytes());
}

bool SignatureEd25519::Equals(const crypto::Signature& other) const {
  const auto* o = dynamic_cast<const SignatureEd25519*>(&other);
  return o != nullptr && o->bytes_ == bytes_;
}

}  // namespace corvane::ed25519::internal
