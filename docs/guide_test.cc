// The examples of docs/guide.md, as written there, compiled and run; the
// test GuideExamples.MatchTheGuide holds the copies and the guide together.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/error.h"
#include "corvane/init/startup.h"
#include "corvane/rpc/jsonclient/jsonclient.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/types/block.h"
#include "corvane/types/config.h"
#include "corvane/types/errors.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "corvane/types/receipt.h"
#include "corvane/types/transaction.h"
#include "testing/header_example.h"

// The guide's startup example defines a main of its own.
namespace startup_example {
// BEGIN startup
int main() {
  corvane::Startup();  // first, on the main thread
  // The steps that ran, in order, for a diagnostic dump.
  for (const std::string& step : corvane::StartupTrace()) std::printf("%s\n", step.c_str());
  return 0;
}
// END startup
}  // namespace startup_example

// BEGIN keys
bool SignAndCheck(corvane::ByteView msg) {
  // Each step yields a result that must be tested before it is dereferenced; a missing driver or a
  // failed key generation ends the check with false.
  auto driver = corvane::crypto::New(corvane::secp256k1::kName);
  if (!driver) return false;
  auto priv = (*driver)->GenKey();
  if (!priv) return false;
  corvane::crypto::SignaturePtr sig = (*priv)->Sign(msg);
  // Keys and signatures travel as bytes and come back through the driver.
  auto pub = (*driver)->PubKeyFromBytes((*priv)->PubKey()->Bytes());
  auto back = (*driver)->SignatureFromBytes(sig->Bytes());
  // The two results are tested first, so neither is dereferenced when its bytes could not be read
  // back.
  return pub && back && (*pub)->VerifyBytes(msg, **back);
}
// END keys

// BEGIN transaction
corvane::Result<types::Transaction> SignedTransaction(const corvane::crypto::PrivKey& priv) {
  // Every field is set before Sign, because the signature covers them; a field changed afterwards
  // makes CheckSign fail.
  types::Transaction tx;
  tx.set_execer("coins");
  tx.set_payload("payload bytes");
  // The value is in nanoseconds: 120'000'000'000 / 1'000'000'000 = 120 seconds.
  types::SetExpire(&tx, 120'000'000'000);  // two minutes from now
  CORVANE_RETURN_IF_ERROR(types::SetRealFee(&tx, 100'000));
  types::Sign(&tx, corvane::secp256k1::kType, priv);
  if (!types::CheckSign(tx)) return corvane::Fail("the signature does not verify");
  return tx;
}
// END transaction

// BEGIN group
corvane::Result<types::Transaction> GroupCarrier(std::vector<types::Transaction> members,
                                                 const corvane::crypto::PrivKey& priv) {
  types::Transactions group;
  for (types::Transaction& m : members) {
    // Each member records the size of the whole group, so two members both get 2. Moving elements
    // out in this loop does not shrink the vector, so size() stays the same throughout.
    m.set_groupcount(static_cast<int32_t>(members.size()));
    *group.add_txs() = std::move(m);
  }
  types::RebuiltGroup(&group);  // every header and next link; sign after this
  for (int i = 0; i < group.txs_size(); ++i) {
    // Members may arrive already signed, but the group fields set above are part of the signed
    // content, so each one is signed again by its index.
    CORVANE_RETURN_IF_ERROR(types::SignN(&group, i, corvane::secp256k1::kType, priv));
  }
  std::optional<types::Transaction> carrier = types::Tx(group);
  if (!carrier) return corvane::Fail("a group needs two members");
  return *carrier;  // types::GetTxGroup(*carrier) gives the group back
}
// END group

// BEGIN block
bool AcceptBlock(const types::Block& block) {
  if (!types::CheckSign(block)) return false;
  types::Header header = types::GetHeader(block);
  return header.hash() == types::Hash(block);
}
// END block

// BEGIN receipt
corvane::Result<corvane::Bytes> ReceiptJson(const types::ReceiptData& receipt) {
  // The macro returns the error to the caller or declares decoded in this scope. An unknown
  // receipt type, such as 7, ends here with ErrLogType.
  CORVANE_ASSIGN_OR_RETURN(types::ReceiptDataResult decoded,
                           types::DecodeReceiptLog(receipt, std::nullopt));
  return types::JSON(decoded);  // {"ty":2,"tyname":"ExecOk","logs":[...]}
}
// END receipt

// BEGIN json
corvane::Status ThroughJson(const types::Transaction& tx, types::Transaction* back) {
  // If encoding fails, the function returns before back is touched.
  CORVANE_ASSIGN_OR_RETURN(corvane::Bytes json, corvane::jsonpb::PBToJSON(tx));
  return corvane::jsonpb::JSONToPB(json, back);
}
// END json

// BEGIN client
struct AddressList {
  std::vector<std::string> Addresses;
};
struct MinerStatus {
  std::string Address;
  int64_t LastMineHeight = 0;
};
// The specialization ties each JSON key to a struct member. It has to come before the Call that
// uses the type, or the primary template would be picked.
template <>
struct corvane::jsonclient::JsonRecord<AddressList> {
  static constexpr std::string_view name = "AddressList";
  static constexpr auto fields = std::make_tuple(Field("addresses", &AddressList::Addresses));
};
template <>
struct corvane::jsonclient::JsonRecord<MinerStatus> {
  static constexpr std::string_view name = "MinerStatus";
  // The first string is the key in the JSON text, so "last_mine_height":5 ends up in
  // LastMineHeight as 5. Renaming the C++ member is harmless; changing the string changes the wire
  // format.
  static constexpr auto fields =
      std::make_tuple(Field("address", &MinerStatus::Address),
                      Field("last_mine_height", &MinerStatus::LastMineHeight));
};

corvane::Result<std::vector<MinerStatus>> ShowMinerStatus(const std::string& url,
                                                          std::vector<std::string> addresses) {
  CORVANE_ASSIGN_OR_RETURN(auto client, corvane::jsonclient::JSONClient::NewJSONClient(url));
  std::vector<MinerStatus> status;
  // The address strings are moved into the request, so addresses must not be used after this. The
  // answer's array is read into status, one element per record.
  CORVANE_RETURN_IF_ERROR(
      client.Call("MinerAccount.ShowMinerStatus", AddressList{std::move(addresses)}, &status));
  return status;
}
// END client

// BEGIN errors
bool IsUnset(std::string_view key) {
  corvane::Result<types::ConfValue> value = types::G(key);
  // The error is read only when there is no value. A lookup that failed for another reason also
  // gives false, so false does not prove that the key is set.
  return !value && value.error() == types::ErrNotFound();
}
// END errors

namespace {

// The guide is looked up next to this source file, so the path given to the compiler must still
// resolve when the test runs.
const std::filesystem::path kHere(__FILE__);

TEST(GuideExamples, MatchTheGuide) {
  const std::filesystem::path guide = kHere.parent_path() / "guide.md";
  // These names must match the BEGIN and END markers above; a new example is compared only once
  // its name is added here.
  for (const char* name : {"startup", "keys", "transaction", "group", "block", "receipt", "json",
                           "client", "errors"}) {
    const std::string copy = corvane::testing::MarkedLines(kHere, name);
    // An empty copy would equal an empty guide example, so a lost marker must stop the test before
    // the comparison.
    ASSERT_NE(copy, "") << "no copy of " << name << " here";
    EXPECT_EQ(corvane::testing::GuideExample(guide, name), copy) << name;
  }
}

// Each step is unwrapped with value() and has no error path, so this suits tests only.
corvane::crypto::PrivKeyPtr NewKey() {
  return corvane::crypto::New(corvane::secp256k1::kName).value()->GenKey().value();
}

TEST(GuideExamples, StartupAndKeys) {
  // The example's main is an ordinary function inside its namespace. Running it performs the
  // startup whose trace the next line expects to be filled.
  EXPECT_EQ(startup_example::main(), 0);
  EXPECT_FALSE(corvane::StartupTrace().empty());
  EXPECT_TRUE(SignAndCheck("message"));
}

TEST(GuideExamples, TransactionGroupAndBlock) {
  const corvane::crypto::PrivKeyPtr priv = NewKey();
  auto tx = SignedTransaction(*priv);
  ASSERT_TRUE(tx) << tx.error().message();
  EXPECT_GE(tx->fee(), 100'000);
  EXPECT_TRUE(types::CheckSign(*tx));

  // The list holds two copies, so tx itself is unchanged and can go into the block below.
  auto carrier = GroupCarrier({*tx, *tx}, *priv);
  ASSERT_TRUE(carrier) << carrier.error().message();
  auto group = types::GetTxGroup(*carrier);
  // Two layers are checked: the outer result holds an error if reading the group failed, and the
  // inner optional is empty when there is no group.
  ASSERT_TRUE(group && group->has_value());
  EXPECT_EQ((*group)->txs_size(), 2);
  EXPECT_TRUE(types::CheckSign(**group));
  // A single transaction is no group, so the helper must return an error instead of a carrier.
  EXPECT_FALSE(GroupCarrier({*tx}, *priv));

  types::Block block;
  block.set_height(1);
  *block.add_txs() = *tx;
  EXPECT_TRUE(AcceptBlock(block));
  // The header is rebuilt from the changed block, so it is the signature check in AcceptBlock that
  // has to notice the new payload.
  block.mutable_txs(0)->set_payload("changed after signing");
  EXPECT_FALSE(AcceptBlock(block));
}

TEST(GuideExamples, ReceiptAndJson) {
  types::ReceiptData receipt;
  receipt.set_ty(2);
  auto json = ReceiptJson(receipt);
  ASSERT_TRUE(json) << json.error().message();
  EXPECT_EQ(*json, R"({"ty":2,"tyname":"ExecOk","logs":[]})");
  receipt.set_ty(7);
  auto bad = ReceiptJson(receipt);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error() == types::ErrLogType());

  const corvane::crypto::PrivKeyPtr priv = NewKey();
  types::Transaction tx = SignedTransaction(*priv).value();
  types::Transaction back;
  ASSERT_TRUE(ThroughJson(tx, &back));
  // Comparing the encoded bytes covers the whole message, including the signature and the public
  // key in it.
  EXPECT_EQ(back.SerializeAsString(), tx.SerializeAsString());
}

// A node on 127.0.0.1 answering the status call with one record.
TEST(GuideExamples, Client) {
  httplib::Server server;
  // The server closes the connection after one request, so stopping it does not wait on an idle
  // kept-alive client.
  server.set_keep_alive_max_count(1);
  std::string request;  // read after the call, once the server has answered
  server.Post("/", [&request](const httplib::Request& req, httplib::Response& res) {
    request = req.body;
    res.set_content(R"({"id":0,"result":[{"address":"a1","last_mine_height":5}],"error":null})",
                    "application/json");
  });
  // Binding before the thread starts gives a free port chosen by the system, known here before the
  // client needs it.
  const int port = server.bind_to_any_port("127.0.0.1");
  // listen_after_bind blocks until stop() is called, so it needs a thread of its own.
  std::thread thread([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  auto status = ShowMinerStatus("http://127.0.0.1:" + std::to_string(port) + "/", {"a1"});
  // The server is stopped and the thread joined before any ASSERT, since a failed ASSERT returns
  // at once and destroying a joinable thread would terminate the process.
  server.stop();
  thread.join();
  ASSERT_TRUE(status) << status.error().message();
  ASSERT_EQ(status->size(), 1u);
  EXPECT_EQ((*status)[0].Address, "a1");
  EXPECT_EQ((*status)[0].LastMineHeight, 5);
  EXPECT_NE(request.find(R"("addresses":["a1"])"), std::string::npos) << request;
  EXPECT_FALSE(ShowMinerStatus("not a url", {"a1"}));
}

TEST(GuideExamples, Errors) {
  EXPECT_TRUE(IsUnset("no.such.key"));
  // MinFee has a value in the configuration, so the lookup succeeds and the key does not count as
  // unset.
  EXPECT_FALSE(IsUnset("MinFee"));
}

}  // namespace
