#!/usr/bin/env bash
# Builds and runs every test: the GoogleTest suites under ASan and UBSan, the
# thread tests under TSan, each fuzz target briefly, and the benchmarks built.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
bash scripts/check-layers.sh
# The check must see a wrong include, or it checks nothing.
planted=$(mktemp -d)
mkdir -p "$planted/data"
printf '#include "net/Socket.h"\n' >"$planted/data/Planted.cpp"
if bash scripts/check-layers.sh "$planted" 2>/dev/null; then
  echo "check-layers.sh passed a planted include of net/ in data/" >&2
  exit 1
fi
rm -rf "$planted"
export SDL_AUDIODRIVER=dummy
# The sanitizer builds keep line tables only (-g1): all their reports need,
# where full debug information costs a fifth of every compile.

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DLUMIVOX_SANITIZE=address
cmake --build build/test -j"$jobs"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DLUMIVOX_SANITIZE=thread
cmake --build build/tsan -j"$jobs" --target lumivox_foundation
if [ -n "$(find tests/foundation -name '*.cpp' -print -quit)" ]; then
  cmake --build build/tsan -j"$jobs" --target test_foundation
  ctest --test-dir build/tsan -j"$jobs" --output-on-failure --no-tests=ignore \
    -R '^(Thread|MessageLoop|Timer|RingBuffer)'
fi
# The core thread, the application timer and the render threads' own font faces.
cmake --build build/tsan -j"$jobs" --target test_graphics test_toolkit test_app
ctest --test-dir build/tsan -j"$jobs" --output-on-failure --no-tests=error -R '^(Application|CoreControl|FontFaceThread|KeyboardManagerThread)Test\.'

# The displays' render threads beside the core thread and the window's
# thread; the stack view's animation timer, stopped from inside its own tick.
if [ -n "$(find tests/toolkit -name '*.cpp' -print -quit 2>/dev/null)" ]; then
  cmake --build build/tsan -j"$jobs" --target test_toolkit
  ctest --test-dir build/tsan -j"$jobs" --output-on-failure --no-tests=error \
    -R '^(DisplayThreadTest\.|StackViewTest\.TheTimerStops)'
fi
# The pager's slide timer, stopped from inside its own tick.
if [ -n "$(find tests/screens/operator -name '*.cpp' -print -quit 2>/dev/null)" ]; then
  cmake --build build/tsan -j"$jobs" --target test_screens_operator
  ctest --test-dir build/tsan -j"$jobs" --output-on-failure --no-tests=error -R '^LeftRightViewTest\.TheSlideTimer'
fi
# The audio output thread, the flags that wake it and its buffer ring; the
# read-ahead fill threads beside it; the multi-track player's chain edits
# while they play; the video decoder's thread, its renderers and a display
# list's copy of a frame.
if [ -n "$(find tests/playback -name '*.cpp' -print -quit 2>/dev/null)" ]; then
  cmake --build build/tsan -j"$jobs" --target test_platform test_playback
  # The lyrics view's removal timer, stopped from inside its own tick.
  ctest --test-dir build/tsan -j"$jobs" --output-on-failure --no-tests=error -R '^LyricsViewTest\.TheRemovalTimer'
  ctest --test-dir build/tsan -j"$jobs" --output-on-failure --no-tests=error \
    -R '^((WakeFlags|PcmBufferRing|SdlWaveDevice|AudioPlayerUnitWave|SdlWaveOutput|WaveOutputLog|SoundHarness|Video(Decoder|Renderer|Draw)|MultiPlayerThreads)Test\.|DoubleBuffer)'
  # The preview player's units replaced and stopped while its output renders.
  ctest --test-dir build/tsan -j"$jobs" --output-on-failure --no-tests=error -R '^PreviewPlayerTest\.StopAndReplace'
fi

# The socket wake-up's watcher thread and the core loop.
if [ -n "$(find tests/net -name '*.cpp' -print -quit 2>/dev/null)" ]; then
  cmake --build build/tsan -j"$jobs" --target test_net
  ctest --test-dir build/tsan -j"$jobs" --output-on-failure --no-tests=error -R '^SocketWakeUpTest\.'
fi

if [ -n "$(find fuzz -maxdepth 1 -name '*.cpp' -print -quit)" ]; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DLUMIVOX_FUZZ=ON -DLUMIVOX_TESTS=OFF
  cmake --build build/fuzz -j"$jobs" --target fuzzers
  for source in fuzz/*.cpp; do
    name=$(basename "$source" .cpp)
    mkdir -p "build/fuzz/corpus/$name"
    seeds=()
    [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
    "build/fuzz/fuzz/$name" -max_total_time="${LUMIVOX_FUZZ_SECONDS:-5}" -rss_limit_mb=2048 \
      "build/fuzz/corpus/$name" "${seeds[@]}" 2>&1 | tail -n 3
  done
fi


ctest --test-dir build/test -j"$jobs" --output-on-failure --no-tests=error
# Every suite again with all its tests in one process: none may lean on state
# that another test left, nor leave any behind.
export LUMIVOX_SOURCE_DIR="$PWD" LUMIVOX_BINARY_DIR="$PWD/build/test"
find build/test/tests -maxdepth 1 -name 'test_*' -type f -executable -print0 |
  xargs -0 -P "$jobs" -I{} env {} --gtest_brief=1
# One release tree builds the benchmarks (build/release/bench/) and runs the
# kill test of the change replay, a hundred runs of 10,000 changes: under the
# sanitizers it would take minutes.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVOX_BENCH=ON
cmake --build build/release -j"$jobs" --target test_data
if [ -n "$(find bench -maxdepth 1 -name '*.cpp' -print -quit)" ]; then
  cmake --build build/release -j"$jobs" --target benches
fi
build/release/tests/test_data --gtest_filter='ChangeReplayKillTest.*'
