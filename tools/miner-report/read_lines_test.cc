#include "tools/miner-report/read_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvane::minerreport {
namespace {

// The process id in the file name keeps test processes that run at the same time from overwriting
// each other's file.
class ReadLinesTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& content) {
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the path is returned.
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
      {"\xc2\xa0"
       "a\xe3\x80\x80\n\xc2\x85"
       "b\xe2\x80\xa9\n",
       {"a", "b"}},
      {"in ner\n", {"in ner"}},
      {"x\xff\n", {"x\xff"}},
      // Overlong forms of a blank are invalid UTF-8, not white space.
      {"\xc0\xa0"
       "a\xe0\x80\xa0\n",
       {"\xc0\xa0"
        "a\xe0\x80\xa0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.content));
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines(Write(c.content), &lines));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(ReadLinesTest, LongLines) {
  // Up to the limit, across the reader's 64 KiB buffer.
  std::string longline(65536, 'z');
  std::vector<std::string> lines;
  // The long line starts at offset 2, so it ends in the second read and has to be joined from two
  // pieces.
  ASSERT_TRUE(ReadLines(Write("a\n" + longline + "\nb"), &lines));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], longline);
}

// Past each limit the read fails, naming the limit; the lines before it stay.
TEST_F(ReadLinesTest, Limits) {
  LineLimits small;
  small.file_bytes = 64;
  small.line_bytes = 8;
  small.addresses = 3;
  struct Case {
    std::string content;
    std::string error;  // after "read PATH: "; empty for none
    std::vector<std::string> lines;
  } cases[] = {
      {"a\n12345678\nb", "", {"a", "12345678", "b"}},
      {"a\n123456789\nb\n", "line 2 is longer than 8 bytes", {"a"}},
      {"a\n\n123456789",
       "line 3 is longer than 8 bytes",
       {"a"}},  // the last line, without a line end
      {"a\nb\n\n \nc\nd\n", "more than 3 addresses", {"a", "b", "c"}},
      {"a\nb\nc", "", {"a", "b", "c"}},
      {std::string(64, '\n'), "", {}},
      {std::string(65, '\n'), "more than 64 bytes", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.content));
    std::vector<std::string> lines;
    const std::string path = Write(c.content);
    auto st = ReadLines(path, &lines, small);
    if (c.error.empty()) {
      EXPECT_TRUE(st) << st.error().message();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message(), "read " + path + ": " + c.error);
    }
    EXPECT_EQ(lines, c.lines);
  }
  // The defaults.
  LineLimits d;
  EXPECT_EQ(d.file_bytes, size_t{256} << 20);
  EXPECT_EQ(d.line_bytes, size_t{65536});
  EXPECT_EQ(d.addresses, size_t{8} << 20);
  std::vector<std::string> lines;
  auto st = ReadLines(Write(std::string(65537, 'z')), &lines);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "read " + path_.string() + ": line 1 is longer than 65536 bytes");
}

TEST_F(ReadLinesTest, FailuresNameOperationPathAndReason) {
  std::vector<std::string> lines;
  auto st = ReadLines("/nonexistent/address.txt", &lines);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "open /nonexistent/address.txt: No such file or directory");

  // Opening a directory for reading succeeds on Linux and the first read fails, hence "read" and
  // not "open" in the message.
  auto dir = std::filesystem::temp_directory_path();
  st = ReadLines(dir.string(), &lines);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "read " + dir.string() + ": Is a directory");
}

}  // namespace
}  // namespace corvane::minerreport
