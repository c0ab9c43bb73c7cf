/*
 * Checks how GetParaExecName and GetRealExecName shorten executor names. In these tables the first
 * drops one leading "user.p.", title and dot, and the second goes on from there to the part after
 * "user.". Text that does not complete a prefix is expected back whole, byte for byte.
 */
#include "corvane/types/execname.h"

#include <gtest/gtest.h>

#include <string>

namespace types {
namespace {

// From "user.p.alpha.user.evm.x" the first leaves "user.evm.x" and the second gives "evm". Only
// one title prefix goes, so a nested "user.p.beta.x" stays. An empty title counts, as "user.p..x"
// gives "x".
TEST(ExecName, PrefixesArePeeled) {
  const struct {
    std::string name, para, real;
  } cases[] = {
      {"coins", "coins", "coins"},
      {"user.p.alpha.token", "token", "token"},
      {"user.p.alpha.", "user.p.alpha.", "user.p.alpha."},
      {"user.p.alpha", "user.p.alpha", "user.p.alpha"},
      {"user.evm.0xabc", "user.evm.0xabc", "evm"},
      {"user.p.alpha.user.evm.x", "user.evm.x", "evm"},
      {"user.p.alpha.user.p.beta.x", "user.p.beta.x", "user.p.beta.x"},
      {"user.", "user.", "user."},
      {"user..x", "user..x", "user..x"},
      // Names no executor would carry, and bytes that are not text.
      {"", "", ""},
      {".", ".", "."},
      {"....", "....", "...."},
      {"user.p.", "user.p.", "user.p."},
      {"user.p..", "user.p..", "user.p.."},
      {"user.p...", ".", "."},
      {"user.p..x", "x", "x"},
      {"user.evm", "user.evm", "evm"},
      {"user.p.alpha.user.", "user.", "user."},
      {"USER.evm", "USER.evm", "USER.evm"},
      {std::string("user.\0.x", 8), std::string("user.\0.x", 8), std::string(1, '\0')},
      {std::string("user.p.\xff.\x80", 10), "\x80", "\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetParaExecName(c.name), c.para);
    EXPECT_EQ(GetRealExecName(c.name), c.real);
  }
}

TEST(ExecName, NamesOfMegabytes) {
  const std::string big(4 << 20, 'a');
  const struct {
    std::string name, para, real;
  } cases[] = {
      {big, big, big},
      {std::string(4 << 20, '.'), std::string(4 << 20, '.'), std::string(4 << 20, '.')},
      {"user.p." + big, "user.p." + big, "user.p." + big},
      {"user.p.t." + big, big, big},
      {"user.p." + big + ".user." + big + ".x", "user." + big + ".x", big},
      {"user." + big, "user." + big, big},
  };
  for (const auto& c : cases) {
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes; the message shows 20
    // bytes.
    EXPECT_TRUE(GetParaExecName(c.name) == c.para) << c.name.substr(0, 20);
    EXPECT_TRUE(GetRealExecName(c.name) == c.real) << c.name.substr(0, 20);
  }
}

}  // namespace
}  // namespace types
