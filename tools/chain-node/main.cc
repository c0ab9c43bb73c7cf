// chain-node: a stand-in chain node serving the node service `types.corvane`
// over gRPC from an in-memory chain of generated, signed blocks; sent
// transactions go to a pool that the next block takes.
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include <grpcpp/grpcpp.h>

#include "corvane/tool/flag.h"
#include "tools/chain-node/chain.h"
#include "tools/chain-node/service.h"
#include "tools/corvane-cli/platform.h"

namespace {

// Replaces *out with the file's bytes, unchanged by any text translation. An empty file gives true
// and an empty string.
bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Takes an integer that fills the string to its end and lies in lo..hi, both included; *out is
// written only on success. "10x" stops at used = 2 and is refused, and what std::stoll throws for
// empty or overflowing text is caught and becomes false.
bool ParseCount(const std::string& s, int64_t lo, int64_t hi, int64_t* out) {
  try {
    size_t used = 0;
    long long v = std::stoll(s, &used);
    if (used != s.size() || v < lo || v > hi) return false;
    *out = v;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  corvane::tool::FlagSet flags(argv[0]);
  std::string* listen =
      flags.String("listen", "127.0.0.1:8802", "HOST:PORT to listen on (port 0: any free port)");
  std::string* blocks = flags.String("blocks", "10", "blocks to generate after height 0");
  std::string* txs = flags.String("txs", "5", "transactions in each generated block");
  std::string* interval = flags.String(
      "interval", "1000", "milliseconds between block makings from the pool (5 or more)");
  std::string* title =
      flags.String("title", "", "the chain title, for start-up and the Version answer");
  std::string* cert =
      flags.String("cert", "", "TLS certificate chain (PEM); with --key, serve TLS");
  std::string* key = flags.String("key", "", "TLS private key (PEM)");
  bool* help = flags.Bool("help", false, "show usage");
  if (auto st = flags.Parse(argc, argv); !st) {
    std::fprintf(stderr, "%s\n", st.error().message().c_str());
    flags.PrintUsage(stderr);
    return 2;
  }
  if (*help) {
    flags.PrintUsage(stdout);
    return 0;
  }
  int64_t n_blocks = 0, n_txs = 0, interval_ms = 0;
  // Comparing the two empty() results is true when just one of --cert and --key is given.
  if (!ParseCount(*blocks, 0, 100000, &n_blocks) || !ParseCount(*txs, 0, 100000, &n_txs) ||
      !ParseCount(*interval, 5, 3600000, &interval_ms) || cert->empty() != key->empty()) {
    std::fprintf(stderr, "bad --blocks, --txs, --interval, or --cert without --key\n");
    flags.PrintUsage(stderr);
    return 2;
  }

  // SIGINT and SIGTERM go to one waiting thread, blocked everywhere else.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Done before the library, the server and the two threads below start: a new thread inherits its
  // creator's mask, and one without this mask could take the signal and end the process.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::FILE* out = corvane::cli::StartLibrary(*title, false);
  // Declared before the server, so that chain and service are destroyed after it; the service
  // keeps a plain pointer to the chain.
  corvane::chainnode::Chain chain({n_blocks, n_txs});
  corvane::chainnode::Service service(&chain, *title);

  std::shared_ptr<grpc::ServerCredentials> creds = grpc::InsecureServerCredentials();
  if (!cert->empty()) {
    grpc::SslServerCredentialsOptions ssl;
    grpc::SslServerCredentialsOptions::PemKeyCertPair pair;
    if (!ReadFile(*cert, &pair.cert_chain) || !ReadFile(*key, &pair.private_key)) {
      std::fprintf(stderr, "cannot read --cert or --key\n");
      return 1;
    }
    ssl.pem_key_cert_pairs.push_back(std::move(pair));
    creds = grpc::SslServerCredentials(ssl);
  }
  grpc::ServerBuilder builder;
  int port = 0;
  // gRPC writes the port it bound to `port` during BuildAndStart, which also resolves a requested
  // port 0; it stays 0 when binding fails.
  builder.AddListeningPort(*listen, creds, &port);
  builder.RegisterService(&service);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server || port == 0) {
    std::fprintf(stderr, "cannot listen on %s\n", listen->c_str());
    return 1;
  }
  // Cuts at the last colon, so a bracketed IPv6 host stays whole: "[::1]:0" gives "[::1]".
  const std::string host = listen->substr(0, listen->rfind(':'));
  std::fprintf(out, "listening on %s:%d\n", host.c_str(), port);
  // Flushed at once, so that a program reading through a pipe learns the port while the server
  // runs.
  std::fflush(out);

  std::mutex mu;
  std::condition_variable wake;
  bool stopping = false;
  std::thread maker([&] {
    std::unique_lock<std::mutex> lock(mu);
    const auto step = std::chrono::milliseconds(interval_ms);
    // A timeout returns false and runs another round; true means stopping was set. The flag is
    // tested under mu before each wait, so a notification sent while a block is being made is not
    // lost.
    while (!wake.wait_for(lock, step, [&] { return stopping; })) {
      // mu is free during MakeBlock, so the stopper can set the flag without waiting for the
      // block.
      lock.unlock();
      chain.MakeBlock();
      lock.lock();
    }
  });
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    {
      std::lock_guard<std::mutex> lock(mu);
      stopping = true;
    }
    wake.notify_all();
    server->Shutdown();
  });
  // Returns once the stopper has called Shutdown. Both threads are joined before main returns,
  // because they use its locals by reference.
  server->Wait();
  stopper.join();
  maker.join();
  return 0;
}
