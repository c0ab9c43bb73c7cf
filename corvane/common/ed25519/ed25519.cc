#include "corvane/common/ed25519/ed25519.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "corvane/common/ed25519/edwards25519/edwards25519.h"
#include "corvane/common/ed25519/edwards25519/scalar.h"
#include "corvane/common/fault.h"

namespace corvane::ed25519 {
namespace {

namespace ed = corvane::edwards25519;

// SHA-512 over the concatenation of a few pieces, on one digest context per
// thread that is reused for every hash (a context per hash costs an
// allocation each time). Only one Sha512 may be live per thread at a time.
class Sha512 {
 public:
  Sha512() : ctx_(ThreadContext()) {
    if (EVP_DigestInit_ex2(ctx_, Md(), nullptr) != 1) Fault("ed25519: SHA-512 failed");
  }
  Sha512(const Sha512&) = delete;
  Sha512& operator=(const Sha512&) = delete;

  Sha512& Update(const void* data, size_t n) {
    if (n > 0 && EVP_DigestUpdate(ctx_, data, n) != 1) Fault("ed25519: SHA-512 failed");
    return *this;
  }
  void Final(uint8_t out[64]) {
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_, out, &len) != 1) Fault("ed25519: SHA-512 failed");
  }

 private:
  // Fetched once; explicit fetching spares every digest a provider lookup.
  static const EVP_MD* Md() {
    static const EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    if (md == nullptr) Fault("ed25519: SHA-512 is not available");
    return md;
  }
  struct Holder {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Holder() { EVP_MD_CTX_free(ctx); }
  };
  static EVP_MD_CTX* ThreadContext() {
    thread_local Holder holder;
    if (holder.ctx == nullptr) Fault("ed25519: out of memory for SHA-512");
    return holder.ctx;
  }
  EVP_MD_CTX* ctx_;
};

// The secret scalar a and the nonce prefix, from SHA-512(seed).
struct Expanded {
  uint8_t h[64];
  ~Expanded() { OPENSSL_cleanse(h, sizeof h); }
};

void Expand(const uint8_t* seed, Expanded* e) {
  Sha512().Update(seed, kSeedSize).Final(e->h);
  e->h[0] &= 248;
  e->h[31] &= 127;
  e->h[31] |= 64;
}

}  // namespace

PublicKeyBytes MakePublicKey(std::span<uint8_t, kPrivateKeySize> priv) {
  Expanded e;
  Expand(priv.data(), &e);
  PublicKeyBytes pub;
  ed::PointToBytes(pub.data(), ed::ScalarMultBase(e.h));
  std::copy(pub.begin(), pub.end(), priv.begin() + kSeedSize);
  return pub;
}

SignatureBytes Sign(std::span<const uint8_t, kPrivateKeySize> priv, ByteView message) {
  Expanded e;
  Expand(priv.data(), &e);
  uint8_t digest[64], r[32], k[32];
  Sha512().Update(e.h + 32, 32).Update(message.data(), message.size()).Final(digest);
  ed::ScReduce64(r, digest);
  SignatureBytes sig;
  ed::PointToBytes(sig.data(), ed::ScalarMultBase(r));
  Sha512()
      .Update(sig.data(), 32)
      .Update(priv.data() + kSeedSize, kPublicKeySize)
      .Update(message.data(), message.size())
      .Final(digest);
  ed::ScReduce64(k, digest);
  ed::ScMulAdd(sig.data() + 32, k, e.h, r);  // S = k a + r
  OPENSSL_cleanse(r, sizeof r);
  OPENSSL_cleanse(digest, sizeof digest);
  return sig;
}

bool Verify(std::span<const uint8_t, kPublicKeySize> pub, ByteView message,
            std::span<const uint8_t, kSignatureSize> sig) {
  // S below 2^253 is the only range test on S.
  if ((sig[63] & 0xE0) != 0) return false;
  ed::Point a;
  if (!ed::PointFromBytes(&a, pub.data())) return false;
  uint8_t digest[64], k[32];
  Sha512()
      .Update(sig.data(), 32)
      .Update(pub.data(), kPublicKeySize)
      .Update(message.data(), message.size())
      .Final(digest);
  ed::ScReduce64(k, digest);
  // R' = S B - k A = k (-A) + S B.
  uint8_t r[32];
  ed::PointToBytes(r, ed::DoubleScalarMultBaseVartime(k, ed::PointNeg(a), sig.data() + 32));
  return CRYPTO_memcmp(r, sig.data(), 32) == 0;
}

}  // namespace corvane::ed25519
