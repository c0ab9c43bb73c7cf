// Run under valgrind's memcheck: the seed is marked as undefined memory, so
// any branch or table index that depends on it (or on anything computed from
// it) is reported as a use of an uninitialised value. Key derivation and
// signing must produce no such report. The outputs are public and are
// declared defined before they are checked.
#include <valgrind/memcheck.h>

#include <array>
#include <cstdio>

#include "corvane/common/ed25519/ed25519.h"
#include "corvane/common/ed25519/edwards25519/edwards25519.h"

int main() {
  namespace ed = corvane::ed25519;
  corvane::edwards25519::InitTables();  // public data, built before the secret appears
  std::array<uint8_t, ed::kPrivateKeySize> priv{};
  for (size_t i = 0; i < ed::kSeedSize; ++i) priv[i] = static_cast<uint8_t>(0x5a ^ (i * 37));

  VALGRIND_MAKE_MEM_UNDEFINED(priv.data(), ed::kSeedSize);
  ed::PublicKeyBytes pub = ed::MakePublicKey(priv);
  VALGRIND_MAKE_MEM_DEFINED(pub.data(), pub.size());
  VALGRIND_MAKE_MEM_DEFINED(priv.data() + ed::kSeedSize, ed::kPublicKeySize);

  const char msg[] = "constant-time check";
  ed::SignatureBytes sig = ed::Sign(priv, corvane::ByteView(msg, sizeof msg - 1));
  VALGRIND_MAKE_MEM_DEFINED(sig.data(), sig.size());

  if (!ed::Verify(pub, corvane::ByteView(msg, sizeof msg - 1), sig)) {
    std::fprintf(stderr, "signature does not verify\n");
    return 1;
  }
  return 0;
}
