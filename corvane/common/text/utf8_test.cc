#include "corvane/common/text/utf8.h"

#include <gtest/gtest.h>

namespace corvane::text {
namespace {

struct SequenceCase {
  std::string bytes;
  size_t length;  // 0: invalid at the first byte
  char32_t cp;
};

const SequenceCase kSequences[] = {
    {"A", 1, U'A'},
    {std::string("\0", 1), 1, 0},
    {"\x7f", 1, 0x7F},
    {"\xc2\x80", 2, 0x80},
    {"\xdf\xbf", 2, 0x7FF},
    {"\xe0\xa0\x80", 3, 0x800},
    {"\xed\x9f\xbf", 3, 0xD7FF},
    {"\xee\x80\x80", 3, 0xE000},
    {"\xef\xbf\xbf", 3, 0xFFFF},
    {"\xf0\x90\x80\x80", 4, 0x10000},
    {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
    {"\xe2\x80\xa8x", 3, 0x2028},  // bytes after the sequence are not read
    {"\x80", 0, 0},                // a continuation byte alone
    {"\xbf", 0, 0},
    {"\xc0\xaf", 0, 0},  // overlong pairs
    {"\xc1\xbf", 0, 0},
    {"\xe0\x9f\xbf", 0, 0},  // overlong triple
    {"\xed\xa0\x80", 0, 0},  // surrogates
    {"\xed\xbf\xbf", 0, 0},
    {"\xf0\x8f\xbf\xbf", 0, 0},  // overlong quadruple
    {"\xf4\x90\x80\x80", 0, 0},  // above U+10FFFF
    {"\xf5\x80\x80\x80", 0, 0},
    {"\xff", 0, 0},
    {"\xc3", 0, 0},  // cut short
    {"\xe2\x82", 0, 0},
    {"\xf0\x9f\x98", 0, 0},
    {"\xc3(", 0, 0},  // not followed by a continuation byte
    {"\xe2(\xa1", 0, 0},
    {"\xf0\x9f(\x80", 0, 0},
};

TEST(Utf8, DecodeEachSequence) {
  for (const auto& c : kSequences) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    char32_t cp = 0xDEAD;
    EXPECT_EQ(DecodeUtf8(c.bytes.data(), c.bytes.size(), &cp), c.length);
    if (c.length > 0) {
      EXPECT_EQ(static_cast<uint32_t>(cp), static_cast<uint32_t>(c.cp));
    }
    EXPECT_EQ(Utf8SequenceLength(c.bytes.data(), c.bytes.size()), c.length);
    // Valid as a whole when the sequence is all there is; never when it is invalid.
    if (c.length == 0 || c.length == c.bytes.size()) {
      EXPECT_EQ(ValidUtf8(c.bytes), c.length != 0);
    }
  }
}

// An invalid byte at every place of a long text, across the 16-byte steps
// of the ASCII scan, and a valid sequence there, which keeps it valid.
TEST(Utf8, ValidUtf8AtEveryPlace) {
  for (size_t n = 0; n < 40; ++n) {
    for (size_t at = 0; at <= n; ++at) {
      SCOPED_TRACE(testing::Message() << n << " " << at);
      std::string s(n, 'a');
      EXPECT_TRUE(ValidUtf8(s));
      EXPECT_FALSE(ValidUtf8(s.substr(0, at) + "\xe2\x82" + s.substr(at)));
      EXPECT_FALSE(ValidUtf8(s.substr(0, at) + "\x80" + s.substr(at)));
      EXPECT_TRUE(ValidUtf8(s.substr(0, at) + "\xf0\x9f\x98\x80" + s.substr(at)));
    }
  }
}

TEST(Utf8, DecodeLastSequence) {
  struct Case {
    std::string s;
    size_t length;
    char32_t cp;
  } cases[] = {
      {"a", 1, U'a'},
      {"ab\xc2\xa0", 2, 0xA0},
      {"\xe3\x80\x80", 3, 0x3000},
      {"x\xf0\x9f\x98\x80", 4, 0x1F600},
      {"\xe3\x80", 0, 0},              // a sequence cut short at the end
      {"\x80\x80\x80\x80\x80", 0, 0},  // no lead byte within four bytes
      {"\xc2\xa0\x80", 0, 0},          // a valid sequence followed by a stray byte
      {"\xc0\xa0", 0, 0},              // overlong blank
      {"\xe0\x80\xa0", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.s));
    char32_t cp = 0;
    EXPECT_EQ(DecodeLastUtf8(c.s, &cp), c.length);
    if (c.length > 0) {
      EXPECT_EQ(static_cast<uint32_t>(cp), static_cast<uint32_t>(c.cp));
    }
  }
}

// Every code point encodes to the sequence that decodes back to it, first
// from the start and then from the end.
TEST(Utf8, EncodeDecodeEveryCodePoint) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    std::string s;
    AppendUtf8(cp, &s);
    char32_t back = 0;
    ASSERT_EQ(DecodeUtf8(s.data(), s.size(), &back), s.size()) << static_cast<uint32_t>(cp);
    ASSERT_EQ(static_cast<uint32_t>(back), static_cast<uint32_t>(cp));
    ASSERT_EQ(DecodeLastUtf8("z" + s, &back), s.size()) << static_cast<uint32_t>(cp);
    ASSERT_EQ(static_cast<uint32_t>(back), static_cast<uint32_t>(cp));
    ASSERT_EQ(s.size(), cp < 0x80 ? 1u : cp < 0x800 ? 2u : cp < 0x10000 ? 3u : 4u);
  }
}

}  // namespace
}  // namespace corvane::text
