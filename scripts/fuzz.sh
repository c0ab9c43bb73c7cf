#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time and fails when one of
# them finds a crash.
#
#   scripts/fuzz.sh BUILD_DIR SECONDS
#
# The time is split evenly between the targets (at least 5 seconds each).
# Each target starts from its seed corpus in fuzz/corpus/<name> (if any);
# inputs it finds go to a scratch directory, never into the repository.
# fuzz/<name>.flags, when present, holds more libFuzzer flags for that
# target on one line (for example a larger -max_len).
# The build is expected to carry ASan and UBSan (-DCORVANE_SANITIZE=ON).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$1
seconds=$2

# Every target the build defines (corvane_fuzz in fuzz/CMakeLists.txt).
list="$build/fuzz/targets.txt"
targets=()
if [ -f "$list" ]; then mapfile -t targets < <(grep -v '^$' "$list"); fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets in $build (configure with -DCORVANE_FUZZ=ON and clang)" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  if [ ! -x "$target" ]; then
    echo "fuzz: $target is not built" >&2
    exit 1
  fi
done

per=$(( seconds / ${#targets[@]} ))
if [ "$per" -lt 5 ]; then per=5; fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzz)
  work="$scratch/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  seeds=()
  if [ -d "fuzz/corpus/$name" ]; then seeds=("fuzz/corpus/$name"); fi
  flags=()
  if [ -f "fuzz/$name.flags" ]; then read -r -a flags <"fuzz/$name.flags"; fi
  echo "== fuzz $name for ${per}s ${flags[*]}"
  if ! "$target" -max_total_time="$per" -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
      "${flags[@]}" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1; then
    tail -n 60 "$work/log" >&2
    mkdir -p "fuzz-artifacts/$name"
    cp "$work/artifacts/"* "fuzz-artifacts/$name/" 2>/dev/null || true
    echo "fuzz: $name found a crash (inputs in fuzz-artifacts/$name)" >&2
    failed+=("$name")
  else
    grep -E '^stat::number_of_executed_units|^Done' "$work/log" || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: crashes in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, no crash"
