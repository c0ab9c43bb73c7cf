#include "corvane/system/crypto/init/init.h"

#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/sm2.h"

namespace corvane::crypto {

void RegisterDrivers() {
  // TODO(ed25519): ed25519::RegisterDriver() comes first, once the Ed25519
  // driver is in the tree (corvane/system/crypto/ed25519/ed25519.h).
  secp256k1::RegisterDriver();
  sm2::RegisterDriver();
}

}  // namespace corvane::crypto
