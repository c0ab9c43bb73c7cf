// The report tool run as a program against the stand-in node.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "corvane/rpc/jsonclient/testing/raw_server.h"
#include "tools/e2e/e2e.h"

namespace corvane::e2e {
namespace {

const std::string kReport = MINER_REPORT;

using jsonclient::testing::RawServer;
using Reply = RawServer::Reply;
using Clock = std::chrono::steady_clock;

// The host flag for a raw server: its URL without "/pelmora".
std::string Host(const RawServer& server) {
  return "http://127.0.0.1:" + std::to_string(server.port());
}

// The report for examples/addresses.txt over examples/node-data.json.
constexpr const char* kExampleReport =
    "#address,zel-last-day,ticket-amount(balance:frozen),coins-amount\n"
    "1ALaZkwcRfT52KknLyw7AGnmReEeh5ooSE,60,3001(1:3000),12345\n"
    "12Tbp546sHPaxdDzbAWDYpFFvFAPXqv4CF,35,6001(1:6000),500\n"
    "16XgVu6n6qzQnykU4txsXQzQAv9njg2i3M,1440,9042(42:9000),78\n"
    "1KS7eA4syjBZtViTHNbyA38J3xg9ZoVJxu,0,0(0:0),0\n"
    "1ALaZkwcRfT52KknLyw7AGnmReEeh5ooSE,60,3001(1:3000),12345\n"
    "total,1595,21045,25268\n";

std::string Usage(const std::string& program) {
  return "Usage of " + program +
         ":\n"
         "  -d string\n"
         "    \tdata input, one address per line (default \"address.txt\")\n"
         "  -h string\n"
         "    \thost of jrpc (default \"http://localhost:20012\")\n"
         "  -help\n"
         "    \tshow usage\n";
}

Outcome Report(std::vector<std::string> args, const std::string& cwd = "") {
  args.insert(args.begin(), kReport);
  Outcome o = RunProgram(args, cwd);
  EXPECT_FALSE(o.timed_out);
  return o;
}

// Runs the tool under /usr/bin/time and gives its peak memory in KB. The
// tool is forked by that small program: spawned straight from the test, its
// peak would include the test's own memory, which Linux carries over exec.
Outcome ReportWithPeak(std::vector<std::string> args, long* peak_kb) {
  TempDir dir;
  const std::string file = dir.path() + "/peak";
  args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", file, kReport});
  Outcome o = RunProgram(args);
  EXPECT_FALSE(o.timed_out);
  // The figure is the last line; a failing command gets a line about its
  // status first.
  std::ifstream in(file);
  *peak_kb = -1;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) *peak_kb = std::atol(line.c_str());
  }
  return o;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

TEST(ReportEndToEndTest, ExampleReport) {
  Node node({"--data", kExamples + "/node-data.json"});
  ASSERT_TRUE(node.ok());
  Outcome o = Report({"-d", kExamples + "/addresses.txt", "-h", node.url()});
  EXPECT_EQ(o.out, kExampleReport);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 0);
}

// The flag forms of the command line, each giving the example report. A
// word that is not a flag, or a lone "--", ends the flags: the rest is
// ignored and the default file address.txt is read from the working directory.
TEST(ReportEndToEndTest, FlagFormsReachTheSameReport) {
  Node node({"--data", kExamples + "/node-data.json"});
  ASSERT_TRUE(node.ok());
  TempDir dir;
  std::ifstream example(kExamples + "/addresses.txt", std::ios::binary);
  std::string addresses((std::istreambuf_iterator<char>(example)), {});
  std::string file = dir.Write("address.txt", addresses);
  const std::vector<std::string> cases[] = {
      {"-d=" + file, "-h=" + node.url()},
      {"--d", file, "--h", node.url()},
      {"-h", node.url()},
      {"-h", node.url(), "stray", "-d", "/nonexistent/list.txt"},
      {"-h", node.url(), "--", "-d", "/nonexistent/list.txt"},
      {"-help=false", "-h", node.url()},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(args, " ")));
    Outcome o = Report(args, dir.path());
    EXPECT_EQ(o.out, kExampleReport);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
  }
}

TEST(ReportEndToEndTest, AnEmptyListStillAsksTheNodeAndPrintsZeroTotals) {
  Node node({"--data", kExamples + "/node-data.json"});
  ASSERT_TRUE(node.ok());
  TempDir dir;
  std::string file = dir.Write("blank.txt", "\n  \n\t\r\n");
  Outcome o = Report({"-d", file, "-h", node.url()});
  EXPECT_EQ(o.out,
            "#address,zel-last-day,ticket-amount(balance:frozen),coins-amount\n"
            "total,0,0,0\n");
  EXPECT_EQ(o.status, 0);
}

TEST(ReportEndToEndTest, GeneratedAddressesAllHaveFigures) {
  TempDir dir;
  std::string list = dir.path() + "/generated.txt";
  Node node({"--generate", "50", "--write-addresses", list});
  ASSERT_TRUE(node.ok());
  Outcome o = Report({"-d", list, "-h", node.url()});
  ASSERT_EQ(o.status, 0);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = o.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(o.out.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 52u) << o.out;
  EXPECT_TRUE(lines.front().starts_with("#address,"));
  EXPECT_TRUE(lines.back().starts_with("total,"));
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(lines[i].size() > 35 && lines[i][34] == ',', true);
    EXPECT_EQ(lines[i].find(",0"), std::string::npos);
    EXPECT_EQ(lines[i].find("(0"), std::string::npos);
  }
}

TEST(ReportEndToEndTest, HelpPrintsTheUsageListingOnly) {
  const std::vector<std::string> cases[] = {
      {"-help"},
      {"--help"},
      {"-help=true"},
      {"-d", "/nonexistent/list.txt", "-help"},
      {"-help", "-d", "/nonexistent/list.txt"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(args, " ")));
    Outcome o = Report(args);
    EXPECT_EQ(o.err, Usage(kReport));
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.status, 0);
  }
}

TEST(ReportEndToEndTest, CommandLineErrorsPrintTheirLineAndTheUsageWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;  // empty: checked by its parts below
  } cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--verbose", "-d", "a.txt"}, "flag provided but not defined: -verbose"},
      {{"-d", "a.txt", "-h"}, "flag needs an argument: -h"},
      {{"-d"}, "flag needs an argument: -d"},
      {{"-help=maybe"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
    Outcome o = Report(c.args);
    auto end = o.err.find('\n');
    ASSERT_NE(end, std::string::npos) << o.err;
    std::string first = o.err.substr(0, end);
    if (c.first_line.empty()) {
      EXPECT_NE(first.find("-help"), std::string::npos) << first;
      EXPECT_NE(first.find("maybe"), std::string::npos) << first;
    } else {
      EXPECT_EQ(first, c.first_line);
    }
    EXPECT_EQ(o.err.substr(end + 1), Usage(kReport));
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.status, 2);
  }
}

TEST(ReportEndToEndTest, AMissingAddressFileIsReportedWithoutALineEnd) {
  std::string missing = "/nonexistent/corvane/addresses.txt";
  Outcome o = Report({"-d", missing, "-h", "http://127.0.0.1:1"});
  EXPECT_TRUE(o.err.starts_with("read data failed ")) << o.err;
  EXPECT_NE(o.err.find(missing), std::string::npos) << o.err;
  EXPECT_FALSE(o.err.ends_with("\n")) << o.err;
  EXPECT_GT(o.err.size(), std::string("read data failed ").size() + missing.size());
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 1);
}

// Every way the address list cannot be read ends with its message on
// stderr, nothing on stdout and status 1; no call is made.
TEST(ReportEndToEndTest, AnAddressListThatCannotBeReadExitsOne) {
  TempDir dir;
  std::string many;
  for (int i = 0; i <= 8388608; ++i) many += "a\n";
  const std::string many_file = dir.Write("many.txt", many);
  struct Case {
    std::string file;
    std::string err;  // empty: only the prefix is checked
  } cases[] = {
      {dir.path() + "/none.txt", ""},
      {dir.path(), ""},  // a folder opens but does not read
      {many_file, "read data failed read " + many_file + ": more than 8388608 addresses"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Outcome o = Report({"-d", c.file, "-h", "http://127.0.0.1:1"});
    if (c.err.empty()) {
      EXPECT_TRUE(o.err.starts_with("read data failed ")) << o.err;
    } else {
      EXPECT_EQ(o.err, c.err);
    }
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.status, 1);
  }
}

// An address file without end (one endless line) is refused at once, in
// the memory a missing file takes; no call is made.
TEST(ReportEndToEndTest, AnEndlessAddressFileIsRefused) {
  long missing_kb = 0, endless_kb = 0;
  Outcome missing = ReportWithPeak(
      {"-d", "/nonexistent/corvane/addresses.txt", "-h", "http://127.0.0.1:1"}, &missing_kb);
  EXPECT_TRUE(missing.err.starts_with("read data failed open ")) << missing.err;
  const auto start = Clock::now();
  Outcome o = ReportWithPeak({"-d", "/dev/zero", "-h", "http://127.0.0.1:1"}, &endless_kb);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(o.err, "read data failed read /dev/zero: line 1 is longer than 65536 bytes");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 1);
  ASSERT_GT(missing_kb, 0);
  EXPECT_LT(endless_kb, missing_kb + 16 * 1024);
}

TEST(ReportEndToEndTest, ANodeThatIsDownFailsTheFirstCall) {
  std::string url;
  {
    Node node({"--data", kExamples + "/node-data.json"});
    ASSERT_TRUE(node.ok());
    url = node.url();
    ASSERT_EQ(node.Stop(), 0);
  }
  Outcome o = Report({"-d", kExamples + "/addresses.txt", "-h", url});
  std::string prefix = "call rpc callShowMinerStatus failed: ";
  EXPECT_TRUE(o.out.starts_with(prefix)) << o.out;
  EXPECT_GT(o.out.size(), prefix.size() + 1);
  EXPECT_TRUE(o.out.ends_with("\n"));
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.status, 1);
}

// A node without one of the methods answers it with the server's error text,
// which the tool prints as it is; nothing of the report appears.
TEST(ReportEndToEndTest, TheServersErrorTextEndsTheRun) {
  struct Case {
    std::string method;
    std::string out;
  } cases[] = {
      {"MinerAccount.ShowMinerStatus",
       "call rpc callShowMinerStatus failed: rpc: can't find method "
       "MinerAccount.ShowMinerStatus\n"},
      {"MinerAccount.ShowAccounts",
       "call rpc callShowAccounts failed: rpc: can't find method MinerAccount.ShowAccounts\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    Node node({"--data", kExamples + "/node-data.json", "--without-method", c.method});
    ASSERT_TRUE(node.ok());
    Outcome o = Report({"-d", kExamples + "/addresses.txt", "-h", node.url()});
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 1);
  }
}

// With "?" the host turns "/pelmora" into a query of another path, which the
// node answers 404 with an empty body: not a JSON envelope.
TEST(ReportEndToEndTest, AnAnswerThatIsNotJsonFailsTheCall) {
  Node node({"--data", kExamples + "/node-data.json"});
  ASSERT_TRUE(node.ok());
  Outcome o = Report({"-d", kExamples + "/addresses.txt", "-h", node.url() + "/elsewhere?"});
  std::string prefix = "call rpc callShowMinerStatus failed: ";
  EXPECT_TRUE(o.out.starts_with(prefix)) << o.out;
  EXPECT_GT(o.out.size(), prefix.size() + 1);
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
  EXPECT_EQ(o.status, 1);
}

TEST(ReportEndToEndTest, APasswordInTheHostIsShownMasked) {
  int port;
  {
    RawServer gone([](const std::string&) { return std::string(); });
    port = gone.port();
  }
  const std::string host = "http://user:secret@127.0.0.1:" + std::to_string(port);
  Outcome o = Report({"-d", kExamples + "/addresses.txt", "-h", host});
  EXPECT_TRUE(
      o.out.starts_with("call rpc callShowMinerStatus failed: Post \"http://user:***@127.0.0.1:" +
                        std::to_string(port) + "/pelmora\": "))
      << o.out;
  EXPECT_EQ(o.out.find("secret"), std::string::npos) << o.out;
  EXPECT_EQ(o.status, 1);
}

// The node keeps the connection after the first answer, then reads the
// second request and closes without answering it. The tool does not send
// that request again: the node sees two requests for two calls.
TEST(ReportEndToEndTest, EachCallIsOneRequestEvenWhenAKeptConnectionDrops) {
  RawServer server([](const std::string&, int n) {
    Reply r;
    if (n == 0) {
      r.bytes = RawServer::KeptHttp(R"({"result":[]})");
      r.then = Reply::Then::kKeep;
    }
    return r;
  });
  Outcome o = Report({"-d", kExamples + "/addresses.txt", "-h", Host(server)});
  EXPECT_EQ(o.out,
            "call rpc callShowAccounts failed: Post \"" + server.url() +
                "\": the connection closed before an answer came; the request is not sent again\n");
  EXPECT_EQ(server.requests(), 2);
  EXPECT_EQ(o.status, 1);
}

// A body that never ends after a syntax error still ends the run soon, with
// the syntax error (the rest of the body is read for one second at most).
TEST(ReportEndToEndTest, AnEndlessBodyAfterASyntaxErrorEndsTheRun) {
  RawServer server([](const std::string&, int) {
    Reply r;
    r.bytes = RawServer::OpenEndedHead() + "<html>";
    r.more = [] { return std::string(65536, 'x'); };
    return r;
  });
  const auto start = Clock::now();
  Outcome o = Report({"-d", kExamples + "/addresses.txt", "-h", Host(server)});
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(o.out,
            "call rpc callShowMinerStatus failed: invalid character '<' looking for beginning of "
            "value\n");
  EXPECT_EQ(o.status, 1);
}

// A node whose status record carries a member no record has: a huge
// string, a huge number or a large nested value. The tool ignores it and
// its peak memory stays where it is without that member.
TEST(ReportEndToEndTest, IgnoredValuesCostNoMemory) {
  struct Case {
    std::string name;
    size_t size;                     // bytes of the ignored value
    std::string open, piece, close;  // the value: open, pieces up to `size`, close
  } cases[] = {
      {"none", 0, "0", "", ""},
      {"a 100 MB string", size_t{100} << 20, "\"", std::string(1 << 20, 'x'), "\""},
      {"a 32 MB number", size_t{32} << 20, "1", std::string(1 << 20, '7'), ".5"},
      {"a 32 MB nested value", size_t{32} << 20, "[0",
       [] {
         std::string p;
         while (p.size() < (1 << 20)) p += R"(,{"k":[1,"v",{"n":null}]})";
         return p;
       }(),
       "]"},
  };
  long baseline_kb = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](const std::string&, int n) {
      Reply r;
      r.bytes = RawServer::OpenEndedHead();
      if (n == 0) {
        r.bytes += R"({"result":[{"address":"1ALaZkwcRfT52KknLyw7AGnmReEeh5ooSE","junk":)" + c.open;
        r.more = [&c, sent = size_t{0}, done = false]() mutable -> std::string {
          if (sent < c.size) {
            sent += c.piece.size();
            return c.piece;
          }
          if (done) return "";
          done = true;
          return c.close + R"(,"mine_count_last_day":12}]})";
        };
      } else {
        r.bytes += R"({"result":[]})";
      }
      return r;
    });
    long peak_kb = 0;
    Outcome o = ReportWithPeak({"-d", kExamples + "/addresses.txt", "-h", Host(server)}, &peak_kb);
    ASSERT_GT(peak_kb, 0);
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(
        o.out.starts_with("#address,zel-last-day,ticket-amount(balance:frozen),coins-amount\n"
                          "1ALaZkwcRfT52KknLyw7AGnmReEeh5ooSE,60,0(0:0),0\n"))
        << o.out.substr(0, 300);
    if (c.size == 0) {
      baseline_kb = peak_kb;
    } else {
      EXPECT_LT(peak_kb, baseline_kb + 16 * 1024) << "baseline " << baseline_kb << " KB";
    }
  }
}

class HttpsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cert_ = dir_.path() + "/cert.pem";
    key_ = dir_.path() + "/key.pem";
    Outcome made = RunProgram(
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "1", "-subj", "/CN=localhost", "-addext",
         "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key_, "-out", cert_});
    ASSERT_EQ(made.status, 0) << made.err;
  }

  TempDir dir_;
  std::string cert_;
  std::string key_;
};

// The node serves its answers over TLS; the tool checks the server's
// certificate, so a self-signed one fails the first call.
TEST_F(HttpsEndToEndTest, TheToolRejectsASelfSignedCertificate) {
  Node node({"--data", kExamples + "/node-data.json", "--cert", cert_, "--key", key_});
  ASSERT_TRUE(node.ok());
  ASSERT_TRUE(node.url().starts_with("https://")) << node.url();

  httplib::SSLClient client("127.0.0.1", node.port());
  client.enable_server_certificate_verification(false);
  auto answer = client.Post(
      "/pelmora",
      R"({"method":"MinerAccount.ShowMinerStatus","params":[{"addresses":["16XgVu6n6qzQnykU4txsXQzQAv9njg2i3M"]}],"id":0})",
      "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_NE(answer->body.find(R"("mine_count_last_day":288)"), std::string::npos) << answer->body;

  Outcome o = Report({"-d", kExamples + "/addresses.txt", "-h", node.url()});
  std::string prefix = "call rpc callShowMinerStatus failed: ";
  EXPECT_TRUE(o.out.starts_with(prefix)) << o.out;
  EXPECT_NE(Lower(o.out).find("certificate"), std::string::npos) << o.out;
  EXPECT_EQ(o.status, 1);
}

// A node whose certificate comes from a private authority: the tool trusts
// what SSL_CERT_FILE or SSL_CERT_DIR names, as the platform's clients do.
TEST_F(HttpsEndToEndTest, TheToolTrustsTheCertificatesTheEnvironmentNames) {
  Node node({"--data", kExamples + "/node-data.json", "--cert", cert_, "--key", key_});
  ASSERT_TRUE(node.ok());
  const std::string hashed = dir_.path() + "/hashed";
  ASSERT_EQ(RunProgram({"mkdir", hashed}).status, 0);
  ASSERT_EQ(RunProgram({"cp", cert_, hashed + "/node.pem"}).status, 0);
  ASSERT_EQ(RunProgram({"openssl", "rehash", hashed}).status, 0);
  for (const std::string& setting : {"SSL_CERT_FILE=" + cert_, "SSL_CERT_DIR=" + hashed}) {
    SCOPED_TRACE(setting);
    Outcome o =
        RunProgram({"env", setting, kReport, "-d", kExamples + "/addresses.txt", "-h", node.url()});
    EXPECT_EQ(o.out, kExampleReport);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
  }
}

}  // namespace
}  // namespace corvane::e2e
