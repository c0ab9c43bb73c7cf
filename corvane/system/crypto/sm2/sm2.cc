#include "corvane/system/crypto/sm2/sm2.h"

#include <cstdio>
#include <cstring>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include "corvane/common/crypto/rand.h"
#include "corvane/common/fault.h"
#include "corvane/system/crypto/sm2/sm2_internal.h"

namespace corvane::sm2 {
namespace {

using crypto::Scalar;

// The group order n.
constexpr Scalar kOrder = {
    0xff, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x72, 0x03, 0xdf, 0x6b, 0x21, 0xc6, 0x05, 0x2b, 0x53, 0xbb, 0xf4, 0x09, 0x39, 0xd5, 0x41, 0x23};

// The recommended curve, made once and only read afterwards.
struct Curve {
  EC_GROUP* group;
  const BIGNUM* n;
  BIGNUM* p;
  BIGNUM* n_minus_2;  // exponent of inversion modulo n
  BN_MONT_CTX* mont_n;
};

const Curve& Sm2() {
  static const Curve curve = [] {
    Curve c{};
    BN_CTX* ctx = BN_CTX_new();
    c.group = EC_GROUP_new_by_curve_name(NID_sm2);
    c.p = BN_new();
    c.n_minus_2 = BN_new();
    c.mont_n = BN_MONT_CTX_new();
    if (ctx == nullptr || c.group == nullptr || c.p == nullptr || c.n_minus_2 == nullptr ||
        c.mont_n == nullptr || !EC_GROUP_get_curve(c.group, c.p, nullptr, nullptr, ctx)) {
      Fault("sm2: cannot set up the recommended curve");
    }
    c.n = EC_GROUP_get0_order(c.group);
    if (!BN_copy(c.n_minus_2, c.n) || !BN_sub_word(c.n_minus_2, 2) ||
        !BN_MONT_CTX_set(c.mont_n, c.n, ctx)) {
      Fault("sm2: cannot set up the recommended curve");
    }
    BN_CTX_free(ctx);
    return c;
  }();
  return curve;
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

struct PointDeleter {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
using PointPtr = std::unique_ptr<EC_POINT, PointDeleter>;

BIGNUM* Load(const Scalar& v, BIGNUM* out) { return BN_bin2bn(v.data(), 32, out); }
bool Store(const BIGNUM* v, Scalar* out) { return BN_bn2binpad(v, out->data(), 32) == 32; }

// Appends size - len(src) zero bytes (none if src is as long or longer), then src.
void paddedAppend(size_t size, std::string* dst, ByteView src) {
  if (src.size() < size) dst->append(size - src.size(), '\0');
  dst->append(src);
}

std::string BnBytes(const BIGNUM* v) {
  std::string s(static_cast<size_t>(BN_num_bytes(v)), '\0');
  BN_bn2bin(v, reinterpret_cast<unsigned char*>(s.data()));
  return s;
}

// 0x04 ‖ x ‖ y, coordinates padded to 32 bytes; the point at infinity has
// no coordinates and is written as zeros.
std::string SerializePublicKey(const EC_POINT* pt, Frame& f) {
  BIGNUM* x = f.Get();
  BIGNUM* y = f.Get();
  std::string out = "\x04";
  if (y == nullptr || !EC_POINT_get_affine_coordinates(Sm2().group, pt, x, y, f.ctx())) {
    out.append(64, '\0');
    return out;
  }
  paddedAppend(32, &out, BnBytes(x));
  paddedAppend(32, &out, BnBytes(y));
  return out;
}

// The point of a 65-byte key: x = bytes 1-32, y = bytes 33-64; byte 0 is not
// examined. Fails for coordinates of p or more and points off the curve.
Result<PointPtr> parsePubKey(ByteView key, Frame& f) {
  if (key.size() != kPubKeyLen) return Fail("pubkey length is wrong");
  const Curve& c = Sm2();
  BIGNUM* x = f.Get();
  BIGNUM* y = f.Get();
  PointPtr pt(EC_POINT_new(c.group));
  if (y == nullptr || pt == nullptr) return Fail("out of memory");
  BN_bin2bn(reinterpret_cast<const unsigned char*>(key.data()) + 1, 32, x);
  BN_bin2bn(reinterpret_cast<const unsigned char*>(key.data()) + 33, 32, y);
  if (BN_cmp(x, c.p) >= 0 || BN_cmp(y, c.p) >= 0) return Fail("pubkey coordinate out of range");
  // Setting affine coordinates tests that the point is on the curve.
  if (!EC_POINT_set_affine_coordinates(c.group, pt.get(), x, y, f.ctx())) {
    return Fail("pubkey is not on the curve");
  }
  return pt;
}

bool InRange(const BIGNUM* v) { return !BN_is_zero(v) && BN_cmp(v, Sm2().n) < 0; }

// The equation of GM/T 0003.2 verification: with t = r + s mod n and
// (x1, y1) = s·G + t·P, valid when e + x1 = r mod n.
bool VerifyPoint(const EC_POINT* pub, const Scalar& e, const Scalar& r, const Scalar& s,
                 Frame& f) {
  const Curve& c = Sm2();
  BIGNUM* be = Load(e, f.Get());
  BIGNUM* br = Load(r, f.Get());
  BIGNUM* bs = Load(s, f.Get());
  BIGNUM* t = f.Get();
  BIGNUM* x1 = f.Get();
  BIGNUM* v = f.Get();
  if (v == nullptr || be == nullptr || br == nullptr || bs == nullptr) return false;
  if (!InRange(br) || !InRange(bs)) return false;
  if (!BN_mod_add(t, br, bs, c.n, f.ctx()) || BN_is_zero(t)) return false;
  PointPtr q(EC_POINT_new(c.group));
  if (q == nullptr || !EC_POINT_mul(c.group, q.get(), bs, pub, t, f.ctx()) ||
      EC_POINT_is_at_infinity(c.group, q.get()) ||
      !EC_POINT_get_affine_coordinates(c.group, q.get(), x1, nullptr, f.ctx()) ||
      !BN_mod_add(v, be, x1, c.n, f.ctx())) {
    return false;
  }
  return BN_cmp(v, br) == 0;
}

// GM/T 0003.2 A3-A7 with `inv` = (1 + d)^-1 mod n already known.
bool SignWithInverse(const BIGNUM* d, const BIGNUM* inv, const Scalar& e, const Scalar* k_given,
                     Scalar* r_out, Scalar* s_out, Frame& f) {
  const Curve& c = Sm2();
  BIGNUM* be = Load(e, f.Get());
  BIGNUM* k = f.Get();
  BIGNUM* x1 = f.Get();
  BIGNUM* r = f.Get();
  BIGNUM* s = f.Get();
  BIGNUM* tmp = f.Get();
  PointPtr kg(EC_POINT_new(c.group));
  if (tmp == nullptr || be == nullptr || kg == nullptr) return false;
  BN_set_flags(k, BN_FLG_CONSTTIME);
  // A fresh nonce is drawn again in the rare cases where r or s is unusable.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (k_given != nullptr) {
      if (attempt > 0 || !Load(*k_given, k) || !InRange(k)) return false;
    } else if (!BN_priv_rand_range(k, c.n)) {
      return false;  // no system randomness
    }
    if (BN_is_zero(k)) continue;
    // k·G on the constant-time ladder (the nonce is secret).
    if (!EC_POINT_mul(c.group, kg.get(), k, nullptr, nullptr, f.ctx()) ||
        !EC_POINT_get_affine_coordinates(c.group, kg.get(), x1, nullptr, f.ctx()) ||
        !BN_mod_add(r, be, x1, c.n, f.ctx())) {
      return false;
    }
    if (BN_is_zero(r)) continue;
    if (!BN_add(tmp, r, k)) return false;
    if (BN_cmp(tmp, c.n) == 0) continue;
    // s = (1 + d)^-1 · (k - r·d) mod n
    if (!BN_mod_mul(tmp, r, d, c.n, f.ctx()) || !BN_mod_sub(tmp, k, tmp, c.n, f.ctx()) ||
        !BN_mod_mul(s, inv, tmp, c.n, f.ctx())) {
      return false;
    }
    if (BN_is_zero(s)) continue;
    return Store(r, r_out) && Store(s, s_out);
  }
  return false;
}

// d mod n and (1 + d)^-1 mod n; false when 1 + d has no inverse.
bool KeyScalars(const Scalar& key, BIGNUM* d, BIGNUM* inv, Frame& f) {
  const Curve& c = Sm2();
  BIGNUM* raw = Load(key, f.Get());
  BIGNUM* dp1 = f.Get();
  if (raw == nullptr || dp1 == nullptr || d == nullptr || inv == nullptr) return false;
  BN_set_flags(dp1, BN_FLG_CONSTTIME);
  if (!BN_nnmod(d, raw, c.n, f.ctx()) || !BN_copy(dp1, d) || !BN_add_word(dp1, 1) ||
      !BN_nnmod(dp1, dp1, c.n, f.ctx()) || BN_is_zero(dp1)) {
    return false;
  }
  // Fermat inversion (n is prime), in constant time: d is secret.
  return BN_mod_exp_mont_consttime(inv, dp1, c.n_minus_2, c.n, f.ctx(), c.mont_n) == 1;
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

bool SignDigest(const Scalar& d, const Scalar& e, Scalar* r, Scalar* s, const Scalar* k) {
  Frame f;
  BIGNUM* bd = f.Get();
  BIGNUM* inv = f.Get();
  return KeyScalars(d, bd, inv, f) && SignWithInverse(bd, inv, e, k, r, s, f);
}

bool VerifyDigest(ByteView pub, const Scalar& e, const Scalar& r, const Scalar& s) {
  Frame f;
  auto pt = parsePubKey(pub, f);
  return pt && VerifyPoint(pt->get(), e, r, s, f);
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

PrivKeySM2::PrivKeySM2(const Scalar& d) : d_(d) {}

std::string PrivKeySM2::Bytes() const {
  return std::string(reinterpret_cast<const char*>(d_.data()), d_.size());
}

bool PrivKeySM2::Equals(const crypto::PrivKey& other) const {
  const auto* o = dynamic_cast<const PrivKeySM2*>(&other);
  return o != nullptr && o->d_ == d_;
}

crypto::PubKeyPtr PrivKeySM2::PubKey() const {
  Frame f;
  const Curve& c = Sm2();
  BIGNUM* raw = Load(d_, f.Get());
  BIGNUM* d = f.Get();
  PointPtr pt(EC_POINT_new(c.group));
  std::string bytes;
  if (d != nullptr && raw != nullptr && pt != nullptr && BN_nnmod(d, raw, c.n, f.ctx())) {
    BN_set_flags(d, BN_FLG_CONSTTIME);
    if (EC_POINT_mul(c.group, pt.get(), d, nullptr, nullptr, f.ctx())) {
      bytes = SerializePublicKey(pt.get(), f);
    }
  }
  if (bytes.size() != kPubKeyLen) Fault("sm2: cannot compute a public key");
  std::array<uint8_t, kPubKeyLen> key;
  std::memcpy(key.data(), bytes.data(), key.size());
  return std::make_shared<PubKeySM2>(key);
}

crypto::SignaturePtr PrivKeySM2::Sign(ByteView msg) const {
  const std::string digest = crypto::Sm3Hash(msg);
  Scalar e, r, s;
  std::memcpy(e.data(), digest.data(), e.size());
  if (!internal::SignDigest(d_, e, &r, &s)) return nullptr;
  return std::make_shared<SignatureSM2>(Serialize(r, s));
}

std::string PrivKeySM2::String() const { return "PrivKeySM2{*****}"; }

PubKeySM2::PubKeySM2(const std::array<uint8_t, kPubKeyLen>& key) : key_(key), point_(nullptr) {
  // Parsed once here; a bytes value that is no point answers false later.
  Frame f;
  auto pt = parsePubKey(Bytes(), f);
  if (pt) point_ = pt->release();
}

PubKeySM2::~PubKeySM2() { EC_POINT_free(point_); }

std::string PubKeySM2::Bytes() const {
  return std::string(reinterpret_cast<const char*>(key_.data()), key_.size());
}

bool PubKeySM2::Equals(const crypto::PubKey& other) const {
  const auto* o = dynamic_cast<const PubKeySM2*>(&other);
  return o != nullptr && o->key_ == key_;
}

std::string PubKeySM2::KeyString() const { return crypto::UpperHex(Bytes()); }

std::string PubKeySM2::String() const { return "PubKeySM2{" + KeyString() + "}"; }

bool PubKeySM2::VerifyBytes(ByteView msg, const crypto::Signature& sig) const {
  const auto* s = dynamic_cast<const SignatureSM2*>(&crypto::Unwrap<SignatureS>(sig));
  if (s == nullptr) {
    std::fputs("convert failed\n", stdout);
    return false;
  }
  if (point_ == nullptr) {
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
  Frame f;
  return VerifyPoint(point_, e, rs->r, rs->s, f);
}

void RegisterDriver() {
  crypto::Register(kName, std::make_shared<Driver>());
  crypto::RegisterType(kName, kType);
}

}  // namespace corvane::sm2
