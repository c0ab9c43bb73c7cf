#include "corvane/common/crypto/secret.h"

#include <openssl/crypto.h>
#include <string.h>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define CORVANE_HAVE_MEMCHECK 1
#endif

namespace corvane::crypto {

// glibc's explicit_bzero is its vector memset behind a barrier the compiler
// cannot see through; OPENSSL_cleanse stores eight bytes at a time, which
// made wiping a large text cost a tenth of reading it.
void Wipe(void* p, size_t n) {
  if (n > 0) explicit_bzero(p, n);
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
