#!/usr/bin/env bash
# Installs from Debian 12 everything that building, running and testing needs.
set -euo pipefail
packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  # tests, fuzzing and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  unzip sqlite3 tzdata rapidjson-dev nlohmann-json3-dev
  # the system's own dependencies
  libsqlite3-dev zlib1g-dev libminizip-dev libsdl2-dev libssl-dev
  # the network tests: certificates and local servers
  openssl python3
  # the transfer benchmark's peer
  curl
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
