#include "corvane/common/digest.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <string>

#include "corvane/common/fault.h"
#include "corvane/common/internal/fetch_digest.h"

namespace corvane {
namespace internal {

const EVP_MD* FetchDigest(OSSL_LIB_CTX* ctx, const char* name) {
  if (EVP_MD* md = EVP_MD_fetch(ctx, name, nullptr)) return md;
  // OpenSSL builds differ in where RIPEMD-160 lives: the default provider
  // of 3.0.7 and later has it, older ones only the legacy provider.
  // Loading it with fallbacks retained keeps the default provider too.
  if (OSSL_PROVIDER_try_load(ctx, "legacy", 1) == nullptr) return nullptr;
  return EVP_MD_fetch(ctx, name, nullptr);
}

const EVP_MD* RequireDigest(OSSL_LIB_CTX* ctx, const char* name) {
  const EVP_MD* md = FetchDigest(ctx, name);
  if (md == nullptr) Fault(std::string("digest ") + name + " is not available");
  return md;
}

}  // namespace internal

namespace {

// Fetched once per process and never freed: an implicit fetch on each call
// costs a lock and a lookup in OpenSSL 3.
const EVP_MD* Sha256Md() {
  static const EVP_MD* const md = internal::RequireDigest(nullptr, "SHA256");
  return md;
}

const EVP_MD* Ripemd160Md() {
  static const EVP_MD* const md = internal::RequireDigest(nullptr, "RIPEMD160");
  return md;
}

// One digest context per thread and digest, reused for every call: making
// a context per call costs an allocation and serialises threads inside
// OpenSSL 3.
struct ThreadContexts {
  EVP_MD_CTX* sha256 = nullptr;
  EVP_MD_CTX* ripemd160 = nullptr;
  ~ThreadContexts() {
    EVP_MD_CTX_free(sha256);
    EVP_MD_CTX_free(ripemd160);
  }
};

void Digest(EVP_MD_CTX* ThreadContexts::*slot, const EVP_MD* md, std::span<const ByteView> pieces,
            uint8_t* out) {
  thread_local ThreadContexts contexts;
  EVP_MD_CTX*& ctx = contexts.*slot;
  if (ctx == nullptr) ctx = EVP_MD_CTX_new();
  bool ok = ctx != nullptr && EVP_DigestInit_ex2(ctx, md, nullptr) == 1;
  for (size_t i = 0; ok && i < pieces.size(); ++i) {
    ok = EVP_DigestUpdate(ctx, pieces[i].data(), pieces[i].size()) == 1;
  }
  unsigned int len = 0;
  if (!ok || EVP_DigestFinal_ex(ctx, out, &len) != 1) Fault("digest computation failed");
}

}  // namespace

void Sha256(ByteView data, std::span<uint8_t, kSha256Size> out) {
  Digest(&ThreadContexts::sha256, Sha256Md(), {&data, 1}, out.data());
}

void Sha256Pieces(std::span<const ByteView> pieces, std::span<uint8_t, kSha256Size> out) {
  Digest(&ThreadContexts::sha256, Sha256Md(), pieces, out.data());
}

void Ripemd160(ByteView data, std::span<uint8_t, kRipemd160Size> out) {
  Digest(&ThreadContexts::ripemd160, Ripemd160Md(), {&data, 1}, out.data());
}

Bytes Sha2Sum(ByteView data) {
  uint8_t once[kSha256Size];
  Sha256(data, once);
  Bytes out(kSha256Size, '\0');
  Sha256(ByteView(reinterpret_cast<const char*>(once), sizeof once),
         std::span<uint8_t, kSha256Size>(reinterpret_cast<uint8_t*>(out.data()), kSha256Size));
  return out;
}

void rimpHash(ByteView in, std::span<uint8_t> out) {
  uint8_t sha[kSha256Size];
  Sha256(in, sha);
  uint8_t rip[kRipemd160Size];
  Ripemd160(ByteView(reinterpret_cast<const char*>(sha), sizeof sha), rip);
  std::copy_n(rip, std::min(out.size(), kRipemd160Size), out.begin());
}

}  // namespace corvane
