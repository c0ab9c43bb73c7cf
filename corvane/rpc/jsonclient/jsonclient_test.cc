#include "corvane/rpc/jsonclient/jsonclient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "corvane/rpc/jsonclient/rpcctx.h"
#include "corvane/rpc/jsonclient/testing/raw_server.h"
#include "corvane/types/errors.h"

namespace {
struct Param {
  std::vector<std::string> addresses;
};
struct Item {
  std::string address;
  int64_t total = 0;
};
}  // namespace

template <>
struct corvane::jsonclient::JsonRecord<Param> {
  static constexpr std::string_view name = "Param";
  static constexpr auto fields = std::make_tuple(Field("addresses", &Param::addresses));
};
template <>
struct corvane::jsonclient::JsonRecord<Item> {
  static constexpr std::string_view name = "Item";
  static constexpr auto fields = std::make_tuple(Field("address", &Item::address), Field("total", &Item::total));
};

namespace corvane::jsonclient {
namespace {

using testing::RawServer;

std::string Message(const Status& st) { return st ? "ok" : st.error().message(); }

TEST(JSONClient, PrefixRule) {
  EXPECT_EQ(addPrefix("Corvane", "ShowAccounts"), "Corvane.ShowAccounts");
  EXPECT_EQ(addPrefix("Corvane", "MinerAccount.ShowAccounts"), "MinerAccount.ShowAccounts");
  EXPECT_EQ(addPrefix("Corvane", ".x"), ".x");
}

TEST(JSONClient, ClientChoice) {
  struct Case {
    const char* url;
    bool shared;
  } cases[] = {{"http://127.0.0.1:1/pelmora", true},
               {"https://127.0.0.1:1/pelmora", false},
               {"http://127.0.0.1:1/https/pelmora", false}};
  for (const auto& c : cases) {
    auto client = JSONClient::NewJSONClient(c.url);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->usesSharedClient(), c.shared) << c.url;
    EXPECT_EQ(client->prefix(), "Corvane");
    EXPECT_TRUE(client->tlsVerify());
  }
}

TEST(JSONClient, SendsTheEnvelopeAndDecodesTheResult) {
  RawServer server([](const std::string&) {
    return RawServer::Http(R"({"id":41,"result":[{"address":"a","total":5,"other":[1]},{"Address":"b"}]})");
  });
  auto client = JSONClient::NewJSONClient(server.url());
  std::vector<Item> items;
  ASSERT_EQ(Message(client->Call("ShowAccounts", Param{{"a", "b<"}}, &items)), "ok");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].total, 5);
  EXPECT_EQ(items[1].address, "b");
  const std::string req = server.last_request();
  EXPECT_EQ(req.substr(0, 14), "POST /pelmora ");
  EXPECT_NE(req.find("Content-Type: application/json\r\n"), std::string::npos);
  EXPECT_NE(req.find("\r\n\r\n{\"method\":\"Corvane.ShowAccounts\",\"params\":[{\"addresses\":[\"a\",\"b\\u003c\"]}],\"id\":0}"),
            std::string::npos)
      << req;
}

TEST(JSONClient, AnswersAndTheirOutcomes) {
  struct Case {
    std::string answer;
    bool reset;
    std::string outcome;  // "ok", an exact message, or "~" and a part of it
  } cases[] = {
      {RawServer::Http(R"({"id":0,"result":[{"address":"x"}]})", "500 Internal Server Error"), false, "ok"},
      {RawServer::Http("<html><body>Bad Gateway</body></html>", "502 Bad Gateway"), false,
       "invalid character '<' looking for beginning of value"},
      {RawServer::Http(R"({"error":"100% broken: %s %v","result":[]})"), false, "100% broken: %s %v"},
      {RawServer::Http(R"({"error":""})"), false, "unspecified error"},
      {RawServer::Http(R"({"error":7})"), false, "invalid error 7"},
      {RawServer::Http(R"({"error":null,"result":null})"), false, "ErrEmpty"},
      {RawServer::Http(R"({"result":{"address":"x"}})"), false,
       "json: cannot unmarshal object into value of type []Item"},
      {RawServer::Http(R"({"result":[]} trailing)"), false, "invalid character 't' after top-level value"},
      // Cut short: the header promises more than comes, and the connection closes.
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"result\":[{\"address\":\"x\"", false, "~transfer closed"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"result\":[]} garbage", false, "~transfer closed"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"result\":[{\"address\":\"x\"", true, "~"},
      {"", false, "~Post \"http://127.0.0.1:"},
      {"garbage that is not HTTP\r\n\r\n", false, "~Post \"http://127.0.0.1:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    RawServer server([&](const std::string&) { return c.answer; }, c.reset);
    auto client = JSONClient::NewJSONClient(server.url());
    std::vector<Item> items = {{"before", 1}};
    const std::string got = Message(client->Call("MinerAccount.ShowAccounts", Param{}, &items));
    if (c.outcome.rfind("~", 0) == 0) {
      EXPECT_NE(got.find(c.outcome.substr(1)), std::string::npos) << got;
      EXPECT_NE(got, "ok");
    } else {
      EXPECT_EQ(got, c.outcome);
    }
    if (got != "ok") {
      // A failed call leaves the target as it was.
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0].address, "before");
    }
  }
}

TEST(JSONClient, EmptyAnswerIsTheCatalogueError) {
  RawServer server([](const std::string&) { return RawServer::Http("{}"); });
  auto client = JSONClient::NewJSONClient(server.url());
  std::vector<Item> items;
  Status st = client->Call("M.x", Param{}, &items);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error() == types::ErrEmpty());
}

TEST(JSONClient, TransportFailureNamesTheUrl) {
  std::string url;
  {
    RawServer gone([](const std::string&) { return std::string(); });
    url = gone.url();
  }
  auto client = JSONClient::NewJSONClient(url);
  std::vector<Item> items;
  std::string got = Message(client->Call("M.x", Param{}, &items));
  EXPECT_EQ(got.rfind("Post \"" + url + "\": ", 0), 0u) << got;
  auto bad = JSONClient::NewJSONClient("file:///etc/passwd");
  EXPECT_NE(Message(bad->Call("M.x", Param{}, &items)), "ok");
}

TEST(JSONClient, LargeAnswerStreamsThrough) {
  std::string body = "{\"result\":[";
  const int n = 200000;
  for (int i = 0; i < n; ++i) body += (i ? ",{\"address\":\"a" : "{\"address\":\"a") + std::to_string(i) + "\",\"total\":" + std::to_string(i) + "}";
  body += "],\"id\":0}";
  RawServer server([&](const std::string&) { return RawServer::Http(body); });
  auto client = JSONClient::NewJSONClient(server.url());
  int64_t sum = 0, count = 0;
  auto sink = MakeListSink<Item>([&](const Item& it) { sum += it.total, ++count; }, [] {});
  ASSERT_EQ(Message(client->Call("M.x", Param{}, &sink)), "ok");
  EXPECT_EQ(count, n);
  EXPECT_EQ(sum, int64_t{n} * (n - 1) / 2);
}

TEST(JSONClient, LargeGarbageFailsAtOnceAndIsDrained) {
  // Tens of megabytes: a syntax error at the first byte, then the rest of
  // the body is read and dropped; a second call on the same shared client
  // still works.
  std::string garbage(32 << 20, '\x01');
  std::string answer = RawServer::Http(garbage);
  RawServer server([&](const std::string& body) {
    return body.find("again") != std::string::npos ? RawServer::Http(R"({"result":[]})") : answer;
  });
  auto client = JSONClient::NewJSONClient(server.url());
  std::vector<Item> items;
  EXPECT_EQ(Message(client->Call("M.x", Param{}, &items)), "invalid character '\\x01' looking for beginning of value");
  EXPECT_EQ(Message(client->Call("M.x", Param{{"again"}}, &items)), "ok");
}

// An HTTPS server with a certificate made for this test.
class TlsServer {
 public:
  TlsServer() {
    dir_ = std::filesystem::temp_directory_path() / ("corvane-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                            (dir_ / "key.pem").string() + " -out " + (dir_ / "cert.pem").string() + " 2>/dev/null";
    ok_ = std::system(cmd.c_str()) == 0;
    if (!ok_) return;
    server_ = std::make_unique<httplib::SSLServer>((dir_ / "cert.pem").c_str(), (dir_ / "key.pem").c_str());
    server_->Post("/pelmora", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"id":0,"result":[{"address":"tls","total":9}]})", "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TlsServer() {
    if (server_) {
      server_->stop();
      thread_.join();
    }
    std::filesystem::remove_all(dir_);
  }
  bool ok() const { return ok_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/pelmora"; }

 private:
  std::filesystem::path dir_;
  bool ok_ = false;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

TEST(JSONClient, CertificateCheckOnAndOff) {
  TlsServer server;
  ASSERT_TRUE(server.ok()) << "openssl could not make a certificate";
  std::vector<Item> items;
  auto checked = JSONClient::New("Corvane", server.url(), true);
  std::string got = Message(checked->Call("M.x", Param{}, &items));
  EXPECT_EQ(got.rfind("Post \"" + server.url() + "\": ", 0), 0u) << got;
  EXPECT_NE(got.find("certificate"), std::string::npos) << got;

  auto unchecked = JSONClient::New("Corvane", server.url(), false);
  ASSERT_EQ(Message(unchecked->Call("M.x", Param{}, &items)), "ok");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].total, 9);
}

TEST(RPCCtx, RunResultWithAndWithoutCallback) {
  RawServer server([](const std::string&) { return RawServer::Http(R"({"result":[{"total":2},{"total":3}]})"); });
  std::vector<Item> items;
  RPCCtx<Param, std::vector<Item>> ctx;
  ctx.Addr = server.url();
  ctx.Method = "M.x";
  ctx.Res = &items;
  auto r = ctx.RunResult();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, &items);
  EXPECT_EQ(items.size(), 2u);

  RPCCtx<Param, std::vector<Item>, int64_t> sum;
  sum.Addr = server.url();
  sum.Method = "M.x";
  sum.Res = &items;
  sum.SetResultCb([](std::vector<Item>* v) -> Result<int64_t> {
    int64_t s = 0;
    for (const auto& i : *v) s += i.total;
    return s;
  });
  auto total = sum.RunResult();
  ASSERT_TRUE(total);
  EXPECT_EQ(*total, 5);

  sum.SetResultCb([](std::vector<Item>*) -> Result<int64_t> { return Fail("callback says no"); });
  auto failed = sum.RunResult();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "callback says no");
}

TEST(RPCCtx, RunPrintsIndentedJson) {
  RawServer server([](const std::string&) {
    return RawServer::Http(R"({"result":[{"address":"a","total":2},{"address":"b","total":3}]})");
  });
  std::vector<Item> items;
  RPCCtx<Param, std::vector<Item>> ctx;
  ctx.Addr = server.url();
  ctx.Method = "M.x";
  ctx.Res = &items;
  ::testing::internal::CaptureStdout();
  ctx.Run();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[\n    {\n        \"address\": \"a\",\n        \"total\": 2\n    },\n"
            "    {\n        \"address\": \"b\",\n        \"total\": 3\n    }\n]\n");
}

TEST(RPCCtx, RunWithoutMarshalPrintsTheText) {
  RawServer text([](const std::string&) { return RawServer::Http(R"({"result":"0xabc"})"); });
  RPCCtx<Param, std::vector<Item>> ctx;
  ctx.Addr = text.url();
  ctx.Method = "M.x";
  ::testing::internal::CaptureStdout();
  ctx.RunWithoutMarshal();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "0xabc\n");

  RawServer number([](const std::string&) { return RawServer::Http(R"({"result":5})"); });
  ctx.Addr = number.url();
  ::testing::internal::CaptureStderr();
  ctx.RunWithoutMarshal();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "json: cannot unmarshal number into value of type string\n");
}

}  // namespace
}  // namespace corvane::jsonclient
