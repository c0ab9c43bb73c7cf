#include "tools/miner-node/ledger.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace corvane::minernode {
namespace {

// A second copy of the alphabet, since the one in ledger.cc has internal linkage.
constexpr std::string_view kBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

TEST(GeneratedLedgerTest, AddressesAreDistinctBase58TextsThatFindTheirIndex) {
  GeneratedLedger ledger(5000);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < ledger.size(); ++i) {
    std::string a = ledger.AddressAt(i);
    SCOPED_TRACE(a);
    ASSERT_EQ(a.size(), 34u);
    ASSERT_EQ(a[0], '1');
    // The byte after the version byte is at least 0x10, so just one leading zero digit may appear.
    ASSERT_NE(a[1], '1');
    ASSERT_EQ(a.find_first_not_of(kBase58), std::string::npos);
    ASSERT_TRUE(seen.insert(a).second);
    ASSERT_EQ(ledger.Find(a), i);
  }
  // The same index gives the same address whatever the count.
  EXPECT_EQ(GeneratedLedger(1).AddressAt(0), ledger.AddressAt(0));
}

TEST(GeneratedLedgerTest, FindRejectsTextsThatAreNotOneOfItsAddresses) {
  GeneratedLedger ledger(10);
  std::string a = ledger.AddressAt(3);
  std::string changed = a;
  changed[20] = changed[20] == 'z' ? 'y' : 'z';
  const std::string cases[] = {
      "",
      GeneratedLedger(11).AddressAt(10),  // index beyond the count
      changed,
      "1" + a,                // the same number with another leading zero digit
      a.substr(1),            // without its leading zero digit
      a.substr(0, 33) + "0",  // '0' is not a Base58 digit
      a + "z",
      std::string(34, 'z'),  // does not fit 25 bytes
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ledger.Find(text).has_value());
  }
}

TEST(GeneratedLedgerTest, RecordsHoldNonZeroConsistentValues) {
  GeneratedLedger ledger(200);
  for (std::size_t i = 0; i < ledger.size(); ++i) {
    StatusRecord s = ledger.Status(i);
    AccountRecord coins = ledger.CoinsAccount(i);
    AccountRecord ticket = ledger.TicketAccount(i);
    EXPECT_EQ(s.address, ledger.AddressAt(i));
    EXPECT_GT(s.mine_count_last_hour, 0);
    // A day count below 12 forces the hour count to 1, so this holds at the low end too.
    EXPECT_LE(s.mine_count_last_hour, s.mine_count_last_day);
    EXPECT_GT(s.last_mine_ts, 1700000000);
    EXPECT_GT(s.last_mine_height, 0);
    EXPECT_EQ(coins.exec, "");
    EXPECT_EQ(ticket.exec, "ticket");
    for (const AccountRecord* a : {&coins, &ticket}) {
      EXPECT_EQ(a->address, s.address);
      EXPECT_GT(a->frozen, 0);
      EXPECT_GT(a->balance, 0);
      EXPECT_EQ(a->total, a->frozen + a->balance);
      EXPECT_GT(a->height_index, 0);
    }
  }
}

TEST(JsonTextTest, StringsAreEscaped) {
  std::string out;
  AppendJsonString("a\"b\\c\n\x01\xc3\xa9", &out);
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\u0001\xc3\xa9\"");
}

TEST(JsonTextTest, RecordsAreWrittenWithTheirKeysInOrder) {
  std::string out;
  AppendJson(StatusRecord{"1A", 1, 2, 3, -4}, &out);
  EXPECT_EQ(out, R"({"address":"1A","last_mine_ts":1,"last_mine_height":2,)"
                 R"("mine_count_last_hour":3,"mine_count_last_day":-4})");
  out.clear();
  AppendJson(AccountRecord{"1A", "ticket", 5, -6, 7, "normal", 8, "coins.corvane", "coins"}, &out);
  EXPECT_EQ(
      out,
      R"({"address":"1A","exec":"ticket","frozen":5,"balance":-6,"total":7,)"
      R"("type":"normal","height_index":8,"asset_symbol":"coins.corvane","asset_exec":"coins"})");
}

TEST(FileLedgerTest, RecordsAreGroupedByAddressInFileOrder) {
  auto ledger = FileLedger::Parse(R"({
    "status": [{"address": "1B", "mine_count_last_day": 2},
               {"address": "1A", "last_mine_ts": null}],
    "accounts": [{"address": "1A", "exec": "ticket", "total": 9},
                 {"address": "1C"},
                 {"address": "1A", "total": 1}]})");
  ASSERT_TRUE(ledger) << ledger.error().message();
  const FileLedger& l = **ledger;
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l.AddressAt(0), "1B");
  EXPECT_EQ(l.AddressAt(1), "1A");
  EXPECT_EQ(l.AddressAt(2), "1C");
  EXPECT_EQ(l.Find("1C"), 2u);
  EXPECT_FALSE(l.Find("1D").has_value());

  std::string out = "[";
  l.AppendAccounts(*l.Find("1A"), "1A", &out);
  EXPECT_EQ(out, R"([{"address":"1A","exec":"ticket","frozen":0,"balance":0,"total":9,"type":"",)"
                 R"("height_index":0,"asset_symbol":"","asset_exec":""},)"
                 R"({"address":"1A","exec":"","frozen":0,"balance":0,"total":1,"type":"",)"
                 R"("height_index":0,"asset_symbol":"","asset_exec":""})");
  out = "[";
  l.AppendStatus(*l.Find("1C"), "1C", &out);
  EXPECT_EQ(out, "[");
}

TEST(FileLedgerTest, MalformedDataIsRejectedWithItsPlace) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {"{", "not valid JSON"},
      {"[]", "not a JSON object"},
      {R"({"miners": []})", "unknown member \"miners\""},
      {R"({"status": {}})", "\"status\" is not a list of records"},
      {R"({"accounts": [1]})", "accounts[0]: not an object"},
      {R"({"status": [{"mine_count_last_day": 1}]})", "status[0]: missing \"address\""},
      {R"({"status": [{"address": 1}]})", "status[0]: \"address\" is not a text"},
      {R"({"accounts": [{"address": "1A"}, {"address": "1A", "total": "5"}]})",
       "accounts[1]: \"total\" is not a signed 64-bit integer"},
      {R"({"accounts": [{"address": "1A", "total": 1.5}]})",
       "\"total\" is not a signed 64-bit integer"},
      {R"({"accounts": [{"address": "1A", "total": 9223372036854775808}]})",
       "\"total\" is not a signed 64-bit integer"},
      {R"({"accounts": [{"address": "1A", "exec": 0}]})", "\"exec\" is not a text"},
      {R"({"accounts": [{"address": "1A", "totl": 5}]})", "accounts[0]: unknown member \"totl\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto ledger = FileLedger::Parse(c.json);
    ASSERT_FALSE(ledger);
    EXPECT_NE(ledger.error().message().find(c.error), std::string::npos)
        << ledger.error().message();
  }
}

TEST(FileLedgerTest, LoadNamesTheFile) {
  auto missing = FileLedger::Load("/nonexistent/node-data.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "/nonexistent/node-data.json: cannot open the file");

  // EXAMPLES_DIR must be a string literal from the build, since it is joined to the file name at
  // compile time.
  auto example = FileLedger::Load(EXAMPLES_DIR "/node-data.json");
  ASSERT_TRUE(example) << example.error().message();
  EXPECT_GT((*example)->size(), 0u);
}

}  // namespace
}  // namespace corvane::minernode
