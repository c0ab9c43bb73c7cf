#include "corvane/rpc/jsonclient/jsonclient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "corvane/rpc/jsonclient/internal/http_post.h"
#include "corvane/rpc/jsonclient/rpcctx.h"
#include "corvane/rpc/jsonclient/testing/raw_server.h"
#include "corvane/types/errors.h"
#include "testing/no_new_threads.h"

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
  static constexpr auto fields =
      std::make_tuple(Field("address", &Item::address), Field("total", &Item::total));
};

namespace corvane::jsonclient {
namespace {

using testing::RawServer;
using Reply = RawServer::Reply;
using Then = RawServer::Reply::Then;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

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
  } cases[] = {{"http://127.0.0.1:1/pelmora", true},        {"https://127.0.0.1:1/pelmora", false},
               {"http://127.0.0.1:1/https/pelmora", false}, {"HTTPS://127.0.0.1:1/pelmora", false},
               {"hTtPs://127.0.0.1:1/pelmora", false},      {"HTTP://127.0.0.1:1/pelmora", true}};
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
    return RawServer::Http(
        R"({"id":41,"result":[{"address":"a","total":5,"other":[1]},{"Address":"b"}]})");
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
  EXPECT_NE(req.find("\r\n\r\n{\"method\":\"Corvane.ShowAccounts\",\"params\":[{\"addresses\":["
                     "\"a\",\"b\\u003c\"]}],\"id\":0}"),
            std::string::npos)
      << req;
}

TEST(JSONClient, AnswersAndTheirOutcomes) {
  struct Case {
    std::string answer;
    bool reset;
    std::string outcome;  // "ok", an exact message, or "~" and a part of it
  } cases[] = {
      {RawServer::Http(R"({"id":0,"result":[{"address":"x"}]})", "500 Internal Server Error"),
       false, "ok"},
      {RawServer::Http("<html><body>Bad Gateway</body></html>", "502 Bad Gateway"), false,
       "invalid character '<' looking for beginning of value"},
      {RawServer::Http(R"({"error":"100% broken: %s %v","result":[]})"), false,
       "100% broken: %s %v"},
      {RawServer::Http(R"({"error":""})"), false, "unspecified error"},
      {RawServer::Http(R"({"error":7})"), false, "invalid error 7"},
      {RawServer::Http(R"({"error":null,"result":null})"), false, "ErrEmpty"},
      {RawServer::Http(R"({"result":{"address":"x"}})"), false,
       "json: cannot unmarshal object into value of type []Item"},
      {RawServer::Http(R"({"result":[]} trailing)"), false,
       "invalid character 't' after top-level value"},
      // Cut short: the header promises more than comes, and the connection closes.
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"result\":[{\"address\":\"x\"", false,
       "~transfer closed"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"result\":[]} garbage", false,
       "~transfer closed"},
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

TEST(JSONClient, ATransferThreadThatCannotStartIsTheCallsError) {
  RawServer server([](const std::string&) { return RawServer::Http(R"({"id":0,"result":[]})"); });
  auto client = JSONClient::NewJSONClient(server.url());
  std::vector<Item> items;
  {
    corvane::testing::NoNewThreads no_threads;
    EXPECT_EQ(Message(client->Call("M.x", Param{}, &items)),
              "Post \"" + server.url() +
                  "\": cannot start the HTTP transfer: Resource temporarily unavailable");
  }
  EXPECT_EQ(server.requests(), 0);
  EXPECT_EQ(Message(client->Call("M.x", Param{}, &items)), "ok");
}

TEST(JSONClient, LargeAnswerStreamsThrough) {
  std::string body = "{\"result\":[";
  const int n = 200000;
  for (int i = 0; i < n; ++i)
    body += (i ? ",{\"address\":\"a" : "{\"address\":\"a") + std::to_string(i) +
            "\",\"total\":" + std::to_string(i) + "}";
  body += "],\"id\":0}";
  RawServer server([&](const std::string&) { return RawServer::Http(body); });
  auto client = JSONClient::NewJSONClient(server.url());
  int64_t sum = 0, count = 0;
  auto sink = MakeListSink<Item>([&](const Item& it) { sum += it.total, ++count; }, [] {});
  ASSERT_EQ(Message(client->Call("M.x", Param{}, &sink)), "ok");
  EXPECT_EQ(count, n);
  EXPECT_EQ(sum, int64_t{n} * (n - 1) / 2);
}

// Small limits, so that the tests of the waits take little time.
CallLimits TestLimits() {
  CallLimits l;
  l.connect = milliseconds(300);
  l.stall = milliseconds(300);
  l.afterFailure = milliseconds(300);
  return l;
}

TEST(JSONClientLimits, Defaults) {
  auto client = JSONClient::NewJSONClient("http://127.0.0.1:1/pelmora");
  EXPECT_EQ(client->limits().connect, std::chrono::seconds(10));
  EXPECT_EQ(client->limits().stall, std::chrono::seconds(60));
  EXPECT_EQ(client->limits().afterFailure, std::chrono::seconds(1));
  EXPECT_EQ(client->limits().lowSpeedRate, 1024u);
  EXPECT_EQ(client->limits().lowSpeedTime, std::chrono::seconds(60));
  EXPECT_EQ(client->limits().total, milliseconds(0));
  EXPECT_EQ(client->limits().maxAnswer, uint64_t{16} << 30);
  EXPECT_EQ(client->limits().maxBlankRun, uint64_t{1} << 20);
  auto own = JSONClient::New("Corvane", "http://127.0.0.1:1/pelmora", true, TestLimits());
  EXPECT_EQ(own->limits().stall, milliseconds(300));
}

// A node that goes silent, before its answer or in the middle of it, ends
// the call after the stall limit; one that keeps sending, however slowly,
// does not.
TEST(JSONClientLimits, AStallEndsTheCallButSlowProgressDoesNot) {
  const std::string body = R"({"result":[{"address":"a","total":1}]})";
  struct Case {
    std::string name;
    Reply reply;
    std::string outcome;  // "ok", or the message after the server's URL prefix ("" for none)
    bool prefixed;
  } cases[] = {
      {"silent",
       {"", {}, milliseconds(0), Then::kHold},
       "no data sent or received for 300ms",
       true},
      {"stops in mid-body",
       {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"result\":[",
        {},
        milliseconds(0),
        Then::kHold},
       "no data sent or received for 300ms",
       false},
      {"slow but moving",
       {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n",
        [&, at = size_t{0}]() mutable {
          std::string piece = body.substr(std::min(at, body.size()), 4);
          at += 4;
          return piece;
        },
        milliseconds(100), Then::kClose},
       "ok",
       false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](const std::string&, int) { return c.reply; });
    auto client = JSONClient::New("Corvane", server.url(), true, TestLimits());
    std::vector<Item> items;
    const auto start = Clock::now();
    const std::string got = Message(client->Call("M.x", Param{}, &items));
    const auto took = Clock::now() - start;
    if (c.outcome == "ok") {
      EXPECT_EQ(got, "ok");
      EXPECT_GT(took, milliseconds(600));  // well past the stall limit
      EXPECT_EQ(items.size(), 1u);
    } else {
      EXPECT_EQ(got, (c.prefixed ? "Post \"" + server.url() + "\": " : "") + c.outcome);
      EXPECT_GE(took, milliseconds(300));
      EXPECT_LT(took, milliseconds(5000));
    }
  }
}

// A listening socket whose accept queue is full: new connections wait for
// an answer to their SYN that never comes.
class FullListener {
 public:
  FullListener() {
    sockaddr_in addr;
    fd_ = testing::ListenOnLoopback(0, &addr);
    port_ = ntohs(addr.sin_port);
    for (int& f : fillers_) {
      f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(f, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  ~FullListener() {
    for (int f : fillers_) ::close(f);
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/pelmora"; }

 private:
  int fd_;
  int port_ = 0;
  int fillers_[3] = {-1, -1, -1};
};

// A connection that is never accepted, and a TLS handshake that never
// comes, end at the connect limit (the stall limit here is far longer).
TEST(JSONClientLimits, TheConnectLimit) {
  FullListener listener;
  RawServer silent([](const std::string&, int) { return Reply(); });
  const std::string tls_url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/pelmora";
  for (const std::string& url : {listener.url(), tls_url}) {
    SCOPED_TRACE(url);
    CallLimits limits = TestLimits();
    limits.stall = std::chrono::seconds(30);
    auto client = JSONClient::New("Corvane", url, true, limits);
    std::vector<Item> items;
    const auto start = Clock::now();
    const std::string got = Message(client->Call("M.x", Param{}, &items));
    const auto took = Clock::now() - start;
    EXPECT_EQ(got.rfind("Post \"" + url + "\": ", 0), 0u) << got;
    std::string lower = got;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find("timeout"), std::string::npos) << got;
    EXPECT_GE(took, milliseconds(300));
    EXPECT_LT(took, milliseconds(5000));
  }
}

// After a decoding failure the rest of the body is read only for a while:
// a body that never ends, or goes silent, still ends the call with that
// failure. A transfer failure that comes soon after still wins.
TEST(JSONClientLimits, ADecodingFailureEndsTheCallWhateverTheBodyDoesAfterwards) {
  std::string records;
  for (int i = 0; i < 1000; ++i) records += R"({"address":"x","total":1},)";
  struct Case {
    std::string name;
    Reply reply;
    std::string outcome;  // exact, or "~" and a part of it
  } cases[] = {
      {"endless garbage",
       {RawServer::OpenEndedHead() + "<html>", [] { return std::string(65536, 'x'); },
        milliseconds(0), Then::kClose},
       "invalid character '<' looking for beginning of value"},
      {"silent after garbage",
       {RawServer::OpenEndedHead() + "<html>", {}, milliseconds(0), Then::kHold},
       "invalid character '<' looking for beginning of value"},
      {"endless records after a type error",
       {RawServer::OpenEndedHead() + R"({"result":[{"address":5},)", [&] { return records; },
        milliseconds(0), Then::kClose},
       "json: cannot unmarshal number into field Item.address of type string"},
      {"cut soon after garbage",
       {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<html>", {}, milliseconds(0), Then::kClose},
       "~transfer closed"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](const std::string&, int) { return c.reply; });
    CallLimits limits = TestLimits();
    limits.stall = std::chrono::seconds(30);  // the bound comes from afterFailure alone
    auto client = JSONClient::New("Corvane", server.url(), true, limits);
    std::vector<Item> items;
    const auto start = Clock::now();
    const std::string got = Message(client->Call("M.x", Param{}, &items));
    const auto took = Clock::now() - start;
    if (c.outcome.rfind("~", 0) == 0) {
      EXPECT_NE(got.find(c.outcome.substr(1)), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, c.outcome);
    }
    EXPECT_LT(took, milliseconds(5000));
  }
}

// ThreadSanitizer cannot run a child that starts threads after a fork in a
// process with threads (start-up's watchdog is one): tests that fork skip
// themselves there; the other builds run them.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_FORK_UNSUPPORTED 1
#endif
#endif
#ifdef CORVANE_FORK_UNSUPPORTED
#define SKIP_IF_FORK_UNSUPPORTED() GTEST_SKIP() << "fork with threads is not supported here"
#else
#define SKIP_IF_FORK_UNSUPPORTED() static_cast<void>(0)
#endif

// Runs `body` in a child process and returns what it wrote, and by how
// much the child's peak resident memory grew meanwhile, in KiB.
struct ChildRun {
  std::string output;
  long peak_growth_kib = -1;
  int status = -1;  // as waitpid gives it
};
ChildRun InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const std::string out = body();
    ::getrusage(RUSAGE_SELF, &after);
    const std::string report = std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + out;
    [[maybe_unused]] ssize_t n = ::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[65536];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildRun r;
  r.status = status;
  const size_t nl = got.find('\n');
  if (nl == std::string::npos) return r;
  r.peak_growth_kib = std::stol(got.substr(0, nl));
  r.output = got.substr(nl + 1);
  return r;
}

// A node's error text of 128 MB: the call fails with its first 64 KiB and
// the mark, and the rest is read past in a few MB.
TEST(JSONClientLimits, ALongErrorTextIsCutAndReadInBoundedMemory) {
  SKIP_IF_FORK_UNSUPPORTED();
  constexpr int kMegabytes = 128;
  const ChildRun run = InChild([] {
    RawServer server([](const std::string&, int) {
      Reply r;
      r.bytes = RawServer::OpenEndedHead() + R"({"id":0,"error":")";
      r.more = [n = 0]() mutable {
        ++n;
        if (n <= kMegabytes) return std::string(1 << 20, 'A');
        return n == kMegabytes + 1 ? std::string(R"(","result":null})") : std::string();
      };
      return r;
    });
    auto client = JSONClient::New("Corvane", server.url(), true, TestLimits());
    std::vector<Item> items;
    return Message(client->Call("M.x", Param{}, &items));
  });
  EXPECT_EQ(run.output, std::string(internal::kMaxErrorText, 'A') + "... (cut at 65536 bytes)");
  EXPECT_GE(run.peak_growth_kib, 0);
  // AddressSanitizer keeps freed blocks in quarantine (up to 256 MB), the
  // server's pieces among them: the bound is checked where memory is freed.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "peak memory is not measurable under AddressSanitizer";
#endif
#endif
  EXPECT_LT(run.peak_growth_kib, 40 * 1024) << "of a " << kMegabytes << " MB text";
}

// A body that never ends but keeps moving: blanks after the error (a later
// member could still override it, so reading goes on), or members without
// end. Each ends at its bound, the blanks at the default one.
TEST(JSONClientLimits, AnEndlessBodyEndsAtItsBound) {
  std::string ones;
  for (int i = 0; i < 32768; ++i) ones += "1,";
  const struct {
    std::string name, head, piece, outcome;
  } cases[] = {
      {"blanks", R"({"id":0,"result":null,"error":"boom")", std::string(65536, ' '),
       "the answer has a run of more than 1048576 blanks"},
      {"members", R"({"error":"boom","x":[)", ones, "the answer is longer than 8388608 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](const std::string&, int) {
      Reply r;
      r.bytes = RawServer::OpenEndedHead() + c.head;
      r.more = [&] { return c.piece; };
      return r;
    });
    CallLimits limits = TestLimits();
    limits.maxAnswer = 8 << 20;
    ASSERT_EQ(limits.maxBlankRun, 1u << 20);
    auto client = JSONClient::New("Corvane", server.url(), true, limits);
    std::vector<Item> items;
    const auto start = Clock::now();
    EXPECT_EQ(Message(client->Call("M.x", Param{}, &items)), c.outcome);
    EXPECT_LT(Clock::now() - start, milliseconds(5000));
  }
}

// A kept connection that the node closes after reading the next request:
// curl would send that request again on a new connection. A call is never
// repeated: the server sees one request per call.
TEST(JSONClient, ExactlyOneRequestPerCall) {
  RawServer server([](const std::string&, int n) {
    Reply r;
    if (n == 0) {
      r.bytes = RawServer::KeptHttp(R"({"result":[]})");
      r.then = Then::kKeep;
    } else if (n == 1) {
      r.then = Then::kClose;  // read, then closed without an answer
    } else {
      r.bytes = RawServer::Http(R"({"result":[]})");
    }
    return r;
  });
  auto client = JSONClient::NewJSONClient(server.url());
  std::vector<Item> items;
  EXPECT_EQ(Message(client->Call("M.x", Param{}, &items)), "ok");
  EXPECT_EQ(Message(client->Call("M.x", Param{}, &items)),
            "Post \"" + server.url() +
                "\": the connection closed before an answer came; the request is not sent again");
  EXPECT_EQ(server.requests(), 2);
  EXPECT_EQ(Message(client->Call("M.x", Param{}, &items)), "ok");
  EXPECT_EQ(server.requests(), 3);
}

TEST(JSONClient, APasswordInTheUrlIsShownMasked) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"http://user:secret@host:1/pelmora", "http://user:***@host:1/pelmora"},
      {"https://user:se:cr@et@host/pelmora?a=b", "https://user:***@host/pelmora?a=b"},
      {"user:secret@host:1/pelmora", "user:***@host:1/pelmora"},
      {"http://user@host:1/pelmora", "http://user@host:1/pelmora"},
      {"http://user:@host/x", "http://user:***@host/x"},
      {"http://host:1/pelmora?to=a:b@c", "http://host:1/pelmora?to=a:b@c"},
      {"http://host:1/pelmora", "http://host:1/pelmora"},
      // A password holding "/", "?" or "#", unencoded.
      {"http://user:pa/ss@host:1/pelmora", "http://user:***@host:1/pelmora"},
      {"http://user:pa?ss@host:1/pelmora", "http://user:***@host:1/pelmora"},
      {"http://user:pa#ss@host:1/pelmora", "http://user:***@host:1/pelmora"},
      {"http://user:12/34@host/pelmora", "http://user:***@host/pelmora"},
      {"http://user:a/b?c#d@host/pelmora?x=y@z", "http://user:***@z"},
      {"http://user:a/b@host/pelmora?x=y@z", "http://user:***@host/pelmora?x=y@z"},
      {"http://[::1]:1/pelmora#a:b@c", "http://[::1]:1/pelmora#a:b@c"},
      {"http://host/a@b", "http://host/a@b"},
  };
  for (const auto& c : cases) EXPECT_EQ(internal::RedactedURL(c.url), c.shown) << c.url;

  std::string url;
  {
    RawServer gone([](const std::string&) { return std::string(); });
    url = "http://user:secret@127.0.0.1:" + std::to_string(gone.port()) + "/pelmora";
  }
  // Whatever the password holds, the failure line does not show it.
  const std::string port =
      std::to_string(RawServer([](const std::string&) { return std::string(); }).port());
  for (const std::string& u : {url, "http://user:se/cret@127.0.0.1:" + port + "/pelmora",
                               "http://user:se?cret@127.0.0.1:" + port + "/pelmora"}) {
    SCOPED_TRACE(u);
    auto client = JSONClient::NewJSONClient(u);
    std::vector<Item> items;
    const std::string got = Message(client->Call("M.x", Param{}, &items));
    EXPECT_EQ(got.find("cret"), std::string::npos) << got;
    EXPECT_EQ(got.rfind("Post \"http://user:***@127.0.0.1:", 0), 0u) << got;
  }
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
  EXPECT_EQ(Message(client->Call("M.x", Param{}, &items)),
            "invalid character '\\x01' looking for beginning of value");
  EXPECT_EQ(Message(client->Call("M.x", Param{{"again"}}, &items)), "ok");
}

// An HTTPS server with a certificate made for this test.
class TlsServer {
 public:
  // With `serve` false only the certificate and key are made: no thread
  // runs, so the process can fork safely.
  explicit TlsServer(bool serve = true) {
    dir_ = std::filesystem::temp_directory_path() / ("corvane-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
        (dir_ / "key.pem").string() + " -out " + (dir_ / "cert.pem").string() + " 2>/dev/null";
    ok_ = std::system(cmd.c_str()) == 0;
    if (!ok_ || !serve) return;
    server_ = std::make_unique<httplib::SSLServer>((dir_ / "cert.pem").c_str(),
                                                   (dir_ / "key.pem").c_str());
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
  std::string cert_file() const { return (dir_ / "cert.pem").string(); }
  std::string key_file() const { return (dir_ / "key.pem").string(); }
  std::string dir() const { return dir_.string(); }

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

  // The scheme in capitals is TLS as well, with the setting asked for.
  std::string upper = server.url();
  upper.replace(0, 5, "HTTPS");
  for (const std::string& url : {server.url(), upper}) {
    SCOPED_TRACE(url);
    auto unchecked = JSONClient::New("Corvane", url, false);
    EXPECT_FALSE(unchecked->tlsVerify());
    items.clear();
    ASSERT_EQ(Message(unchecked->Call("M.x", Param{}, &items)), "ok");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].total, 9);
  }
  auto upper_checked = JSONClient::NewJSONClient(upper);
  EXPECT_TRUE(upper_checked->tlsVerify());
  EXPECT_NE(Message(upper_checked->Call("M.x", Param{}, &items)).find("certificate"),
            std::string::npos);
}

// A private authority's certificate, given as a file or as a directory of
// hashed names, lets the check pass; the tool's settings take them from
// SSL_CERT_FILE and SSL_CERT_DIR.
TEST(JSONClient, CertificatesOfOnesOwn) {
  TlsServer server;
  ASSERT_TRUE(server.ok()) << "openssl could not make a certificate";
  const std::string hashed = server.dir() + "/hashed";
  std::filesystem::create_directories(hashed);
  std::filesystem::copy_file(server.cert_file(), hashed + "/node.pem");
  ASSERT_EQ(std::system(("openssl rehash " + hashed + " 2>/dev/null").c_str()), 0);
  ClientSettings file, dir, elsewhere;
  file.caFile = server.cert_file();
  dir.caDir = hashed;
  elsewhere.caDir = server.dir() + "/none";  // replaces the system's store too
  const struct {
    const char* name;
    ClientSettings settings;
    std::string outcome;  // "ok", or a part of the failure line
  } cases[] = {{"file", file, "ok"},
               {"directory", dir, "ok"},
               {"neither", {}, "certificate"},
               {"an empty directory", elsewhere, "certificate"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = JSONClient::New("Corvane", server.url(), true, CallLimits(), c.settings);
    EXPECT_EQ(client->settings().caFile, c.settings.caFile);
    std::vector<Item> items;
    const std::string got = Message(client->Call("M.x", Param{}, &items));
    if (c.outcome == "ok") {
      EXPECT_EQ(got, "ok");
      EXPECT_EQ(items.size(), 1u);
    } else {
      EXPECT_NE(got.find(c.outcome), std::string::npos) << got;
    }
  }

  ::setenv("SSL_CERT_FILE", server.cert_file().c_str(), 1);
  ::setenv("SSL_CERT_DIR", hashed.c_str(), 1);
  const ClientSettings tool = ToolSettings();
  ::unsetenv("SSL_CERT_FILE");
  ::unsetenv("SSL_CERT_DIR");
  EXPECT_EQ(tool.caFile, server.cert_file());
  EXPECT_EQ(tool.caDir, hashed);
  EXPECT_TRUE(ToolSettings().IsDefault());
}

// The proxy setting: a proxy of one's own; none, whatever the environment
// names; the environment's (the default). The "proxy" is a server that
// answers for any URL. Both stacks: the own one for the plain URL, libcurl
// for the one with a dot segment.
TEST(JSONClient, TheProxySetting) {
  RawServer proxy(
      [](const std::string&) { return RawServer::Http(R"({"result":[{"address":"proxy"}]})"); });
  RawServer node(
      [](const std::string&) { return RawServer::Http(R"({"result":[{"address":"node"}]})"); });
  const std::string proxy_url = proxy.url().substr(0, proxy.url().rfind('/'));
  const std::string node_base = node.url().substr(0, node.url().rfind('/'));
  auto answer = [](const std::string& url, const ClientSettings& settings) {
    auto client = JSONClient::New("Corvane", url, true, CallLimits(), settings);
    std::vector<Item> items;
    const std::string got = Message(client->Call("M.x", Param{}, &items));
    return got == "ok" && items.size() == 1 ? items[0].address : got;
  };
  ClientSettings own_proxy, none, from_environment;
  own_proxy.proxy = ProxySetting::URL(proxy_url);
  none.proxy = ProxySetting::None();
  from_environment.proxy = ProxySetting::FromEnvironment();
  EXPECT_EQ(answer("http://192.0.2.1:9/pelmora", own_proxy), "proxy");
  EXPECT_NE(proxy.last_request().find("POST http://192.0.2.1:9/pelmora HTTP/1.1\r\n"),
            std::string::npos);
  ::setenv("http_proxy", proxy_url.c_str(), 1);
  for (const std::string& url : {node.url(), node_base + "/./pelmora"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(answer(url, none), "node");
    EXPECT_EQ(answer(url, from_environment), "proxy");
  }
  ::unsetenv("http_proxy");
  EXPECT_EQ(answer(node.url(), from_environment), "node");
}

// A TLS node that takes the connection, reads a little of the request and
// closes while the rest is still going out.
class ClosingTlsServer {
 public:
  ClosingTlsServer(const std::string& cert, const std::string& key)
      : ctx_(SSL_CTX_new(TLS_server_method())) {
    SSL_CTX_use_certificate_file(ctx_, cert.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM);
    sockaddr_in addr;
    fd_ = testing::ListenOnLoopback(4, &addr);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, c);
      char buf[4096];
      if (SSL_accept(ssl) == 1) SSL_read(ssl, buf, sizeof buf);
      SSL_free(ssl);
      // A close in two steps: the end of the stream first, then the reset
      // that unread data brings. A write after both fails with EPIPE, which
      // raises SIGPIPE where nothing stops it.
      ::shutdown(c, SHUT_WR);
      ::close(c);
    });
  }
  ~ClosingTlsServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    SSL_CTX_free(ctx_);
  }
  int port() const { return port_; }

 private:
  SSL_CTX* ctx_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Writing to a TLS connection that the node has closed gives EPIPE: the
// call fails with its transfer error ("Send failure: Broken pipe"), and the
// process goes on; no SIGPIPE ends it.
TEST(JSONClient, ATlsNodeThatClosesDuringTheUploadEndsTheCallOnly) {
  SKIP_IF_FORK_UNSUPPORTED();
  // Certificates only: a server thread running at the fork could hold the
  // allocator's lock, which the child would then wait on for ever.
  TlsServer certs(/*serve=*/false);
  ASSERT_TRUE(certs.ok()) << "openssl could not make a certificate";
  const ChildRun run = InChild([&] {
    ::signal(SIGPIPE, SIG_DFL);  // as a program starts
    ClosingTlsServer server(certs.cert_file(), certs.key_file());
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/pelmora";
    auto client = JSONClient::New("Corvane", url, false, TestLimits());
    Param big;
    big.addresses.assign(1 << 20, std::string(60, 'a'));  // some 64 MB to send
    std::vector<Item> items;
    return Message(client->Call("M.x", big, &items));
  });
  ASSERT_TRUE(WIFEXITED(run.status))
      << "ended by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.output.rfind("Post \"https://127.0.0.1:", 0), 0u) << run.output;
}

TEST(RPCCtx, RunResultWithAndWithoutCallback) {
  RawServer server([](const std::string&) {
    return RawServer::Http(R"({"result":[{"total":2},{"total":3}]})");
  });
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
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "json: cannot unmarshal number into value of type string\n");
}

}  // namespace
}  // namespace corvane::jsonclient
