// Transactions and blocks beside their floors, each pair measured in turn
// within one run (the side that goes first changing every round):
//   - a transaction's Hash against raw SHA-256 of the bytes it digests;
//   - a transaction's CheckSign against the driver's own verification of
//     the same signed bytes (key and signature read from their bytes);
//   - block CheckSign of 10,000 transactions with N workers against one
//     worker, and a block whose first transaction is bad against the full
//     check.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_main.h"
#include "corvane/common/crypto/crypto.h"
#include "corvane/common/digest.h"
#include "corvane/system/crypto/ed25519/ed25519.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/sm2.h"
#include "corvane/types/block.h"
#include "corvane/types/internal/sign_check.h"
#include "corvane/types/testing/signed_txs.h"
#include "corvane/types/transaction.h"

namespace corvane::bench {
namespace {

constexpr int kPayloads[] = {100, 10000, 100000};
constexpr int32_t kSchemes[] = {secp256k1::kType, ed25519::kType, sm2::kType};
constexpr const char* kSchemeNames[] = {"secp256k1", "ed25519", "sm2"};
constexpr int kBlockTxs = 10000;

const crypto::PrivKey& Key(int scheme) {
  static const auto* keys = new std::vector<crypto::PrivKeyPtr>{
      types::testing::NewKey(kSchemes[0]), types::testing::NewKey(kSchemes[1]),
      types::testing::NewKey(kSchemes[2])};
  return *(*keys)[static_cast<size_t>(scheme)];
}

types::Transaction TxWithPayload(int payload, int scheme) {
  types::Transaction tx =
      types::testing::SignedTx(Key(scheme), kSchemes[scheme], "coins",
                               std::string(static_cast<size_t>(payload), '\x5a'), 100000);
  return tx;
}

// ---- Hash against raw SHA-256 --------------------------------------------

Paired& HashPair(int i) {
  static Paired p[std::size(kPayloads)];
  return p[i];
}

void BM_HashPaired(benchmark::State& state) {
  const int i = static_cast<int>(state.range(0));
  types::Transaction tx = TxWithPayload(kPayloads[i], 0);
  tx.set_to("1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH");
  const std::string bytes = types::testing::HashedBytesByCopy(tx);
  // Enough calls per timed batch that the clock's own cost vanishes.
  const int calls = 1 + 400000 / kPayloads[i];
  Paired& p = HashPair(i);
  p = {};
  std::array<uint8_t, kSha256Size> raw;
  for (auto _ : state) {
    PairedRound(
        p,
        [&] {
          for (int k = 0; k < calls; ++k) benchmark::DoNotOptimize(types::Hash(tx));
        },
        [&] {
          for (int k = 0; k < calls; ++k) {
            Sha256(bytes, raw);
            benchmark::DoNotOptimize(raw.data());
          }
        });
  }
  if (types::Hash(tx) != crypto::Sha256(bytes)) state.SkipWithError("hash differs");
  state.SetBytesProcessed(state.iterations() * calls * static_cast<int64_t>(bytes.size()));
}

// ---- CheckSign against the driver ------------------------------------------

Paired& SignPair(int scheme) {
  static Paired p[3];
  return p[scheme];
}

void BM_CheckSignPaired(benchmark::State& state) {
  const int scheme = static_cast<int>(state.range(0));
  const types::Transaction tx = TxWithPayload(100, scheme);
  const std::string signed_bytes = types::SignedBytes(tx);
  const crypto::CryptoPtr driver = *crypto::New(kSchemeNames[scheme]);
  constexpr int kCalls = 20;
  Paired& p = SignPair(scheme);
  p = {};
  bool ok = true;
  for (auto _ : state) {
    PairedRound(
        p,
        [&] {
          for (int k = 0; k < kCalls; ++k) ok &= types::CheckSign(tx);
        },
        [&] {
          for (int k = 0; k < kCalls; ++k) {
            auto pub = driver->PubKeyFromBytes(tx.signature().pubkey());
            auto sig = driver->SignatureFromBytes(tx.signature().signature());
            ok &= pub && sig && (*pub)->VerifyBytes(signed_bytes, **sig);
          }
        });
  }
  if (!ok) state.SkipWithError("verification failed");
}

// ---- Block CheckSign over workers ----------------------------------------------

// 10,000 signed transactions: all secp256k1, or the three schemes in turn.
const types::Block& SignedBlock(bool mixed) {
  static types::Block* blocks[2] = {nullptr, nullptr};
  types::Block*& b = blocks[mixed ? 1 : 0];
  if (b == nullptr) {
    b = new types::Block();
    for (int i = 0; i < kBlockTxs; ++i) {
      const int scheme = mixed ? i % 3 : 0;
      *b->add_txs() = types::testing::SignedTx(Key(scheme), kSchemes[scheme], "coins",
                                               "transfer " + std::to_string(i), 100000);
    }
  }
  return *b;
}

std::vector<int> WorkerCounts() {
  std::vector<int> out;
  const int max = types::internal::LogicalProcessors();
  for (int n = 2; n < max; n *= 2) out.push_back(n);
  out.push_back(max);
  return out;
}

// Per block kind and worker count: N workers against one, in turn.
struct Speedup {
  int workers;
  Paired p;
  double cpu_ns[2] = {0, 0};  // process CPU time: N workers, one worker
  Paired floor;               // the drivers alone: N threads against one
};

// The floor of the block check: each transaction's verification by its
// driver alone (signed bytes made beforehand), spread over `threads` the
// same way. Its speedup is what the machine gives at that moment.
struct Verification {
  crypto::CryptoPtr driver;
  std::string data, pub, sig;
};
const std::vector<Verification>& Verifications(const types::Block& b) {
  static std::map<const types::Block*, std::vector<Verification>> made;
  auto& v = made[&b];
  if (v.empty()) {
    for (const auto& tx : b.txs()) {
      v.push_back({*crypto::New(crypto::GetName(tx.signature().ty())), types::SignedBytes(tx),
                   tx.signature().pubkey(), tx.signature().signature()});
    }
  }
  return v;
}

bool DriversAlone(const std::vector<Verification>& v, int threads) {
  std::atomic<size_t> next{0};
  std::atomic<bool> ok{true};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < v.size();) {
      auto pub = v[i].driver->PubKeyFromBytes(v[i].pub);
      auto sig = v[i].driver->SignatureFromBytes(v[i].sig);
      if (!pub || !sig || !(*pub)->VerifyBytes(v[i].data, **sig)) ok = false;
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  return ok;
}

double ProcessCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Runs `fn`, adding the process CPU time it takes to *ns.
template <typename F>
void WithCpu(double* ns, F&& fn) {
  const double t0 = ProcessCpuNs();
  fn();
  *ns += ProcessCpuNs() - t0;
}
std::vector<Speedup>& Speedups(bool mixed) {
  static std::vector<Speedup> s[2];
  return s[mixed ? 1 : 0];
}

void BM_BlockCheckSignWorkers(benchmark::State& state) {
  const bool mixed = state.range(0) != 0;
  const types::Block& b = SignedBlock(mixed);
  std::vector<Speedup>& speedups = Speedups(mixed);
  speedups.clear();
  for (int n : WorkerCounts()) speedups.push_back({n, {}, {0, 0}, {}});
  bool ok = true;
  for (auto _ : state) {
    for (Speedup& s : speedups) {
      PairedRound(
          s.p,
          [&] {
            WithCpu(&s.cpu_ns[0], [&] { ok &= types::internal::CheckTxsSign(b.txs(), s.workers); });
          },
          [&] { WithCpu(&s.cpu_ns[1], [&] { ok &= types::internal::CheckTxsSign(b.txs(), 1); }); },
          WallNs);
      const auto& v = Verifications(b);
      PairedRound(
          s.floor, [&] { ok &= DriversAlone(v, s.workers); }, [&] { ok &= DriversAlone(v, 1); },
          WallNs);
    }
  }
  if (!ok) state.SkipWithError("verification failed");
}

Paired& EarlyExit() {
  static Paired p;
  return p;
}

void BM_BlockFirstBadPaired(benchmark::State& state) {
  const types::Block& good = SignedBlock(false);
  types::Block bad = good;
  (*bad.mutable_txs(0)->mutable_signature()->mutable_signature())[8] ^= 1;
  const int workers = types::internal::LogicalProcessors();
  Paired& p = EarlyExit();
  p = {};
  bool ok = true;
  for (auto _ : state) {
    PairedRound(
        p, [&] { ok &= !types::internal::CheckTxsSign(bad.txs(), workers); },
        [&] { ok &= types::internal::CheckTxsSign(good.txs(), workers); }, WallNs);
  }
  if (!ok) state.SkipWithError("wrong answer");
}

BENCHMARK(BM_HashPaired)->DenseRange(0, std::size(kPayloads) - 1)->MinTime(1.0);
BENCHMARK(BM_CheckSignPaired)->DenseRange(0, 2)->MinTime(1.0);
BENCHMARK(BM_BlockCheckSignWorkers)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockFirstBadPaired)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

// The figures come from the paired rounds; a pair filtered out has none.
void PrintTargets(const Runs&) {
  constexpr const char* kSizes[] = {"100 B", "10 kB", "100 kB"};
  constexpr double kHashGoals[] = {0.5, 0.9, 0.9};
  {
    for (size_t i = 0; i < std::size(kPayloads); ++i) {
      const Paired& p = HashPair(static_cast<int>(i));
      if (p.rounds == 0) continue;
      fmt::print(
          "TARGET tx Hash vs raw SHA-256 of its bytes, {} payload: {:.2f}x the throughput "
          "(goal >= {}x)\n",
          kSizes[i], p.theirs_ns / p.ours_ns, kHashGoals[i]);
    }
  }
  {
    for (int s = 0; s < 3; ++s) {
      const Paired& p = SignPair(s);
      if (p.rounds == 0) continue;
      fmt::print(
          "TARGET tx CheckSign vs {} driver verification of the same bytes: {:.3f}x the speed "
          "(goal >= 0.95x) [{:.1f} vs {:.1f} us]\n",
          kSchemeNames[s], p.theirs_ns / p.ours_ns, p.ours_ns / p.rounds / 20e3,
          p.theirs_ns / p.rounds / 20e3);
    }
  }
  for (bool mixed : {false, true}) {
    for (const Speedup& s : Speedups(mixed)) {
      if (s.p.rounds == 0) continue;
      const double speedup = s.p.theirs_ns / s.p.ours_ns;
      // CPU time per check beside the wall time: when it stays flat, the
      // workers share nothing, and a shortfall is time spent waiting for
      // a free processor.
      fmt::print(
          "TARGET block CheckSign of {} {} transactions, {} workers vs 1: {:.2f}x speedup "
          "(goal >= {:.2f}x) [{:.0f} vs {:.0f} ms; CPU per check {:.2f}x one worker's; the "
          "drivers alone over as many threads: {:.2f}x]\n",
          kBlockTxs, mixed ? "mixed-scheme" : "secp256k1", s.workers, speedup, 0.85 * s.workers,
          s.p.ours_ns / s.p.rounds / 1e6, s.p.theirs_ns / s.p.rounds / 1e6,
          s.cpu_ns[0] / s.cpu_ns[1], s.floor.theirs_ns / s.floor.ours_ns);
    }
  }
  if (const Paired& p = EarlyExit(); p.rounds > 0) {
    fmt::print(
        "TARGET block CheckSign with the first transaction bad vs the full check: {:.2f}% of "
        "the time (goal < 2%) [{:.3f} vs {:.1f} ms, {} workers]\n",
        100 * p.ours_ns / p.theirs_ns, p.ours_ns / p.rounds / 1e6, p.theirs_ns / p.rounds / 1e6,
        types::internal::LogicalProcessors());
  }
}

}  // namespace corvane::bench
