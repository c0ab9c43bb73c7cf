#!/bin/sh
# Configures the project in CI mode (CI=true) with valgrind given as a path
# that does not exist, and passes when that configure fails with the
# message that the constant-time checks need valgrind.
#
#   valgrind_ci_check.sh CMAKE SOURCE_DIR SCRATCH_DIR GENERATOR CC CXX
cmake=$1 src=$2 dir=$3 generator=$4 cc=$5 cxx=$6
rm -rf "$dir"
status=0
out=$(CI=true "$cmake" -S "$src" -B "$dir" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCORVANE_SANITIZE=OFF -DCORVANE_TSAN=OFF \
  -DVALGRIND=/nonexistent/valgrind 2>&1) || status=$?
rm -rf "$dir"
if [ "$status" -eq 0 ] || ! printf '%s\n' "$out" | grep -q "valgrind not found: the constant-time checks need it"; then
  printf 'configure with CI=true and no valgrind: status %s\n%s\n' "$status" "$out"
  exit 1
fi
echo "configure with CI=true and no valgrind fails, as it must"
