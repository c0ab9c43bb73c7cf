#include "corvane/common/text/json_escape.h"

#include <gtest/gtest.h>

namespace corvane::text {
namespace {

std::string Json(std::string_view s) {
  std::string out = "junk:";
  AppendJsonString(s, &out);
  return out.substr(5);
}

struct EscapeCase {
  std::string in, out;
};

// Each character that is not copied, and what it becomes.
const EscapeCase kEscapes[] = {
    {"\"", R"(\")"},
    {"\\", R"(\\)"},
    {"\n", R"(\n)"},
    {"\r", R"(\r)"},
    {"\t", R"(\t)"},
    {std::string("\0", 1), R"(\u0000)"},
    {"\x08", R"(\u0008)"},
    {"\x0c", R"(\u000c)"},
    {"\x1f", R"(\u001f)"},
    {"<", R"(\u003c)"},
    {">", R"(\u003e)"},
    {"&", R"(\u0026)"},
    {"\xe2\x80\xa8", R"(\u2028)"},
    {"\xe2\x80\xa9", R"(\u2029)"},
    {"\xff", R"(\ufffd)"},
    {"\xc0\xaf", R"(\ufffd\ufffd)"},            // overlong: each byte on its own
    {"\xed\xa0\x80", R"(\ufffd\ufffd\ufffd)"},  // surrogate
    {"\xe2\x82", R"(\ufffd\ufffd)"},            // cut short
};

TEST(JsonEscape, Table) {
  const EscapeCase kept[] = {
      {"", R"("")"},
      {"plain /text' ~\x7f", "\"plain /text' ~\x7f\""},
      {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80 \xef\xbf\xbd",
       "\"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80 \xef\xbf\xbd\""},
      {"\xe2\x80\xa7\xe2\x80\xaa",
       "\"\xe2\x80\xa7\xe2\x80\xaa\""},  // the neighbours of U+2028 and U+2029
      {"a\"b<c>d&e\\", R"("a\"b\u003cc\u003ed\u0026e\\")"},
  };
  for (const auto& c : kept) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(Json(c.in), c.out);
  }
  for (const auto& c : kEscapes) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    EXPECT_EQ(Json(c.in), "\"" + c.out + "\"");
  }
}

// Each escape at every place of texts shorter and longer than the 16-byte
// scan, so the vector path (with its last load overlapping the one before)
// and the byte path both meet it.
TEST(JsonEscape, EveryPlaceOfALongText) {
  const std::string whole = "0123456789abcdefghijklmnopqrstuvwxyzABCDEF";
  for (size_t len : {0, 1, 14, 15, 16, 17, 30, 31, 32, 33, 42}) {
    const std::string run = whole.substr(0, len);
    EXPECT_EQ(Json(run), "\"" + run + "\"");
    for (const auto& c : kEscapes) {
      for (size_t at = 0; at <= run.size(); ++at) {
        SCOPED_TRACE(testing::Message()
                     << ::testing::PrintToString(c.in) << " at " << at << " of " << len);
        const std::string in = run.substr(0, at) + c.in + run.substr(at);
        std::string want = "\"";
        want.append(run, 0, at).append(c.out).append(run, at).push_back('"');
        ASSERT_EQ(Json(in), want);
      }
    }
  }
}

}  // namespace
}  // namespace corvane::text
