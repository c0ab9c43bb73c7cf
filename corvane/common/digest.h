// Digests of the common package: SHA-256, RIPEMD-160 and the two composites
// that addresses use, served by OpenSSL.
//
// Thread contract: every function is safe to call from any thread.
#ifndef CORVANE_COMMON_DIGEST_H_
#define CORVANE_COMMON_DIGEST_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "corvane/common/hex.h"

namespace corvane {

inline constexpr size_t kSha256Size = 32;
inline constexpr size_t kRipemd160Size = 20;

// SHA-256 (FIPS 180-4) of `data` into `out`.
void Sha256(ByteView data, std::span<uint8_t, kSha256Size> out);
// SHA-256 of the concatenation of `pieces`, without joining them first.
void Sha256Pieces(std::span<const ByteView> pieces, std::span<uint8_t, kSha256Size> out);
// RIPEMD-160 of `data` into `out`.
void Ripemd160(ByteView data, std::span<uint8_t, kRipemd160Size> out);

// SHA-256(SHA-256(data)), 32 bytes.
Bytes Sha2Sum(ByteView data);

// Writes RIPEMD-160(SHA-256(in)) into `out`: its first min(20, out.size())
// bytes; the rest of a longer buffer is left alone.
void rimpHash(ByteView in, std::span<uint8_t> out);

}  // namespace corvane

#endif  // CORVANE_COMMON_DIGEST_H_
