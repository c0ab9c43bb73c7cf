#include "corvane/common/crypto/secret.h"

#include <openssl/crypto.h>

namespace corvane::crypto {

void Wipe(void* p, size_t n) {
  if (n > 0) OPENSSL_cleanse(p, n);
}

bool ConstantTimeEqual(const void* a, const void* b, size_t n) {
  return CRYPTO_memcmp(a, b, n) == 0;
}

}  // namespace corvane::crypto
