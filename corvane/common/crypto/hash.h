// The process's table of hash providers: hash functions identified by a
// number, made available at start-up and created by number afterwards.
//
// Thread contract: providers register during start-up only; lookups after
// that are lock-free reads.
#ifndef CORVANE_COMMON_CRYPTO_HASH_H_
#define CORVANE_COMMON_CRYPTO_HASH_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "corvane/common/hex.h"

namespace corvane::crypto {

// A streaming hash. Not thread-safe: one user at a time.
class Hasher {
 public:
  virtual ~Hasher() = default;
  virtual void Write(ByteView data) = 0;
  // The digest of everything written so far; writing may continue.
  virtual std::string Sum() const = 0;
  virtual void Reset() = 0;
  virtual size_t Size() const = 0;
  virtual size_t BlockSize() const = 0;
};

enum class HashId {
  kSHA3_224,
  kSHA3_256,
  kSHA3_384,
  kSHA3_512
};

using HashFactory = std::function<std::unique_ptr<Hasher>()>;

// Makes `factory` the provider of `id`, replacing an earlier one.
void RegisterHash(HashId id, HashFactory factory);
bool HashAvailable(HashId id);
// A new hasher from the provider of `id`, or null when there is none.
std::unique_ptr<Hasher> NewHash(HashId id);

}  // namespace corvane::crypto

#endif  // CORVANE_COMMON_CRYPTO_HASH_H_
