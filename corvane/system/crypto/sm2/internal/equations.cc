#include "corvane/system/crypto/sm2/internal/equations.h"

#include <cstring>

#include <openssl/bn.h>

#include "corvane/common/crypto/secret.h"
#include "corvane/common/fault.h"

namespace corvane::sm2::internal {
namespace {

// The group order n and what inversion modulo n needs, made once.
struct Order {
  BIGNUM* n;
  BIGNUM* n_minus_2;  // exponent of inversion modulo n
  BN_MONT_CTX* mont_n;
};

const Order& N() {
  static const Order order = [] {
    Order o{};
    BN_CTX* ctx = BN_CTX_new();
    o.n = BN_bin2bn(kOrder.data(), 32, nullptr);
    o.n_minus_2 = BN_dup(o.n);
    o.mont_n = BN_MONT_CTX_new();
    if (ctx == nullptr || o.n == nullptr || o.n_minus_2 == nullptr || o.mont_n == nullptr ||
        !BN_sub_word(o.n_minus_2, 2) || !BN_MONT_CTX_set(o.mont_n, o.n, ctx)) {
      Fault("sm2: cannot set up the group order");
    }
    BN_CTX_free(ctx);
    return o;
  }();
  return order;
}

// A BN_CTX frame on the secure heap: temporaries from Get() live until the
// frame ends; those from GetSecret() are also cleared then.
class Frame {
 public:
  Frame() : ctx_(BN_CTX_secure_new()) {
    if (ctx_ != nullptr) BN_CTX_start(ctx_);
  }
  ~Frame() {
    for (int i = 0; i < secrets_; ++i) BN_clear(secret_[i]);
    if (ctx_ != nullptr) {
      BN_CTX_end(ctx_);
      BN_CTX_free(ctx_);
    }
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  BN_CTX* ctx() const { return ctx_; }
  BIGNUM* Get() { return ctx_ == nullptr ? nullptr : BN_CTX_get(ctx_); }
  // A temporary for secret values, set to compute in constant time.
  BIGNUM* GetSecret() {
    BIGNUM* b = Get();
    if (b == nullptr || secrets_ == kMaxSecrets) return nullptr;
    BN_set_flags(b, BN_FLG_CONSTTIME);
    secret_[secrets_++] = b;
    return b;
  }

 private:
  static constexpr int kMaxSecrets = 8;
  BN_CTX* ctx_;
  BIGNUM* secret_[kMaxSecrets] = {};
  int secrets_ = 0;
};

BIGNUM* Load(const Scalar& v, BIGNUM* out) {
  return out == nullptr ? nullptr : BN_bin2bn(v.data(), 32, out);
}
bool Store(const BIGNUM* v, Scalar* out) { return BN_bn2binpad(v, out->data(), 32) == 32; }

bool InRange(const Scalar& v) {
  const Scalar zero{};
  return v != zero && v < kOrder;
}

// d mod n and (1 + d)^-1 mod n; false for the keys that cannot sign: 1 + d
// without an inverse (d = n - 1), and d = 0 mod n, whose public point is at
// infinity, so that no signature it made could ever verify.
bool KeyScalars(const Scalar& key, BIGNUM* d, BIGNUM* inv, Frame& f) {
  const Order& o = N();
  BIGNUM* raw = Load(key, f.GetSecret());
  BIGNUM* dp1 = f.GetSecret();
  if (raw == nullptr || dp1 == nullptr || d == nullptr || inv == nullptr) return false;
  if (!BN_nnmod(d, raw, o.n, f.ctx()) || BN_is_zero(d) || !BN_copy(dp1, d) || !BN_add_word(dp1, 1) ||
      !BN_nnmod(dp1, dp1, o.n, f.ctx()) || BN_is_zero(dp1)) {
    return false;
  }
  // Fermat inversion (n is prime), in constant time: d is secret.
  return BN_mod_exp_mont_consttime(inv, dp1, o.n_minus_2, o.n, f.ctx(), o.mont_n) == 1;
}

// GM/T 0003.2 A3-A7 with `inv` = (1 + d)^-1 mod n already known.
bool SignBn(const BIGNUM* d, const BIGNUM* inv, const Scalar& e, const Scalar* k_given,
            Scalar* r_out, Scalar* s_out, Frame& f) {
  const Order& o = N();
  BIGNUM* be = Load(e, f.Get());
  BIGNUM* k = f.GetSecret();
  BIGNUM* x1 = f.Get();
  BIGNUM* r = f.Get();
  BIGNUM* s = f.Get();
  BIGNUM* tmp = f.GetSecret();
  if (tmp == nullptr || be == nullptr) return false;
  crypto::SecretBytes<32> kbytes;
  AffinePoint kg;
  // A fresh nonce is drawn again in the rare cases where r or s is unusable.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (k_given != nullptr) {
      if (attempt > 0 || !InRange(*k_given) || !Load(*k_given, k)) return false;
    } else if (!BN_priv_rand_range(k, o.n)) {
      return false;  // no system randomness
    }
    if (BN_is_zero(k) || !Store(k, &kbytes.bytes())) continue;
    // k·G in constant time (the nonce is secret).
    if (!ScalarBaseMult(kbytes.bytes(), &kg)) continue;
    if (!Load(kg.x, x1) || !BN_mod_add(r, be, x1, o.n, f.ctx())) return false;
    if (BN_is_zero(r)) continue;
    if (!BN_add(tmp, r, k)) return false;
    if (BN_cmp(tmp, o.n) == 0) continue;
    // s = (1 + d)^-1 · (k - r·d) mod n
    if (!BN_mod_mul(tmp, r, d, o.n, f.ctx()) || !BN_mod_sub(tmp, k, tmp, o.n, f.ctx()) ||
        !BN_mod_mul(s, inv, tmp, o.n, f.ctx())) {
      return false;
    }
    if (BN_is_zero(s)) continue;
    crypto::Wipe(&kg, sizeof kg);
    return Store(r, r_out) && Store(s, s_out);
  }
  crypto::Wipe(&kg, sizeof kg);
  return false;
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

bool KeyInverse(const Scalar& d, Scalar* d_mod_n, Scalar* inverse) {
  Frame f;
  BIGNUM* bd = f.GetSecret();
  BIGNUM* inv = f.GetSecret();
  return KeyScalars(d, bd, inv, f) && Store(bd, d_mod_n) && Store(inv, inverse);
}

bool SignWithInverse(const Scalar& d_mod_n, const Scalar& inverse, const Scalar& e, Scalar* r,
                     Scalar* s, const Scalar* k) {
  Frame f;
  BIGNUM* bd = Load(d_mod_n, f.GetSecret());
  BIGNUM* inv = Load(inverse, f.GetSecret());
  if (bd == nullptr || inv == nullptr) return false;
  return SignBn(bd, inv, e, k, r, s, f);
}

bool SignDigest(const Scalar& d, const Scalar& e, Scalar* r, Scalar* s, const Scalar* k) {
  crypto::SecretBytes<32> dn, inv;
  return KeyInverse(d, &dn.bytes(), &inv.bytes()) &&
         SignWithInverse(dn.bytes(), inv.bytes(), e, r, s, k);
}

bool VerifyPoint(const AffinePoint& pub, const Scalar& e, const Scalar& r, const Scalar& s) {
  if (!InRange(r) || !InRange(s)) return false;
  Frame f;
  const Order& o = N();
  BIGNUM* be = Load(e, f.Get());
  BIGNUM* br = Load(r, f.Get());
  BIGNUM* bs = Load(s, f.Get());
  BIGNUM* bt = f.Get();
  BIGNUM* bx = f.Get();
  if (be == nullptr || br == nullptr || bs == nullptr || bx == nullptr) return false;
  Scalar t, x1;
  if (!BN_mod_add(bt, br, bs, o.n, f.ctx()) || BN_is_zero(bt) || !Store(bt, &t)) return false;
  if (!DoubleScalarMultBaseXVartime(t, pub, s, &x1)) return false;
  if (!Load(x1, bx) || !BN_mod_add(bx, be, bx, o.n, f.ctx())) return false;
  return BN_cmp(bx, br) == 0;
}

bool VerifyDigest(ByteView pub, const Scalar& e, const Scalar& r, const Scalar& s) {
  auto pt = parsePubKey(pub);
  return pt && VerifyPoint(*pt, e, r, s);
}

}  // namespace corvane::sm2::internal
