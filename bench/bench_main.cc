/*
 * Collects benchmark figures while the console output goes on as usual, then hands them to the
 * binary's own summary. The recorder fills a map that main owns, so the summary must wait until
 * the run has returned. Lookups by name tell an absent run from a recorded one by a null pointer.
 */
#include "bench/bench_main.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <vector>

#include "corvane/init/startup.h"

namespace corvane::bench {
namespace {

using Report = benchmark::BenchmarkReporter::Run;

// Prints as the console reporter does and keeps every run's figures.
class Recorder : public benchmark::ConsoleReporter {
 public:
  explicit Recorder(Runs* runs)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), runs_(runs) {}

  void ReportRuns(const std::vector<Report>& reports) override {
    for (const auto& r : reports) {
      // Failed runs and the aggregates of repetitions stay out of the map; repetitions share one
      // name, so the last one's figures stand.
      if (r.error_occurred || r.run_type != Report::RT_Iteration) continue;
      bench::Run& run = (*runs_)[r.benchmark_name()];
      // The adjusted time is in the benchmark's own unit, so it is scaled back: 2.5 us becomes 2.5
      // * 1e3 = 2500 ns.
      run.real_ns = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kNanosecond    ? 1
                                               : r.time_unit == benchmark::kMicrosecond ? 1e3
                                               : r.time_unit == benchmark::kMillisecond ? 1e6
                                                                                        : 1e9);
      if (auto it = r.counters.find("items_per_second"); it != r.counters.end()) {
        run.items_per_second = it->second;
      }
      if (auto it = r.counters.find("bytes_per_second"); it != r.counters.end()) {
        run.bytes_per_second = it->second;
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }

 private:
  Runs* runs_;
};

}  // namespace

// The pointer leads into `runs` and is valid only while that map lives.
const Run* Find(const Runs& runs, const std::string& name) {
  auto it = runs.find(name);
  return it == runs.end() ? nullptr : &it->second;
}

}  // namespace corvane::bench

int main(int argc, char** argv) {
  corvane::Startup();
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv, so anything left over is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corvane::bench::Runs runs;
  corvane::bench::Recorder recorder(&runs);
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  corvane::bench::PrintTargets(runs);
  return 0;
}
