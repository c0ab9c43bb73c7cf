/*
 * Turns raw bytes into the key and signature objects of internal/keys.h and hands them out through
 * the crypto interfaces. Keys are checked for length alone, while signatures of any length are
 * taken. RegisterDriver makes the driver known by name and type number.
 */
#include "corvane/system/crypto/ed25519/ed25519.h"

#include <algorithm>
#include <cstring>

#include "corvane/common/crypto/rand.h"
#include "corvane/common/crypto/secret.h"
#include "corvane/common/ed25519/edwards25519/edwards25519.h"
#include "corvane/system/crypto/ed25519/internal/keys.h"

namespace corvane::ed25519 {

using internal::kPrivKeyLen;
using internal::kPubKeyLen;

Result<crypto::PrivKeyPtr> Driver::GenKey() const {
  std::string seed = crypto::CRandBytes(kSeedSize);
  crypto::PrivKeyPtr key = std::make_shared<const internal::PrivKeyEd25519>(seed);
  // The key is already built from the seed, so this local copy can be overwritten before its
  // memory is freed.
  crypto::Wipe(&seed);
  return key;
}

Result<crypto::PrivKeyPtr> Driver::PrivKeyFromBytes(ByteView b) const {
  if (b.size() != kPrivKeyLen) return Fail("invalid priv key byte");
  return std::make_shared<const internal::PrivKeyEd25519>(b.substr(0, kSeedSize));
}

Result<crypto::PrivKeyPtr> PrivKeyFromSeed(ByteView seed) {
  if (seed.size() != kSeedSize) return Fail("invalid seed byte");
  return std::make_shared<const internal::PrivKeyEd25519>(seed);
}

Result<crypto::PubKeyPtr> Driver::PubKeyFromBytes(ByteView b) const {
  if (b.size() != kPubKeyLen) return Fail("invalid pub key byte");
  return std::make_shared<const internal::PubKeyEd25519>(b);
}

Result<crypto::SignaturePtr> Driver::SignatureFromBytes(ByteView b) const {
  SignatureBytes sig{};
  // sig starts as zeros and the copy is capped at 64 bytes: 10 bytes in leave 54 zeros, 100 bytes
  // in lose the last 36.
  if (!b.empty()) std::memcpy(sig.data(), b.data(), std::min(b.size(), sig.size()));
  return std::make_shared<const internal::SignatureEd25519>(sig);
}

void RegisterDriver() {
  // The curve's tables are built by the first signature or verification.
  crypto::Register(kName, std::make_shared<const Driver>());
  crypto::RegisterType(kName, kType);
}

}  // namespace corvane::ed25519
