// Registers the signature drivers, in the order "ed25519" (type 2),
// "secp256k1" (type 1), "sm2" (type 3).
//
// Thread contract: start-up only, on the main thread (crypto.h).
#ifndef CORVANE_SYSTEM_CRYPTO_INIT_INIT_H_
#define CORVANE_SYSTEM_CRYPTO_INIT_INIT_H_

namespace corvane::crypto {

// Start-up only; a second call stops the process (drivers registered twice).
void RegisterDrivers();

}  // namespace corvane::crypto

#endif  // CORVANE_SYSTEM_CRYPTO_INIT_INIT_H_
