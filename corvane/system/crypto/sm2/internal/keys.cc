/*
 * Derives a public key from a private scalar, signs messages and verifies signatures. Constructing
 * the private key prepares the scalars that signing reuses. Signing and verifying both take e from
 * the SM3 digest of the message, so a change to one must be matched in the other. Signing reports
 * failure as null, verifying as false.
 */
#include "corvane/system/crypto/sm2/internal/keys.h"

#include <cstring>

#include "corvane/common/output.h"
#include "corvane/system/crypto/sm2/internal/equations.h"
#include "corvane/system/crypto/sm2/internal/sm2p256.h"

namespace corvane::sm2::internal {
namespace {

ByteView View(const uint8_t* p, size_t n) { return ByteView(reinterpret_cast<const char*>(p), n); }

// Appends size - len(src) zero bytes (none if src is as long or longer), then src.
void paddedAppend(size_t size, std::string* dst, ByteView src) {
  // The test keeps the unsigned subtraction from wrapping: a 31-byte src gets one zero, a 33-byte
  // src none.
  if (src.size() < size) dst->append(size - src.size(), '\0');
  dst->append(src);
}

// 0x04 ‖ x ‖ y, each coordinate padded to 32 bytes.
std::string SerializePublicKey(const AffinePoint& p) {
  std::string out = "\x04";
  paddedAppend(32, &out, View(p.x.data(), p.x.size()));
  paddedAppend(32, &out, View(p.y.data(), p.y.size()));
  return out;
}

}  // namespace

PrivKeySM2::PrivKeySM2(ByteView key) : key_(key) {
  can_sign_ = KeyScalars(key_.bytes(), &inverse_.bytes(), &inverse_d_.bytes());
}

bool PrivKeySM2::Equals(const crypto::PrivKey& other) const {
  const auto* o = dynamic_cast<const PrivKeySM2*>(&other);
  return o != nullptr && o->key_.Equals(key_);
}

crypto::PubKeyPtr PrivKeySM2::PubKey() const {
  // d·G; d of n or more acts as d mod n, and a multiple of n (infinity) has
  // no coordinates, written as zeros.
  AffinePoint p{};
  if (!ScalarBaseMult(key_.bytes(), &p)) p = AffinePoint{};
  return std::make_shared<const PubKeySM2>(SerializePublicKey(p));
}

crypto::SignaturePtr PrivKeySM2::Sign(ByteView msg) const {
  const std::string digest = crypto::Sm3Hash(msg);
  Scalar e, r, s;
  std::memcpy(e.data(), digest.data(), e.size());
  // can_sign_ is tested first, so scalars without a valid inverse are never used. For d = n - 1, 1
  // + d is 0 modulo n and signing gives null.
  if (!can_sign_ || !SignWithKeyScalars(inverse_.bytes(), inverse_d_.bytes(), e, &r, &s)) {
    return nullptr;
  }
  return std::make_shared<const SignatureSM2>(Serialize(r, s));
}

std::string PrivKeySM2::String() const { return "PrivKeySM2{*****}"; }

// Copies 65 bytes without consulting key.size(), so the caller must have checked the length.
PubKeySM2::PubKeySM2(ByteView key) { std::memcpy(key_.data(), key.data(), key_.size()); }

bool PubKeySM2::Equals(const crypto::PubKey& other) const {
  const auto* o = dynamic_cast<const PubKeySM2*>(&other);
  return o != nullptr && o->key_ == key_;
}

std::string PubKeySM2::KeyString() const { return crypto::UpperHex(Bytes()); }

bool PubKeySM2::VerifyBytes(ByteView msg, const crypto::Signature& sig) const {
  // The pointer form of dynamic_cast yields null for another driver's signature instead of
  // throwing.
  const auto* s = dynamic_cast<const SignatureSM2*>(&crypto::Unwrap<SignatureS>(sig));
  if (s == nullptr) {
    Output().Write(OutputStream::kStdout, "convert failed\n");
    return false;
  }
  // The constructor accepts any 65 bytes, so the point has to be parsed here before the equation
  // uses it.
  auto point = parsePubKey(View(key_.data(), key_.size()));
  if (!point) {
    Output().Write(OutputStream::kStdout, "parse pubkey failed\n");
    return false;
  }
  auto rs = Deserialize(s->bytes());
  if (!rs) {
    Output().Write(OutputStream::kStdout, "unmarshal sign failed");
    return false;
  }
  const std::string digest = crypto::Sm3Hash(msg);
  Scalar e;
  std::memcpy(e.data(), digest.data(), e.size());
  return VerifyPoint(*point, e, rs->r, rs->s);
}

std::string PubKeySM2::String() const { return "PubKeySM2{" + KeyString() + "}"; }

}  // namespace corvane::sm2::internal
