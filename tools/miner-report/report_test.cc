#include "tools/miner-report/report.h"

#include <gtest/gtest.h>

#include "corvane/rpc/jsonclient/testing/raw_server.h"

namespace corvane::minerreport {
namespace {

using jsonclient::testing::RawServer;

// Raw units per whole coin: a total of 250000000 is printed as 2.
constexpr int64_t kCoin = 100000000;

Account Acct(std::string address, std::string exec, int64_t total, int64_t balance = 0,
             int64_t frozen = 0) {
  Account a;
  a.Address = std::move(address);
  a.Exec = std::move(exec);
  a.Total = total;
  a.Balance = balance;
  a.Frozen = frozen;
  return a;
}

StatusResponse MinerStatus(std::string address, int64_t day_count) {
  StatusResponse s;
  s.Address = std::move(address);
  s.LastDayMinerCount = day_count;
  return s;
}

// The table keeps a reference to the address list, which is valid here because the caller's
// argument outlives the call. Records are added in vector order, which decides the winner when two
// share an address and slot.
std::string Render(const std::vector<std::string>& addresses, const std::vector<Account>& accounts,
                   const std::vector<StatusResponse>& statuses) {
  Report table(addresses);
  for (const auto& a : accounts) table.AddAccount(a);
  for (const auto& s : statuses) table.AddStatus(s);
  return table.Text();
}

const char* kHeader = "#address,zel-last-day,ticket-amount(balance:frozen),coins-amount\n";

TEST(Report, EmptyListPrintsHeaderAndZeroTotals) {
  EXPECT_EQ(Render({}, {}, {}), std::string(kHeader) + "total,0,0,0\n");
}

TEST(Report, JoinsByAddress) {
  std::vector<Account> accounts = {
      Acct("A", "", 3 * kCoin),
      Acct("A", "ticket", 2 * kCoin - 1, 2 * kCoin, 1 * kCoin),
      Acct("B", "ticket", -(kCoin + kCoin / 2)),
      Acct("B", "other", 7 * kCoin),  // a later ticket record wins
      Acct("C", "", kCoin - 1),
      Acct("unlisted", "", 100 * kCoin),
  };
  std::vector<StatusResponse> statuses = {
      MinerStatus("A", 12),
      MinerStatus("B", 1),
      MinerStatus("B", 2),
      MinerStatus("unlisted", 1000),
  };
  EXPECT_EQ(Render({"A", "B", "C", "D", "A"}, accounts, statuses), std::string(kHeader) +
                                                                       "A,60,1(2:1),3\n"
                                                                       "B,10,7(0:0),0\n"
                                                                       "C,0,0(0:0),0\n"
                                                                       "D,0,0(0:0),0\n"
                                                                       "A,60,1(2:1),3\n"
                                                                       "total,130,9,6\n");
}

TEST(Report, TotalsAddTruncatedQuotients) {
  std::vector<Account> accounts = {Acct("A", "t", kCoin + kCoin / 2),
                                   Acct("B", "t", kCoin + kCoin / 2),
                                   Acct("N", "", -(kCoin + kCoin / 2))};
  // Each row is truncated before summing, so 1.5 + 1.5 totals 2, not 3. Division goes toward zero,
  // so -1.5 becomes -1, not -2.
  EXPECT_EQ(Render({"A", "B", "N"}, accounts, {}),
            std::string(kHeader) + "A,0,1(0:0),0\nB,0,1(0:0),0\nN,0,0(0:0),-1\ntotal,0,2,-1\n");
}

TEST(Report, LargeListsInAnyRecordOrder) {
  // Large enough for the index to be built on its own thread; records come
  // back to front, so every lookup misses the in-order guess.
  std::vector<std::string> addresses;
  for (int i = 0; i < 10000; ++i) addresses.push_back("addr" + std::to_string(i % 7000));
  Report table(addresses);
  for (int i = 6999; i >= 0; --i) {
    table.AddAccount(Acct("addr" + std::to_string(i), "", int64_t{i} * kCoin));
    table.AddStatus(MinerStatus("addr" + std::to_string(i), 1));
  }
  table.AddAccount(Acct("nobody", "", kCoin));
  const std::string text = table.Text();
  EXPECT_NE(text.find("\naddr6999,5,0(0:0),6999\n"), std::string::npos);
  EXPECT_NE(text.find("\naddr2999,5,0(0:0),2999\naddr3000,5,0(0:0),3000\n"), std::string::npos);
  // Sum over rows: 0..6999 once and 0..2999 again.
  EXPECT_NE(
      text.find("\ntotal,50000,0," + std::to_string(6999 * 7000 / 2 + 2999 * 3000 / 2) + "\n"),
      std::string::npos);
}

TEST(Report, CallsFillTheTable) {
  RawServer node([](const std::string& body) {
    if (body.find("ShowMinerStatus") != std::string::npos) {
      return RawServer::Http(
          R"({"id":0,"result":[{"address":"A","mine_count_last_day":12,"last_mine_ts":5}],"error":null})");
    }
    return RawServer::Http(
        R"({"id":0,"result":[{"address":"A","exec":"","total":250000000},)"
        R"({"address":"A","exec":"ticket","total":150000000,"balance":100000000,"frozen":50000000}],"error":null})");
  });
  const std::string host = node.url().substr(0, node.url().size() - std::string("/pelmora").size());
  Req req{{"A", "Z"}};
  Report table(req.Addresses);
  ASSERT_TRUE(callShowMinerStatus(host, req, &table));
  ASSERT_TRUE(callShowAccounts(host, req, &table));
  EXPECT_EQ(table.Text(), std::string(kHeader) + "A,60,1(1:0),2\nZ,0,0(0:0),0\ntotal,60,1,2\n");
  EXPECT_NE(
      node.last_request().find(
          R"({"method":"MinerAccount.ShowAccounts","params":[{"addresses":["A","Z"]}],"id":0})"),
      std::string::npos);

  auto accounts = callShowAccounts(host, req);
  ASSERT_TRUE(accounts);
  ASSERT_EQ(accounts->size(), 2u);
  EXPECT_EQ((*accounts)[1].Frozen, 50000000);
  auto statuses = callShowMinerStatus(host, req);
  ASSERT_TRUE(statuses);
  EXPECT_EQ((*statuses)[0].LastMineTs, 5);
}

TEST(Report, WrongKindInAnUnshownFieldFailsTheCall) {
  RawServer node([](const std::string&) {
    return RawServer::Http(
        R"({"result":[{"address":"A","exec":"","total":1,"height_index":"7"}]})");
  });
  const std::string host = node.url().substr(0, node.url().size() - std::string("/pelmora").size());
  auto accounts = callShowAccounts(host, Req{{"A"}});
  ASSERT_FALSE(accounts);
  EXPECT_EQ(accounts.error().message(),
            "json: cannot unmarshal string into field Account.height_index of type int64");
}

}  // namespace
}  // namespace corvane::minerreport
