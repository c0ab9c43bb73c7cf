/*
 * Checks SHA-256, RIPEMD-160 and their two composites against fixed answers, then checks how a
 * digest is found when a library context does not serve it at first. The first tests go through
 * the public functions, which use OpenSSL's default context. The fixture tests call the internal
 * fetch helpers on a private context built anew for each test, so a provider loaded by the
 * fallback stays out of the other tests.
 */
#include "corvane/common/digest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <string>

#include "corvane/common/internal/fetch_digest.h"

namespace corvane {
namespace {

std::string Hex(std::span<const uint8_t> b) {
  return ToHex(ByteView(reinterpret_cast<const char*>(b.data()), b.size()));
}

TEST(Digest, KnownAnswers) {
  struct Case {
    std::string in;
    const char* sha256;
    const char* ripemd160;
  } cases[] = {
      {"", "0xe3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "0x9c1185a5c5e9fc54612808977ee8f548b2258d31"},
      {"abc", "0xba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "0x8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
      {"message digest", "0xf7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650",
       "0x5d0689ef49d2fae572b881b123a85ffa21595f36"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::array<uint8_t, kSha256Size> sha;
    Sha256(c.in, sha);
    EXPECT_EQ(Hex(sha), c.sha256);
    // The same bytes in pieces, split at every place, an empty piece among them.
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      // For "abc" and cut 1 the pieces are "a", "" and "bc"; cut 0 and cut 3 make an outer piece
      // empty as well.
      const ByteView in(c.in);
      const ByteView pieces[] = {in.substr(0, cut), ByteView(), in.substr(cut)};
      // Clears the previous digest, so a call that wrote nothing could not pass on stale bytes.
      sha.fill(0);
      Sha256Pieces(pieces, sha);
      EXPECT_EQ(Hex(sha), c.sha256) << cut;
    }
    std::array<uint8_t, kRipemd160Size> rip;
    Ripemd160(c.in, rip);
    EXPECT_EQ(Hex(rip), c.ripemd160);
  }
}

TEST(Digest, Composites) {
  EXPECT_EQ(ToHex(Sha2Sum("")),
            "0x5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456");
  std::array<uint8_t, 20> h;
  rimpHash("", h);
  EXPECT_EQ(Hex(h), "0xb472a266d0bd89c13706a4132ccfb16f7c3b9fcb");
  // A compressed public key (the secp256k1 generator) and its HASH160.
  Bytes key = *FromHex("0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
  rimpHash(key, h);
  EXPECT_EQ(Hex(h), "0x751e76e8199196d454941c45d1b3a323f1433bd6");
}

TEST(Digest, RimpHashFillsAtMostTwentyBytes) {
  std::array<uint8_t, 24> wide;
  // The filler shows where writing stops: 20 digest bytes, then four untouched 0xee.
  wide.fill(0xee);
  rimpHash("", wide);
  EXPECT_EQ(Hex(wide), "0xb472a266d0bd89c13706a4132ccfb16f7c3b9fcbeeeeeeee");
  std::array<uint8_t, 3> narrow{};
  rimpHash("", narrow);
  EXPECT_EQ(Hex(narrow), "0xb472a2");
  rimpHash("", std::span<uint8_t>());  // no room: writes nothing
}

// A library context that has only the "base" provider: loading one
// explicitly stops OpenSSL from loading the default provider on its own,
// so no digest is served until the fallback loads one.
class BaseOnlyContext : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = OSSL_LIB_CTX_new();
    ASSERT_NE(ctx_, nullptr);
    base_ = OSSL_PROVIDER_load(ctx_, "base");
    ASSERT_NE(base_, nullptr);
  }
  void TearDown() override {
    // The provider belongs to the context, so it is unloaded before the context is freed.
    OSSL_PROVIDER_unload(base_);
    OSSL_LIB_CTX_free(ctx_);
  }
  OSSL_LIB_CTX* ctx_ = nullptr;
  OSSL_PROVIDER* base_ = nullptr;
};

TEST_F(BaseOnlyContext, Ripemd160FallsBackToTheLegacyProvider) {
  // Proves the precondition: without it, the fetch below could succeed at the first try and never
  // reach the fallback.
  EVP_MD* direct = EVP_MD_fetch(ctx_, "RIPEMD160", nullptr);
  EXPECT_EQ(direct, nullptr);
  EVP_MD_free(direct);

  const EVP_MD* md = internal::FetchDigest(ctx_, "RIPEMD160");
  ASSERT_NE(md, nullptr);
  std::array<uint8_t, 20> out;
  unsigned int len = 0;
  ASSERT_EQ(EVP_Digest("abc", 3, out.data(), &len, md, nullptr), 1);
  EXPECT_EQ(len, 20u);
  EXPECT_EQ(Hex(out), "0x8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
  // The fetch handed over a reference, which is released here while the context still exists.
  EVP_MD_free(const_cast<EVP_MD*>(md));
}

TEST_F(BaseOnlyContext, MissingDigestStopsTheProcess) {
  // Here the fallback runs too, but the second fetch also finds nothing, so the result is null.
  EXPECT_EQ(internal::FetchDigest(ctx_, "NO-SUCH-DIGEST"), nullptr);
  EXPECT_EXIT(internal::RequireDigest(ctx_, "NO-SUCH-DIGEST"), ::testing::ExitedWithCode(2),
              "digest NO-SUCH-DIGEST is not available");
}

}  // namespace
}  // namespace corvane
