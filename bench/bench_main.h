// The shared main of the benchmark binaries: the library's start-up, the
// benchmarks, then the binary's TARGET lines, computed from the runs.
//
// Thread contract: PrintTargets and Find run on the main thread after the
// benchmarks; the figures are plain values.
#ifndef CORVANE_BENCH_BENCH_MAIN_H_
#define CORVANE_BENCH_BENCH_MAIN_H_

#include <map>
#include <string>

namespace corvane::bench {

// One benchmark run's figures, per iteration and per second.
struct Run {
  double real_ns = 0;            // wall time per iteration, per thread
  double items_per_second = 0;   // summed over threads
  double bytes_per_second = 0;
};

// By run name, as Google Benchmark prints it ("BM_Hit/threads:8").
using Runs = std::map<std::string, Run>;

// Defined by each benchmark binary: prints its lines
// "TARGET name: measured (goal OP value)" after the run.
void PrintTargets(const Runs& runs);

// The figures of `name`, or null when that run was filtered out.
const Run* Find(const Runs& runs, const std::string& name);

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_BENCH_MAIN_H_
