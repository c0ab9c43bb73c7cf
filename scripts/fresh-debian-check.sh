#!/usr/bin/env bash
# Checks the README's claim that its two commands do all of their own set-up
# on a fresh Debian 12 machine: makes a minimal Debian 12 root with
# debootstrap (variant minbase, plus git and ca-certificates), puts a clean
# clone of this repository's HEAD into it and runs `bash scripts/demo.sh`
# and `bash scripts/test.sh` there under chroot. Needs root and the network
# to the Debian archive; not part of CI (it takes tens of minutes).
#
#   scripts/fresh-debian-check.sh [WORK_DIR]
#
# WORK_DIR (default: a new folder under /var/tmp) receives the root and the
# log (fresh-debian-check.log). The root is removed afterwards unless
# FRESH_KEEP=1. Passed into the root: FUZZ_SECONDS (default 40),
# CORVANE_JOBS (default 6) and CI. FRESH_MIRROR overrides the archive,
# which is otherwise the first one this machine's apt sources name.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian-check: run as root (debootstrap and chroot need it)" >&2
  exit 2
fi
if [ $# -gt 1 ]; then
  echo "usage: $0 [WORK_DIR]" >&2
  exit 2
fi
work=${1:-$(mktemp -d /var/tmp/corvane-fresh.XXXXXX)}
mkdir -p "$work"
work=$(cd "$work" && pwd)
root="$work/root"
log="$work/fresh-debian-check.log"
if [ -e "$root" ]; then
  echo "fresh-debian-check: $root already exists" >&2
  exit 2
fi

export DEBIAN_FRONTEND=noninteractive
if ! command -v debootstrap >/dev/null; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends debootstrap
fi

mirror=${FRESH_MIRROR:-}
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '$1 == "URIs:" && $2 ~ /\/debian\/?$/ {print $2; exit}')
fi
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list 2>/dev/null |
    awk '$1 == "deb" && $3 ~ /^bookworm$/ {print $2; exit}')
fi

mounted=()
cleanup() {
  local i
  for (( i=${#mounted[@]}-1; i>=0; i-- )); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  if [ "${FRESH_KEEP:-0}" != 1 ] && [ -d "$root" ]; then
    # Never delete through a mount that is still there (the host's /dev).
    if findmnt -rn -o TARGET | grep -qF "$root/"; then
      echo "fresh-debian-check: mounts remain under $root; not removing it" >&2
    else
      rm -rf --one-file-system "$root"
    fi
  fi
}
trap cleanup EXIT

echo "== debootstrap --variant=minbase bookworm ${mirror:-with the default archive}" | tee "$log"
debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" $mirror >>"$log" 2>&1 ||
  { tail -n 30 "$log" >&2; echo "fresh-debian-check: debootstrap failed" >&2; exit 1; }

echo "== a clean clone of $(git -C "$repo" rev-parse --short HEAD)" | tee -a "$log"
git clone --quiet --no-hardlinks "$repo" "$root/root/corvane"
git -C "$root/root/corvane" checkout --quiet --detach "$(git -C "$repo" rev-parse HEAD)"
cp /etc/resolv.conf "$root/etc/resolv.conf"

bind() {
  mount --bind "$1" "$root$1"
  mounted+=("$root$1")
}
mount -t proc proc "$root/proc"
mounted+=("$root/proc")
bind /dev
bind /dev/pts
if mountpoint -q /dev/shm; then bind /dev/shm; fi

echo "== bash scripts/demo.sh && bash scripts/test.sh (in the root)" | tee -a "$log"
status=0
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  FUZZ_SECONDS="${FUZZ_SECONDS:-40}" CORVANE_JOBS="${CORVANE_JOBS:-6}" \
  CMAKE_BUILD_PARALLEL_LEVEL="${CORVANE_JOBS:-6}" ${CI:+CI="$CI"} \
  bash -c 'cd /root/corvane && bash scripts/demo.sh && bash scripts/test.sh' >>"$log" 2>&1 ||
  status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "fresh-debian-check: failed with status $status (log: $log)" >&2
  exit 1
fi
echo "fresh-debian-check: both commands passed on a fresh Debian 12 root (log: $log)" | tee -a "$log"
