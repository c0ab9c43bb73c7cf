/*
 * Checks the SHA-3 hashers, reached through the provider registry, and the one-shot functions
 * against fixed digests and sizes. The test does not call Register itself, so the providers must
 * already be registered when its body runs.
 */
#include "corvane/common/crypto/sha3/sha3.h"

#include <gtest/gtest.h>

namespace corvane::sha3 {
namespace {

// FIPS 202 digests of "abc" (not the legacy Keccak padding).
TEST(Sha3, DigestsOfAbcThroughTheProviders) {
  struct Case {
    crypto::HashId id;
    const char* digest;
  } cases[] = {
      {crypto::HashId::kSHA3_224, "0xe642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
      {crypto::HashId::kSHA3_256,
       "0x3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
      {crypto::HashId::kSHA3_384,
       "0xec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf2"
       "28376d25"},
      {crypto::HashId::kSHA3_512,
       "0xb751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec576"
       "47e3934057340b4cf408d5a56592f8274eec53f0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digest);
    ASSERT_TRUE(crypto::HashAvailable(c.id)) << "registered at start-up";
    auto h = crypto::NewHash(c.id);
    // Two writes must hash like the single string "abc", since the hasher absorbs a stream.
    h->Write("a");
    h->Write("bc");
    EXPECT_EQ(ToHex(h->Sum()), c.digest);
    EXPECT_EQ(ToHex(h->Sum()), c.digest) << "Sum does not end the stream";
    // Sum left "abc" absorbed, so without this Reset the next digest would cover "abcabc".
    h->Reset();
    h->Write("abc");
    EXPECT_EQ(ToHex(h->Sum()), c.digest);
  }
  EXPECT_EQ(ToHex(Sum256("")),
            "0xa7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
  // 200 - 2 * 64 = 72 bytes.
  EXPECT_EQ(New512()->BlockSize(), 72u);
  EXPECT_EQ(New224()->Size(), 28u);
  EXPECT_EQ(Sum384("abc").size(), 48u);
  EXPECT_EQ(Sum224("abc").size(), 28u);
  EXPECT_EQ(Sum512("abc").size(), 64u);
}

}  // namespace
}  // namespace corvane::sha3
