#include "corvane/common/crypto/secret.h"

#include <new>

#include <gtest/gtest.h>

namespace corvane::crypto {
namespace {

TEST(SecretBytes, WipedWhenDestroyed) {
  // The holder lives in storage that outlasts it, so its bytes can be read
  // after the destructor ran.
  alignas(SecretBytes<32>) unsigned char storage[sizeof(SecretBytes<32>)];
  auto* secret = new (storage) SecretBytes<32>(std::string(32, '\xab'));
  ASSERT_EQ(secret->Copy(), std::string(32, '\xab'));
  secret->~SecretBytes();
  for (unsigned char b : storage) ASSERT_EQ(b, 0);
}

TEST(SecretBytes, CopiesAreFreshAndEqualityIsByBytes) {
  const std::string bytes = "0123456789abcdef0123456789abcdef";
  SecretBytes<32> a(bytes);
  std::string out = a.Copy();
  EXPECT_EQ(out, bytes);
  out[0] = 'x';  // the holder keeps its own bytes
  EXPECT_EQ(a.Copy(), bytes);

  SecretBytes<32> same(bytes);
  SecretBytes<32> other(std::string(31, '0') + "1");
  EXPECT_TRUE(a.Equals(same));
  EXPECT_FALSE(a.Equals(other));
  EXPECT_TRUE(SecretBytes<32>().Equals(SecretBytes<32>(std::string(32, '\0'))));

  Wipe(&out);
  EXPECT_EQ(out, std::string(32, '\0'));
}

TEST(SecretBytesDeathTest, WrongLengthStopsTheProcess) {
  EXPECT_EXIT(SecretBytes<32>(std::string(31, 'a')), ::testing::ExitedWithCode(2),
              "crypto: secret of the wrong length");
}

}  // namespace
}  // namespace corvane::crypto
