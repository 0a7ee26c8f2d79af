#!/usr/bin/env bash
# Plays songs through the multi-track player on SDL's dummy driver, in real
# time, while two other cores are kept busy, and reports the underruns and
# the worst late measure (both should be 0). Ten minutes unless a number of
# seconds is given.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVOX_BENCH=ON -DLUMIVOX_TESTS=OFF
cmake --build build/bench -j"$(nproc)" --target multi_player_bench
busy=()
for _ in 1 2; do
  (while :; do :; done) &
  busy+=("$!")
done
trap 'kill "${busy[@]}"' EXIT
SDL_AUDIODRIVER=dummy LUMIVOX_SOAK_SECONDS="$seconds" \
  build/bench/bench/multi_player_bench --benchmark_filter='^Soak'
