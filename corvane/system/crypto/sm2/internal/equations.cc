#include "corvane/system/crypto/sm2/internal/equations.h"

#include <cstring>

#include <openssl/rand.h>

#include "corvane/common/crypto/secret.h"
#include "corvane/system/crypto/sm2/internal/scalar.h"

namespace corvane::sm2::internal {
namespace {

bool InRange(const Scalar& v) {
  const Scalar zero{};
  return v != zero && v < kOrder;
}

// Wipes scalars that held secrets.
template <typename... T>
void WipeAll(T*... v) {
  (crypto::Wipe(v, sizeof *v), ...);
}

}  // namespace

std::string Serialize(const Scalar& r, const Scalar& s) {
  const auto view = [](const Scalar& v) {
    return ByteView(reinterpret_cast<const char*>(v.data()), v.size());
  };
  return crypto::SerializeDER(view(r), view(s));
}

Result<crypto::DERSignature> Deserialize(ByteView sig) {
  return crypto::DeserializeDER(sig, kOrder);
}

Result<AffinePoint> parsePubKey(ByteView key) {
  if (key.size() != 65) return Fail("pubkey length is wrong");
  AffinePoint p;
  std::memcpy(p.x.data(), key.data() + 1, 32);
  std::memcpy(p.y.data(), key.data() + 33, 32);
  if (!IsOnCurve(p)) return Fail("pubkey is not a point of the curve");
  return p;
}

bool KeyScalars(const Scalar& key, Scalar* inverse, Scalar* inverse_d) {
  Sc d = ScReduce(ScFromBytes(key));
  Sc dp1 = ScAdd(d, Sc{{1, 0, 0, 0}});
  // Keys that cannot sign: d ≡ n - 1 (1 + d has no inverse) and d ≡ 0
  // (the public point is at infinity, so no signature could verify). Which
  // keys those are is public anyway: they give no signatures.
  uint64_t unusable = ScIsZero(dp1) | ScIsZero(d);
  crypto::Declassify(&unusable, sizeof unusable);
  bool ok = unusable == 0;
  if (ok) {
    // Fermat inversion (n is prime) with a public exponent: constant time.
    Sc inv = ScMontInvert(ScToMont(dp1));
    Sc inv_d = ScMontMul(inv, ScToMont(d));
    *inverse = ScToBytes(inv);
    *inverse_d = ScToBytes(inv_d);
    WipeAll(&inv, &inv_d);
  }
  WipeAll(&d, &dp1);
  return ok;
}

// GM/T 0003.2 A3-A7. The values that become public (r, s and the rare
// rejections of a nonce) are declassified for the constant-time check
// before anything branches on them.
bool SignWithKeyScalars(const Scalar& inverse, const Scalar& inverse_d, const Scalar& e,
                        Scalar* r_out, Scalar* s_out, const Scalar* k_given) {
  Sc a = ScFromBytes(inverse), b = ScFromBytes(inverse_d);
  const Sc em = ScReduce(ScFromBytes(e));
  crypto::SecretBytes<32> kbytes;
  Sc k{};
  AffinePoint kg{};
  bool done = false;
  // A fresh nonce is drawn again in the rare cases where k, r or s is
  // unusable; a given nonce gets no second try.
  for (int attempt = 0; attempt < 100 && !done; ++attempt) {
    if (k_given != nullptr) {
      if (attempt > 0) break;
      kbytes.bytes() = *k_given;
    } else if (RAND_priv_bytes(kbytes.data(), 32) != 1) {
      break;  // no system randomness
    } else {
      // The drawn nonce is as secret as a given one.
      crypto::Classify(kbytes.data(), 32);
    }
    k = ScFromBytes(kbytes.bytes());
    uint64_t usable = ScLessThanN(k) & (ScIsZero(k) ^ 1);
    crypto::Declassify(&usable, sizeof usable);
    // k·G in constant time (the nonce is secret); never infinity for k in [1, n - 1].
    if (usable == 0 || !ScalarBaseMult(kbytes.bytes(), &kg)) continue;
    const Sc r = ScAdd(em, ScReduce(ScFromBytes(kg.x)));
    crypto::Declassify(&r, sizeof r);
    uint64_t r_plus_k_is_n = ScIsZero(ScAdd(r, k));
    crypto::Declassify(&r_plus_k_is_n, sizeof r_plus_k_is_n);
    if (ScIsZero(r) || r_plus_k_is_n) continue;
    // s = (1 + d)^-1·(k - r·d); a and b carry the Montgomery factor.
    const Sc s = ScSub(ScMontMul(a, k), ScMontMul(b, r));
    crypto::Declassify(&s, sizeof s);
    if (ScIsZero(s)) continue;
    *r_out = ScToBytes(r);
    *s_out = ScToBytes(s);
    done = true;
  }
  WipeAll(&a, &b, &k, &kg);
  return done;
}

bool SignDigest(const Scalar& d, const Scalar& e, Scalar* r, Scalar* s, const Scalar* k) {
  crypto::SecretBytes<32> inv, inv_d;
  return KeyScalars(d, &inv.bytes(), &inv_d.bytes()) &&
         SignWithKeyScalars(inv.bytes(), inv_d.bytes(), e, r, s, k);
}

bool VerifyPoint(const AffinePoint& pub, const Scalar& e, const Scalar& r, const Scalar& s) {
  if (!InRange(r) || !InRange(s)) return false;
  const Sc rs = ScFromBytes(r);
  const Sc t = ScAdd(rs, ScFromBytes(s));
  if (ScIsZero(t)) return false;
  // e + x1 ≡ r, that is x1 ≡ r - e (mod n).
  const Sc v = ScSub(rs, ScReduce(ScFromBytes(e)));
  return DoubleScalarMultBaseXEqualsVartime(ScToBytes(t), pub, s, ScToBytes(v));
}

bool VerifyDigest(ByteView pub, const Scalar& e, const Scalar& r, const Scalar& s) {
  auto pt = parsePubKey(pub);
  return pt && VerifyPoint(*pt, e, r, s);
}

}  // namespace corvane::sm2::internal
