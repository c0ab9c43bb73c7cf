// The logger: a call dropped by the level test, and an info line written in
// each format to a writer that discards it, beside a plain formatting of the
// same line as the baseline. Allocations are counted with a replaced global
// operator new.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>

#include "bench/bench_main.h"
#include "corvane/common/log/internal/logger.h"
#include "corvane/common/log/log.h"

// The replacements pair malloc with free; GCC cannot see that through the
// inlined new and delete of the standard containers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace corvane::bench {
namespace {

class DiscardWriter final : public log::Writer {
 public:
  [[nodiscard]] corvane::Status Write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    return {};
  }
};

// A tree of its own at level info, writing in the given format.
log::LoggerPtr MakeLogger(log::Format format) {
  auto logger = log::internal::NewTopLogger();
  auto h = log::StreamHandler(std::make_shared<DiscardWriter>(), std::move(format));
  h->SetMaxLevel(log::LvlInfo);
  logger->SetHandler(h);
  return logger->New("module", "types");
}

log::Format FormatOf(int which) { return which == 0 ? log::LogfmtFormat() : log::TerminalFormat(); }

void BM_DroppedDebug(benchmark::State& state) {
  auto logger = MakeLogger(FormatOf(static_cast<int>(state.range(0))));
  int64_t height = 0;
  uint64_t before = allocations.load();
  for (auto _ : state) {
    logger->Debug("block checked", "height", height, "hash", "0x3a5f9c", "ok", true);
    ++height;
  }
  state.counters["allocs/call"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void BM_InfoLine(benchmark::State& state) {
  auto logger = MakeLogger(FormatOf(static_cast<int>(state.range(0))));
  int64_t height = 0;
  uint64_t before = allocations.load();
  for (auto _ : state) {
    logger->Info("block added", "height", height, "hash", "0x3a5f9c", "txs", 12, "took", 1.25);
    ++height;
  }
  state.counters["allocs/call"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

// The same key=value line made with one fmt::format call and a clock read,
// without a logger: what a line costs at the least.
void BM_BaselineFormat(benchmark::State& state) {
  DiscardWriter w;
  int64_t height = 0;
  for (auto _ : state) {
    std::time_t now = std::time(nullptr);
    std::tm tm;
    localtime_r(&now, &tm);
    std::string line = fmt::format(
        "t={:04}-{:02}-{:02}T{:02}:{:02}:{:02}+0000 lvl=info msg=\"block added\" module=types "
        "height={} hash=0x3a5f9c txs={} took={:.3f}\n",
        tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, height, 12,
        1.25);
    (void)w.Write(line);
    ++height;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DroppedDebug)->Arg(0)->Arg(1)->ArgName("terminal");
BENCHMARK(BM_InfoLine)->Arg(0)->Arg(1)->ArgName("terminal");
BENCHMARK(BM_BaselineFormat);

// Allocations of one million dropped calls, counted apart from the runs.
double DroppedCallAllocations(int which) {
  auto logger = MakeLogger(FormatOf(which));
  constexpr int kCalls = 1000000;
  uint64_t before = allocations.load();
  for (int i = 0; i < kCalls; ++i) logger->Debug("block checked", "height", i, "hash", "0x3a5f9c");
  return static_cast<double>(allocations.load() - before) / kCalls;
}

}  // namespace

void PrintTargets(const Runs& runs) {
  const char* names[] = {"logfmt", "terminal"};
  for (int which = 0; which < 2; ++which) {
    fmt::print("TARGET log dropped debug call allocations ({}): {} per call (goal == 0)\n",
               names[which], DroppedCallAllocations(which));
  }
  const Run* base = Find(runs, "BM_BaselineFormat");
  for (int which = 0; which < 2; ++which) {
    std::string arg = "/terminal:" + std::to_string(which);
    const Run* dropped = Find(runs, "BM_DroppedDebug" + arg);
    const Run* info = Find(runs, "BM_InfoLine" + arg);
    if (dropped == nullptr || info == nullptr) continue;
    fmt::print(
        "TARGET log dropped debug call time ({}): {:.2f} ns, {:.0f}x cheaper than a written "
        "line (goal <= 5 ns)\n",
        names[which], dropped->real_ns, info->real_ns / dropped->real_ns);
    if (base != nullptr) {
      fmt::print(
          "TARGET log written info line ({}): {:.0f} ns, {:.2f}x the plain fmt::format "
          "baseline of {:.0f} ns (goal <= 1.5x)\n",
          names[which], info->real_ns, info->real_ns / base->real_ns, base->real_ns);
    }
  }
}

}  // namespace corvane::bench
