// The address caches made at start-up, for the package's own code and its
// tests.
//
// Thread contract: the caches are made once, at start-up, and never
// replaced; any thread may use them, and each guards itself (lru_cache.h).
#ifndef CORVANE_COMMON_ADDRESS_INTERNAL_CACHES_H_
#define CORVANE_COMMON_ADDRESS_INTERNAL_CACHES_H_

#include <cstddef>
#include <memory>
#include <string>

#include "corvane/common/address/lru_cache.h"

namespace corvane::address::internal {

inline constexpr size_t kCacheSize = 10240;

using TextCache = LruCache<std::string>;

// Made in this order. Only pubkeyCache (public-key bytes to address text)
// is used by this library; the other four serve the package's other
// address forms (multi-signature and checked addresses).
struct Caches {
  std::unique_ptr<TextCache> multisignCache;
  std::unique_ptr<TextCache> pubkeyCache;
  std::unique_ptr<TextCache> addressCache;
  std::unique_ptr<TextCache> checkAddressCache;
  std::unique_ptr<TextCache> multiCheckAddressCache;
};

// The caches; the process stops when they are used before start-up.
const Caches& GetCaches();

}  // namespace corvane::address::internal

#endif  // CORVANE_COMMON_ADDRESS_INTERNAL_CACHES_H_
