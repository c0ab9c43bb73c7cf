/*
 * Produces random bytes by XORing output of an entropy source with an AES-256-CTR keystream.
 * InitEntropy mixes a first seed into the shared randInfo, which has to happen before CRandBytes
 * draws from it. MixEntropy only stores the seed and sets a flag; the next Read folds the seed
 * into the key and builds the cipher. Read returns its errors, whereas CRandBytes and randBytes
 * stop the process.
 */
#include "corvane/common/crypto/rand.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include <openssl/err.h>
#include <openssl/evp.h>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/crypto/internal/rand_bytes.h"
#include "corvane/common/crypto/secret.h"
#include "corvane/common/fault.h"
#include "corvane/common/no_destructor.h"

namespace corvane::crypto {
namespace {

std::string OpenSslError() {
  const unsigned long e = ERR_get_error();
  if (e == 0) return "unknown OpenSSL error";
  // ERR_error_string_n cuts longer text to the buffer and ends it with a zero byte.
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

[[noreturn]] void Crisis(const Error& e) { Fault("Panic on a Crisis" + e.message()); }

}  // namespace

Status SystemRandom(uint8_t* buf, size_t n) {
  while (n > 0) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // advances by what arrived and retries on EINTR. With flags 0 it waits until the kernel's pool
    // is initialized.
    const ssize_t got = getrandom(buf, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("getrandom: ") + std::strerror(errno));
    }
    buf += got;
    n -= static_cast<size_t>(got);
  }
  return {};
}

namespace internal {

std::string randBytes(size_t count, const RandSource& source) {
  std::string out(count, '\0');
  if (auto st = source(reinterpret_cast<uint8_t*>(out.data()), count); !st) Crisis(st.error());
  return out;
}

std::array<uint8_t, 32> xorBytes32(const std::array<uint8_t, 32>& a,
                                   const std::array<uint8_t, 32>& b) {
  std::array<uint8_t, 32> out;
  for (size_t i = 0; i < out.size(); ++i) out[i] = a[i] ^ b[i];
  return out;
}

}  // namespace internal

randInfo::randInfo(RandSource source) : source_(std::move(source)) {}

randInfo::~randInfo() {
  EVP_CIPHER_CTX_free(streamAES256);
  if (pendingSeed_) Wipe(&*pendingSeed_);
}

void randInfo::MixEntropy(ByteView seed) {
  MutexLock lock(&mtx);
  // At most one seed waits: an earlier one is folded in now.
  FoldPendingSeed();
  pendingSeed_.emplace(seed);
  // The counter block: the whole 16 bytes count up as one big-endian number.
  iv_ = internal::randBytes(16, source_);
  rekey_ = true;
}

void randInfo::FoldPendingSeed() {
  if (!pendingSeed_) return;
  // The digest must be taken before the seed is wiped. It is XORed into seedBytes instead of
  // replacing it, so earlier seeds still contribute to the key.
  std::string h = Sha256(*pendingSeed_);
  Wipe(&*pendingSeed_);
  pendingSeed_.reset();
  std::array<uint8_t, 32> digest;
  std::memcpy(digest.data(), h.data(), digest.size());
  Wipe(&h);
  seedBytes = internal::xorBytes32(seedBytes, digest);
  Wipe(digest.data(), digest.size());
}

void randInfo::Rekey() {
  FoldPendingSeed();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The new context is complete before the old one is freed. On the first call there is no old
  // one, and EVP_CIPHER_CTX_free accepts null.
  if (ctx == nullptr || EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, seedBytes.data(),
                                           reinterpret_cast<const uint8_t*>(iv_.data())) != 1) {
    Fault("Error creating AES256 cipher: " + OpenSslError());
  }
  EVP_CIPHER_CTX_free(streamAES256);
  streamAES256 = ctx;
  rekey_ = false;
}

Result<size_t> randInfo::Read(uint8_t* b, size_t n) {
  MutexLock lock(&mtx);
  // This must precede the null test, since Rekey is what creates the stream after the first mix.
  if (rekey_) Rekey();
  if (streamAES256 == nullptr) return Fail("crypto: entropy source read before its first mix");
  CORVANE_RETURN_IF_ERROR(source_(b, n));
  // CTR encryption in place is exactly "XOR with the next n keystream bytes".
  size_t done = 0;
  while (done < n) {
    // OpenSSL takes the length as an int, so large requests go in pieces of at most 2^30 bytes;
    // 2.5 GiB takes three. The context carries the counter from one piece to the next.
    const int chunk = static_cast<int>(std::min<size_t>(n - done, 1 << 30));
    int outl = 0;
    if (EVP_EncryptUpdate(streamAES256, b + done, &outl, b + done, chunk) != 1 || outl != chunk) {
      return Fail("crypto: keystream: " + OpenSslError());
    }
    done += static_cast<size_t>(chunk);
  }
  return n;
}

randInfo& gRandInfo() {
  static NoDestructor<randInfo> info;
  return *info;
}

std::string CRandBytes(size_t count) {
  // The zeros are placeholders: the caller gets all count bytes filled by Read, or the process
  // stops.
  std::string out(count, '\0');
  auto r = gRandInfo().Read(reinterpret_cast<uint8_t*>(out.data()), count);
  if (!r) Crisis(r.error());
  return out;
}

void InitEntropy() {
  std::string seed = internal::randBytes(32);
  gRandInfo().MixEntropy(seed);
  // Clears this function's own copy; the one held by randInfo is wiped when it is folded in.
  Wipe(&seed);
}

}  // namespace corvane::crypto
