// The SM3 and SM2 examples of the public vectors, read at test time.
#include <string>

#include <gtest/gtest.h>
#include <simdjson.h>

#include "corvane/common/crypto/crypto.h"
#include "corvane/system/crypto/sm2/internal/equations.h"
#include "corvane/system/crypto/sm2/sm2.h"

namespace corvane::sm2 {
namespace {

using internal::Serialize;

// The bytes of a JSON string of hexadecimal digits.
Bytes H(simdjson::simdjson_result<simdjson::dom::element> e) {
  return FromHex(std::string_view(e)).value();
}

crypto::Scalar S(simdjson::simdjson_result<simdjson::dom::element> e) {
  const Bytes b = H(e);
  crypto::Scalar out{};
  std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(32 - b.size()));
  return out;
}

class SmVectors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(parser_.load(CORVANE_VECTORS_DIR "/sm_vectors.json").get(doc_), simdjson::SUCCESS);
  }
  simdjson::dom::parser parser_;
  simdjson::dom::element doc_;
};

TEST_F(SmVectors, Sm3Examples) {
  int n = 0;
  for (simdjson::dom::element v : doc_["sm3"].get_array()) {
    SCOPED_TRACE(std::string_view(v["name"]));
    EXPECT_EQ(crypto::Sm3Hash(H(v["message"])), H(v["digest"]));
    ++n;
  }
  EXPECT_EQ(n, 2);
}

// HMAC-SM3 built on Sm3Hash: the Wycheproof file exercises SM3 on many
// input lengths.
TEST(Wycheproof, HmacSm3) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  ASSERT_EQ(parser.load(CORVANE_VECTORS_DIR "/wycheproof/hmac_sm3_test.json").get(doc),
            simdjson::SUCCESS);
  auto hmac = [](Bytes key, const Bytes& msg) {
    if (key.size() > 64) key = crypto::Sm3Hash(key);
    key.resize(64, '\0');
    Bytes ipad = key, opad = key;
    for (size_t i = 0; i < 64; ++i) {
      ipad[i] ^= 0x36;
      opad[i] ^= 0x5c;
    }
    return crypto::Sm3Hash(opad + crypto::Sm3Hash(ipad + msg));
  };
  int n = 0;
  for (simdjson::dom::element group : doc["testGroups"].get_array()) {
    const size_t tag_bytes = static_cast<size_t>(int64_t(group["tagSize"])) / 8;
    for (simdjson::dom::element t : group["tests"].get_array()) {
      SCOPED_TRACE(int64_t(t["tcId"]));
      const bool match = hmac(H(t["key"]), H(t["msg"])).substr(0, tag_bytes) == H(t["tag"]);
      EXPECT_EQ(match, std::string_view(t["result"]) == "valid");
      ++n;
    }
  }
  EXPECT_EQ(n, int64_t(doc["numberOfTests"]));
}

// The recommended-curve example (GM/T 0003.5): its e includes Z_A for the
// given ID. The verification equation accepts (r, s) for that e; the driver,
// which signs e = SM3(message), accepts the signature only over Z_A ‖ M.
TEST_F(SmVectors, Sm2RecommendedCurveExample) {
  simdjson::dom::element v = doc_["sm2_sign"].at(0);
  ASSERT_NE(std::string_view(v["name"]).find("recommended curve"), std::string_view::npos);
  simdjson::dom::element c = v["curve"];
  const Bytes pub = Bytes("\x04") + H(v["public_key_x"]) + H(v["public_key_y"]);
  const auto e = S(v["e"]), r = S(v["r"]), s = S(v["s"]), k = S(v["k"]);

  EXPECT_TRUE(internal::VerifyDigest(pub, e, r, s));
  crypto::Scalar r2, s2;
  ASSERT_TRUE(internal::SignDigest(S(v["private_key"]), e, &r2, &s2, &k));
  EXPECT_EQ(r2, r);
  EXPECT_EQ(s2, s);

  Driver driver;
  auto key = driver.PrivKeyFromBytes(H(v["private_key"])).value();
  EXPECT_EQ(key->PubKey()->Bytes(), pub);
  auto base = driver.PrivKeyFromBytes(Bytes(31, '\0') + "\x01").value();
  EXPECT_EQ(base->PubKey()->Bytes(), Bytes("\x04") + H(c["xG"]) + H(c["yG"]));

  // Z_A = SM3(ENTL ‖ ID ‖ a ‖ b ‖ xG ‖ yG ‖ xA ‖ yA), and e = SM3(Z_A ‖ M).
  const Bytes za = crypto::Sm3Hash(H(v["entl"]) + H(v["id"]) + H(c["a"]) + H(c["b"]) + H(c["xG"]) +
                                   H(c["yG"]) + pub.substr(1));
  EXPECT_EQ(za, H(v["za"]));
  const Bytes msg = H(v["message"]);
  EXPECT_EQ(crypto::Sm3Hash(za + msg), Bytes(e.begin(), e.end()));
  auto pk = driver.PubKeyFromBytes(pub).value();
  auto sig = driver.SignatureFromBytes(Serialize(r, s)).value();
  EXPECT_FALSE(pk->VerifyBytes(msg, *sig)) << "no Z_A is put in front of the message";
  EXPECT_TRUE(pk->VerifyBytes(za + msg, *sig));
}

}  // namespace
}  // namespace corvane::sm2
