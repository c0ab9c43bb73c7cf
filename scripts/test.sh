#!/usr/bin/env bash
# Installs the dependencies, builds everything with GCC and runs every test;
# makes the Debian packages and checks them, the installs and the example
# consumer (scripts/install-check.sh); then builds with clang (ASan, UBSan)
# and runs every test again, then the tests labelled threads under
# ThreadSanitizer, plus each fuzz target for a bounded time. A warning in a
# build's output fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# CORVANE_JOBS caps the build and test jobs (default: every core).
jobs=${CORVANE_JOBS:-$(nproc)}

# Compiler warnings are errors already; every other warning (protoc, the
# linker, CMake) fails the run here. `checked CMD...` runs CMD with its
# output kept; its output is shown when it fails or holds a warning, or
# as it comes with --show.
checked() {
  local show=0 log status=0
  if [ "$1" = --show ]; then show=1; shift; fi
  log=$(mktemp)
  if [ "$show" -eq 1 ]; then
    set +e
    "$@" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    set -e
  else
    "$@" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then cat "$log"; fi
  fi
  if [ "$status" -eq 0 ] && grep -E -i -q 'warning:|CMake Warning' "$log"; then
    [ "$show" -eq 1 ] || cat "$log"
    echo "test: a warning in the output of: $*" >&2
    grep -E -i 'warning:|CMake Warning' "$log" >&2
    status=1
  fi
  rm -f "$log"
  return "$status"
}

echo "== GCC build and tests"
checked cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_INSTALL_PREFIX=/usr
checked --show cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

echo "== Debian packages, installs and the example consumer"
bash scripts/install-check.sh build

echo "== clang build with ASan and UBSan, tests and fuzzing"
# Assertions stay on here (no NDEBUG), and simdjson's development checks
# (which it turns on only in unoptimised builds) with them: the libraries'
# own contract checks fire in this tree.
checked cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DSIMDJSON_DEVELOPMENT_CHECKS=1" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON \
  -DCORVANE_BENCH=OFF
checked --show cmake --build build-clang -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-clang --output-on-failure -j "$jobs" --timeout 900

echo "== clang build with ThreadSanitizer, the tests of code that runs threads"
checked cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCORVANE_TSAN=ON -DCORVANE_BENCH=OFF
checked --show cmake --build build-tsan -j "$jobs" --target corvane_threads_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -L threads --output-on-failure -j "$jobs" --timeout 900

if [ -x scripts/fuzz.sh ]; then
  # About a minute for each fuzz target.
  bash scripts/fuzz.sh build-clang "${FUZZ_SECONDS:-420}"
fi
