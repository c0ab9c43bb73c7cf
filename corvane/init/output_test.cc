// What a program's standard output and standard error receive from the
// library under each output sink and title, seen from outside the process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/e2e/subprocess.h"

namespace corvane {
namespace {

constexpr char kSm2Text[] = "unmarshal sign failed";
constexpr char kForkLine[] = "msg=\"getfork title not exisit -> \"";
constexpr char kTallyLine[] = "ReplyGetTotalCoins.IterateRangeByStateHash key probe-key\n";
constexpr char kWatchdogLine[] = "<==>global pointer count =  11\n";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(OutputSink, EachSinkGetsTheLibrarysOwnText) {
  struct Case {
    const char* sink;
    const char* title;
    bool library_text_on_stdout;  // SM2, fork log line, tally
    bool library_text_on_stderr;
    int status;
  } cases[] = {
      {"standard", "", true, false, 0},
      {"stderr", "", false, true, 0},
      {"discard", "", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sink);
    e2e::Outcome r = e2e::RunProgram({OUTPUT_PROBE, c.sink, c.title});
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const char* part : {kSm2Text, kForkLine, kTallyLine}) {
      EXPECT_EQ(Has(r.out, part), c.library_text_on_stdout) << part << "\n" << r.out;
      EXPECT_EQ(Has(r.err, part), c.library_text_on_stderr) << part << "\n" << r.err;
    }
    // The watchdog's line is meant for standard error under every sink that
    // keeps it.
    EXPECT_FALSE(Has(r.out, kWatchdogLine));
    EXPECT_EQ(Has(r.err, kWatchdogLine), std::string(c.sink) != "discard");
    if (std::string(c.sink) != "standard") {
      EXPECT_EQ(r.out, "");
    }
    if (std::string(c.sink) == "discard") {
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(OutputSink, TheStandardSinkWritesInCallOrder) {
  // SM2's text has no line end; the log line follows it at once, then the
  // tally line. Standard error holds the watchdog's line alone.
  e2e::Outcome r = e2e::RunProgram({OUTPUT_PROBE, "standard"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(std::string(kSm2Text) + "t=", 0), 0u) << r.out;
  EXPECT_TRUE(r.out.ends_with(std::string("key=ForkBlockHash\n") + kTallyLine)) << r.out;
  EXPECT_EQ(r.err, kWatchdogLine);
}

TEST(ChainTitle, ATitleChoosesTheForkTable) {
  struct Case {
    const char* title;
    int status;            // 1: "ForkBlockHash" in force at 209186
    const char* err_part;  // on standard error (the stderr sink)
  } cases[] = {
      {"", 0,
       "lvl=eror msg=\"getfork title not exisit -> \" module=types title= key=ForkBlockHash"},
      {"corvane", 1, ""},
      // No fork table: logged and never in force.
      {"user.p.other.", 0, "title=user.p.other. key=ForkBlockHash"},
      // "local" stops the process at its first fork query.
      {"local", 2, "title not exisit -> local\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    e2e::Outcome r = e2e::RunProgram({OUTPUT_PROBE, "stderr", c.title});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(Has(r.err, c.err_part)) << r.err;
    if (std::string(c.title) == "corvane") {
      EXPECT_FALSE(Has(r.err, "getfork")) << r.err;
    }
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace corvane
