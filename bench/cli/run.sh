#!/usr/bin/env bash
# corvane-cli's benchmarks: `block check` of a 10,000-transaction block file
# beside the library's own check of the same block, and the CPU time of
# `corvane-cli --help`. Release build; measured on the cores in
# BENCH_CORES (default 12-14, the machine's measurement cores). Ends with
# TARGET lines.
#
# Environment:
#   BENCH_ROUNDS  rounds of the block check (default 15)
#   BENCH_TXS     transactions in the block (default 10000)
#   BENCH_RUNS    runs of --help (default 400)
#   BENCH_CORES   taskset core list (default 12-14)
#   BENCH_JOBS    build jobs (default 6)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build-release
cores=${BENCH_CORES:-12-14}
mkdir -p bench/out
bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "${BENCH_JOBS:-6}" --target corvane-cli block-check-bench >/dev/null
cli=$build/tools/corvane-cli/corvane-cli

echo "== block check"
taskset -c "$cores" "$build/bench/cli/block-check-bench" "$cli" bench/out \
  "${BENCH_ROUNDS:-15}" "${BENCH_TXS:-10000}"

echo
echo "== start-up"
runs=${BENCH_RUNS:-400}
measure() {  # name, command...: prints the line and sets ms
  local out
  out=$(taskset -c "$cores" python3 bench/startup/cputime.py "$runs" "$@")
  head -n 1 <<<"$out"
  ms=$(tail -n 1 <<<"$out" | sed 's/.*ms: //')
}
measure "/bin/true" /bin/true
measure "corvane-cli --help" "$cli" --help
echo
echo "TARGET corvane-cli --help CPU time: $ms ms (goal <= 10 ms)"
