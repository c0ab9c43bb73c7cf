#include "corvane/common/hex.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Hex, ToHex) {
  EXPECT_EQ(ToHex(""), "");
  EXPECT_EQ(ToHex(std::string("\x01\xab", 2)), "0x01ab");
  EXPECT_EQ(ToHex(std::string("\x00\xff", 2)), "0x00ff");
}

TEST(Hex, FromHexCases) {
  struct Case {
    const char* text;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"", "", true},
      {"7", "", true},
      {"0x", "", true},
      {"0x1", "\x01", true},
      {"0X0A", "\x0a", true},
      {"abc", "\x0a\xbc", true},
      {"0xABcd", "\xab\xcd", true},
      {"0x12zz", "\x12", false},
      {"0xz", "", false},
      {"12 4", "\x12", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Bytes out = "junk";
    Status st = FromHex(c.text, &out);
    EXPECT_EQ(st.has_value(), c.ok);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(Hex, FromHexNamesTheBadCharacter) {
  Bytes out;
  Status st = FromHex("0x12zz", &out);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("'z'"), std::string::npos) << st.error().message();
}

TEST(Hex, RoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  auto back = FromHex(ToHex(all));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, all);
}

}  // namespace
}  // namespace corvane
