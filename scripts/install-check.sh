#!/usr/bin/env bash
# The project as its users get it. From a configured and built tree (GCC,
# -DCMAKE_INSTALL_PREFIX=/usr): makes the three Debian packages, checks that
# their dependencies resolve, unpacks them into an empty root, runs the tool
# and the stand-in node from there, and builds and runs the example consumer
# against the unpacked development package, once through CMake and once
# through pkg-config, and a program that links every exported target;
# then installs with `cmake --install` into a prefix
# whose path holds a space and builds the consumer against that too.
#
#   scripts/install-check.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
src=$PWD
build=$(cd "$1" && pwd)
work=$(mktemp -d)
source scripts/node.sh
trap 'stop_node; rm -rf "$work"' EXIT

fail() {
  echo "install-check: $*" >&2
  exit 1
}

echo "-- Debian packages"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/packages/*.deb)
[ ${#debs[@]} -eq 3 ] || fail "expected three packages, got: ${debs[*]}"
for deb in "${debs[@]}"; do
  echo "$(basename "$deb"):"
  dpkg-deb -f "$deb" Package Version Depends | sed 's/^/  /'
  dpkg-deb -c "$deb" | awk '$6 !~ /\/$/ {print "    " $6}'
done
# Every dependency names a package that this system knows and can install.
apt-get -s -qq install "${debs[@]}" >/dev/null || fail "the packages' dependencies do not resolve"

root="$work/root"
for deb in "${debs[@]}"; do dpkg -x "$deb" "$root"; done
include="$root/usr/include"
pcdir=$(dirname "$(find "$root" -name corvane.pc)")

# Public headers only, and nothing they include is missing.
if find "$include" \( -path '*/internal/*' -o -path '*/testing/*' -o -path '*/testdata/*' \
  -o -name '*_internal.h' -o -name '*_test.h' -o -name '*_test_*.h' \) | grep .; then
  fail "internal or test headers were installed"
fi
while IFS= read -r -d '' header; do
  while IFS= read -r inc; do
    [ -f "$include/$inc" ] || [ -f "$(dirname "$header")/$inc" ] ||
      fail "${header#"$include"/} includes $inc, which is not installed"
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$header")
done < <(find "$include" -name '*.h' -print0)

echo "-- the installed tool and node"
bin="$root/usr/bin"
examples="$root/usr/share/doc/miner-report/examples"
status=0
"$bin/miner-report" -help 2>"$work/usage" || status=$?
[ "$status" -eq 0 ] || fail "miner-report -help exited with $status"
grep -qx "Usage of $bin/miner-report:" "$work/usage" || fail "miner-report -help: $(cat "$work/usage")"
cat "$work/usage"

start_node install-check 10 "$work/node.out" "$bin/miner-node" --data "$examples/node-data.json" \
  --listen 127.0.0.1:0
url=$node_url

"$bin/miner-report" -d "$examples/addresses.txt" -h "$url" | tee "$work/report"
[ "$(head -1 "$work/report")" = "#address,zel-last-day,ticket-amount(balance:frozen),coins-amount" ] ||
  fail "the report has no header"
[ "$(tail -1 "$work/report")" = "total,1595,21045,25268" ] || fail "the report's totals are wrong"

echo "-- the installed corvane-cli and chain-node"
# Outputs are captured before grep -q reads them: under pipefail, a grep
# that stops at its first match could fail the writer with SIGPIPE.
cli_help=$("$bin/corvane-cli" --help)
grep -q '^  tx create ' <<<"$cli_help" || fail "corvane-cli --help lists no commands"
"$bin/corvane-cli" tx create --execer coins --nonce 1 | "$bin/corvane-cli" tx hash |
  grep -qx '0x[0-9a-f]\{64\}' || fail "corvane-cli: no transaction hash"
start_node -n chain-node install-check 10 "$work/chain-node.out" "$bin/chain-node" \
  --listen 127.0.0.1:0 --blocks 3
cli_node=$node_url
cli_status=$("$bin/corvane-cli" --node "$cli_node" node status)
grep -qx 'height:    3' <<<"$cli_status" ||
  fail "corvane-cli node status through the installed gRPC module"
stop_node "$node_pid" || fail "chain-node did not stop cleanly"

# A consumer build in $1 must: say start-up, sign and verify under three
# schemes, read the transaction back and get two accounts of the node, run
# for the chain "corvane", sign with a checked result, check an address and
# keep the library's own text off standard output; its program without
# start-up must stop with the library's message.
check_consumer() {
  local dir=$1 out status=0
  out=$("$dir/corvane-consumer" "$url" 1ALaZkwcRfT52KknLyw7AGnmReEeh5ooSE 2>"$work/consumer-err") ||
    fail "$dir: the consumer failed: $(cat "$work/consumer-err")"
  [ "$(grep -c 'signature verifies, altered message rejected' <<<"$out")" -eq 3 ] ||
    fail "$dir: not every scheme signed and verified: $out"
  grep -qx 'transaction read back equal' <<<"$out" || fail "$dir: the transaction did not read back: $out"
  grep -qx '2 accounts' <<<"$out" || fail "$dir: the JSON-RPC call gave: $out"
  grep -qx 'chain corvane: ForkBlockHash in force at 209186' <<<"$out" || fail "$dir: no chain chosen: $out"
  grep -qx 'transaction signed as type 2: signature verifies' <<<"$out" || fail "$dir: checked signing: $out"
  [ "$(grep -c '^address 1[1-9A-HJ-NP-Za-km-z]*: valid$' <<<"$out")" -eq 3 ] ||
    fail "$dir: the derived addresses did not check: $out"
  # The example address is a made-up text whose checksum does not match.
  grep -qx 'asked address 1ALaZkwcRfT52KknLyw7AGnmReEeh5ooSE: ErrCheckChecksum' <<<"$out" ||
    fail "$dir: address check: $out"
  # The library's own text (SM2's diagnostic) went to standard error.
  ! grep -q 'unmarshal sign failed' <<<"$out" || fail "$dir: library text on standard output: $out"
  grep -q 'unmarshal sign failed' "$work/consumer-err" || fail "$dir: no SM2 diagnostic on standard error"
  "$dir/corvane-consumer-no-startup" >/dev/null 2>"$work/stop" || status=$?
  [ "$status" -eq 2 ] && grep -qx 'address caches used before start-up' "$work/stop" ||
    fail "$dir: without start-up: status $status, $(cat "$work/stop")"
}

# The consumer through find_package(corvane CONFIG), against `prefix`.
cmake_consumer() {
  local prefix=$1 dir=$2
  cmake -S "$src/examples/consumer" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  grep -qF "corvane_DIR:PATH=$prefix/" "$dir/CMakeCache.txt" ||
    fail "the consumer found corvane elsewhere: $(grep corvane_DIR "$dir/CMakeCache.txt")"
  cmake --build "$dir" >/dev/null
}

echo "-- the consumer against the packages: find_package"
cmake_consumer "$root/usr" "$work/consumer-cmake"
check_consumer "$work/consumer-cmake"
"$work/consumer-cmake/corvane-consumer" "$url" 1ALaZkwcRfT52KknLyw7AGnmReEeh5ooSE

# A program that links every exported target together configures, builds,
# links and runs; every exported target is listed in the README.
echo "-- a program on every exported target"
targets_file=$(find "$root/usr" -name corvaneTargets.cmake)
mapfile -t exported < <(sed -n 's/^add_library(\(corvane::[A-Za-z0-9_]*\) .*/\1/p' "$targets_file")
[ ${#exported[@]} -gt 1 ] || fail "no exported targets in $targets_file"
for target in "${exported[@]}"; do
  grep -qF "\`$target\`" "$src/README.md" || fail "the README does not list $target"
done
mkdir "$work/every"
cat >"$work/every/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.25)
project(corvane_every LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(corvane 0.1 CONFIG REQUIRED)
add_executable(every main.cc)
target_link_libraries(every PRIVATE ${exported[*]})
END
cat >"$work/every/main.cc" <<'END'
#include <cstdio>

#include <google/protobuf/descriptor.h>

#include "corvane/init/startup.h"

int main() {
  corvane::Startup();
  // The schema archive came in whole: its types are registered by name.
  const auto* pool = google::protobuf::DescriptorPool::generated_pool();
  if (pool->FindMessageTypeByName("types.Transaction") == nullptr) return 1;
  std::puts("every target links");
  return 0;
}
END
cmake -S "$work/every" -B "$work/every/build" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >"$work/every.log" 2>&1 ||
  { cat "$work/every.log"; fail "a program on every exported target (${exported[*]}) does not configure"; }
cmake --build "$work/every/build" >"$work/every.log" 2>&1 ||
  { cat "$work/every.log"; fail "a program on every exported target does not build"; }
[ "$("$work/every/build/every")" = "every target links" ] || fail "the program on every exported target failed"
echo "${#exported[@]} targets: ${exported[*]}"

echo "-- the consumer against the packages: pkg-config"
mkdir "$work/consumer-pc"
(cd "$work/consumer-pc" && PKG_CONFIG_PATH="$pcdir" make -s -f "$src/examples/consumer/Makefile")
check_consumer "$work/consumer-pc"

echo "-- cmake --install into a prefix with a space"
prefix="$work/prefix with space/usr"
cmake --install "$build" --prefix "$prefix" >/dev/null
"$prefix/bin/miner-report" -help 2>/dev/null || fail "miner-report -help under $prefix"
cmake_consumer "$prefix" "$work/consumer-space"
check_consumer "$work/consumer-space"
echo "install-check: packages, installs and the consumer work"
