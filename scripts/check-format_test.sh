#!/usr/bin/env bash
# Runs scripts/check-format.sh in scratch repositories: a change with a
# misformatted line fails and names it, a formatted change passes, a badly
# formatted line the change leaves alone does not count, and without git
# history the check does nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A repository with the project's style and script, and one old, badly
# formatted file committed on main.
repo="$work/repo"
mkdir -p "$repo/scripts"
cp "$root/.clang-format" "$repo/"
cp "$root/scripts/check-format.sh" "$repo/scripts/"
cd "$repo"
git init -q -b main
git config user.email test@example.invalid
git config user.name test
printf 'int   old_badly_spaced( ) {return 1;}\n' > old.cc
git add -A && git commit -qm base
git checkout -q -b change

# Uncommitted work on top of main. A formatted new line, beside the old bad
# one: passes.
printf 'int Formatted() { return 2; }\n' > new.cc
git add -A
bash scripts/check-format.sh > "$work/out" 2>&1 || { cat "$work/out"; fail "a formatted change was refused"; }

# A misformatted new line: fails and shows the line.
printf 'int   Misformatted( ) {return 3;}\n' >> new.cc
git add -A
if bash scripts/check-format.sh > "$work/out" 2>&1; then fail "a misformatted change passed"; fi
grep -q "Misformatted" "$work/out" || { cat "$work/out"; fail "the misformatted line is not shown"; }

# -i formats the touched lines only; then the check passes.
bash scripts/check-format.sh -i > /dev/null 2>&1
bash scripts/check-format.sh > "$work/out" 2>&1 || { cat "$work/out"; fail "still refused after -i"; }
grep -q "int   old_badly_spaced" old.cc || fail "-i changed a line the change left alone"

# Committed on the branch: the change since the merge base with main.
git commit -qam "formatted"
bash scripts/check-format.sh > "$work/out" 2>&1 || { cat "$work/out"; fail "a formatted commit was refused"; }
printf 'int   Committed( ) {return 5;}\n' >> new.cc
git commit -qam "misformatted"
if bash scripts/check-format.sh > "$work/out" 2>&1; then fail "a misformatted commit passed"; fi
grep -q "Committed" "$work/out" || { cat "$work/out"; fail "the misformatted commit is not shown"; }

# On main with one commit and no history before it: nothing to compare.
git checkout -q main
bash scripts/check-format.sh > "$work/out" 2>&1 || { cat "$work/out"; fail "a lone commit was refused"; }

# Not a repository at all.
plain="$work/plain"
mkdir -p "$plain/scripts"
cp "$root/.clang-format" "$plain/"
cp "$root/scripts/check-format.sh" "$plain/scripts/"
printf 'int   bad( ) {return 4;}\n' > "$plain/bad.cc"
GIT_CEILING_DIRECTORIES="$work" bash "$plain/scripts/check-format.sh" > "$work/out" 2>&1 \
  || { cat "$work/out"; fail "a tree without git history was refused"; }
echo "check-format: all cases pass"
