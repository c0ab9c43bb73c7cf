// Any bytes as public key, signature and message: the driver must answer
// without a crash, and whatever the strict verifier (libsodium) accepts, this
// system's wider rules accept too.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "corvane/system/crypto/ed25519/ed25519.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sodium_ready = sodium_init() >= 0;
  if (size < 33) return 0;
  // [sig length][32-byte key][sig][message]
  const size_t sig_len = data[0];
  const std::string pub(reinterpret_cast<const char*>(data + 1), 32);
  const std::string rest(reinterpret_cast<const char*>(data + 33), size - 33);
  const std::string sig = rest.substr(0, sig_len);
  const std::string msg = rest.substr(sig.size());

  corvane::ed25519::Driver d;
  auto key = d.PubKeyFromBytes(pub);
  auto s = d.SignatureFromBytes(sig);
  if (!key || !s) __builtin_trap();
  const bool ours = (*key)->VerifyBytes(msg, **s);
  if (sodium_ready && sig.size() == 64 &&
      crypto_sign_verify_detached(reinterpret_cast<const uint8_t*>(sig.data()),
                                  reinterpret_cast<const uint8_t*>(msg.data()), msg.size(),
                                  reinterpret_cast<const uint8_t*>(pub.data())) == 0 &&
      !ours) {
    __builtin_trap();
  }
  return 0;
}
