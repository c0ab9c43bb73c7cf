#!/usr/bin/env bash
# The start-up benchmark: the CPU time (user + system, from the process's
# start to its exit) of `miner-report -help`, which does nothing but the
# library's start-up and the usage listing, over many runs; beside it the
# same for /bin/true, the least any dynamically linked program costs here.
# Ends with a TARGET line.
#
# Environment:
#   BENCH_RUNS   runs of each command (default 400)
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=${BENCH_RUNS:-400}
build=build-release

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$build" --target miner-report >/dev/null
report_bin=$build/tools/miner-report/miner-report

usage=$("$report_bin" -help 2>&1)
grep -q "^Usage of " <<<"$usage" || { echo "bench: miner-report -help printed no usage listing" >&2; exit 1; }

echo "== shared libraries loaded at start: $(ldd "$report_bin" | wc -l) (vdso and loader included)"
measure() {  # name, command...: prints the line and sets ms
  local out
  out=$(python3 bench/startup/cputime.py "$runs" "$@")
  head -n 1 <<<"$out"
  ms=$(tail -n 1 <<<"$out" | sed 's/.*ms: //')
}
measure "/bin/true" /bin/true
measure "miner-report -help" "$report_bin" -help
echo
echo "TARGET miner-report -help CPU time: $ms ms (goal <= 10 ms)"
