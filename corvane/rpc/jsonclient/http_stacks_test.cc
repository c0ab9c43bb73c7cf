// The client's own HTTP/1.1 against libcurl: the same answers, well formed
// and broken, must give the same body, status and messages through both.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "corvane/rpc/jsonclient/internal/http_post.h"
#include "corvane/rpc/jsonclient/internal/plain_http.h"
#include "corvane/rpc/jsonclient/testing/raw_server.h"

namespace corvane::jsonclient {
namespace {

using internal::HttpStack;
using testing::RawServer;
using Reply = RawServer::Reply;
using Then = RawServer::Reply::Then;
using std::chrono::milliseconds;

// What one call saw, with the varying milliseconds of a connect failure
// taken out.
struct Seen {
  // Holds what arrived before a failure too, so a body cut short is compared up to its last byte.
  std::string body;
  long status = 0;
  std::string transport;
  std::string read;

  std::string Text() const {
    return "status " + std::to_string(status) + "; transport [" + transport + "]; read [" + read +
           "]; body [" + body + "]";
  }
};

// The milliseconds of a connect failure and the servers' ports vary.
std::string Normalised(std::string s) {
  // "after 12 ms" becomes "after N ms". The port is replaced only behind the loopback's numeric
  // form and with a slash after it; the two runs of a case may talk to different servers, so their
  // ports would differ.
  s = std::regex_replace(s, std::regex("after [0-9]+ ms"), "after N ms");
  return std::regex_replace(s, std::regex("127\\.0\\.0\\.1:[0-9]+/"), "127.0.0.1:P/");
}

// Sends one fixed request through the given stack and gathers the outcome. The body callback runs
// within Post and appends until Next says there is no more, which may mean the end or a failure;
// which of the two it was shows only in the errors of the outcome, read after Post returns.
Seen PostThrough(HttpStack stack, const internal::HttpClient& client, const std::string& url,
                 CallLimits limits = {}) {
  Seen seen;
  internal::PostOutcome out = internal::Post(
      client, url, R"({"method":"M.x","params":[{}],"id":0})", limits,
      [&](internal::ChunkSource* source) {
        internal::Chunk chunk;
        while (source->Next(&chunk)) seen.body.append(chunk.data, chunk.size);
      },
      stack);
  seen.status = out.status;
  // Only the transport error is normalised: connect failures, whose text carries a time, are
  // reported there, while read errors are compared as they stand.
  if (out.transport_error) seen.transport = Normalised(out.transport_error->message());
  if (out.read_error) seen.read = out.read_error->message();
  return seen;
}

TEST(HttpStacks, TheSameAnswersGiveTheSameOutcomes) {
  // Two ways to a large head: big_header is one line of about 400 KiB, far past the 102400 bytes
  // of a line that the cases below probe, while many_headers spreads the same amount over eight
  // lines of about 50 KiB, each below that bound, so that only the head's total size can matter.
  const std::string big_header = "X-Big: " + std::string(400 * 1024, 'a') + "\r\n";
  std::string many_headers;
  for (int i = 0; i < 8; ++i)
    many_headers += "X-" + std::to_string(i) + ": " + std::string(50 * 1024, 'a') + "\r\n";
  // The answer is the raw bytes the server sends, so a case can break any part of HTTP; an empty
  // one means a connection that ends without a reply. In the two cases at the line limit, "X: "
  // and the line end take 5 bytes, so 102400 - 5 letters make a line of exactly 102400 bytes and
  // 102400 - 6 one of 102399. Chunk sizes are hexadecimal: in "chunked cut short" the size 10
  // promises 16 bytes, of which 5 come.
  struct Case {
    std::string name;
    std::string answer;
    bool reset = false;
  } cases[] = {
      {"length", RawServer::Http(R"({"result":[]})")},
      {"error status", RawServer::Http("<html>oops</html>", "500 Internal Server Error")},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
       "chunked\r\n\r\n5\r\n{\"res\r\nA;x=y\r\nult\":[1,2]}\r\n0\r\n\r\n"},
      {"chunked with trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nX-T: 1\r\n\r\n"},
      {"until close", RawServer::OpenEndedHead() + R"({"result":"open"})"},
      {"HTTP/1.0 without length", "HTTP/1.0 200 OK\r\n\r\n{\"result\":1}"},
      {"bare line ends", "HTTP/1.1 200 OK\nContent-Length: 2\n\n{}"},
      {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\n" + RawServer::Http("{}")},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n"},
      {"more than promised", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}xyz"},
      {"length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"result\":["},
      {"length cut by a reset", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"result\":[",
       true},
      {"chunked cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"res"},
      {"chunked cut before a size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n"},
      {"bad chunk size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n"},
      {"chunk without its line end",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}xx0\r\n\r\n"},
      {"empty reply", ""},
      {"not HTTP", "garbage that is not HTTP\r\n\r\n"},
      {"head cut short", "HTTP/1.1 200 OK\r\nContent-"},
      {"HTTP/1.2", "HTTP/1.2 200 OK\r\nContent-Length: 2\r\n\r\n{}"},
      {"HTTP/2", "HTTP/2 200\r\nContent-Length: 2\r\n\r\n{}"},
      {"no status code", "HTTP/1.1 abc\r\nContent-Length: 2\r\n\r\n{}"},
      {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n{}"},
      {"huge head line", "HTTP/1.1 200 OK\r\n" + big_header + "Content-Length: 2\r\n\r\n{}"},
      {"huge status line",
       "HTTP/1.1 200 " + std::string(200 * 1024, 'r') + "\r\nContent-Length: 2\r\n\r\n{}"},
      {"head line at its limit",
       "HTTP/1.1 200 OK\r\nX: " + std::string(102400 - 5, 'r') + "\r\n\r\n{}"},
      {"head line just under it",
       "HTTP/1.1 200 OK\r\nX: " + std::string(102400 - 6, 'r') + "\r\n\r\n{}"},
      {"huge head", "HTTP/1.1 200 OK\r\n" + many_headers + "Content-Length: 2\r\n\r\n{}"},
      {"status line only", "HTTP/1.1 200 OK\r\n"},
      {"head cut after a length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"},
      {"head cut after chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"},
      {"status line cut", "HTTP/1.1 20"},
      {"interim answer alone", "HTTP/1.1 100 Continue\r\n\r\n"},
      {"interim answer with headers",
       "HTTP/1.1 100 Continue\r\nX-Y: z\r\n\r\n" + RawServer::Http("{}")},
      {"HTTP/1.9", "HTTP/1.9 200 OK\r\nContent-Length: 2\r\n\r\n{}"},
      {"HTTP/3", "HTTP/3 200\r\nContent-Length: 2\r\n\r\n{}"},
      {"HTTP/2.0", "HTTP/2.0 201\r\nContent-Length: 2\r\n\r\n{}"},
      {"code without a reason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\n{}"},
      {"reason without a blank", "HTTP/1.1 200OK\r\nContent-Length: 2\r\n\r\n{}"},
      {"four-digit code", "HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\n{}"},
      {"code below 100", "HTTP/1.1 099 OK\r\nContent-Length: 2\r\n\r\n{}"},
      {"tab before the code", "HTTP/1.1\t200 OK\r\nContent-Length: 2\r\n\r\n{}"},
      {"blank before HTTP", " HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"},
      {"no version", "HTTP/ 200\r\nContent-Length: 2\r\n\r\n{}"},
      {"lower-case HTTP", "http/1.1 201 OK\r\nContent-Length: 2\r\n\r\n{}"},
      {"mixed-case HTTP, bad code", "Http/1.1 abc\r\nContent-Length: 2\r\n\r\n{}"},
      {"interim upgrade", "HTTP/1.1 101 Switching\r\n\r\n{}"},
      {"not modified", "HTTP/1.1 304 Not Modified\r\nContent-Length: 2\r\n\r\n{}"},
      {"header without colon", "HTTP/1.1 200 OK\r\nbad header line\r\nContent-Length: 2\r\n\r\n{}"},
      {"folded header", "HTTP/1.1 200 OK\r\n\tfolded\r\nContent-Length: 2\r\n\r\n{}"},
      {"blank before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\n{}"},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n{}"},
      {"empty length", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n{}"},
      {"length with a plus and junk", "HTTP/1.1 200 OK\r\ncontent-length: +2abc\r\n\r\n{}xx"},
      {"length past 63 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n{}"},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}"},
      {"chunked beside a length",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\nContent-Length: "
       "50\r\n\r\n2\r\n{}\r\n0\r\n\r\n"},
      {"chunked then identity",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, identity\r\n\r\n{}"},
      {"identity", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n{}"},
      {"long chunk size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n12345678901234567\r\n"},
      {"blank before a chunk size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n 2\r\n{}\r\n0\r\n\r\n"},
      {"blank after a chunk size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2 \r\n{}\r\n0\r\n\r\n"},
      {"two CRs after a chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\r\n0\r\n\r\n"},
      {"bad trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nbad\r\n\r\n"},
      {"trailer cut",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\nX-T: 1\r\n"},
      {"after the last chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\nEXTRA"},
  };
  const auto own = internal::HttpClient::Own(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string seen[2];
    // libcurl goes first and its outcome is the expected one, so the table states no right answers
    // and the test demands agreement only. Each stack gets a fresh server, so nothing is left over
    // from the other's connection.
    for (int i = 0; i < 2; ++i) {
      RawServer server([&](const std::string&) { return c.answer; }, c.reset);
      seen[i] = PostThrough(i == 0 ? HttpStack::kCurl : HttpStack::kOwn, *own, server.url()).Text();
    }
    EXPECT_EQ(seen[1], seen[0]) << "own stack, then libcurl";
  }
}

TEST(HttpStacks, ConnectFailuresReadAlike) {
  std::string refused;
  {
    // The server is gone at the end of this block, which leaves a port that had a listener a
    // moment ago and now refuses. Its address is copied out before that.
    RawServer gone([](const std::string&) { return std::string(); });
    refused = gone.url();
  }
  const std::string port = refused.substr(refused.rfind(':'));
  const auto own = internal::HttpClient::Own(true);
  for (const std::string& url : {refused, "http://localhost" + port, "http://[::1]" + port}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(PostThrough(HttpStack::kOwn, *own, url).Text(),
              PostThrough(HttpStack::kCurl, *own, url).Text());
  }
}

// "localhost" and the names under it are the loopback without asking the
// system's resolver, which on a minimal system has no hosts file to answer
// from, and the names under it are no hosts file's anyway.
TEST(HttpStacks, NamesUnderLocalhostAreTheLoopback) {
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  RawServer server([&](const std::string&) { return answer; });
  const std::string port = ":" + std::to_string(server.port());
  const auto own = internal::HttpClient::Own(true);
  for (const std::string host : {"localhost", "LocalHost", "node.localhost", "a.b.LOCALHOST"}) {
    SCOPED_TRACE(host);
    const std::string url = "http://" + host + port + "/pelmora";
    for (HttpStack stack : {HttpStack::kOwn, HttpStack::kCurl}) {
      // Compared with a written outcome and not with each other: if neither stack could resolve
      // the name, both would fail alike and such a comparison would pass.
      EXPECT_EQ(PostThrough(stack, *own, url).Text(),
                "status 200; transport []; read []; body [ok]")
          << (stack == HttpStack::kOwn ? "own stack" : "libcurl");
    }
  }
}

TEST(HttpStacks, AStalledAnswerReadsAlike) {
  CallLimits limits;
  limits.stall = milliseconds(200);
  const auto own = internal::HttpClient::Own(true);
  // The first head is empty, so the wait is for the answer's first byte; the second promises 9
  // bytes and sends one, so the wait is for the rest of the body. The server then holds the
  // connection, and the 200 ms stall limit has to end the call.
  for (const std::string& head :
       {std::string(), std::string("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n{")}) {
    SCOPED_TRACE(head);
    std::string seen[2];
    for (int i = 0; i < 2; ++i) {
      RawServer server([&](const std::string&, int) {
        return Reply{head, {}, milliseconds(0), Then::kHold};
      });
      seen[i] = PostThrough(i == 0 ? HttpStack::kCurl : HttpStack::kOwn, *own, server.url(), limits)
                    .Text();
    }
    EXPECT_EQ(seen[1], seen[0]);
  }
}

// The low-speed rule and the whole-call limit, through both stacks: a drip
// ends after a window, a node that thinks first and then answers quickly
// does not, nor does an answer that moves at the rate; a body that moves
// fast but never ends stops at the whole-call limit.
TEST(HttpStacks, ThePaceRules) {
  using Clock = std::chrono::steady_clock;
  const std::string body(1500, 'x');
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  auto pieces = [&](size_t size) {
    // Gives body out size bytes at a time, and an empty piece once it is used up. The position
    // lives in the closure and keeps growing, and substr throws when its start is past the end,
    // hence the min. body is held by reference and has to outlive the servers.
    return [&body, size, at = size_t{0}]() mutable {
      std::string piece = body.substr(std::min(at, body.size()), size);
      at += size;
      return piece;
    };
  };
  const std::string slow = "less than 1000 bytes a second sent or received over 300ms";
  struct Case {
    std::string name;
    Reply reply;
    CallLimits limits;
    std::string read;  // the read error; empty: the body came whole
    // The bounds show which rule acted. The drip is 50 bytes a second against 1000 and must end
    // after the 300 ms window; left alone it would take 1500 times 20 ms, which is 30 s. 30 bytes
    // every 10 ms are 3000 a second, so that body needs about 500 ms and outlasts the window.
    milliseconds at_least, below;
  };
  CallLimits rule;
  // Longer than the 700 ms the thinking node waits, so the stall limit stays out of that case. The
  // wait is more than twice lowSpeedTime and must still pass, so the low-speed rule may not end a
  // call for the time before the answer begins.
  rule.stall = milliseconds(2000);
  rule.lowSpeedRate = 1000;
  rule.lowSpeedTime = milliseconds(300);
  CallLimits whole;
  whole.total = milliseconds(500);
  Case cases[] = {
      {"drip",
       {head, pieces(1), milliseconds(20), Then::kClose},
       rule,
       slow,
       milliseconds(300),
       milliseconds(2000)},
      {"moves at three times the rate",
       {head, pieces(30), milliseconds(10), Then::kClose},
       rule,
       "",
       milliseconds(450),
       milliseconds(5000)},
      {"thinks, then answers",
       {"", [&, n = 0]() mutable { return n++ == 0 ? head + body : std::string(); },
        milliseconds(700), Then::kClose},
       rule,
       "",
       milliseconds(700),
       milliseconds(5000)},
      {"endless",
       {RawServer::OpenEndedHead(), [] { return std::string(65536, 'y'); }, milliseconds(0),
        Then::kClose},
       whole,
       "the call took longer than 500ms",
       milliseconds(500),
       milliseconds(2000)},
  };
  const auto own = internal::HttpClient::Own(true);
  for (auto& c : cases) {
    for (HttpStack stack : {HttpStack::kCurl, HttpStack::kOwn}) {
      SCOPED_TRACE(c.name +
                   (stack == HttpStack::kCurl ? " through libcurl" : " through the own stack"));
      // Returns a copy of the reply: its generator counts as it goes, and both stacks need it from
      // the start.
      RawServer server([&](const std::string&, int) { return c.reply; });
      const auto start = Clock::now();
      const Seen seen = PostThrough(stack, *own, server.url(), c.limits);
      const auto took = Clock::now() - start;
      EXPECT_EQ(seen.transport, "");
      EXPECT_EQ(seen.read, c.read);
      if (c.read.empty()) {
        EXPECT_TRUE(seen.body == body) << seen.body.size();
      }
      EXPECT_GE(took, c.at_least);
      EXPECT_LT(took, c.below);
    }
  }
}

// A long answer in every framing comes through whole, in order.
TEST(HttpStacks, LargeBodiesInEveryFraming) {
  std::string body;
  // Just over 3 MiB of counting numbers: a lost, doubled or misplaced piece changes the text,
  // which a run of one letter would not show.
  for (int i = 0; body.size() < (3 << 20); ++i) body += std::to_string(i) + ",";
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (size_t at = 0; at < body.size(); at += 70001) {
    const std::string piece = body.substr(at, 70001);
    char size[32];
    // Chunk sizes are written in hexadecimal: 70001 is 11171. The size is no power of two, so
    // chunk ends drift against the edges of a buffer whose size is one, and the last chunk is
    // shorter.
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    chunked += size + piece + "\r\n";
  }
  chunked += "0\r\n\r\n";
  const auto own = internal::HttpClient::Own(true);
  for (const std::string& answer :
       {RawServer::Http(body), chunked, RawServer::OpenEndedHead() + body}) {
    RawServer server([&](const std::string&) { return answer; });
    const Seen seen = PostThrough(HttpStack::kOwn, *own, server.url());
    EXPECT_EQ(seen.transport, "");
    EXPECT_EQ(seen.read, "");
    EXPECT_EQ(seen.status, 200);
    EXPECT_TRUE(seen.body == body) << seen.body.size() << " bytes against " << body.size();
  }
}

TEST(HttpStacks, WhichUrlsTheOwnStackTakes) {
  // The host loses the brackets of an IPv6 address but host_header keeps them, and the header
  // names the port unless it is 80. A fragment is cut off, and the target begins with a slash even
  // when the URL has only a query: ?q becomes "/?q". Left to libcurl are other schemes or none, a
  // user name, ports outside 1 to 65535 or not numeric, an empty host, an open bracket, a blank, a
  // ".." step in the path and bytes beyond ASCII.
  struct Case {
    const char* url;
    const char* host;  // null: left to libcurl
    int port;
    const char* host_header;
    const char* target;
  } cases[] = {
      {"http://127.0.0.1:20012/pelmora", "127.0.0.1", 20012, "127.0.0.1:20012", "/pelmora"},
      {"HTTP://Node.example:8080/a/b?c=d#frag", "Node.example", 8080, "Node.example:8080",
       "/a/b?c=d"},
      {"http://localhost", "localhost", 80, "localhost", "/"},
      {"http://localhost:80/x", "localhost", 80, "localhost", "/x"},
      {"http://[::1]:9/pelmora", "::1", 9, "[::1]:9", "/pelmora"},
      {"http://h?q", "h", 80, "h", "/?q"},
      {"https://127.0.0.1/pelmora", nullptr, 0, nullptr, nullptr},
      {"127.0.0.1:20012/pelmora", nullptr, 0, nullptr, nullptr},
      {"http://user:pw@127.0.0.1/pelmora", nullptr, 0, nullptr, nullptr},
      {"http://127.0.0.1:0/pelmora", nullptr, 0, nullptr, nullptr},
      {"http://127.0.0.1:65536/pelmora", nullptr, 0, nullptr, nullptr},
      {"http://127.0.0.1:/pelmora", nullptr, 0, nullptr, nullptr},
      {"http://127.0.0.1:x/pelmora", nullptr, 0, nullptr, nullptr},
      {"http:///pelmora", nullptr, 0, nullptr, nullptr},
      {"http://h/a b", nullptr, 0, nullptr, nullptr},
      {"http://h/a/../pelmora", nullptr, 0, nullptr, nullptr},
      {"http://[::1/pelmora", nullptr, 0, nullptr, nullptr},
      {"http://h\xc3\xa9/pelmora", nullptr, 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto u = internal::ParsePlainURL(c.url);
    if (c.host == nullptr) {
      EXPECT_FALSE(u);
      // The other expected fields are null here, and comparing a string with a null pointer is
      // undefined.
      continue;
    }
    ASSERT_TRUE(u);
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->host_header, c.host_header);
    EXPECT_EQ(u->target, c.target);
  }
}

// A proxy named in the environment sends plain http through libcurl, which
// honours it: here the "proxy" is a server that answers for any URL.
TEST(HttpStacks, AProxyFromTheEnvironmentIsHonoured) {
  RawServer proxy([](const std::string&) { return RawServer::Http(R"({"via":"proxy"})"); });
  // Drops the path, leaving scheme, host and port for the variable.
  const std::string proxy_url = proxy.url().substr(0, proxy.url().rfind('/'));
  ::setenv("http_proxy", proxy_url.c_str(), 1);
  // kChosen leaves the choice of stack to Post, where the other tests force one. The target is in
  // a range reserved for documentation, so the reply can only have come by way of the proxy. The
  // variable belongs to the whole process and is removed before the checks, so that later tests go
  // direct.
  const Seen seen = PostThrough(HttpStack::kChosen, *internal::HttpClient::Shared(),
                                "http://192.0.2.1:9/pelmora");
  ::unsetenv("http_proxy");
  EXPECT_EQ(seen.body, R"({"via":"proxy"})") << seen.Text();
  // A proxy is sent the whole URL in the request line, where a server reached directly is sent the
  // path alone.
  EXPECT_NE(proxy.last_request().find("POST http://192.0.2.1:9/pelmora HTTP/1.1\r\n"),
            std::string::npos)
      << proxy.last_request();
}

}  // namespace
}  // namespace corvane::jsonclient
