// The Wycheproof ECDSA secp256k1 SHA-256 vectors, read at test time, each
// case checked against this system's rules. The verdicts this system
// deliberately turns are listed below with the reason; every other case must
// match Wycheproof's.
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <simdjson.h>

#include "corvane/common/crypto/der.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"

namespace corvane::secp256k1 {
namespace {

Bytes H(std::string_view hex) { return FromHex(hex).value(); }

constexpr crypto::Scalar kOrder = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                   0xff, 0xff, 0xff, 0xff, 0xfe, 0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48,
                                   0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};
constexpr crypto::Scalar kHalfOrder = {
    0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x5d, 0x57, 0x6e, 0x73, 0x57, 0xa4, 0x50, 0x1d, 0xdf, 0xe9, 0x2f, 0x46, 0x68, 0x1b, 0x20, 0xa0};

// The 33-byte compressed form of a 65-byte uncompressed point.
Bytes Compress(const Bytes& uncompressed) {
  const char prefix = (static_cast<uint8_t>(uncompressed[64]) & 1) ? '\x03' : '\x02';
  return prefix + uncompressed.substr(1, 32);
}

// Why this system accepts a signature that Wycheproof marks invalid.
enum class Why {
  // The DER sequence is well formed and valid; the strict reading takes only
  // the bytes its length covers and ignores what follows.
  kTrailingBytes,
  // s lies in the upper half of the order: verification accepts it (only
  // signing normalises to low s); the Bitcoin file demands low s.
  kHighS,
};

// Whether `sig` carries bytes after its DER sequence (single-byte length).
bool HasTrailingBytes(const Bytes& sig) {
  return sig.size() >= 2 && static_cast<size_t>(static_cast<uint8_t>(sig[1])) + 2 < sig.size();
}

struct File {
  const char* name;
  std::map<int, Why> turned;  // tcId -> why this system answers otherwise
};

void CheckFile(const File& file) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  ASSERT_EQ(parser.load(std::string(CORVANE_VECTORS_DIR "/wycheproof/") + file.name).get(doc),
            simdjson::SUCCESS);
  Driver driver;
  int cases = 0, turned = 0;
  for (simdjson::dom::element group : doc["testGroups"].get_array()) {
    const Bytes uncompressed = H(std::string_view(group["publicKey"]["uncompressed"]));
    ASSERT_EQ(uncompressed.size(), 65u);
    auto pub = driver.PubKeyFromBytes(Compress(uncompressed)).value();
    for (simdjson::dom::element t : group["tests"].get_array()) {
      const int id = static_cast<int>(int64_t(t["tcId"]));
      const Bytes msg = H(std::string_view(t["msg"]));
      const Bytes sig = H(std::string_view(t["sig"]));
      const bool valid = std::string_view(t["result"]) == "valid";
      SCOPED_TRACE(std::string(file.name) + " tcId " + std::to_string(id) + ": " +
                   std::string(std::string_view(t["comment"])));
      const bool ours = pub->VerifyBytes(msg, *driver.SignatureFromBytes(sig).value());
      ++cases;
      auto it = file.turned.find(id);
      if (it == file.turned.end()) {
        EXPECT_EQ(ours, valid);
        continue;
      }
      ++turned;
      EXPECT_NE(ours, valid) << "listed as turned";
      if (it->second == Why::kTrailingBytes) {
        EXPECT_TRUE(HasTrailingBytes(sig));
        EXPECT_TRUE(pub->VerifyBytes(
            msg,
            *driver.SignatureFromBytes(sig.substr(0, static_cast<uint8_t>(sig[1]) + 2u)).value()))
            << "the sequence alone is a valid signature";
      } else {
        auto rs = crypto::DeserializeDER(sig, kOrder);
        ASSERT_TRUE(rs);
        EXPECT_GT(rs->s, kHalfOrder);
      }
    }
  }
  EXPECT_EQ(cases, int64_t(doc["numberOfTests"]));
  EXPECT_EQ(turned, static_cast<int>(file.turned.size()));
}

TEST(Wycheproof, EcdsaSecp256k1Sha256) {
  CheckFile({"ecdsa_secp256k1_sha256_test.json",
             {
                 {25, Why::kTrailingBytes},  // "appending unused 0's to sequence"
             }});
}

TEST(Wycheproof, EcdsaSecp256k1Sha256Bitcoin) {
  CheckFile({"ecdsa_secp256k1_sha256_bitcoin_test.json",
             {
                 {1, Why::kHighS},           // "Signature malleability"
                 {20, Why::kTrailingBytes},  // "appending unused 0's to sequence"
                 {388, Why::kHighS},         // "edge case for signature malleability"
             }});
}

}  // namespace
}  // namespace corvane::secp256k1
