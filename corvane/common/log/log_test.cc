/*
 * Checks the logger from single value texts up to whole lines, child loggers, lazy values, threads
 * and the standard handlers. The Logger tests build trees of their own with NewTopLogger; a call
 * runs through the tree's handler into a StringWriter, or into a function that keeps copies of the
 * records, and the test compares what arrived. Time texts depend on the process-wide TZ variable,
 * which ZoneTest sets and puts back around its tests. The Root test needs Init to have run before
 * it, because Root() faults until then.
 */
#include "corvane/common/log/log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "corvane/common/log/internal/format.h"
#include "corvane/common/log/internal/logger.h"

namespace corvane::log {
namespace internal {
void InitStdHandlers();
}  // namespace internal
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// 2026-12-20 07:15:07.25 UTC.
Time FixedTime() {
  return Time(std::chrono::sys_days(std::chrono::year(2026) / 12 / 20)) + hours(7) + minutes(15) +
         seconds(7) + std::chrono::milliseconds(250);
}

// Runs the formats in a fixed zone, +05:30, so that time texts are exact.
class ZoneTest : public ::testing::Test {
 protected:
  // POSIX zone strings count hours west of Greenwich, so the minus sign means east: 07:15:07 UTC
  // becomes 12:45:07 +0530.
  void SetUp() override { SetZone("XST-05:30"); }
  void TearDown() override { SetZone(saved_.c_str()); }
  static void SetZone(const char* tz) {
    // The 1 overwrites a TZ that is already set, and tzset makes the C library read the new value
    // before the next conversion to local time.
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  // Read while the fixture is constructed, before SetUp changes TZ, and copied because a later
  // setenv may invalidate getenv's pointer.
  std::string saved_ = getenv("TZ") != nullptr ? getenv("TZ") : "UTC";
};

// Collects what a stream handler writes, one entry per write.
class StringWriter final : public Writer {
 public:
  [[nodiscard]] corvane::Status Write(std::string_view bytes) override {
    // fetch_add gives the count before the increment, so anything but 0 means that another thread
    // is already inside Write. The counter stays outside mu_: under that lock the writers would
    // queue up and an overlap could never be seen.
    if (in_write_.fetch_add(1) != 0) overlapped_ = true;
    std::this_thread::yield();
    {
      std::lock_guard<std::mutex> lock(mu_);
      lines_.emplace_back(bytes);
    }
    in_write_.fetch_sub(1);
    if (fail_) return corvane::Fail("disk full");
    return {};
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
  }
  bool overlapped() const { return overlapped_; }
  bool fail_ = false;

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
  std::atomic<int> in_write_{0};
  std::atomic<bool> overlapped_{false};
};

// A fresh tree of its own writing into a StringWriter.
struct Capture {
  std::shared_ptr<StringWriter> w = std::make_shared<StringWriter>();
  LoggerPtr logger = internal::NewTopLogger();
  explicit Capture(Format f = LogfmtFormat()) { logger->SetHandler(StreamHandler(w, f)); }
  // Everything written, without the "t=..." time pair of the key=value format.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (auto& l : w->lines()) {
      // The first blank ends the time pair: "t=2026-12-20T12:45:07+0530 lvl=warn msg=w" is cut to
      // "lvl=warn msg=w". A line that does not start with "t=" is kept whole.
      size_t sp = l.find(' ');
      out.push_back(l.rfind("t=", 0) == 0 ? l.substr(sp + 1) : l);
    }
    return out;
  }
};

class Named final : public TextForm {
 public:
  explicit Named(corvane::Result<std::string> text) : text_(std::move(text)) {}
  [[nodiscard]] corvane::Result<std::string> String() const override { return text_; }

 private:
  corvane::Result<std::string> text_;
};

// Texts with a blank, an equals sign, a quote or a control character are quoted; one with only a
// backslash is escaped but stays bare. 0.0625 is an exact binary tie between 0.062 and 0.063 and
// goes to the even digit. Items inside a list follow other rules than values at the top: 2.5 is
// not padded to three decimals, and nil gains angle brackets.
TEST_F(ZoneTest, ValueTexts) {
  const corvane::Error err = corvane::Error::New("it broke");
  const struct {
    const char* name;
    Value value;
    const char* want;
  } cases[] = {
      {"nil", Value(), "nil"},
      {"null pointer", nullptr, "nil"},
      {"true", true, "true"},
      {"float", 1.23456, "1.235"},
      {"float rounds half to even", 0.0625, "0.062"},
      {"negative float", -2.0f, "-2.000"},
      {"not a number", std::nan(""), "NaN"},
      {"infinity", -HUGE_VAL, "-Inf"},
      {"large float", 1e20, "100000000000000000000.000"},
      {"negative zero", -0.0, "-0.000"},
      {"int", -42, "-42"},
      {"uint64", uint64_t{18446744073709551615u}, "18446744073709551615"},
      {"int8", int8_t{-7}, "-7"},
      {"plain text", "abc", "abc"},
      {"empty text", "", ""},
      {"text with blank", "a b", "\"a b\""},
      {"text with equals", "a=b", "\"a=b\""},
      {"backslash only is escaped but bare", "a\\b", "a\\\\b"},
      {"quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {"newline", "a\nb", "\"a\\nb\""},
      {"tab and cr", "a\tb\r", "\"a\\tb\\r\""},
      {"control char quoted, kept", "a\x01", "\"a\x01\""},
      {"error", err, "\"it broke\""},
      {"time", FixedTime(), "2026-12-20T12:45:07+0530"},
      {"text form", std::make_shared<Named>(std::string("node-1")), "node-1"},
      {"absent text form", std::shared_ptr<Named>(), "nil"},
      {"failing text form", std::make_shared<Named>(corvane::Fail("boom")),
       "\"<text form failed: boom>\""},
      {"bytes", ByteString{std::string("\x01\x02\xff", 3)}, "\"[1 2 255]\""},
      {"one byte", ByteString{"A"}, "[65]"},
      {"list", List{{1, "two", 2.5, Value()}}, "\"[1 two 2.5 <nil>]\""},
      {"list of large float", List{{1e21, 1e-5, 123456.0}}, "\"[1e+21 1e-05 123456]\""},
      {"fields", Fields{{{"Height", 7}, {"Hash", "ab"}}}, "\"{Height:7 Hash:ab}\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    internal::AppendValue(c.value, &out);
    EXPECT_EQ(out, c.want);
  }
}

TEST_F(ZoneTest, TimeFormsCarryTheZone) {
  std::string out;
  SetZone("YST+03");
  internal::AppendLogfmtTime(FixedTime(), &out);
  EXPECT_EQ(out, "2026-12-20T04:15:07-0300");
  out.clear();
  internal::AppendValue(List{{FixedTime()}}, &out);
  EXPECT_EQ(out, "\"[2026-12-20 04:15:07.25 -0300 YST]\"");
}

TEST_F(ZoneTest, LogfmtLine) {
  Record r;
  r.time = FixedTime();
  r.lvl = LvlWarn;
  r.msg = "low disk";
  // The second pair has the number 7 as its key. Keys must be texts, so the pair is written as
  // LOG_ERROR with an empty value and "x" is lost, while the pairs around it come out unchanged.
  r.ctx = {"free", 12, 7, "x", "path", "/var/x y"};
  EXPECT_EQ(LogfmtFormat()(r),
            "t=2026-12-20T12:45:07+0530 lvl=warn msg=\"low disk\" free=12 LOG_ERROR= "
            "path=\"/var/x y\"\n");
  r.ctx.clear();
  r.msg = "bare";
  EXPECT_EQ(LogfmtFormat()(r), "t=2026-12-20T12:45:07+0530 lvl=warn msg=bare\n");
}

TEST_F(ZoneTest, TerminalLine) {
  const struct {
    Lvl lvl;
    const char* head;
  } levels[] = {{LvlCrit, "\x1b[35mCRIT\x1b[0m"},
                {LvlError, "\x1b[31mEROR\x1b[0m"},
                {LvlWarn, "\x1b[33mWARN\x1b[0m"},
                {LvlInfo, "\x1b[32mINFO\x1b[0m"},
                {LvlDebug, "\x1b[36mDBUG\x1b[0m"}};
  for (const auto& l : levels) {
    Record r;
    r.time = FixedTime();
    r.lvl = l.lvl;
    r.msg = "0123456789";  // 10 bytes: one blank, then 30 more
    r.ctx = {"k", "a b"};
    // Bytes 2 and 3 of the head are the colour code: escape, bracket, 3, 5, m gives "35". The key
    // is expected in the same colour as the level.
    std::string color = std::string(l.head).substr(2, 2);
    EXPECT_EQ(TerminalFormat()(r), std::string(l.head) + "[12-20|12:45:07] 0123456789 " +
                                       std::string(30, ' ') + "\x1b[" + color +
                                       "mk\x1b[0m=\"a b\"\n");
  }
  Record r;
  r.time = FixedTime();
  r.lvl = LvlInfo;
  // A message of 40 bytes gets no padding, only the one blank: 40 + 1 is the same column as 10 + 1
  // + 30 above, so the contexts line up.
  r.msg = std::string(40, 'm');
  r.ctx = {"k", 1};
  EXPECT_EQ(TerminalFormat()(r),
            "\x1b[32mINFO\x1b[0m[12-20|12:45:07] " + r.msg + " \x1b[32mk\x1b[0m=1\n");
  r.msg = "short";
  r.ctx.clear();
  EXPECT_EQ(TerminalFormat()(r), "\x1b[32mINFO\x1b[0m[12-20|12:45:07] short \n");
}

// 5 and -1 lie just outside the range 0 (LvlCrit) to 4 (LvlDebug). EXPECT_EXIT runs its statement
// in a child process, so the exit with code 2 does not end the test run.
TEST(LogDeathTest, BadLevelStops) {
  EXPECT_EXIT(LvlString(5), ::testing::ExitedWithCode(2), "^bad level\n$");
  Record r;
  r.lvl = -1;
  EXPECT_EXIT(LogfmtFormat()(r), ::testing::ExitedWithCode(2), "bad level");
  EXPECT_EXIT(TerminalFormat()(r), ::testing::ExitedWithCode(2), "bad level");
}

TEST(Logger, LevelsDropCallsAboveTheMaximum) {
  Capture c;
  // Sets the logger's own level to 2, so 4 (debug) and 3 (info) fail the test lvl <= 2 and no
  // record is built for them.
  c.logger->SetMaxLevel(LvlWarn);
  c.logger->Debug("d");
  c.logger->Info("i");
  c.logger->Warn("w");
  c.logger->Error("e");
  c.logger->Crit("c");
  EXPECT_EQ(c.Lines(),
            (std::vector<std::string>{"lvl=warn msg=w\n", "lvl=eror msg=e\n", "lvl=crit msg=c\n"}));
}

TEST(Logger, ContextIsRepaired) {
  Capture c;
  c.logger->Info("odd", "key");
  // Ctx is a sorted map, so a is written before b whatever the order given here.
  c.logger->Info("table", Ctx{{"b", 2}, {"a", "x"}});
  c.logger->Info("bad key", 1.5, "v", "ok", true);
  EXPECT_EQ(c.Lines(), (std::vector<std::string>{"lvl=info msg=odd key=nil LOG_ERROR=\"Normalized "
                                                 "odd number of arguments by adding nil\"\n",
                                                 "lvl=info msg=table a=x b=2\n",
                                                 "lvl=info msg=\"bad key\" LOG_ERROR= ok=true\n"}));
}

TEST(Logger, ChildrenCarryContextAndShareTheHandler) {
  Capture c;
  auto child = c.logger->New("module", "types");
  auto grandchild = child->New(Ctx{{"part", 1}});
  grandchild->Info("deep", "n", 3);
  EXPECT_EQ(c.Lines().back(), "lvl=info msg=deep module=types part=1 n=3\n");

  // A new handler on the parent reaches the whole tree through the shared
  // swap handler; its level reaches direct children only.
  auto w2 = std::make_shared<StringWriter>();
  auto h2 = StreamHandler(w2, LogfmtFormat());
  h2->SetMaxLevel(LvlError);
  c.logger->SetHandler(h2);
  EXPECT_EQ(c.logger->GetHandler(), h2);
  EXPECT_EQ(child->MaxLevel(), LvlError);
  EXPECT_EQ(grandchild->MaxLevel(), LvlDebug);
  child->Warn("dropped");
  // Gets through although h2's level is LvlError: the call is tested against the logger's own
  // level, which is still LvlDebug here, and h2 writes what reaches it.
  grandchild->Warn("kept");
  ASSERT_EQ(w2->lines().size(), 1u);
  EXPECT_NE(w2->lines()[0].find("msg=kept module=types part=1"), std::string::npos);

  // A child made now takes on the handler's level.
  EXPECT_EQ(c.logger->New()->MaxLevel(), LvlError);
}

TEST(Logger, RecordCarriesTimeAndCallerFrame) {
  std::vector<Record> seen;
  auto logger = internal::NewTopLogger();
  logger->SetHandler(FuncHandler([&](Record& r) {
    seen.push_back(r);
    return corvane::Status{};
  }));
  auto before = std::chrono::system_clock::now();
  // The logging call has to stay on the line right after this one, or the expected line number is
  // wrong.
  int line = __LINE__ + 1;
  logger->Error("here");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].call.line, line);
  EXPECT_NE(std::string(seen[0].call.file).find("log_test.cc"), std::string::npos);
  EXPECT_GE(seen[0].time, before);
  EXPECT_EQ(seen[0].key_names.time, "t");
  EXPECT_EQ(seen[0].key_names.lvl, "lvl");
  EXPECT_EQ(seen[0].key_names.msg, "msg");
}

int Sum(int a, int b) { return a + b; }

TEST(Logger, LazyValuesAreEvaluatedWhenHandled) {
  Capture c;
  int calls = 0;
  c.logger->SetMaxLevel(LvlInfo);
  // The Lazy object is made at the call, but the level test fails before a record exists, so the
  // lambda does not run.
  c.logger->Debug("dropped", "v", Lazy([&] { return ++calls; }));
  EXPECT_EQ(calls, 0);
  c.logger->Info("one", "v", Lazy([&] { return ++calls; }), "pair",
                 Lazy([] { return std::make_tuple(1, std::string("b")); }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(c.Lines().back(), "lvl=info msg=one v=1 pair=\"[1 b]\"\n");

  // A lazy in key position is not evaluated: keys must be texts.
  c.logger->Info("key", Lazy([&] { return ++calls; }), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(c.Lines().back(), "lvl=info msg=key LOG_ERROR=\n");
}

TEST(Logger, BadLazyValuesBecomeErrors) {
  std::vector<Record> seen;
  auto logger = internal::NewTopLogger();
  logger->SetHandler(LazyHandler(FuncHandler([&](Record& r) {
    seen.push_back(r);
    return corvane::Status{};
  })));
  logger->Info("bad", "a", Lazy(42), "b", Lazy(&Sum), "c", Lazy([] {}), "d", Lazy("text"));
  ASSERT_EQ(seen.size(), 1u);
  const auto& ctx = seen[0].ctx;
  // Four pairs make 8 values, and a single pair, LOG_ERROR and "bad lazy", is added for the record
  // although four lazies were bad: 8 + 2 = 10.
  ASSERT_EQ(ctx.size(), 10u);
  auto text = [&](size_t i) { return std::get<corvane::Error>(ctx[i].variant()).message(); };
  EXPECT_EQ(text(1), "INVALID_LAZY, not func: 42");
  EXPECT_EQ(text(3).rfind("INVALID_LAZY, func takes args: 0x", 0), 0u) << text(3);
  EXPECT_EQ(text(5).rfind("INVALID_LAZY, no func return val: 0x", 0), 0u) << text(5);
  EXPECT_EQ(text(7), "INVALID_LAZY, not func: text");
  EXPECT_EQ(std::get<std::string>(ctx[8].variant()), "LOG_ERROR");
  EXPECT_EQ(std::get<std::string>(ctx[9].variant()), "bad lazy");
}

[[gnu::noinline]] void LogStack(Logger& logger) {
  logger.Info("stack", "stack", Lazy([] { return CallStack::Capture(); }));
}

TEST(Logger, CallStackResultsStartAtTheLoggingCall) {
  std::vector<Record> seen;
  auto logger = internal::NewTopLogger();
  logger->SetHandler(LazyHandler(FuncHandler([&](Record& r) {
    seen.push_back(r);
    return corvane::Status{};
  })));
  LogStack(*logger);
  ASSERT_EQ(seen.size(), 1u);
  const auto& stack = std::get<CallStack>(seen[0].ctx[1].variant());
  ASSERT_FALSE(stack.pcs().empty());
  // The handler's own frames are cut: the first frame is the logging call.
  EXPECT_EQ(stack.pcs()[0], seen[0].call.pc);
  EXPECT_EQ(seen[0].call.function, std::string("LogStack"));

  // The raw stack of the same place ends in the run-time's frames, which the
  // cut removes.
  CallStack raw = CallStack::Capture();
  CallStack trimmed = raw.TrimRuntime();
  EXPECT_LT(trimmed.pcs().size(), raw.pcs().size());
  EXPECT_EQ(trimmed.TrimRuntime().pcs(), trimmed.pcs());
  EXPECT_EQ(raw.TrimBelow(nullptr).pcs(), raw.pcs());  // no such frame: unchanged

  std::string text;
  internal::AppendValue(stack, &text);
  EXPECT_EQ(text.substr(0, 2), "\"[") << text;
  EXPECT_EQ(text.substr(text.size() - 2), "]\"") << text;
}

TEST(StreamHandler, LinesFromManyThreadsNeverInterleave) {
  auto w = std::make_shared<StringWriter>();
  auto h = StreamHandler(w, LogfmtFormat());
  auto logger = internal::NewTopLogger();
  // The handler is installed before a thread starts: SetHandler is a start-up operation, while the
  // logging calls below may run together.
  logger->SetHandler(h);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) logger->Info("line", "t", t, "i", i);
    });
  for (auto& th : threads) th.join();
  EXPECT_FALSE(w->overlapped());
  EXPECT_EQ(w->lines().size(), 800u);
}

TEST(StreamHandler, WriteErrorIsReturnedByLog) {
  auto w = std::make_shared<StringWriter>();
  w->fail_ = true;
  auto h = StreamHandler(w, LogfmtFormat());
  Record r;
  r.msg = "x";
  auto st = h->Log(r);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "disk full");
  // Through a logger the error is dropped.
  auto logger = internal::NewTopLogger();
  logger->SetHandler(h);
  logger->Crit("still fine");
  // One line from h->Log and one from Crit; StringWriter stores a line before it reports the
  // failure.
  EXPECT_EQ(w->lines().size(), 2u);
}

TEST(Root, WritesEveryLevelToStandardOutput) {
  EXPECT_EQ(Root().MaxLevel(), LvlDebug);
  EXPECT_EQ(Root().GetHandler(), StdoutHandler());
  ::testing::internal::CaptureStdout();
  Root().Debug("root debug line", "k", 1);
  std::string out = ::testing::internal::GetCapturedStdout();
  // The capture is over and descriptor 1 is the original output again, so this asks about the same
  // target that the format was chosen for at start-up.
  if (IsTerminal(1)) {
    EXPECT_NE(out.find("DBUG"), std::string::npos) << out;
  } else {
    EXPECT_NE(out.find(" lvl=dbug msg=\"root debug line\" k=1\n"), std::string::npos) << out;
  }
}

// In a child process: standard output on a pseudo-terminal, standard error
// on a pipe. The standard handlers pick their format per descriptor.
TEST(StdHandlersDeathTest, TerminalFormatOnlyOnTerminals) {
  // Runs only in the child process of EXPECT_EXIT, so replacing descriptor 1 does not touch the
  // test runner. _Exit leaves at once, without destructors or exit handlers; 3 means that the
  // set-up failed, 1 that the output was wrong.
  auto child = [] {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side can be opened only after grantpt and unlockpt have succeeded on the master.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(3);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0 || dup2(slave, STDOUT_FILENO) < 0) std::_Exit(3);
    // Has to come after dup2: the formats are picked by what the descriptors are at this moment.
    internal::InitStdHandlers();
    Record r;
    r.lvl = LvlInfo;
    r.msg = "hello";
    (void)StdoutHandler()->Log(r);
    (void)StderrHandler()->Log(r);
    char buf[64] = {};
    // Reads at most 63 bytes. The colour start for info is 5 bytes long (escape, bracket, 3, 2,
    // m), so n > 5 asks for it and something behind it.
    ssize_t n = read(master, buf, sizeof buf - 1);
    // The terminal got the coloured level first.
    std::_Exit(n > 5 && std::string(buf, 5) == "\x1b[32m" ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "^t=[^ ]+ lvl=info msg=hello\n$");
}

// Terminal attributes can be read neither from a regular file nor from an invalid descriptor, so
// both give false.
TEST(IsTerminal, FilesAreNotTerminals) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(IsTerminal(fileno(f)));
  EXPECT_FALSE(IsTerminal(-1));
  std::fclose(f);
}

}  // namespace
}  // namespace corvane::log
