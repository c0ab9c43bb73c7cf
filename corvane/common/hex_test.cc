#include "corvane/common/hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "corvane/common/internal/simd_level.h"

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
    // Into raw memory: the count on success; the bytes before the bad pair
    // are written either way, and nothing past the room asked for.
    const std::string_view text(c.text);
    const size_t digits =
        text.size() - (text.size() >= 2 && (text[1] == 'x' || text[1] == 'X') ? 2 : 0);
    std::string room((digits + 1) / 2 + 1, '~');
    auto n = FromHexInto(c.text, room.data());
    EXPECT_EQ(n.has_value(), c.ok);
    if (n) {
      EXPECT_EQ(*n, c.bytes.size());
    }
    EXPECT_EQ(room.substr(0, c.bytes.size()), c.bytes);
    EXPECT_EQ(room.back(), '~');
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

// Every length across the 16-, 32- and 64-digit steps, with an odd digit
// count too, and a bad character (each neighbour of a digit range among
// them) at every place: the bytes before its pair are kept. FromHexInto and DecodeHexDigits write
// nothing past their room either way.
TEST(Hex, EveryLengthAndEveryBadPlace) {
  for (size_t n = 0; n < 80; ++n) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i * 37 + n));
    const std::string digits = ToHex(bytes).substr(n == 0 ? 0 : 2);
    auto back = FromHex("0x" + digits);
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, bytes) << n;
    auto odd = FromHex("0x7" + digits);
    ASSERT_TRUE(odd) << n;
    EXPECT_EQ(*odd, "\x07" + bytes) << n;
    std::string room(n + 1, '~');
    auto into = FromHexInto("0x" + digits, room.data());
    ASSERT_TRUE(into) << n;
    EXPECT_EQ(*into, n);
    EXPECT_EQ(room, bytes + "~") << n;
    room.assign(n + 1, '~');
    ASSERT_TRUE(DecodeHexDigits(digits, room.data())) << n;
    EXPECT_EQ(room, bytes + "~") << n;
    EXPECT_FALSE(DecodeHexDigits("7" + digits, room.data())) << n;  // an odd count
    for (size_t place = 0; place < digits.size() * 9; ++place) {
      // The characters next to each range of digits, and a few others.
      const size_t bad = place / 9;
      std::string text = digits;
      text[bad] = "g/:@G`\x80\xff "[place % 9];
      Bytes out;
      ASSERT_FALSE(FromHex(text, &out)) << n << " " << bad;
      EXPECT_EQ(out, bytes.substr(0, bad / 2)) << n << " " << bad;
      room.assign(n + 1, '~');
      ASSERT_FALSE(FromHexInto(text, room.data())) << n << " " << bad;
      EXPECT_EQ(room.substr(0, bad / 2), bytes.substr(0, bad / 2)) << n << " " << bad;
      EXPECT_EQ(room.back(), '~') << n << " " << bad;
      EXPECT_FALSE(DecodeHexDigits(text, room.data())) << n << " " << bad;
      EXPECT_EQ(room.back(), '~') << n << " " << bad;
    }
  }
}

TEST(Hex, AppendFromHexKeepsWhatWasThere) {
  Bytes out = "ab";
  ASSERT_TRUE(AppendFromHex("0x0102", &out));
  EXPECT_EQ(out, "ab\x01\x02");
  EXPECT_FALSE(AppendFromHex("0x03zz", &out));
  EXPECT_EQ(out, "ab\x01\x02\x03");
}

// The seam the suites run under: a level is capped at what the processor
// runs, and the level a run was started with (CORVANE_TEST_SIMD_LEVEL, as
// ctest's "/simd=" entries set it) is the one in force.
TEST(Hex, SimdLevelSeam) {
  using internal::SimdLevel;
  const SimdLevel started = internal::ActiveSimdLevel();
  if (const char* name = std::getenv("CORVANE_TEST_SIMD_LEVEL"); name != nullptr && *name != '\0') {
    const auto asked = internal::ParseSimdLevel(name);
    ASSERT_TRUE(asked.has_value()) << name;
    EXPECT_EQ(static_cast<int>(started),
              std::min(static_cast<int>(*asked), static_cast<int>(internal::CpuSimdLevel())));
  } else {
    EXPECT_EQ(started, internal::CpuSimdLevel());
  }
  EXPECT_EQ(internal::SetSimdLevelForTesting(SimdLevel::kAvx2), internal::CpuSimdLevel());
  for (SimdLevel level : internal::AvailableSimdLevels()) {
    EXPECT_EQ(internal::SetSimdLevelForTesting(level), level);
    EXPECT_EQ(internal::ActiveSimdLevel(), level);
    EXPECT_EQ(internal::ParseSimdLevel(internal::SimdLevelName(level)), level);
  }
  EXPECT_FALSE(internal::ParseSimdLevel("sse4").has_value());
  internal::SetSimdLevelForTesting(started);
}

}  // namespace
}  // namespace corvane
