// SHA-3 (FIPS 202: domain byte 0x06, not the legacy Keccak padding) with
// 224, 256, 384 and 512-bit digests, and their registration as the
// process's SHA3 hash providers.
//
// Thread contract: Register runs at start-up; the Sum functions may then be
// called from any thread, and each Hasher has one user at a time (hash.h).
#ifndef CORVANE_COMMON_CRYPTO_SHA3_SHA3_H_
#define CORVANE_COMMON_CRYPTO_SHA3_SHA3_H_

#include <memory>
#include <string>

#include "corvane/common/crypto/hash.h"
#include "corvane/common/hex.h"

namespace corvane::sha3 {

std::unique_ptr<crypto::Hasher> New224();
std::unique_ptr<crypto::Hasher> New256();
std::unique_ptr<crypto::Hasher> New384();
std::unique_ptr<crypto::Hasher> New512();

std::string Sum224(ByteView data);
std::string Sum256(ByteView data);
std::string Sum384(ByteView data);
std::string Sum512(ByteView data);

// Start-up: the four providers for HashId::kSHA3_224 .. kSHA3_512.
void Register();

}  // namespace corvane::sha3

#endif  // CORVANE_COMMON_CRYPTO_SHA3_SHA3_H_
