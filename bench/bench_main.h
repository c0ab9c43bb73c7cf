// The shared main of the benchmark binaries: the library's start-up, the
// benchmarks, then the binary's TARGET lines, computed from the runs.
//
// Thread contract: PrintTargets and Find run on the main thread after the
// benchmarks; the figures are plain values.
#ifndef CORVANE_BENCH_BENCH_MAIN_H_
#define CORVANE_BENCH_BENCH_MAIN_H_

#include <time.h>

#include <cstdint>
#include <map>
#include <string>

namespace corvane::bench {

// One benchmark run's figures, per iteration and per second.
struct Run {
  double real_ns = 0;           // wall time per iteration, per thread
  double items_per_second = 0;  // summed over threads
  double bytes_per_second = 0;
};

// By run name, as Google Benchmark prints it ("BM_Hit/threads:8").
using Runs = std::map<std::string, Run>;

// Defined by each benchmark binary: prints its lines
// "TARGET name: measured (goal OP value)" after the run.
void PrintTargets(const Runs& runs);

// The figures of `name`, or null when that run was filtered out.
const Run* Find(const Runs& runs, const std::string& name);

// Thread CPU time, which leaves out the time the thread waits for a core
// on a busy machine.
inline double ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Wall time, for work spread over threads.
inline double WallNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Two sides measured in turn, so that both see the same load.
struct Paired {
  double ours_ns = 0;
  double theirs_ns = 0;
  int64_t rounds = 0;
};

// One round of the two sides in turn, each timed on its own by `clock`.
// The side that goes first changes every round, since the first one also
// meets the heap and the caches as the last round left them.
template <typename Ours, typename Theirs, typename Clock = double (*)()>
void PairedRound(Paired& p, Ours&& ours, Theirs&& theirs, Clock clock = ThreadCpuNs) {
  auto timed = [&clock](auto& fn, double* ns) {
    const double t0 = clock();
    fn();
    *ns += clock() - t0;
  };
  if (p.rounds % 2 == 0) {
    timed(ours, &p.ours_ns);
    timed(theirs, &p.theirs_ns);
  } else {
    timed(theirs, &p.theirs_ns);
    timed(ours, &p.ours_ns);
  }
  ++p.rounds;
}

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_BENCH_MAIN_H_
