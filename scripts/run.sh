#!/usr/bin/env bash
# Builds the program in Release and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVOX_TESTS=OFF
cmake --build build/release -j"$(nproc)"
if [ ! -x build/release/lumivox ]; then
  echo "Lumivox has no program entry yet: the libraries are built, but there is nothing to run."
  exit 0
fi
exec build/release/lumivox "$@"
