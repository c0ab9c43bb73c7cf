/*
 * Builds the internal key and signature objects from random or given bytes and enters the driver
 * in the registry. Only key lengths are checked here; bad contents show up later, when a key signs
 * or verifies.
 */
#include "corvane/system/crypto/secp256k1/secp256k1.h"

#include "corvane/common/crypto/rand.h"
#include "corvane/common/crypto/secret.h"
#include "corvane/system/crypto/secp256k1/internal/keys.h"

namespace corvane::secp256k1 {

using internal::kPrivKeyLen;
using internal::kPubKeyLen;

Result<crypto::PrivKeyPtr> Driver::GenKey() const {
  std::string seed = crypto::CRandBytes(kPrivKeyLen);
  crypto::PrivKeyPtr key = std::make_shared<const internal::PrivKeySecp256k1>(seed);
  // The key holds its own 32 bytes, so this clears the copy left in seed.
  crypto::Wipe(&seed);
  return key;
}

Result<crypto::PrivKeyPtr> Driver::PrivKeyFromBytes(ByteView b) const {
  if (b.size() != kPrivKeyLen) return Fail("invalid priv key byte");
  return std::make_shared<const internal::PrivKeySecp256k1>(b);
}

Result<crypto::PubKeyPtr> Driver::PubKeyFromBytes(ByteView b) const {
  if (b.size() != kPubKeyLen) return Fail("invalid pub key byte");
  // Bytes that are no curve point still make a key, whose VerifyBytes then answers false.
  return std::make_shared<const internal::PubKeySecp256k1>(b);
}

Result<crypto::SignaturePtr> Driver::SignatureFromBytes(ByteView b) const {
  return std::make_shared<const internal::SignatureSecp256k1>(std::string(b));
}

void RegisterDriver() {
  // New finds the driver by this name; the type entry lets GetName turn 1 into it.
  crypto::Register(kName, std::make_shared<const Driver>());
  crypto::RegisterType(kName, kType);
}

}  // namespace corvane::secp256k1
