#include "corvane/system/crypto/sm2/sm2.h"

#include <cstdio>
#include <cstring>

#include <openssl/bn.h>

#include "corvane/common/crypto/rand.h"
#include "corvane/common/fault.h"
#include "corvane/system/crypto/sm2/sm2_internal.h"
#include "corvane/system/crypto/sm2/sm2p256.h"

namespace corvane::sm2 {
namespace {

using crypto::Scalar;

// The group order n.
constexpr Scalar kOrder = {
    0xff, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x72, 0x03, 0xdf, 0x6b, 0x21, 0xc6, 0x05, 0x2b, 0x53, 0xbb, 0xf4, 0x09, 0x39, 0xd5, 0x41, 0x23};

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

// A BN_CTX frame: temporaries from Get() live until the frame ends.
class Frame {
 public:
  Frame() : ctx_(BN_CTX_secure_new()) {
    if (ctx_ != nullptr) BN_CTX_start(ctx_);
  }
  ~Frame() {
    if (ctx_ != nullptr) {
      BN_CTX_end(ctx_);
      BN_CTX_free(ctx_);
    }
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  BN_CTX* ctx() const { return ctx_; }
  BIGNUM* Get() { return ctx_ == nullptr ? nullptr : BN_CTX_get(ctx_); }

 private:
  BN_CTX* ctx_;
};

BIGNUM* Load(const Scalar& v, BIGNUM* out) {
  return out == nullptr ? nullptr : BN_bin2bn(v.data(), 32, out);
}
bool Store(const BIGNUM* v, Scalar* out) { return BN_bn2binpad(v, out->data(), 32) == 32; }

// Appends size - len(src) zero bytes (none if src is as long or longer), then src.
void paddedAppend(size_t size, std::string* dst, ByteView src) {
  if (src.size() < size) dst->append(size - src.size(), '\0');
  dst->append(src);
}

ByteView View(const Scalar& v) { return ByteView(reinterpret_cast<const char*>(v.data()), 32); }

// 0x04 ‖ x ‖ y, each coordinate padded to 32 bytes.
std::string SerializePublicKey(const internal::AffinePoint& p) {
  std::string out = "\x04";
  paddedAppend(32, &out, View(p.x));
  paddedAppend(32, &out, View(p.y));
  return out;
}

// The point of a 65-byte key: x = bytes 1-32, y = bytes 33-64; byte 0 is not
// examined. Fails for coordinates of p or more and points off the curve.
Result<internal::AffinePoint> parsePubKey(ByteView key) {
  if (key.size() != kPubKeyLen) return Fail("pubkey length is wrong");
  internal::AffinePoint p;
  std::memcpy(p.x.data(), key.data() + 1, 32);
  std::memcpy(p.y.data(), key.data() + 33, 32);
  if (!internal::IsOnCurve(p)) return Fail("pubkey is not a point of the curve");
  return p;
}

bool InRange(const Scalar& v) {
  const Scalar zero{};
  return v != zero && v < kOrder;
}

// The equation of GM/T 0003.2 verification: with t = r + s mod n and
// (x1, y1) = s·G + t·P, valid when e + x1 = r mod n.
bool VerifyPoint(const internal::AffinePoint& pub, const Scalar& e, const Scalar& r,
                 const Scalar& s) {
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
  if (!internal::ShamirX(s, pub, t, &x1)) return false;
  if (!Load(x1, bx) || !BN_mod_add(bx, be, bx, o.n, f.ctx())) return false;
  return BN_cmp(bx, br) == 0;
}

// d mod n and (1 + d)^-1 mod n; false when 1 + d has no inverse.
bool KeyScalars(const Scalar& key, BIGNUM* d, BIGNUM* inv, Frame& f) {
  const Order& o = N();
  BIGNUM* raw = Load(key, f.Get());
  BIGNUM* dp1 = f.Get();
  if (raw == nullptr || dp1 == nullptr || d == nullptr || inv == nullptr) return false;
  BN_set_flags(dp1, BN_FLG_CONSTTIME);
  if (!BN_nnmod(d, raw, o.n, f.ctx()) || !BN_copy(dp1, d) || !BN_add_word(dp1, 1) ||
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
  BIGNUM* k = f.Get();
  BIGNUM* x1 = f.Get();
  BIGNUM* r = f.Get();
  BIGNUM* s = f.Get();
  BIGNUM* tmp = f.Get();
  if (tmp == nullptr || be == nullptr) return false;
  BN_set_flags(k, BN_FLG_CONSTTIME);
  Scalar kbytes;
  internal::AffinePoint kg;
  // A fresh nonce is drawn again in the rare cases where r or s is unusable.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (k_given != nullptr) {
      if (attempt > 0 || !InRange(*k_given) || !Load(*k_given, k)) return false;
    } else if (!BN_priv_rand_range(k, o.n)) {
      return false;  // no system randomness
    }
    if (BN_is_zero(k) || !Store(k, &kbytes)) continue;
    // k·G in constant time (the nonce is secret).
    if (!internal::ScalarBaseMult(kbytes, &kg)) continue;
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
    return Store(r, r_out) && Store(s, s_out);
  }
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

namespace internal {

bool KeyInverse(const Scalar& d, Scalar* d_mod_n, Scalar* inverse) {
  Frame f;
  BIGNUM* bd = f.Get();
  BIGNUM* inv = f.Get();
  return KeyScalars(d, bd, inv, f) && Store(bd, d_mod_n) && Store(inv, inverse);
}

bool SignWithInverse(const Scalar& d_mod_n, const Scalar& inverse, const Scalar& e, Scalar* r,
                     Scalar* s, const Scalar* k) {
  Frame f;
  BIGNUM* bd = Load(d_mod_n, f.Get());
  BIGNUM* inv = Load(inverse, f.Get());
  if (bd == nullptr || inv == nullptr) return false;
  BN_set_flags(bd, BN_FLG_CONSTTIME);
  return SignBn(bd, inv, e, k, r, s, f);
}

bool SignDigest(const Scalar& d, const Scalar& e, Scalar* r, Scalar* s, const Scalar* k) {
  Scalar dn, inv;
  return KeyInverse(d, &dn, &inv) && SignWithInverse(dn, inv, e, r, s, k);
}

bool VerifyDigest(ByteView pub, const Scalar& e, const Scalar& r, const Scalar& s) {
  auto pt = parsePubKey(pub);
  return pt && VerifyPoint(*pt, e, r, s);
}

}  // namespace internal

Result<crypto::PrivKeyPtr> Driver::GenKey() const {
  // The bytes as a number and back give the same 32 bytes.
  return PrivKeyFromBytes(crypto::CRandBytes(kPrivKeyLen));
}

Result<crypto::PrivKeyPtr> Driver::PrivKeyFromBytes(ByteView b) const {
  if (b.size() != kPrivKeyLen) return Fail("invalid priv key byte");
  Scalar d;
  std::memcpy(d.data(), b.data(), d.size());
  return std::make_shared<PrivKeySM2>(d);
}

Result<crypto::PubKeyPtr> Driver::PubKeyFromBytes(ByteView b) const {
  if (b.size() != kPubKeyLen) return Fail("invalid pub key byte");
  std::array<uint8_t, kPubKeyLen> key;
  std::memcpy(key.data(), b.data(), key.size());
  return std::make_shared<PubKeySM2>(key);
}

Result<crypto::SignaturePtr> Driver::SignatureFromBytes(ByteView b) const {
  auto cert = crypto::ReadCertSignature(b);
  if (cert && !cert->Cert.empty()) return std::make_shared<SignatureSM2>(cert->Signature);
  return std::make_shared<SignatureSM2>(std::string(b));
}

PrivKeySM2::PrivKeySM2(const Scalar& d) : d_(d) {
  can_sign_ = internal::KeyInverse(d_, &d_mod_n_, &inverse_);
}

std::string PrivKeySM2::Bytes() const { return crypto::ToBytes(d_); }

bool PrivKeySM2::Equals(const crypto::PrivKey& other) const {
  // Compared in place: no copies of the secret.
  const auto* o = dynamic_cast<const PrivKeySM2*>(&other);
  return o != nullptr && o->d_ == d_;
}

crypto::PubKeyPtr PrivKeySM2::PubKey() const {
  // d·G; d of n or more acts as d mod n, and a multiple of n (infinity) has
  // no coordinates, written as zeros.
  internal::AffinePoint p{};
  if (!internal::ScalarBaseMult(d_, &p)) p = internal::AffinePoint{};
  const std::string bytes = SerializePublicKey(p);
  std::array<uint8_t, kPubKeyLen> key;
  std::memcpy(key.data(), bytes.data(), key.size());
  return std::make_shared<PubKeySM2>(key);
}

crypto::SignaturePtr PrivKeySM2::Sign(ByteView msg) const {
  const std::string digest = crypto::Sm3Hash(msg);
  Scalar e, r, s;
  std::memcpy(e.data(), digest.data(), e.size());
  if (!can_sign_ || !internal::SignWithInverse(d_mod_n_, inverse_, e, &r, &s)) return nullptr;
  return std::make_shared<SignatureSM2>(Serialize(r, s));
}

std::string PrivKeySM2::String() const { return "PrivKeySM2{*****}"; }

PubKeySM2::PubKeySM2(const std::array<uint8_t, kPubKeyLen>& key) : key_(key) {}

std::string PubKeySM2::Bytes() const { return crypto::ToBytes(key_); }

bool PubKeySM2::Equals(const crypto::PubKey& other) const {
  return crypto::SameTypeAndBytes(*this, other);
}

std::string PubKeySM2::KeyString() const { return crypto::UpperHex(Bytes()); }

std::string PubKeySM2::String() const { return "PubKeySM2{" + KeyString() + "}"; }

bool PubKeySM2::VerifyBytes(ByteView msg, const crypto::Signature& sig) const {
  const auto* s = dynamic_cast<const SignatureSM2*>(&crypto::Unwrap<SignatureS>(sig));
  if (s == nullptr) {
    std::fputs("convert failed\n", stdout);
    return false;
  }
  auto point = parsePubKey(Bytes());
  if (!point) {
    std::fputs("parse pubkey failed\n", stdout);
    return false;
  }
  auto rs = Deserialize(s->bytes());
  if (!rs) {
    std::fputs("unmarshal sign failed", stdout);
    return false;
  }
  const std::string digest = crypto::Sm3Hash(msg);
  Scalar e;
  std::memcpy(e.data(), digest.data(), e.size());
  return VerifyPoint(*point, e, rs->r, rs->s);
}

void RegisterDriver() {
  crypto::Register(kName, std::make_shared<Driver>());
  crypto::RegisterType(kName, kType);
}

}  // namespace corvane::sm2
