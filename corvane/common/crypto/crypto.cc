/*
 * Keeps the process-wide tables that lead from a type number to a name and from a name to a
 * driver, and supplies the hexadecimal and digest helpers used around them. Register and
 * RegisterType fill two independent maps in one shared Registry, and a name has to be in both
 * before GetName followed by New can reach its driver. Bad registrations end in Fault, while
 * failed lookups are reported to the caller.
 */
#include "corvane/common/crypto/crypto.h"

#include <map>
#include <span>

#include <openssl/evp.h>

#include "corvane/common/digest.h"
#include "corvane/common/fault.h"
#include "corvane/common/internal/fetch_digest.h"
#include "corvane/common/no_destructor.h"
#include "corvane/common/text/quote.h"
#include "corvane/common/thread_annotations.h"

namespace corvane::crypto {
namespace {

struct Registry {
  Mutex driverMutex;
  std::map<std::string, CryptoPtr, std::less<>> drivers GUARDED_BY(driverMutex);
  std::map<std::string, int32_t, std::less<>> driversType GUARDED_BY(driverMutex);
};

Registry& Drivers() {
  static NoDestructor<Registry> registry;
  return *registry;
}

}  // namespace

SignatureWrapper::SignatureWrapper(SignaturePtr held) : held_(std::move(held)) {
  // Checked once here, because the forwarding methods dereference held_ without looking.
  if (held_ == nullptr) Fault("crypto: SignatureS holds no signature");
}

std::string UpperHex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(2 * bytes.size(), '\0');
  char* p = s.data();
  // Reading each byte as unsigned char keeps the table index within 0 to 15 for bytes of 0x80 and
  // above. For example, 0xAB gives kDigits[10] and kDigits[11], "AB".
  for (unsigned char b : bytes) {
    *p++ = kDigits[b >> 4];
    *p++ = kDigits[b & 15];
  }
  return s;
}

std::string SignatureString(ByteView bytes) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) about
  // `"/" + std::string` once it is inlined.
  std::string s = "/";
  s += UpperHex(bytes);
  s += ".../";
  return s;
}

void Register(std::string_view name, CryptoPtr driver) {
  Registry& r = Drivers();
  MutexLock lock(&r.driverMutex);
  if (driver == nullptr) Fault("crypto: Register driver is nil");
  // The lookup must come before emplace, which would silently keep the first driver and drop the
  // second one.
  if (r.drivers.find(name) != r.drivers.end()) {
    Fault("crypto: Register called twice for driver " + std::string(name));
  }
  r.drivers.emplace(std::string(name), std::move(driver));
}

void RegisterType(std::string_view name, int32_t ty) {
  Registry& r = Drivers();
  MutexLock lock(&r.driverMutex);
  if (r.driversType.find(name) != r.driversType.end()) {
    Fault("crypto: Register(ty) called twice for driver " + std::string(name));
  }
  r.driversType.emplace(std::string(name), ty);
}

// No lock: registration is over before the first lookup.
std::string GetName(int32_t ty) NO_THREAD_SAFETY_ANALYSIS {
  for (const auto& [name, number] : Drivers().driversType) {
    // The map is ordered by name, so if two names share a number, the alphabetically first one is
    // returned.
    if (number == ty) return name;
  }
  return "unknown";
}

std::optional<int32_t> GetType(std::string_view name) NO_THREAD_SAFETY_ANALYSIS {
  // No lock, as GetName.
  const auto& byName = Drivers().driversType;
  auto it = byName.find(name);
  if (it == byName.end()) return std::nullopt;
  return it->second;
}

Result<CryptoPtr> New(std::string_view name) {
  Registry& r = Drivers();
  MutexLock lock(&r.driverMutex);
  auto it = r.drivers.find(name);
  if (it == r.drivers.end()) return Fail("unknown driver " + text::Quote(name));
  return it->second;
}

std::string Sha256(ByteView data) {
  std::string out(kSha256Size, '\0');
  corvane::Sha256(
      data, std::span<uint8_t, kSha256Size>(reinterpret_cast<uint8_t*>(out.data()), kSha256Size));
  return out;
}

std::string Sm3Hash(ByteView data) {
  // Looked up on the first call and kept for later ones; the initialization of a local static is
  // thread-safe.
  static const EVP_MD* const kSm3 = corvane::internal::RequireDigest(nullptr, "SM3");
  std::string out(32, '\0');
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &len, kSm3,
                 nullptr) != 1 ||
      len != 32) {
    Fault("crypto: SM3 digest failed");
  }
  return out;
}

// The call is made for its side effect: the first use of Drivers builds the registry.
void InitRegistry() { Drivers(); }

}  // namespace corvane::crypto
