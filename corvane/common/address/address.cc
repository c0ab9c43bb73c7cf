/*
 * Turns a public key into its address text. HashToAddress hashes the key into Hash160, String
 * joins version, hash and checksum and encodes the 25 bytes in Base58, and PubKeyToAddr puts a
 * cache in front of the two. The caches and error values hang from two process-wide pointers that
 * Init sets; until then GetCaches and GetErrors stop the process.
 */
#include "corvane/common/address/address.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "corvane/common/address/base58.h"
#include "corvane/common/address/internal/caches.h"
#include "corvane/common/address/internal/layout.h"
#include "corvane/common/digest.h"
#include "corvane/common/fault.h"

namespace corvane::address {
namespace {

using internal::kChecksumSize;
using internal::kPayloadSize;

struct Errors {
  Error ErrCheckVersion = Error::New("check version error");
  Error ErrCheckChecksum = Error::New("Address Checksum error");
  Error ErrAddressChecksum = Error::New("address checksum error");
};

// Made once by Init and never freed.
const Errors* errors = nullptr;
// Doubles as the mark by which Init knows that it has already run.
const internal::Caches* caches = nullptr;

const Errors& GetErrors() {
  if (errors == nullptr) Fault("address errors used before start-up");
  return *errors;
}

std::unique_ptr<internal::TextCache> MakeCache() {
  auto cache = internal::TextCache::New(internal::kCacheSize);
  if (!cache) Fault(cache.error().message());
  return std::move(*cache);
}

}  // namespace

namespace internal {

const Caches& GetCaches() {
  if (caches == nullptr) Fault("address caches used before start-up");
  return *caches;
}

}  // namespace internal

const std::string& Address::String() {
  // A kept text wins over later changes to the fields. To encode a changed hash, clear both
  // Enc58str and Checksum, since the first call fills both.
  if (!Enc58str.empty()) return Enc58str;
  // The zero fill supplies the missing bytes of a short checksum: a lone 0xaa is encoded as aa 00
  // 00 00.
  char raw[kPayloadSize + kChecksumSize] = {};
  raw[0] = static_cast<char>(Version);
  std::memcpy(raw + 1, Hash160.data(), Hash160.size());
  if (Checksum.has_value()) {
    std::memcpy(raw + kPayloadSize, Checksum->data(), std::min(Checksum->size(), kChecksumSize));
  } else {
    // The sum covers the 21 bytes before it, so version and hash must already be in place.
    Bytes sum = Sha2Sum(ByteView(raw, kPayloadSize));
    std::memcpy(raw + kPayloadSize, sum.data(), kChecksumSize);
    Checksum = sum.substr(0, kChecksumSize);
  }
  Enc58str = Base58Encode(ByteView(raw, sizeof raw));
  return Enc58str;
}

void Address::SetBytes(ByteView b) {
  std::memcpy(Hash160.data(), b.data(), std::min(b.size(), Hash160.size()));
}

Address HashToAddress(uint8_t version, ByteView in) {
  Address a;
  a.Version = version;
  a.Pubkey = Bytes(in);
  rimpHash(in, a.Hash160);
  return a;
}

std::string PubKeyToAddr(ByteView pubkey) {
  internal::TextCache& cache = *internal::GetCaches().pubkeyCache;
  std::string text;
  text.reserve(40);  // room for any address text: the copy under the lock allocates nothing
  if (cache.Get(pubkey, &text)) return text;
  // No lock is held here, so a slow hash does not block other threads' lookups.
  text = HashToAddress(0, pubkey).String();
  cache.Add(pubkey, text);
  return text;
}

const Error& ErrCheckVersion() { return GetErrors().ErrCheckVersion; }
const Error& ErrCheckChecksum() { return GetErrors().ErrCheckChecksum; }
const Error& ErrAddressChecksum() { return GetErrors().ErrAddressChecksum; }

void Init() {
  if (caches != nullptr) return;
  errors = new Errors();
  auto* made = new internal::Caches();
  made->multisignCache = MakeCache();
  made->pubkeyCache = MakeCache();
  made->addressCache = MakeCache();
  made->checkAddressCache = MakeCache();
  made->multiCheckAddressCache = MakeCache();
  // Set last, so that a non-null pointer means five filled slots. It is a plain pointer: threads
  // that use the caches must start after Init.
  caches = made;
}

}  // namespace corvane::address
