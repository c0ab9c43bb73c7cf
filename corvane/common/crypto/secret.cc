#include "corvane/common/crypto/secret.h"

#include <openssl/crypto.h>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define CORVANE_HAVE_MEMCHECK 1
#endif

namespace corvane::crypto {

void Wipe(void* p, size_t n) {
  if (n > 0) OPENSSL_cleanse(p, n);
}

bool ConstantTimeEqual(const void* a, const void* b, size_t n) {
  return CRYPTO_memcmp(a, b, n) == 0;
}

void Declassify(const void* p, size_t n) {
#ifdef CORVANE_HAVE_MEMCHECK
  (void)VALGRIND_MAKE_MEM_DEFINED(p, n);
#else
  (void)p;
  (void)n;
#endif
}

void Classify(const void* p, size_t n) {
#ifdef CORVANE_HAVE_MEMCHECK
  (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace corvane::crypto
