#!/usr/bin/env bash
# Installs every build, test and benchmark dependency from Debian packages,
# and the packages named as arguments besides. Idempotent: packages already
# present are left alone.
#
#   scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev clang-format-14 git
  libprotobuf-dev protobuf-compiler
  libgrpc++-dev protobuf-compiler-grpc
  libcurl4-openssl-dev libssl-dev openssl
  libsimdjson-dev
  libsecp256k1-dev libexpected-dev libfmt-dev libcpp-httplib-dev
  googletest libgmock-dev libgtest-dev libbenchmark-dev
  libsodium-dev libbotan-2-dev libutf8proc-dev
  curl jq python3 time valgrind
  dpkg-dev file groff-base
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
