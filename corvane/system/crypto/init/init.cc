/*
 * Puts the signature drivers into the process-wide registry by calling each driver's own
 * registration function in a fixed order.
 */
#include "corvane/system/crypto/init/init.h"

#include "corvane/system/crypto/ed25519/ed25519.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/sm2.h"

namespace corvane::crypto {

void RegisterDrivers() {
  ed25519::RegisterDriver();
  secp256k1::RegisterDriver();
  sm2::RegisterDriver();
}

}  // namespace corvane::crypto
