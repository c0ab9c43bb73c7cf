#include "tools/miner-node/rpc.h"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace corvane::minernode {
namespace {

// The three addresses differ in what they have: 1A a status and two accounts, 1B one account and
// no status, 1C a status and no account. 1X, used below, is in neither list.
constexpr const char* kData = R"({
  "status": [{"address": "1A", "mine_count_last_day": 12},
             {"address": "1C", "mine_count_last_day": 3}],
  "accounts": [{"address": "1A", "exec": "", "total": 5},
               {"address": "1B", "exec": "ticket", "total": 6},
               {"address": "1A", "exec": "ticket", "total": 7}]})";

// The expected status record. Fields that kData leaves out come back as 0, so they are fixed in
// the format; doubled braces stand for single ones.
std::string Status(const char* address, int day) {
  return fmt::format(R"({{"address":"{}","last_mine_ts":0,"last_mine_height":0,)"
                     R"("mine_count_last_hour":0,"mine_count_last_day":{}}})",
                     address, day);
}

// The expected account record, with the fields missing from kData as 0 or an empty text.
std::string Account(const char* address, const char* exec, int total) {
  return fmt::format(R"({{"address":"{}","exec":"{}","frozen":0,"balance":0,"total":{},)"
                     R"("type":"","height_index":0,"asset_symbol":"","asset_exec":""}})",
                     address, exec, total);
}

// params and id are pasted in as raw JSON, so a text id needs its own quotes; only the method is
// quoted here.
std::string Request(std::string_view method, std::string_view params, std::string_view id = "0") {
  return fmt::format(R"({{"method":"{}","params":{},"id":{}}})", method, params, id);
}

// Gives each test a fresh ledger and empty options, which a test may change before it calls Ask.
class AnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto parsed = FileLedger::Parse(kData);
    // A fatal failure in SetUp keeps the test body from running, so Ask can rely on ledger_ being
    // set.
    ASSERT_TRUE(parsed) << parsed.error().message();
    ledger_ = std::move(*parsed);
  }
  std::string Ask(std::string_view request) { return Answer(*ledger_, options_, request); }

  std::unique_ptr<FileLedger> ledger_;
  ServiceOptions options_;
};

TEST_F(AnswerTest, StatusOfKnownAddressesInRequestOrderOnceEach) {
  EXPECT_EQ(
      Ask(Request(kShowMinerStatus, R"([{"addresses":["1C","1X","1A","1C","1B"]}])")),
      "{\"id\":0,\"result\":[" + Status("1C", 3) + "," + Status("1A", 12) + "],\"error\":null}");
}

// 1A is listed twice but gives its two accounts once, in the order of kData (5, then 7), after the
// one of 1B, which was asked for first.
TEST_F(AnswerTest, AccountsOfKnownAddressesInRequestOrder) {
  EXPECT_EQ(Ask(Request(kShowAccounts, R"([{"addresses":["1B","1A","1A"]}])")),
            "{\"id\":0,\"result\":[" + Account("1B", "ticket", 6) + "," + Account("1A", "", 5) +
                "," + Account("1A", "ticket", 7) + "],\"error\":null}");
}

// An empty, null or absent list is a valid request. Addresses are matched exactly: " 1A" with its
// leading space is not found.
TEST_F(AnswerTest, NoKnownAddressGivesAnEmptyResult) {
  const char* params[] = {R"([{"addresses":[]}])", R"([{"addresses":null}])", R"([{}])",
                          R"([{"addresses":["1X"," 1A"]}])"};
  for (const char* p : params) {
    SCOPED_TRACE(p);
    EXPECT_EQ(Ask(Request(kShowAccounts, p)), R"({"id":0,"result":[],"error":null})");
  }
}

// The second id is the largest unsigned 64-bit integer, which would lose digits if it passed
// through a double. A request without an id is answered with null.
TEST_F(AnswerTest, TheRequestIdIsEchoed) {
  const char* ids[] = {"7", "18446744073709551615", "\"abc\"", "null", "[1,2]"};
  for (const char* id : ids) {
    EXPECT_EQ(Ask(Request(kShowMinerStatus, R"([{"addresses":[]}])", id)),
              fmt::format(R"({{"id":{},"result":[],"error":null}})", id));
  }
  EXPECT_EQ(Ask(R"({"method":"MinerAccount.ShowAccounts","params":[{"addresses":[]}]})"),
            R"({"id":null,"result":[],"error":null})");
}

TEST_F(AnswerTest, MalformedRequestsGetAnErrorEnvelope) {
  struct Case {
    std::string request;
    std::string id;
    std::string error;
  } cases[] = {
      {"", "null", "rpc: request is not valid JSON: "},
      {"{\"method\":", "null", "rpc: request is not valid JSON: "},
      {R"({"method":"x"} {})", "null", "rpc: request is not valid JSON: "},
      {R"(["MinerAccount.ShowAccounts"])", "null", "rpc: request is not a JSON object"},
      {R"({"params":[{}],"id":3})", "3", "rpc: request has no method"},
      {R"({"method":null,"params":[{}],"id":3})", "3", "rpc: request has no method"},
      {R"({"method":5,"params":[{}],"id":3})", "3", "rpc: \"method\" is not a text"},
      {Request("MinerAccount.Show", "[{}]"), "0", "rpc: can't find method MinerAccount.Show"},
      {Request("ShowAccounts", "[{}]"), "0", "rpc: can't find method ShowAccounts"},
      {R"({"method":"MinerAccount.ShowAccounts","id":1})", "1",
       "rpc: \"params\" must be an array of one element"},
      {Request(kShowAccounts, "[]"), "0", "rpc: \"params\" must be an array of one element"},
      {Request(kShowAccounts, "[{},{}]"), "0", "rpc: \"params\" must be an array of one element"},
      {Request(kShowAccounts, R"({"addresses":[]})"), "0",
       "rpc: \"params\" must be an array of one element"},
      {Request(kShowAccounts, R"([["1A"]])"), "0",
       "rpc: bad params: params[0] is not an object {\"addresses\": [...]}"},
      {Request(kShowMinerStatus, R"([{"addresses":"1A"}])"), "0",
       "rpc: bad params: \"addresses\" is not a list of texts"},
      {Request(kShowMinerStatus, R"([{"addresses":["1A",2]}])"), "0",
       "rpc: bad params: \"addresses\" is not a list of texts"},
      {Request(kShowAccounts, R"([{"addresses":{"1A":true}}])"), "0",
       "rpc: bad params: \"addresses\" is not a list of texts"},
      {Request(kShowAccounts, R"([{"addresses":[1,null,{}]}])"), "0",
       "rpc: bad params: \"addresses\" is not a list of texts"},
      {Request(kShowAccounts, R"([{"addresses":7}])"), "0",
       "rpc: bad params: \"addresses\" is not a list of texts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    std::string answer = Ask(c.request);
    std::string head = "{\"id\":" + c.id + ",\"result\":null,\"error\":\"";
    ASSERT_EQ(answer.substr(0, head.size()), head) << answer;
    std::string text = answer.substr(head.size(), answer.size() - head.size() - 2);
    EXPECT_EQ(answer.substr(answer.size() - 2), "\"}");
    // Quotes in the text are escaped in the envelope.
    std::string expected;
    for (char ch : c.error) {
      if (ch == '"') expected += '\\';
      expected += ch;
    }
    if (expected.ends_with(": ")) {
      EXPECT_EQ(text.substr(0, expected.size()), expected);
      EXPECT_GT(text.size(), expected.size());
    } else {
      EXPECT_EQ(text, expected);
    }
  }
}

// A disabled method gets the same error as one that doesn't exist, with the request's id, while
// the other method still answers.
TEST_F(AnswerTest, DisabledMethodsAreUnknown) {
  options_.disabled_methods.emplace(kShowAccounts);
  EXPECT_EQ(Ask(Request(kShowAccounts, R"([{"addresses":["1A"]}])", "4")),
            R"({"id":4,"result":null,"error":"rpc: can't find method MinerAccount.ShowAccounts"})");
  EXPECT_NE(Ask(Request(kShowMinerStatus, R"([{"addresses":["1A"]}])")).find("\"error\":null"),
            std::string::npos);
}

TEST(GeneratedAnswerTest, KnownAddressesGetStatusAndBothAccounts) {
  GeneratedLedger ledger(100);
  std::string a = ledger.AddressAt(42);
  std::string answer =
      Answer(ledger, {}, Request(kShowAccounts, "[{\"addresses\":[\"" + a + "\",\"1unknown\"]}]"));
  std::string expected = "{\"id\":0,\"result\":[";
  AppendJson(ledger.CoinsAccount(42), &expected);
  expected += ",";
  AppendJson(ledger.TicketAccount(42), &expected);
  expected += "],\"error\":null}";
  EXPECT_EQ(answer, expected);
}

// With room for two answers, computed goes up on a miss and stays put on a hit, which tells a kept
// answer from a recomputed one.
TEST(AnswerCacheTest, KeepsAnswersByRequestAndDropsTheOldest) {
  AnswerCache cache(2);
  int computed = 0;
  auto get = [&](const std::string& request) {
    return *cache.Get(request, [&] {
      ++computed;
      return "answer to " + request;
    });
  };
  EXPECT_EQ(get("a"), "answer to a");
  EXPECT_EQ(get("a"), "answer to a");
  EXPECT_EQ(computed, 1);
  get("b");
  get("c");  // drops "a"
  EXPECT_EQ(computed, 3);
  get("b");
  EXPECT_EQ(computed, 3);
  // "a" was dropped when "c" came in, so it is computed a fourth time.
  EXPECT_EQ(get("a"), "answer to a");
  EXPECT_EQ(computed, 4);
}

}  // namespace
}  // namespace corvane::minernode
