#include "tools/miner-report/read_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane::minerreport {
namespace {

class ReadLinesTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& content) {
    std::ofstream(path_, std::ios::binary) << content;
    return path_.string();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() / ("corvane-lines-" + std::to_string(::getpid()));
};

TEST_F(ReadLinesTest, TrimsSkipsBlanksAndKeepsOrderAndRepeats) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\n \t\r\n\v\f\n", {}},
      {"a\nb\n", {"a", "b"}},
      {"  a \r\n\tb\t\n\na\n", {"a", "b", "a"}},
      {"a\nlast", {"a", "last"}},  // a final line without a line end counts
      {"\xc2\xa0" "a\xe3\x80\x80\n\xc2\x85" "b\xe2\x80\xa9\n", {"a", "b"}},
      {"in ner\n", {"in ner"}},
      {"x\xff\n", {"x\xff"}},
      // Overlong forms of a blank are invalid UTF-8, not white space.
      {"\xc0\xa0" "a\xe0\x80\xa0\n", {"\xc0\xa0" "a\xe0\x80\xa0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.content));
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines(Write(c.content), &lines));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(ReadLinesTest, LongLines) {
  std::string longline(200000, 'z');
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadLines(Write("a\n" + longline + "\nb"), &lines));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], longline);
}

TEST_F(ReadLinesTest, FailuresNameOperationPathAndReason) {
  std::vector<std::string> lines;
  auto st = ReadLines("/nonexistent/address.txt", &lines);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "open /nonexistent/address.txt: No such file or directory");

  auto dir = std::filesystem::temp_directory_path();
  st = ReadLines(dir.string(), &lines);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "read " + dir.string() + ": Is a directory");
}

}  // namespace
}  // namespace corvane::minerreport
