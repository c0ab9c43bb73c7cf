/*
 * Keeps one factory per HashId in a process-wide array indexed by the enumerator's value.
 */
#include "corvane/common/crypto/hash.h"

#include <array>

#include "corvane/common/no_destructor.h"

namespace corvane::crypto {
namespace {

// Must match the number of HashId enumerators: they index the array without a bounds check, so a
// new one needs a larger count.
constexpr size_t kHashCount = 4;

std::array<HashFactory, kHashCount>& Providers() {
  static NoDestructor<std::array<HashFactory, kHashCount>> providers;
  return *providers;
}

}  // namespace

void RegisterHash(HashId id, HashFactory factory) {
  Providers()[static_cast<size_t>(id)] = std::move(factory);
}

bool HashAvailable(HashId id) { return static_cast<bool>(Providers()[static_cast<size_t>(id)]); }

std::unique_ptr<Hasher> NewHash(HashId id) {
  const HashFactory& f = Providers()[static_cast<size_t>(id)];
  return f ? f() : nullptr;
}

}  // namespace corvane::crypto
