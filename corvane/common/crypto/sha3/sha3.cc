/*
 * Computes SHA-3 with OpenSSL's EVP calls behind the crypto::Hasher interface. Md picks a fetched
 * algorithm by digest length in bits, Sha3Hasher keeps a running context for it, and both the
 * factories and the one-shot sums build on that class. Register hands the factories to the hash
 * registry under their HashId. A failed fetch, init, update or final ends in Fault.
 */
#include "corvane/common/crypto/sha3/sha3.h"

#include <openssl/evp.h>

#include "corvane/common/fault.h"

namespace corvane::sha3 {
namespace {

const EVP_MD* Md(int bits) {
  // Fetched once per size; the fetched objects live until exit.
  static const EVP_MD* const k224 = EVP_MD_fetch(nullptr, "SHA3-224", nullptr);
  static const EVP_MD* const k256 = EVP_MD_fetch(nullptr, "SHA3-256", nullptr);
  static const EVP_MD* const k384 = EVP_MD_fetch(nullptr, "SHA3-384", nullptr);
  static const EVP_MD* const k512 = EVP_MD_fetch(nullptr, "SHA3-512", nullptr);
  // Any value other than 224, 256 or 384 selects SHA3-512, so callers must pass one of the four
  // sizes.
  const EVP_MD* md = bits == 224 ? k224 : bits == 256 ? k256 : bits == 384 ? k384 : k512;
  if (md == nullptr) Fault("sha3: SHA3 is not available");
  return md;
}

class Sha3Hasher final : public crypto::Hasher {
 public:
  explicit Sha3Hasher(const EVP_MD* md) : md_(md), ctx_(EVP_MD_CTX_new()) { Reset(); }
  ~Sha3Hasher() override { EVP_MD_CTX_free(ctx_); }
  Sha3Hasher(const Sha3Hasher&) = delete;
  Sha3Hasher& operator=(const Sha3Hasher&) = delete;

  void Write(ByteView data) override {
    if (EVP_DigestUpdate(ctx_, data.data(), data.size()) != 1) Fault("sha3: update failed");
  }
  // Finalises a copy, because EVP_DigestFinal_ex ends the context it runs on; the original can go
  // on absorbing, and a repeated Sum gives the same digest.
  std::string Sum() const override {
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    std::string out(Size(), '\0');
    unsigned int len = 0;
    if (copy == nullptr || EVP_MD_CTX_copy_ex(copy, ctx_) != 1 ||
        EVP_DigestFinal_ex(copy, reinterpret_cast<unsigned char*>(out.data()), &len) != 1) {
      Fault("sha3: final failed");
    }
    EVP_MD_CTX_free(copy);
    return out;
  }
  void Reset() override {
    // The constructor calls Reset, so a null context from EVP_MD_CTX_new is caught here before any
    // other use.
    if (ctx_ == nullptr || EVP_DigestInit_ex(ctx_, md_, nullptr) != 1) Fault("sha3: init failed");
  }
  size_t Size() const override { return static_cast<size_t>(EVP_MD_get_size(md_)); }
  // The sponge rate, 200 minus twice the digest size in bytes: 136 for SHA3-256.
  size_t BlockSize() const override { return static_cast<size_t>(EVP_MD_get_block_size(md_)); }

 private:
  // Borrowed from Md's statics and not freed here; ctx_ is owned, hence the deleted copies.
  const EVP_MD* md_;
  EVP_MD_CTX* ctx_;
};

std::string Sum(int bits, ByteView data) {
  Sha3Hasher h(Md(bits));
  h.Write(data);
  return h.Sum();
}

}  // namespace

std::unique_ptr<crypto::Hasher> New224() { return std::make_unique<Sha3Hasher>(Md(224)); }
std::unique_ptr<crypto::Hasher> New256() { return std::make_unique<Sha3Hasher>(Md(256)); }
std::unique_ptr<crypto::Hasher> New384() { return std::make_unique<Sha3Hasher>(Md(384)); }
std::unique_ptr<crypto::Hasher> New512() { return std::make_unique<Sha3Hasher>(Md(512)); }

std::string Sum224(ByteView data) { return Sum(224, data); }
std::string Sum256(ByteView data) { return Sum(256, data); }
std::string Sum384(ByteView data) { return Sum(384, data); }
std::string Sum512(ByteView data) { return Sum(512, data); }

void Register() {
  crypto::RegisterHash(crypto::HashId::kSHA3_224, New224);
  crypto::RegisterHash(crypto::HashId::kSHA3_256, New256);
  crypto::RegisterHash(crypto::HashId::kSHA3_384, New384);
  crypto::RegisterHash(crypto::HashId::kSHA3_512, New512);
}

}  // namespace corvane::sha3
