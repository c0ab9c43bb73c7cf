// Arbitrary bytes as DER signatures, certificate-carrying signatures and the
// secp256k1 and SM2 drivers' keys and signatures: nothing crashes, and a
// signature that the strict reader accepts is exactly what the writer makes
// of its (r, s).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "corvane/common/crypto/der.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/sm2.h"
#include "corvane/system/crypto/sm2/internal/equations.h"

namespace {

using corvane::crypto::Scalar;

constexpr Scalar kSecpOrder = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                               0xff, 0xff, 0xff, 0xff, 0xfe, 0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48,
                               0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};

std::string_view View(const Scalar& v) {
  return std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // SM2 verification writes its diagnostics to standard output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);

  if (auto rs = corvane::crypto::DeserializeDER(in, kSecpOrder)) {
    const size_t total = static_cast<uint8_t>(in[1]) + 2u;
    if (corvane::crypto::SerializeDER(View(rs->r), View(rs->s)) != in.substr(0, total)) {
      std::abort();
    }
  }
  if (auto cert = corvane::crypto::ReadCertSignature(in)) {
    if (cert->Signature.size() + cert->Cert.size() + 6 > in.size()) std::abort();
  }

  static const corvane::secp256k1::Driver secp;
  static const corvane::sm2::Driver sm2;
  if (size >= 33) {
    auto pub = secp.PubKeyFromBytes(in.substr(0, 33)).value();
    auto sig = secp.SignatureFromBytes(in.substr(33)).value();
    (void)pub->VerifyBytes("message", *sig);
  }
  if (size >= 65) {
    auto pub = sm2.PubKeyFromBytes(in.substr(0, 65)).value();
    auto sig = sm2.SignatureFromBytes(in.substr(65)).value();
    (void)pub->VerifyBytes("message", *sig);
  }
  if (size >= 128) {
    // The curve arithmetic on a real key with arbitrary digest, r and s.
    auto key = sm2.PrivKeyFromBytes(in.substr(0, 32)).value();
    Scalar e, r, s;
    std::copy(data + 32, data + 64, e.begin());
    std::copy(data + 64, data + 96, r.begin());
    std::copy(data + 96, data + 128, s.begin());
    (void)corvane::sm2::internal::VerifyDigest(key->PubKey()->Bytes(), e, r, s);
  }
  return 0;
}
