#include "corvane/system/crypto/secp256k1/internal/keys.h"

#include <cstring>

#include "corvane/common/crypto/der.h"
#include "corvane/common/crypto/internal/rand_bytes.h"
#include "corvane/common/crypto/rand.h"
#include "corvane/common/fault.h"

namespace corvane::secp256k1::internal {
namespace {

using Secret = crypto::SecretBytes<kPrivKeyLen>;

// The group order N.
constexpr crypto::Scalar kOrder = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                   0xff, 0xff, 0xff, 0xff, 0xfe, 0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48,
                                   0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};

// One context for the process, randomised once against side channels. All
// calls below take it const, which libsecp256k1 allows from any thread.
const secp256k1_context* Ctx() {
  static const secp256k1_context* const ctx = [] {
    secp256k1_context* c = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    if (c == nullptr) Fault("secp256k1: cannot create a context");
    const std::string seed = crypto::internal::randBytes(32);
    if (!secp256k1_context_randomize(c, reinterpret_cast<const uint8_t*>(seed.data()))) {
      Fault("secp256k1: cannot randomise the context");
    }
    return c;
  }();
  return ctx;
}

// The key as a valid secret scalar: d, or d - N when d >= N, chosen without
// a branch or an early exit on d. False when d is zero modulo N.
bool SecretScalar(const Secret& d, Secret* out) {
  int borrow = 0;
  for (int i = 31; i >= 0; --i) {
    const int v = d.bytes()[i] - kOrder[i] - borrow;
    borrow = (v >> 8) & 1;  // v lies in [-256, 255]
    out->bytes()[i] = static_cast<uint8_t>(v);
  }
  // A final borrow means d < N: keep d.
  const auto keep_d = static_cast<uint8_t>(0 - borrow);
  for (size_t i = 0; i < 32; ++i) {
    out->bytes()[i] = static_cast<uint8_t>((d.bytes()[i] & keep_d) | (out->bytes()[i] & ~keep_d));
  }
  return secp256k1_ec_seckey_verify(Ctx(), out->data()) == 1;
}

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

bool PrivKeySecp256k1::Equals(const crypto::PrivKey& other) const {
  const auto* o = dynamic_cast<const PrivKeySecp256k1*>(&other);
  return o != nullptr && o->key_.Equals(key_);
}

crypto::PubKeyPtr PrivKeySecp256k1::PubKey() const {
  std::array<uint8_t, kPubKeyLen> out{};
  Secret d;
  secp256k1_pubkey point;
  if (SecretScalar(key_, &d) && secp256k1_ec_pubkey_create(Ctx(), &point, d.data())) {
    size_t len = out.size();
    secp256k1_ec_pubkey_serialize(Ctx(), out.data(), &len, &point, SECP256K1_EC_COMPRESSED);
  }
  return std::make_shared<const PubKeySecp256k1>(crypto::ToBytes(out));
}

crypto::SignaturePtr PrivKeySecp256k1::Sign(ByteView msg) const {
  const std::string hash = crypto::Sha256(msg);
  Secret d;
  secp256k1_ecdsa_signature sig;
  if (!SecretScalar(key_, &d)) Fault("Error signing secp256k1private key is zero");
  // The default nonce function is RFC 6979 with HMAC-SHA256; libsecp256k1
  // produces low-s signatures and clears its nonce itself.
  if (!secp256k1_ecdsa_sign(Ctx(), &sig, U8(hash), d.data(), nullptr, nullptr)) {
    Fault("Error signing secp256k1signing failed");
  }
  uint8_t rs[64];
  secp256k1_ecdsa_signature_serialize_compact(Ctx(), rs, &sig);
  const ByteView r(reinterpret_cast<const char*>(rs), 32);
  const ByteView s(reinterpret_cast<const char*>(rs) + 32, 32);
  return std::make_shared<const SignatureSecp256k1>(crypto::SerializeDER(r, s));
}

std::string PrivKeySecp256k1::String() const { return "PrivKeySecp256k1{*****}"; }

PubKeySecp256k1::PubKeySecp256k1(ByteView key) {
  std::memcpy(key_.data(), key.data(), key_.size());
  // Parsed once here, so that verification does not decompress every time.
  // Only the compressed prefixes 0x02 and 0x03 parse at this length.
  parsed_ = secp256k1_ec_pubkey_parse(Ctx(), &point_, key_.data(), key_.size()) == 1;
}

bool PubKeySecp256k1::Equals(const crypto::PubKey& other) const {
  const auto* o = dynamic_cast<const PubKeySecp256k1*>(&other);
  return o != nullptr && o->key_ == key_;
}

std::string PubKeySecp256k1::KeyString() const { return crypto::UpperHex(Bytes()); }

bool PubKeySecp256k1::VerifyBytes(ByteView msg, const crypto::Signature& sig) const {
  const auto* s = dynamic_cast<const SignatureSecp256k1*>(&crypto::Unwrap<SignatureS>(sig));
  if (s == nullptr || !parsed_) return false;
  auto rs = crypto::DeserializeDER(s->bytes(), kOrder);
  if (!rs) return false;
  uint8_t compact[64];
  std::memcpy(compact, rs->r.data(), 32);
  std::memcpy(compact + 32, rs->s.data(), 32);
  secp256k1_ecdsa_signature parsed;
  if (!secp256k1_ecdsa_signature_parse_compact(Ctx(), &parsed, compact)) return false;
  // libsecp256k1 rejects high s; this system accepts it.
  secp256k1_ecdsa_signature_normalize(Ctx(), &parsed, &parsed);
  const std::string hash = crypto::Sha256(msg);
  return secp256k1_ecdsa_verify(Ctx(), &parsed, U8(hash), &point_) == 1;
}

std::string PubKeySecp256k1::String() const { return "PubKeySecp256k1{" + KeyString() + "}"; }

}  // namespace corvane::secp256k1::internal
