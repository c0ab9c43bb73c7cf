// The byte helpers behind the entropy source (corvane/common/crypto/rand.h),
// shared with the key generators that draw seeds straight from it.
//
// Thread contract: randBytes is as thread-safe as `source`; xorBytes32 keeps
// no state.
#ifndef CORVANE_COMMON_CRYPTO_INTERNAL_RAND_BYTES_H_
#define CORVANE_COMMON_CRYPTO_INTERNAL_RAND_BYTES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "corvane/common/crypto/rand.h"

namespace corvane::crypto::internal {

// Exactly `count` bytes of `source`; a failure stops the process with
// "Panic on a Crisis" followed by the error's text.
std::string randBytes(size_t count, const RandSource& source = SystemRandom);

std::array<uint8_t, 32> xorBytes32(const std::array<uint8_t, 32>& a,
                                   const std::array<uint8_t, 32>& b);

}  // namespace corvane::crypto::internal

#endif  // CORVANE_COMMON_CRYPTO_INTERNAL_RAND_BYTES_H_
