#include "corvane/common/crypto/crypto.h"

#include <map>
#include <mutex>
#include <span>

#include <openssl/evp.h>

#include "corvane/common/digest.h"
#include "corvane/common/fault.h"
#include "corvane/common/no_destructor.h"

namespace corvane::crypto {
namespace {

struct Registry {
  std::mutex driverMutex;
  std::map<std::string, CryptoPtr, std::less<>> drivers;
  std::map<std::string, int32_t, std::less<>> driversType;
};

Registry& Drivers() {
  static NoDestructor<Registry> registry;
  return *registry;
}

// A text as a double-quoted literal with escapes: printable ASCII and valid
// UTF-8 sequences stay, everything else is escaped.
std::string Quote(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      continue;
    }
    // A well-formed multi-byte UTF-8 sequence is kept as it is.
    const size_t n = c >= 0xc2 && c <= 0xdf   ? 2
                     : c >= 0xe0 && c <= 0xef ? 3
                     : c >= 0xf0 && c <= 0xf4 ? 4
                                              : 0;
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      ok = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    }
    if (ok && n == 3) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xe0 && c1 < 0xa0) && !(c == 0xed && c1 >= 0xa0);
    }
    if (ok && n == 4) {
      const auto c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xf0 && c1 < 0x90) && !(c == 0xf4 && c1 >= 0x90);
    }
    if (ok) {
      out.append(s.substr(i, n));
      i += n - 1;
      continue;
    }
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  out += '"';
  return out;
}

}  // namespace

SignatureWrapper::SignatureWrapper(SignaturePtr held) : held_(std::move(held)) {
  if (held_ == nullptr) Fault("crypto: SignatureS holds no signature");
}

std::string UpperHex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(2 * bytes.size(), '\0');
  char* p = s.data();
  for (unsigned char b : bytes) {
    *p++ = kDigits[b >> 4];
    *p++ = kDigits[b & 15];
  }
  return s;
}

std::string SignatureString(ByteView bytes) { return "/" + UpperHex(bytes) + ".../"; }

void Register(std::string_view name, CryptoPtr driver) {
  Registry& r = Drivers();
  std::lock_guard lock(r.driverMutex);
  if (driver == nullptr) Fault("crypto: Register driver is nil");
  if (r.drivers.find(name) != r.drivers.end()) {
    Fault("crypto: Register called twice for driver " + std::string(name));
  }
  r.drivers.emplace(std::string(name), std::move(driver));
}

void RegisterType(std::string_view name, int32_t ty) {
  Registry& r = Drivers();
  std::lock_guard lock(r.driverMutex);
  if (r.driversType.find(name) != r.driversType.end()) {
    Fault("crypto: Register(ty) called twice for driver " + std::string(name));
  }
  r.driversType.emplace(std::string(name), ty);
}

std::string GetName(int32_t ty) {
  // No lock: registration is over before the first lookup.
  for (const auto& [name, number] : Drivers().driversType) {
    if (number == ty) return name;
  }
  return "unknown";
}

Result<CryptoPtr> New(std::string_view name) {
  Registry& r = Drivers();
  std::lock_guard lock(r.driverMutex);
  auto it = r.drivers.find(name);
  if (it == r.drivers.end()) return Fail("unknown driver " + Quote(name));
  return it->second;
}

std::string Sha256(ByteView data) {
  std::string out(kSha256Size, '\0');
  corvane::Sha256(data, std::span<uint8_t, kSha256Size>(reinterpret_cast<uint8_t*>(out.data()),
                                                         kSha256Size));
  return out;
}

std::string Sm3Hash(ByteView data) {
  static const EVP_MD* const kSm3 = corvane::internal::RequireDigest(nullptr, "SM3");
  std::string out(32, '\0');
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &len,
                 kSm3, nullptr) != 1 ||
      len != 32) {
    Fault("crypto: SM3 digest failed");
  }
  return out;
}

void InitRegistry() { Drivers(); }

}  // namespace corvane::crypto
