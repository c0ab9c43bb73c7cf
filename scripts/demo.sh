#!/usr/bin/env bash
# The example run: builds the Release binaries, starts the stand-in node with
# the example data on 127.0.0.1:20012 and prints the report for the example
# address list. Exits with the report tool's status.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF >/dev/null
cmake --build build-release --target miner-node miner-report

source scripts/node.sh
node_out=$(mktemp)
trap 'stop_node; rm -f "$node_out"' EXIT
start_node demo 10 "$node_out" build-release/tools/miner-node/miner-node \
  --data examples/node-data.json --listen 127.0.0.1:20012
cat "$node_out"

echo "$ miner-report -d examples/addresses.txt"
status=0
build-release/tools/miner-report/miner-report -d examples/addresses.txt || status=$?
exit "$status"
