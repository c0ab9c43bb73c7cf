// The entropy source that private keys are drawn from.
//
// It never hands out the system's random bytes as they are: every byte is a
// system random byte XORed with the next byte of an AES-256-CTR keystream
// whose key is the XOR of the SHA-256 digests of every seed mixed so far,
// and whose counter starts at a random block drawn at the last mix.
//
// Thread contract: `MixEntropy` and `Read` serialise on the source's lock,
// so no two reads ever share keystream bytes.
#ifndef CORVANE_COMMON_CRYPTO_RAND_H_
#define CORVANE_COMMON_CRYPTO_RAND_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "corvane/common/error.h"
#include "corvane/common/hex.h"
#include "corvane/common/thread_annotations.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace corvane::crypto {

// Fills `n` bytes at `buf` from a secure random source, or fails.
using RandSource = std::function<Status(uint8_t* buf, size_t n)>;

// The operating system's secure random source (getrandom).
[[nodiscard]] Status SystemRandom(uint8_t* buf, size_t n);

class randInfo {
 public:
  // A source with a zero seed and no keystream yet; `source` stands for the
  // system source (tests give their own).
  explicit randInfo(RandSource source = SystemRandom);
  ~randInfo();
  randInfo(const randInfo&) = delete;
  randInfo& operator=(const randInfo&) = delete;

  // Folds SHA-256(seed) into the seed, rekeys AES-256 with it and restarts
  // the keystream at a fresh random counter block, drawn now. A failing
  // source stops the process here; a failing cipher stops it at the next
  // read, which does the hashing and the key schedule, so a process that
  // never reads never starts OpenSSL.
  void MixEntropy(ByteView seed);

  // Fills `n` bytes at `b` with source bytes XORed with the keystream, which
  // carries on from the previous read. Fails before the first mix.
  [[nodiscard]] Result<size_t> Read(uint8_t* b, size_t n);

 private:
  void FoldPendingSeed() REQUIRES(mtx);
  void Rekey() REQUIRES(mtx);

  Mutex mtx;
  std::array<uint8_t, 32> seedBytes GUARDED_BY(mtx){};
  EVP_CIPHER_CTX* streamAES256 GUARDED_BY(mtx) = nullptr;   // AES-256-CTR keyed with seedBytes
  std::optional<std::string> pendingSeed_ GUARDED_BY(mtx);  // mixed, not yet folded into seedBytes
  std::string iv_ GUARDED_BY(mtx);      // the counter block drawn at the last mix
  bool rekey_ GUARDED_BY(mtx) = false;  // a mix came after the keystream was made
  RandSource source_;
};

// The process-wide source, made and mixed once at start-up (InitEntropy).
randInfo& gRandInfo();

// `count` bytes read through gRandInfo(). A failing read stops the process
// with "Panic on a Crisis" followed by the error's text.
std::string CRandBytes(size_t count);

// Makes gRandInfo() and mixes it once with 32 bytes of the system source.
void InitEntropy();

}  // namespace corvane::crypto

#endif  // CORVANE_COMMON_CRYPTO_RAND_H_
