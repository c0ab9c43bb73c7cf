/*
 * Drives Call with protocol messages as targets against an HTTP server on the loopback address,
 * and checks what reaches the message and what a failed call reports. The tests make the node
 * first, then a client for its URL, then call and look at the target's fields or the status's
 * error. The node's body can be swapped between calls; a mutex guards it, since the handler runs
 * on a server thread.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "corvane/rpc/jsonclient/jsonclient.h"
#include "corvane/types/errors.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "proto/account.pb.h"
#include "proto/transaction.pb.h"

namespace corvane::jsonclient {
namespace {

// A node on 127.0.0.1 that answers every call with a fixed body.
class Node {
 public:
  explicit Node(std::string body = "") : body_(std::move(body)) {
    // One request per connection, so that stopping never waits for an idle one.
    server_.set_keep_alive_max_count(1);
    server_.Post("/pelmora", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu_);
      res.set_content(body_, "application/json");
    });
    // Binding comes before the thread starts, so port_ is set by the time url() can be called. The
    // constructor then returns only once the server is running.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~Node() {
    // Stopping makes listen_after_bind return, which lets the join end; destroying a std::thread
    // that is still joinable would end the process.
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/pelmora"; }
  void set_body(std::string body) {
    std::lock_guard<std::mutex> lock(mu_);
    body_ = std::move(body);
  }

 private:
  std::mutex mu_;
  std::string body_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

struct Req {
  std::string addr;
};

}  // namespace

// A specialization must stand in a namespace that encloses its template, so the unnamed namespace
// is closed before it and opened again below.
template <>
struct JsonRecord<Req> {
  static constexpr std::string_view name = "Req";
  static constexpr auto fields = std::make_tuple(Field("addr", &Req::addr));
};

namespace {

TEST(CallMessage, ReadsTheResultInTheChainForm) {
  Node node(
      R"({"id":0,"result":{"execer":"0x636f696e73","fee":"100000","signature":{"ty":1,"pubkey":"0x02"},)"
      R"("expire":5,"payload":"str://hi"},"error":null})");
  auto client = JSONClient::NewJSONClient(node.url());
  types::Transaction tx;
  // The result has no "to", so this value survives only because CallMessage copies the target
  // before reading into the copy.
  tx.set_to("kept");
  ASSERT_TRUE(client->Call("Chain.GetTx", Req{"a"}, &tx));
  EXPECT_EQ(tx.execer(), "coins");
  EXPECT_EQ(tx.fee(), 100000);
  EXPECT_EQ(tx.expire(), 5);
  EXPECT_EQ(tx.payload(), "hi");
  EXPECT_EQ(tx.signature().pubkey(), "\x02");
  EXPECT_EQ(tx.to(), "kept");  // members left out keep what the target held
}

// The two good members come before "extra", so a reader that wrote straight into acc would have
// left a balance of 5 behind.
TEST(CallMessage, KeyTheMessageDoesNotDefineFailsTheCall) {
  Node node(R"({"id":0,"result":{"balance":"5","addr":"x","extra":1}})");
  auto client = JSONClient::NewJSONClient(node.url());
  types::Account acc;
  auto st = client->Call("Chain.GetAccount", Req{"a"}, &acc);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "unknown field \"extra\" in types.Account");
  EXPECT_EQ(acc.balance(), 0);  // the target is unchanged after a failure
}

TEST(CallMessage, ReaderErrorsAndTheEnvelope) {
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {R"({"result":{"execer":"coins"}})", "ErrBytesFormat"},
      {R"({"result":{"fee":1.5}})", "json: cannot unmarshal number 1.5 into value of type int64"},
      {R"({"result":null})", "ErrEmpty"},
      {R"({"error":"boom","result":{}})", "boom"},
      // The result's raw text reaches the reader: a number given as a string
      // is read as written, escapes and all.
      {R"({"result":{"fee":"\u0031"}})", R"(json: invalid number literal "\\u0031")"},
  };
  Node node;
  auto client = JSONClient::NewJSONClient(node.url());
  for (const auto& c : cases) {
    node.set_body(c.body);
    types::Transaction tx;
    auto st = client->Call("Chain.GetTx", Req{"a"}, &tx);
    ASSERT_FALSE(st) << c.body;
    EXPECT_EQ(st.error().message(), c.error);
  }
  node.set_body(R"({"result":{"execer":"str://\u0063oins","fee":"7"}})");
  types::Transaction read;
  ASSERT_TRUE(client->Call("Chain.GetTx", Req{"a"}, &read));
  EXPECT_EQ(read.execer(), "coins");
  EXPECT_EQ(read.fee(), 7);
  node.set_body(R"({"result":{"execer":"hello"}})");
  types::Transaction tx;
  auto st = client->Call("Chain.GetTx", Req{"a"}, &tx);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error() == jsonpb::ErrBytesFormat());
}

}  // namespace
}  // namespace corvane::jsonclient
