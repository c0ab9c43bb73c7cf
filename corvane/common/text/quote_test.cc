#include "corvane/common/text/quote.h"

#include <gtest/gtest.h>

namespace corvane::text {
namespace {

TEST(Quote, Table) {
  struct Case {
    std::string in;
    std::string out;  // without the enclosing quotes
  } cases[] = {
      {"", ""},
      {"plain text 09 ~!", "plain text 09 ~!"},
      {"a\"b\\c", R"(a\"b\\c)"},
      // control characters
      {"\a\b\f\n\r\t\v", R"(\a\b\f\n\r\t\v)"},
      {std::string("\0\x01\x1b\x1f", 4), R"(\x00\x01\x1b\x1f)"},
      {"\x7f", R"(\x7f)"},
      // invalid UTF-8, byte by byte
      {"x\xff", R"(x\xff)"},
      {"\x80", R"(\x80)"},
      {"\xe2\x82"
       "A",
       R"(\xe2\x82A)"},
      {"\xc0\xaf", R"(\xc0\xaf)"},
      {"\xed\xa0\x80", R"(\xed\xa0\x80)"},
      {"\xf4\x90\x80\x80", R"(\xf4\x90\x80\x80)"},
      // printable beyond ASCII, kept
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xcc\x81", "\xcc\x81"},          // a combining mark
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},  // U+FFFD itself is printable
      // not printable beyond ASCII
      {"\xc2\x85", R"(\u0085)"},  // next line, a control
      {"\xc2\xa0", R"(\u00a0)"},  // no-break space
      {"\xc2\xad", R"(\u00ad)"},  // soft hyphen, a format character
      {"\xe2\x80\xa8\xe2\x80\xa9", R"(\u2028\u2029)"},
      {"\xe3\x80\x80", R"(\u3000)"},  // ideographic space
      {"\xef\xbb\xbf", R"(\ufeff)"},
      {"\xee\x80\x80", R"(\ue000)"},  // private use
      {"\xef\xbf\xbf", R"(\uffff)"},  // a noncharacter
      {"\xf3\xa0\x80\x81", R"(\U000e0001)"},
      {"\xf4\x8f\xbf\xbf", R"(\U0010ffff)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(Quote(c.in), "\"" + c.out + "\"");
    std::string appended = "k=";
    AppendQuoted(c.in, &appended);
    EXPECT_EQ(appended, "k=\"" + c.out + "\"");
  }
}

}  // namespace
}  // namespace corvane::text
