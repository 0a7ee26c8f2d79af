#!/usr/bin/env bash
# Builds and runs every test: the GoogleTest suites under ASan and UBSan, each
# fuzz target briefly and the benchmarks built, all from one clang tree; the
# thread tests under TSan; the change replay's kill test in Release. Ends with
# the wall and CPU time of each stage.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export SDL_AUDIODRIVER=dummy

timings=$(mktemp)
scratch=""
finish() {
  local status=$?
  [ -n "$scratch" ] && rm -rf "$scratch"
  echo
  echo "Stage times (seconds):"
  awk '{ printf "  %-12s wall %8.1f  cpu %8.1f\n", $1, $2, $3 + $4; wall += $2; cpu += $3 + $4 }
       END { printf "  %-12s wall %8.1f  cpu %8.1f\n", "total", wall, cpu }' "$timings"
  rm -f "$timings"
  exit $status
}
trap finish EXIT
# stage NAME COMMAND...: runs the command and notes its wall, user and system
# time, its children's included.
stage() {
  local name=$1
  shift
  local TIMEFORMAT="$name %R %U %S"
  { time "$@" 2>&3; } 3>&2 2>>"$timings"
}

check_layers() {
  bash scripts/check-layers.sh
  # The check must see a wrong include, or it checks nothing.
  local planted
  planted=$(mktemp -d)
  mkdir -p "$planted/data"
  printf '#include "net/Socket.h"\n' >"$planted/data/Planted.cpp"
  if bash scripts/check-layers.sh "$planted" 2>/dev/null; then
    echo "check-layers.sh passed a planted include of net/ in data/" >&2
    rm -rf "$planted"
    return 1
  fi
  rm -rf "$planted"
}

# The sanitizer builds keep line tables only (-g1): all their reports need,
# where full debug information costs a fifth of every compile. The test tree
# is clang's, so that the fuzz targets come from the same compile: the
# libraries carry libFuzzer's coverage and the fuzz targets link its runtime.
# The benchmarks are built there only to check that they compile; their
# figures come from a Release tree (see the README).
sanitized=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
  -DCMAKE_C_FLAGS_DEBUG=-g1)
build_tests() {
  cmake -S . -B build/test "${sanitized[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DLUMIVOX_SANITIZE=address -DLUMIVOX_FUZZ=ON -DLUMIVOX_BENCH=ON
  cmake --build build/test -j"$jobs"
}

run_tests() {
  ctest --test-dir build/test -j"$jobs" --output-on-failure --no-tests=error
}

# Every suite again with all its tests in one process: none may lean on state
# that another test left, nor leave any behind.
run_suites() {
  export LUMIVOX_SOURCE_DIR="$PWD" LUMIVOX_BINARY_DIR="$PWD/build/test"
  find build/test/tests -maxdepth 1 -name 'test_*' -type f -executable -print0 |
    xargs -0 -P "$jobs" -I{} env {} --gtest_brief=1
}

fuzz_one() {
  local name
  name=$(basename "$1" .cpp)
  mkdir -p "build/test/corpus/$name"
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  "build/test/fuzz/$name" -max_total_time="${LUMIVOX_FUZZ_SECONDS:-5}" -rss_limit_mb=2048 \
    "build/test/corpus/$name" "${seeds[@]}" >"build/test/corpus/$name.log" 2>&1 ||
    { tail -n 40 "build/test/corpus/$name.log"; echo "fuzz target $name failed" >&2; return 1; }
  echo "$name: $(tail -n 1 "build/test/corpus/$name.log")"
}
run_fuzz() {
  export -f fuzz_one
  printf '%s\0' fuzz/*.cpp | xargs -0 -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {}
}

# The thread tests under TSan: the tree builds only the test files that hold
# them, beside the fixtures those need.
run_thread_tests() {
  cmake -S . -B build/tsan "${sanitized[@]}" -DLUMIVOX_SANITIZE=thread
  cmake --build build/tsan -j"$jobs" --target test_foundation test_platform test_net test_graphics test_toolkit \
    test_playback test_screens_operator test_app
  # One run of every group, so that the two cores stay busy to its end:
  local groups=(
    # the message loop, timers and threads of the foundation;
    '^(Thread|MessageLoop|Timer|RingBuffer)'
    # the core thread, the application timer and the render threads' own font
    # faces; the crash report's upload, answered from the test's thread; the
    # close question beside the program's own players while SDL's output plays;
    '^(Application|CoreControl|CrashReportUpload|CloseWhilePlaying|FontFaceThread|KeyboardManagerThread)Test\.'
    # the displays' render threads beside the core thread and the window's
    # thread; the stack view's, the pager's and the lyrics view's timers,
    # each stopped from inside its own tick;
    '^(DisplayThreadTest\.|StackViewTest\.TheTimerStops|LeftRightViewTest\.TheSlideTimer|LyricsViewTest\.TheRemovalTimer)'
    # the audio output thread, the flags that wake it and its buffer ring; the
    # read-ahead fill threads beside it; the multi-track player's chain edits
    # while they play; the video decoder's thread, its renderers and a display
    # list's copy of a frame; the preview player's units replaced and stopped
    # while its output renders; the queued arrangement's key and tempo changed
    # while it plays;
    '^((WakeFlags|PcmBufferRing|SdlWaveDevice|AudioPlayerUnitWave|SdlWaveOutput|WaveOutputLog|SoundHarness|Video(Decoder|Renderer|Draw)|MultiPlayerThreads|ArrangementLiveEdit)Test\.|DoubleBuffer|PreviewPlayerTest\.StopAndReplace)'
    # the socket wake-up's watcher thread and the core loop; the file dialog
    # beside the test's own portal on a thread of its own.
    '^(SocketWakeUp|FileDialog)Test\.'
  )
  local IFS='|'
  ctest --test-dir build/tsan -j"$jobs" --output-on-failure --no-tests=error -R "${groups[*]}"
}

# The kill test of the change replay, a hundred runs of 10,000 changes, in a
# Release tree: under the sanitizers it would take minutes.
run_kill_test() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVOX_BENCH=ON
  cmake --build build/release -j"$jobs" --target test_data_kill
  build/release/tests/test_data_kill
}

# Test databases and folders live in memory where there is room: SQLite's
# syncs cost nothing there, and what the kill and fault-injection tests check
# (a process killed, a write that failed) does not depend on a disk.
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt 2097152 ]; then
  scratch=$(mktemp -d /dev/shm/lumivox-tests.XXXXXX)
else
  scratch=$(mktemp -d)
fi
export TMPDIR="$scratch"
# The network tests' certificates, made once for the run: every test process
# trusts the same per-run CA.
export LUMIVOX_TEST_CERTS="$scratch/certs"
mkdir "$LUMIVOX_TEST_CERTS"
bash tests/net/support/make-certs.sh "$LUMIVOX_TEST_CERTS"

stage layers check_layers
stage build build_tests
stage tests run_tests
stage suites run_suites
stage fuzz run_fuzz
stage tsan run_thread_tests
stage kill run_kill_test
