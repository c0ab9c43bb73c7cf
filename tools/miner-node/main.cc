// miner-node: a stand-in for a chain node's JSON-RPC service, answering
// "MinerAccount.ShowMinerStatus" and "MinerAccount.ShowAccounts" at /pelmora
// from a data file or from generated addresses.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "tools/miner-node/ledger.h"
#include "tools/miner-node/rpc.h"

namespace corvane::minernode {
namespace {

// The text has braces in it, so it must be printed as an argument of "{}" and not as the format
// string.
constexpr std::string_view kUsage =
    R"(Usage: miner-node (--data FILE | --generate N) [options]

Serves the JSON-RPC methods MinerAccount.ShowMinerStatus and
MinerAccount.ShowAccounts by HTTP POST at /pelmora.

  --data FILE             answer from a JSON file {"status": [...], "accounts": [...]}
  --generate N            answer for N generated addresses
  --write-addresses FILE  write the known addresses to FILE, one per line
  --listen HOST:PORT      address to listen on (default 127.0.0.1:20012;
                          port 0 picks a free port)
  --cert FILE --key FILE  serve HTTPS with this certificate and private key (PEM)
  --without-method M      answer method M as unknown (may be repeated)
  --help                  show this text
)";

// ParseFlags returns this with exactly one of `data` and `generate` set, and with `cert` and `key`
// both given or both empty; Run relies on both rules.
struct Options {
  std::string data;
  std::optional<std::size_t> generate;
  std::string write_addresses;
  std::string host = "127.0.0.1";
  int port = 20012;
  std::string cert;
  std::string key;
  ServiceOptions service;
};

// Exit status 2 marks a wrong command line; Die uses 1 for other failures.
[[noreturn]] void UsageError(std::string_view message) {
  fmt::print(stderr, "miner-node: {}\n\n{}", message, kUsage);
  std::exit(2);
}

[[noreturn]] void Die(std::string_view message) {
  fmt::print(stderr, "miner-node: {}\n", message);
  std::exit(1);
}

template <typename T>
bool ParseNumber(std::string_view text, T* out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

void ParseListen(std::string_view text, Options* o) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) UsageError("--listen wants HOST:PORT");
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  int port = 0;
  if (!ParseNumber(text.substr(colon + 1), &port) || port < 0 || port > 65535) {
    UsageError(fmt::format("bad port in --listen {}", text));
  }
  o->host = std::string(host);
  o->port = port;
}

Options ParseFlags(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool joined = false;
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      joined = true;
    }
    if (arg == "--help" || arg == "-help") {
      fmt::print("{}", kUsage);
      std::exit(0);
    }
    auto next = [&]() -> std::string_view {
      if (joined) return value;
      if (i + 1 >= argc) UsageError(fmt::format("{} needs a value", arg));
      return argv[++i];
    };
    if (arg == "--data") {
      o.data = next();
    } else if (arg == "--generate") {
      std::size_t n = 0;
      auto text = next();
      if (!ParseNumber(text, &n)) UsageError(fmt::format("bad count in --generate {}", text));
      o.generate = n;
    } else if (arg == "--write-addresses") {
      o.write_addresses = next();
    } else if (arg == "--listen") {
      ParseListen(next(), &o);
    } else if (arg == "--cert") {
      o.cert = next();
    } else if (arg == "--key") {
      o.key = next();
    } else if (arg == "--without-method") {
      o.service.disabled_methods.emplace(next());
    } else {
      UsageError(fmt::format("unknown argument {}", argv[i]));
    }
  }
  if (o.data.empty() == !o.generate.has_value()) UsageError("give one of --data and --generate");
  if (o.cert.empty() != o.key.empty()) UsageError("--cert and --key go together");
  return o;
}

void WriteAddresses(const Ledger& ledger, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string text;
  for (std::size_t id = 0; id < ledger.size(); ++id) {
    text += ledger.AddressAt(id);
    text += '\n';
    // Writes in blocks of about 1 MiB; the second condition sends the rest after the last id. An
    // empty ledger skips the loop and leaves an empty file.
    if (text.size() >= (1 << 20) || id + 1 == ledger.size()) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  // Closing flushes the stream, so a write that fails at the very end, as on a full disk, still
  // shows in the check.
  out.close();
  if (!out) Die(fmt::format("{}: cannot write the address list", path));
}

int Run(int argc, char** argv) {
  Options o = ParseFlags(argc, argv);

  std::unique_ptr<Ledger> ledger;
  if (o.generate) {
    ledger = std::make_unique<GeneratedLedger>(*o.generate);
  } else {
    auto loaded = FileLedger::Load(o.data);
    if (!loaded) Die(loaded.error().message());
    ledger = std::move(*loaded);
  }
  if (!o.write_addresses.empty()) WriteAddresses(*ledger, o.write_addresses);

  // SIGINT and SIGTERM are taken by one thread that stops the server; the
  // server's own threads, made later, inherit the blocked mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::unique_ptr<httplib::Server> server;
  bool tls = !o.cert.empty();
  if (tls) {
    server = std::make_unique<httplib::SSLServer>(o.cert.c_str(), o.key.c_str());
  } else {
    server = std::make_unique<httplib::Server>();
  }
  if (!server->is_valid())
    Die(fmt::format("cannot load the certificate {} or key {}", o.cert, o.key));

  // An answer leaves in two writes (head, then body): without TCP_NODELAY the
  // body would wait for the client's delayed acknowledgement of the head,
  // about 40 ms for every answer on a kept connection.
  server->set_tcp_nodelay(true);
  // SO_REUSEADDR only: a restarted node binds past connections still in
  // TIME_WAIT, but a port that another server listens on is refused. The
  // library's default adds SO_REUSEPORT, with which a second node would
  // bind the same port and the kernel would split the requests between
  // the two.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Answers of hundreds of MB reach a client that parses as it reads.
  server->set_read_timeout(60);
  server->set_write_timeout(600);

  AnswerCache cache(8);
  server->Post("/pelmora", [&](const httplib::Request& req, httplib::Response& res) {
    auto answer = cache.Get(req.body, [&] { return Answer(*ledger, o.service, req.body); });
    res.set_content_provider(
        answer->size(), "application/json",
        [answer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(answer->data() + offset, length);
        });
  });

  int port = o.port;
  if (port == 0) {
    port = server->bind_to_any_port(o.host);
    if (port < 0) Die(fmt::format("cannot listen on {}", o.host));
  } else if (!server->bind_to_port(o.host, port)) {
    Die(fmt::format("cannot listen on {}:{}", o.host, port));
  }
  std::string shown_host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  fmt::print("listening on {}://{}:{}\n", tls ? "https" : "http", shown_host, port);
  std::fflush(stdout);

  // stop() only acts once the server loop runs, so a signal that comes
  // right after the bind is held until then.
  std::atomic<bool> stopping = false;
  std::atomic<bool> loop_done = false;
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    stopping = true;
    while (!loop_done) {
      if (server->is_running()) server->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  bool ok = server->listen_after_bind();
  loop_done = true;
  bool signalled = stopping;
  if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return ok || signalled ? 0 : 1;
}

}  // namespace
}  // namespace corvane::minernode

int main(int argc, char** argv) { return corvane::minernode::Run(argc, argv); }
