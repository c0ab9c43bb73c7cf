#!/usr/bin/env bash
# Installs the dependencies, checks the format of the C++ lines the change
# touches (scripts/check-format.sh), builds everything with GCC and runs
# every test; makes the Debian packages and checks them, the installs and
# the example consumer (scripts/install-check.sh); then builds with clang (ASan, UBSan)
# and runs every test again, then the tests labelled threads under
# ThreadSanitizer, plus each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

echo "== Format of the lines this change touches"
bash scripts/check-format.sh

echo "== GCC build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

echo "== Debian packages, installs and the example consumer"
bash scripts/install-check.sh build

echo "== clang build with ASan and UBSan, tests and fuzzing"
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=ON \
  -DCORVANE_BENCH=OFF >/dev/null
cmake --build build-clang -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-clang --output-on-failure -j "$jobs" --timeout 900

echo "== clang build with ThreadSanitizer, the tests of code that runs threads"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCORVANE_TSAN=ON -DCORVANE_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target corvane_threads_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -L threads --output-on-failure -j "$jobs" --timeout 900

if [ -x scripts/fuzz.sh ]; then
  # About a minute for each fuzz target.
  bash scripts/fuzz.sh build-clang "${FUZZ_SECONDS:-420}"
fi
