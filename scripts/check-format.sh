#!/usr/bin/env bash
# Checks that the C++ lines a change touches are formatted as .clang-format
# says, and prints what clang-format would make of them when they are not
# (exit status 1). Lines the change leaves alone are not looked at, so the
# check holds a change to the style without asking it to reformat the tree.
#
# The change is the difference between the working tree and its base: the
# merge base with origin/main or main when HEAD is on a branch with commits
# of its own; else HEAD when the working tree has uncommitted C++ changes,
# or HEAD~1 (the last commit, a merge commit's whole merge on main). Set
# CHECK_FORMAT_BASE to choose the base. Without git history (a source
# tarball, a shallow clone of one commit) there is nothing to compare: the
# check does nothing.
#
#   bash scripts/check-format.sh          # before committing, or in CI
#   bash scripts/check-format.sh -i       # reformat the touched lines in place
set -euo pipefail
cd "$(dirname "$0")/.."

in_place=""
if [ "${1:-}" = "-i" ]; then in_place="-i"; fi

format=$(command -v clang-format-14 || command -v clang-format || true)
format_diff=$(command -v clang-format-diff-14 || command -v clang-format-diff || true)
if [ -z "$format" ] || [ -z "$format_diff" ]; then
  echo "check-format: clang-format (scripts/install-deps.sh installs it) not found" >&2
  exit 1
fi

if ! git rev-parse --verify -q HEAD >/dev/null 2>&1; then
  echo "check-format: no git history, nothing to check"
  exit 0
fi

base="${CHECK_FORMAT_BASE:-}"
if [ -z "$base" ]; then
  head=$(git rev-parse HEAD)
  for ref in origin/main main; do
    if git rev-parse --verify -q "$ref" >/dev/null; then
      candidate=$(git merge-base HEAD "$ref" || true)
      if [ -n "$candidate" ] && [ "$candidate" != "$head" ]; then base=$candidate; fi
      break
    fi
  done
fi
if [ -z "$base" ]; then
  if ! git diff --quiet HEAD -- '*.h' '*.cc'; then
    base=HEAD  # uncommitted work on top of main
  elif ! base=$(git rev-parse --verify -q HEAD~1); then
    echo "check-format: no commit before HEAD, nothing to check"
    exit 0
  fi
fi

changes=$(git diff -U0 --no-color --relative "$base" -- '*.h' '*.cc')
if [ -z "$changes" ]; then
  echo "check-format: no C++ lines changed since ${base:0:12}"
  exit 0
fi
out=$(printf '%s\n' "$changes" | "$format_diff" -p1 -binary "$format" $in_place)
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  echo "check-format: the lines above, changed since ${base:0:12}, are not formatted" \
    "(bash scripts/check-format.sh -i formats them)" >&2
  exit 1
fi
echo "check-format: the C++ lines changed since ${base:0:12} are formatted"
