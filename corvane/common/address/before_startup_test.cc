// The package used before the library's start-up made its state.
#include <gtest/gtest.h>

#include "corvane/common/address/address.h"

namespace corvane::address {
namespace {

// Each statement runs in a child process, so its exit with code 2 leaves the test process alive.
// This must come before the test that calls Init: with the state made, neither call would exit.
TEST(BeforeStartup, CachesAndErrorsStopTheProcess) {
  EXPECT_EXIT(PubKeyToAddr("abc"), ::testing::ExitedWithCode(2),
              "address caches used before start-up");
  EXPECT_EXIT(ErrCheckVersion(), ::testing::ExitedWithCode(2),
              "address errors used before start-up");
}

// Hashing and encoding touch neither the caches nor the error values.
TEST(BeforeStartup, AddressesNeedNoCache) {
  Address a = HashToAddress(0, "");
  EXPECT_EQ(a.String(), "1HT7xU2Ngenf7D4yocz2SAcnNLW7rK8d4E");
}

TEST(BeforeStartup, InitMakesTheStateOnce) {
  Init();
  const Error first = ErrCheckVersion();
  // Returns at once, because the caches already exist.
  Init();
  EXPECT_EQ(ErrCheckVersion(), first);
  EXPECT_EQ(PubKeyToAddr("abc"), "1J4LoFeFctabK8tMJcPiAjg8sEbvEKfcpE");
}

}  // namespace
}  // namespace corvane::address
