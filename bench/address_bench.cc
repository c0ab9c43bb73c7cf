// PubKeyToAddr served from the shared public-key cache (hit) and computed
// (miss), on one thread and on eight threads sharing the cache.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "corvane/common/address/address.h"

namespace corvane::bench {
namespace {

constexpr int kHotKeys = 1000;      // well inside the cache's 10240 entries
constexpr int kColdKeys = 2 * 10240;  // cycling through more than it holds: all misses

// A 33-byte key (the size of a compressed public key) numbered by `thread`
// and `n`.
std::string Key(int thread, int n) {
  std::string k(33, '\x02');
  std::memcpy(k.data() + 1, &thread, sizeof thread);
  std::memcpy(k.data() + 1 + sizeof thread, &n, sizeof n);
  return k;
}

const std::vector<std::string>& HotKeys() {
  static const auto* keys = [] {
    auto* v = new std::vector<std::string>();
    for (int i = 0; i < kHotKeys; ++i) v->push_back(Key(-1, i));
    return v;
  }();
  return *keys;
}

void BM_PubKeyToAddrHit(benchmark::State& state) {
  const auto& keys = HotKeys();
  for (const auto& k : keys) benchmark::DoNotOptimize(address::PubKeyToAddr(k));
  size_t i = static_cast<size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    benchmark::DoNotOptimize(address::PubKeyToAddr(keys[i % keys.size()]));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PubKeyToAddrMiss(benchmark::State& state) {
  // Each thread cycles through its own keys, more than the cache holds, so
  // every lookup misses and every insertion evicts.
  std::string key = Key(state.thread_index(), 0);
  int n = 0;
  for (auto _ : state) {
    std::memcpy(key.data() + 1 + sizeof(int), &n, sizeof n);
    benchmark::DoNotOptimize(address::PubKeyToAddr(key));
    n = (n + 1) % kColdKeys;
  }
  state.SetItemsProcessed(state.iterations());
}

// The address computation alone, without the cache.
void BM_HashToAddressString(benchmark::State& state) {
  const std::string key = Key(0, 1);
  for (auto _ : state) {
    address::Address a = address::HashToAddress(0, key);
    benchmark::DoNotOptimize(a.String());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PubKeyToAddrMiss)->UseRealTime();
BENCHMARK(BM_PubKeyToAddrHit)->UseRealTime();
BENCHMARK(BM_PubKeyToAddrMiss)->Threads(8)->UseRealTime();
BENCHMARK(BM_PubKeyToAddrHit)->Threads(8)->UseRealTime();
BENCHMARK(BM_HashToAddressString)->UseRealTime();
BENCHMARK(BM_HashToAddressString)->Threads(8)->UseRealTime();

// Ratio of miss cost to hit cost, from per-operation throughput.
void PrintRatio(const Runs& runs, const char* label, const std::string& suffix) {
  const Run* hit = Find(runs, "BM_PubKeyToAddrHit" + suffix);
  const Run* miss = Find(runs, "BM_PubKeyToAddrMiss" + suffix);
  if (hit == nullptr || miss == nullptr || miss->items_per_second <= 0) return;
  fmt::print("TARGET PubKeyToAddr hit vs miss ({}): {:.1f}x cheaper, {:.0f} vs {:.0f} ns/op, "
             "{:.2f}M vs {:.2f}M op/s (goal >= 10x)\n",
             label, hit->items_per_second / miss->items_per_second, 1e9 / hit->items_per_second,
             1e9 / miss->items_per_second, hit->items_per_second / 1e6,
             miss->items_per_second / 1e6);
}

}  // namespace

void PrintTargets(const Runs& runs) {
  PrintRatio(runs, "1 thread", "/real_time");
  PrintRatio(runs, "8 threads, shared cache", "/real_time/threads:8");
}

}  // namespace corvane::bench
