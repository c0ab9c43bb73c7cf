/*
 * Turns raw bytes into the SM2 key and signature objects that callers hold through the crypto
 * interfaces. Only key lengths are checked here, so an unusable scalar or point shows up later,
 * when it signs or verifies. RegisterDriver binds one shared Driver to both the name and the type
 * number.
 */
#include "corvane/system/crypto/sm2/sm2.h"

#include "corvane/common/crypto/der.h"
#include "corvane/common/crypto/rand.h"
#include "corvane/common/crypto/secret.h"
#include "corvane/system/crypto/sm2/internal/keys.h"

namespace corvane::sm2 {

using internal::kPrivKeyLen;
using internal::kPubKeyLen;

Result<crypto::PrivKeyPtr> Driver::GenKey() const {
  // The bytes as a number and back give the same 32 bytes.
  std::string seed = crypto::CRandBytes(kPrivKeyLen);
  crypto::PrivKeyPtr key = std::make_shared<const internal::PrivKeySM2>(seed);
  // Wiped only after the key is built, because the constructor reads seed.
  crypto::Wipe(&seed);
  return key;
}

Result<crypto::PrivKeyPtr> Driver::PrivKeyFromBytes(ByteView b) const {
  if (b.size() != kPrivKeyLen) return Fail("invalid priv key byte");
  return std::make_shared<const internal::PrivKeySM2>(b);
}

Result<crypto::PubKeyPtr> Driver::PubKeyFromBytes(ByteView b) const {
  if (b.size() != kPubKeyLen) return Fail("invalid pub key byte");
  return std::make_shared<const internal::PubKeySM2>(b);
}

Result<crypto::SignaturePtr> Driver::SignatureFromBytes(ByteView b) const {
  auto cert = crypto::ReadCertSignature(b);
  // A CertSignature with an empty certificate falls through and keeps its whole encoding.
  if (cert && !cert->Cert.empty())
    return std::make_shared<const internal::SignatureSM2>(cert->Signature);
  return std::make_shared<const internal::SignatureSM2>(std::string(b));
}

void RegisterDriver() {
  crypto::Register(kName, std::make_shared<const Driver>());
  crypto::RegisterType(kName, kType);
}

}  // namespace corvane::sm2
