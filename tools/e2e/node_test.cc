// The stand-in node run as a program, seen through its HTTP interface.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "tools/e2e/e2e.h"

namespace corvane::e2e {
namespace {

// The node's own envelope rules as seen over HTTP.
TEST(NodeEndToEndTest, AnswersEveryRequestWithAnEnvelope) {
  Node node({"--data", kExamples + "/node-data.json"});
  ASSERT_TRUE(node.ok());
  httplib::Client client("127.0.0.1", node.port());
  struct Case {
    std::string body;
    std::string answer;
  } cases[] = {
      {R"({"method":"MinerAccount.ShowAccounts","params":[{"addresses":["1KS7eA4syjBZtViTHNbyA38J3xg9ZoVJxu"]}],"id":9})",
       R"({"id":9,"result":[],"error":null})"},
      {R"({"method":"MinerAccount.Transfer","params":[{}],"id":1})",
       R"({"id":1,"result":null,"error":"rpc: can't find method MinerAccount.Transfer"})"},
      {R"({"method":"MinerAccount.ShowAccounts","params":{},"id":2})",
       R"({"id":2,"result":null,"error":"rpc: \"params\" must be an array of one element"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto answer = client.Post("/pelmora", c.body, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(answer->body, c.answer);
  }
  auto elsewhere = client.Post("/other", "{}", "application/json");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->status, 404);
}

// Answers on a kept connection come at once: the head and the body of an
// answer leave without waiting for the client's delayed acknowledgement of
// the previous segment (about 40 ms each, were they held back).
TEST(NodeEndToEndTest, AnswersOnAKeptConnectionComeWithoutDelay) {
  Node node({"--data", kExamples + "/node-data.json"});
  ASSERT_TRUE(node.ok());
  httplib::Client client("127.0.0.1", node.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // the client's own request goes out at once too
  const std::string request =
      R"({"method":"MinerAccount.ShowAccounts","params":[{"addresses":["1ALaZkwcRfT52KknLyw7AGnmReEeh5ooSE"]}],"id":0})";
  std::vector<std::chrono::steady_clock::duration> took;
  for (int i = 0; i < 11; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto answer = client.Post("/pelmora", request, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    if (i > 0) took.push_back(std::chrono::steady_clock::now() - start);
  }
  // The median, so that a busy machine does not make it fail.
  std::nth_element(took.begin(), took.begin() + 5, took.end());
  EXPECT_LT(took[5], std::chrono::milliseconds(20));
}

TEST(NodeEndToEndTest, StopsCleanlyOnInterruptAndTerminate) {
  for (int signal : {SIGINT, SIGTERM}) {
    for (bool served : {false, true}) {
      SCOPED_TRACE(fmt::format("signal {}, after a request: {}", signal, served));
      Node node({"--generate", "3"});
      ASSERT_TRUE(node.ok());
      if (served) {
        httplib::Client client("127.0.0.1", node.port());
        ASSERT_TRUE(client.Post("/pelmora", "{}", "application/json"));
      }
      EXPECT_EQ(node.Stop(signal), 0);
    }
  }
}

// A port that a node listens on is refused to a second one (exit 1, no
// "listening on"), and the first keeps serving; once the first has stopped,
// a new node binds the same port at once, past the connections it left in
// TIME_WAIT.
TEST(NodeEndToEndTest, APortInUseIsRefused) {
  const std::string request =
      R"({"method":"MinerAccount.ShowAccounts","params":[{"addresses":[]}],"id":4})";
  std::string listen;
  {
    Node first({"--generate", "3"});
    ASSERT_TRUE(first.ok());
    listen = "127.0.0.1:" + std::to_string(first.port());
    Outcome second =
        RunProgram({kNode, "--generate", "3", "--listen", listen}, "", std::chrono::seconds(10));
    EXPECT_FALSE(second.timed_out) << "a second node serves the same port";
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "miner-node: cannot listen on " + listen + "\n");
    httplib::Client client("127.0.0.1", first.port());
    auto answer = client.Post("/pelmora", request, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, R"({"id":4,"result":[],"error":null})");
  }
  Child again({kNode, "--generate", "3", "--listen", listen});
  EXPECT_EQ(again.ReadLine(), "listening on http://" + listen);
  EXPECT_EQ(again.Stop(), 0);
}

TEST(NodeEndToEndTest, BadCommandLinesAndDataFilesStopTheNode) {
  TempDir dir;
  std::string bad = dir.Write("bad.json", R"({"accounts": [{"address": "1A", "total": "5"}]})");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{}, 2, "give one of --data and --generate"},
      {{"--data", "x.json", "--generate", "5"}, 2, "give one of --data and --generate"},
      {{"--generate", "five"}, 2, "bad count in --generate five"},
      {{"--generate", "5", "--listen", "127.0.0.1"}, 2, "--listen wants HOST:PORT"},
      {{"--generate", "5", "--cert", "c.pem"}, 2, "--cert and --key go together"},
      {{"--generate", "5", "--bogus"}, 2, "unknown argument --bogus"},
      {{"--data", bad}, 1, bad + ": accounts[0]: \"total\" is not a signed 64-bit integer"},
      {{"--data", dir.path() + "/none.json"}, 1, dir.path() + "/none.json: cannot open the file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), kNode);
    SCOPED_TRACE(fmt::format("{}", fmt::join(args, " ")));
    Outcome o = RunProgram(args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_TRUE(o.err.starts_with("miner-node: " + c.err + "\n")) << o.err;
    EXPECT_EQ(o.out, "");
  }
  Outcome help = RunProgram({kNode, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: miner-node")) << help.out;
}

}  // namespace
}  // namespace corvane::e2e
