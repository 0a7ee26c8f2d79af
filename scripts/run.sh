#!/usr/bin/env bash
# Builds the program in Release and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVOX_TESTS=OFF
cmake --build build/release -j"$(nproc)"
folder="${XDG_DATA_HOME:-${HOME:-}/.local/share}/Lumivox"
echo "Lumivox keeps its log in $folder/Lumivox.log; closing its window or Ctrl+C stops it."
exec build/release/lumivox "$@"
