// corvane-cli's `block check` of a block file beside the library's own
// check of the same block: a block of N signed transfers (chain-node's
// generator) is written to a file, then, in alternating rounds, the
// library's CheckSign(block) runs in this process on the decoded block and
// the tool runs as a child process on the file (start, read, decode, hash
// and the concurrent signature check). Prints the medians with their
// spread, the ratio of the medians and a TARGET line.
//
//   block-check-bench CORVANE_CLI OUT_DIR [ROUNDS] [TXS]
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "corvane/init/startup.h"
#include "corvane/types/internal/sign_check.h"
#include "corvane/types/block.h"
#include "tools/chain-node/chain.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs argv with its output dropped; its exit status.
int Run(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Spread {
  double median, p10, p90;
};

Spread Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))]; };
  return {at(0.5), at(0.1), at(0.9)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s CORVANE_CLI OUT_DIR [ROUNDS] [TXS]\n", argv[0]);
    return 2;
  }
  const std::string cli = argv[1];
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
  const int64_t txs = argc > 4 ? std::atoll(argv[4]) : 10000;
  corvane::Startup();

  const types::Block parent = corvane::chainnode::GenerateBlock(nullptr, 0, 0);
  const types::Block block = corvane::chainnode::GenerateBlock(&parent, 1, txs);
  const std::string file = std::string(argv[2]) + "/block-" + std::to_string(txs) + ".bin";
  std::ofstream(file, std::ios::binary) << block.SerializeAsString();
  std::printf(
      "block of %lld transactions, %zu bytes, %d workers (the processors of this process)\n",
      static_cast<long long>(txs), block.ByteSizeLong(), types::internal::LogicalProcessors());

  const std::vector<std::string> tool = {cli, "block", "check", file};
  if (!types::CheckSign(block) || Run(tool) != 0) {
    std::fprintf(stderr, "the block does not pass its check\n");
    return 1;
  }
  std::vector<double> lib_ms, tool_ms;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    const bool ok = types::CheckSign(block);
    auto t1 = Clock::now();
    const int rc = Run(tool);
    auto t2 = Clock::now();
    if (!ok || rc != 0) return 1;
    lib_ms.push_back(Ms(t1 - t0));
    tool_ms.push_back(Ms(t2 - t1));
  }
  const Spread lib = Of(lib_ms), t = Of(tool_ms);
  std::printf("%-44s median %8.2f ms   p10 %8.2f   p90 %8.2f   (%d rounds)\n",
              "library CheckSign(block), decoded block", lib.median, lib.p10, lib.p90, rounds);
  std::printf("%-44s median %8.2f ms   p10 %8.2f   p90 %8.2f   (%d rounds)\n",
              "corvane-cli block check FILE (process)", t.median, t.p10, t.p90, rounds);
  std::printf(
      "\nTARGET corvane-cli block check of a %lld-transaction block: %.3fx the library's own check "
      "(goal <= 1.1x)\n",
      static_cast<long long>(txs), t.median / lib.median);
  return 0;
}
