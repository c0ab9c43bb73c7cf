#!/usr/bin/env bash
# The example run: builds the Release binaries, starts the stand-in node with
# the example data on 127.0.0.1:20012 and prints the report for the example
# address list. Exits with the report tool's status.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
cmake --build build-release --target miner-node miner-report

node_out=$(mktemp)
node_pid=""
stop_node() {
  if [ -n "$node_pid" ]; then
    kill "$node_pid" 2>/dev/null || true
    wait "$node_pid" 2>/dev/null || true
  fi
  rm -f "$node_out"
}
trap stop_node EXIT

build-release/tools/miner-node/miner-node --data examples/node-data.json \
  --listen 127.0.0.1:20012 >"$node_out" &
node_pid=$!

# The node prints "listening on ..." once its port is bound.
for _ in $(seq 100); do
  grep -q '^listening on ' "$node_out" && break
  if ! kill -0 "$node_pid" 2>/dev/null; then
    echo "demo: miner-node did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^listening on ' "$node_out"; then
  echo "demo: miner-node did not listen within 10 s" >&2
  exit 1
fi
cat "$node_out"

echo "$ miner-report -d examples/addresses.txt"
status=0
build-release/tools/miner-report/miner-report -d examples/addresses.txt || status=$?
exit "$status"
