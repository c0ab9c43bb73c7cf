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

constexpr int kHotKeys = 1000;        // well inside the cache's 10240 entries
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

// Hit and miss figures of one thread count; throughput is summed over the
// threads.
struct Pair {
  double hit_ops = 0, miss_ops = 0;
};

bool Get(const Runs& runs, const std::string& suffix, Pair* p) {
  const Run* hit = Find(runs, "BM_PubKeyToAddrHit" + suffix);
  const Run* miss = Find(runs, "BM_PubKeyToAddrMiss" + suffix);
  if (hit == nullptr || miss == nullptr || miss->items_per_second <= 0) return false;
  *p = {hit->items_per_second, miss->items_per_second};
  return true;
}

}  // namespace

void PrintTargets(const Runs& runs) {
  Pair one, eight;
  const bool have_one = Get(runs, "/real_time", &one);
  const bool have_eight = Get(runs, "/real_time/threads:8", &eight);
  if (have_eight) {
    // One lock guards the single least-recently-used order, so hits from
    // many threads queue for it while misses spend most time hashing.
    fmt::print(
        "PubKeyToAddr, 8 threads on the shared cache: hit {:.2f}M op/s, miss {:.2f}M op/s "
        "in total ({:.1f}x)",
        eight.hit_ops / 1e6, eight.miss_ops / 1e6, eight.hit_ops / eight.miss_ops);
    if (have_one) {
      fmt::print("; against 1 thread: hits {:.2f}x, misses {:.2f}x", eight.hit_ops / one.hit_ops,
                 eight.miss_ops / one.miss_ops);
    }
    fmt::print("\n");
  }
  if (have_one) {
    fmt::print(
        "TARGET PubKeyToAddr cache hit vs miss: {:.1f}x cheaper, {:.0f} vs {:.0f} ns "
        "(goal >= 10x)\n",
        one.hit_ops / one.miss_ops, 1e9 / one.hit_ops, 1e9 / one.miss_ops);
  }
}

}  // namespace corvane::bench
