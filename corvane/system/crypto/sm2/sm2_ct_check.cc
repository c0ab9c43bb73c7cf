// Run under valgrind's memcheck: the private key and the nonce are marked
// as undefined memory, so any branch or table index that depends on them
// (or on anything computed from them) is reported as a use of an
// uninitialised value. Setting up a key (its signing scalars and public
// key) and signing must produce no such report; the values that become
// public (the public key, r, s) are declassified by the code itself or
// below.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <string>

#include "corvane/system/crypto/sm2/internal/equations.h"
#include "corvane/system/crypto/sm2/internal/keys.h"

int main() {
  namespace in = corvane::sm2::internal;
  in::Scalar d, k, e;
  for (size_t i = 0; i < 32; ++i) {
    d[i] = static_cast<uint8_t>(0x5a ^ (i * 37));
    k[i] = static_cast<uint8_t>(0x3c ^ (i * 91));
    e[i] = static_cast<uint8_t>(i);
  }
  d[0] = k[0] = 0x7f;  // below n

  // The equations with a given nonce.
  VALGRIND_MAKE_MEM_UNDEFINED(d.data(), d.size());
  VALGRIND_MAKE_MEM_UNDEFINED(k.data(), k.size());
  in::Scalar inv, inv_d, r, s;
  in::AffinePoint pub;
  if (!in::KeyScalars(d, &inv, &inv_d) || !in::ScalarBaseMult(d, &pub) ||
      !in::SignWithKeyScalars(inv, inv_d, e, &r, &s, &k)) {
    std::fprintf(stderr, "signing failed\n");
    return 1;
  }
  VALGRIND_MAKE_MEM_DEFINED(&pub, sizeof pub);
  if (!in::VerifyPoint(pub, e, r, s)) {
    std::fprintf(stderr, "signature does not verify\n");
    return 1;
  }

  // The driver's key, with a nonce from the system source, which the
  // driver marks as secret itself as it draws it.
  std::string key(reinterpret_cast<const char*>(d.data()), d.size());
  VALGRIND_MAKE_MEM_UNDEFINED(key.data(), key.size());
  const in::PrivKeySM2 priv(key);
  auto pubkey = priv.PubKey();
  std::string pub_bytes = pubkey->Bytes();
  VALGRIND_MAKE_MEM_DEFINED(pub_bytes.data(), pub_bytes.size());
  auto sig = priv.Sign("constant-time check");
  if (sig == nullptr) {
    std::fprintf(stderr, "driver signing failed\n");
    return 1;
  }
  if (!in::PubKeySM2(pub_bytes).VerifyBytes("constant-time check", *sig)) {
    std::fprintf(stderr, "driver signature does not verify\n");
    return 1;
  }
  return 0;
}
