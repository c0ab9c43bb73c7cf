#include "corvane/common/crypto/rand.h"

#include <cstring>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/crypto/internal/rand_bytes.h"

namespace corvane::crypto {
namespace {

Status ZeroSource(uint8_t* buf, size_t n) {
  std::memset(buf, 0, n);
  return {};
}

Status FailingSource(uint8_t*, size_t) { return Fail("source gone"); }

// The AES-256-CTR keystream for key and counter block, computed on its own.
std::string Keystream(const std::string& key, const std::string& iv, size_t n) {
  std::string out(n, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, reinterpret_cast<const uint8_t*>(key.data()),
                     reinterpret_cast<const uint8_t*>(iv.data()));
  const std::string zeros(n, '\0');
  EVP_EncryptUpdate(ctx, reinterpret_cast<uint8_t*>(out.data()), &len,
                    reinterpret_cast<const uint8_t*>(zeros.data()), static_cast<int>(n));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

std::string Read(randInfo& r, size_t n) {
  std::string out(n, '\0');
  auto got = r.Read(reinterpret_cast<uint8_t*>(out.data()), n);
  EXPECT_TRUE(got);
  EXPECT_EQ(got.value_or(0), n);
  return out;
}

std::string Xor(const std::string& a, const std::string& b) {
  std::string out = a;
  for (size_t i = 0; i < out.size(); ++i) out[i] ^= b[i];
  return out;
}

TEST(Entropy, ZeroSourceGivesTheKeystream) {
  randInfo r(ZeroSource);
  r.MixEntropy("seed one");
  const std::string key1 = Sha256("seed one");
  const std::string iv0(16, '\0');  // the counter block comes from the source too
  const std::string first = Read(r, 16);
  const std::string second = Read(r, 16);
  EXPECT_EQ(first + second, Keystream(key1, iv0, 32)) << "the stream carries on across reads";

  // A second mix folds its digest into the key and restarts the stream.
  r.MixEntropy("seed two");
  const std::string key2 = Xor(key1, Sha256("seed two"));
  EXPECT_EQ(Read(r, 40), Keystream(key2, iv0, 40));
}

TEST(Entropy, MixesWithoutAReadBetweenFoldEverySeed) {
  // Each call of the source gives a block of its own number, so the counter
  // block shows which mix drew it.
  uint8_t calls = 0;
  auto counting = [&calls](uint8_t* buf, size_t n) -> Status {
    std::memset(buf, ++calls, n);
    return {};
  };
  randInfo r(counting);
  r.MixEntropy("seed one");
  r.MixEntropy("seed two");
  r.MixEntropy("seed three");
  const std::string key = Xor(Xor(Sha256("seed one"), Sha256("seed two")), Sha256("seed three"));
  const std::string out = Read(r, 24);  // the read's own source bytes are call 4's
  EXPECT_EQ(Xor(out, std::string(24, '\x04')), Keystream(key, std::string(16, '\x03'), 24))
      << "the key folds all three digests; the counter block is the last mix's";
}

TEST(Entropy, CounterCarriesAcrossAllSixteenBytes) {
  // A counter block of all 0xff bytes wraps to zero as one 128-bit number.
  auto ff = [](uint8_t* buf, size_t n) -> Status {
    std::memset(buf, 0xff, n);
    return {};
  };
  randInfo r(ff);
  r.MixEntropy("");
  const std::string key = Sha256("");
  const std::string out = Xor(Read(r, 32), std::string(32, '\xff'));
  EXPECT_EQ(out.substr(0, 16), Keystream(key, std::string(16, '\xff'), 16));
  EXPECT_EQ(out.substr(16), Keystream(key, std::string(16, '\0'), 16));
}

TEST(Entropy, ProcessSourceDiffersEveryCall) {
  EXPECT_EQ(CRandBytes(0), "");
  const std::string a = CRandBytes(32), b = CRandBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(internal::randBytes(7).size(), 7u);
}

TEST(Entropy, Xor32) {
  std::array<uint8_t, 32> a{}, b{};
  a[0] = 0xf0;
  b[0] = 0x3c;
  b[31] = 1;
  const auto c = internal::xorBytes32(a, b);
  EXPECT_EQ(c[0], 0xcc);
  EXPECT_EQ(c[31], 1);
}

TEST(Entropy, ReadBeforeMixFails) {
  randInfo r(ZeroSource);
  uint8_t b[4];
  EXPECT_FALSE(r.Read(b, sizeof b));
}

TEST(EntropyDeathTest, FailingSourceStopsTheProcess) {
  EXPECT_EXIT(
      {
        randInfo r(FailingSource);
        r.MixEntropy("x");
      },
      ::testing::ExitedWithCode(2), "^Panic on a Crisissource gone\n");
  EXPECT_EXIT(internal::randBytes(4, FailingSource), ::testing::ExitedWithCode(2),
              "Panic on a Crisissource gone");
}

}  // namespace
}  // namespace corvane::crypto
