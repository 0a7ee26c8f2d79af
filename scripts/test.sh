#!/usr/bin/env bash
# Builds and runs every test: the GoogleTest suites under ASan and UBSan, each
# fuzz target briefly and the benchmarks built, all from one clang tree; the
# thread tests under TSan; the change replay's kill test and the whole program
# end to end in Release. Ends with the wall and CPU time of each stage and the
# processes it started.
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
  echo "Stage times (seconds) and processes started (on the whole machine):"
  awk '{ printf "  %-12s wall %8.1f  cpu %8.1f  processes %7d\n", $1, $2, $3 + $4, $5
         wall += $2; cpu += $3 + $4; processes += $5 }
       END { printf "  %-12s wall %8.1f  cpu %8.1f  processes %7d\n", "total", wall, cpu, processes }' "$timings"
  rm -f "$timings"
  exit $status
}
trap finish EXIT
# The kernel's count of processes started since boot.
forks() {
  awk '$1 == "processes" { print $2 }' /proc/stat
}
# stage NAME COMMAND...: runs the command and notes its wall, user and system
# time, its children's included, and how many processes the machine started
# meanwhile. The command runs under ||, where set -e does not hold: each
# stage function returns the failure of any of its steps itself.
stage() {
  local name=$1
  shift
  local before
  before=$(forks)
  local TIMEFORMAT="$name %R %U %S"
  local status=0
  { time "$@" 2>&3; } 3>&2 2>>"$timings" || status=$?
  sed -i "\$s/\$/ $(($(forks) - before))/" "$timings"
  return $status
}

check_layers() {
  bash scripts/check-layers.sh || return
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
# The libraries and test programs compile their files in batches, and the
# programs link with lld: most of a whole build is the record and view
# templates that each file instantiates and optimises again, and the links.
sanitized=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DLUMIVOX_UNITY=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
build_tests() {
  cmake -S . -B build/test "${sanitized[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DLUMIVOX_SANITIZE=address -DLUMIVOX_FUZZ=ON -DLUMIVOX_BENCH=ON || return
  cmake --build build/test -j"$jobs"
}

# run_suites TREE [CTEST OPTION...]: the tests of the tree as
# tests/CMakeLists.txt registers them, then the count of the tests the suites
# ran from their result files.
run_suites() {
  local tree=$1
  shift
  rm -rf "$tree/test-results"
  local status=0
  ctest --test-dir "$tree" -j"$jobs" --output-on-failure --no-tests=error "$@" || status=$?
  [ -d "$tree/test-results" ] && count_tests "$tree/test-results"
  return $status
}

run_tests() {
  run_suites build/test
}

# count_tests FOLDER: the tests that the suites' result files in FOLDER report.
count_tests() {
  python3 - "$1" <<'COUNT'
import json, pathlib, sys
ran = failed = skipped = 0
for path in pathlib.Path(sys.argv[1]).glob("*.json"):
    for suite in json.loads(path.read_text())["testsuites"]:
        for test in suite["testsuite"]:
            if test.get("status") == "NOTRUN":
                continue
            if test.get("result") == "SKIPPED":
                skipped += 1
            elif "failures" in test:
                failed += 1
            else:
                ran += 1
print("GoogleTest: %d passed, %d failed, %d skipped" % (ran, failed, skipped))
COUNT
}

fuzz_one() {
  local name
  name=$(basename "$1" .cpp)
  mkdir -p "build/test/corpus/$name"
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  "build/test/fuzz/$name" -max_total_time="${LUMIVOX_FUZZ_SECONDS:-5}" -rss_limit_mb=2048 \
    -artifact_prefix="build/test/corpus/$name-" "build/test/corpus/$name" "${seeds[@]}" >"build/test/corpus/$name.log" 2>&1 ||
    { tail -n 40 "build/test/corpus/$name.log"; echo "fuzz target $name failed" >&2; return 1; }
  echo "$name: $(tail -n 1 "build/test/corpus/$name.log")"
}
run_fuzz() {
  export -f fuzz_one
  local started
  started=$(mktemp)
  local status=0
  printf '%s\0' fuzz/*.cpp | xargs -0 -P "$jobs" -I{} bash -c 'fuzz_one "$1"' _ {} || status=$?
  # The targets' input files go with them.
  local left
  left=$(find "${TMPDIR:-/tmp}" /tmp -maxdepth 1 -name 'lumivox-fuzz-*' -newer "$started" 2>/dev/null)
  rm -f "$started"
  if [ -n "$left" ]; then
    echo "fuzz targets left files behind:" $left >&2
    return 1
  fi
  return $status
}

# The thread tests under TSan: the tree builds only the test files that hold
# them, beside the fixtures those need, and runs each of the tests that
# tests/CMakeLists.txt names in a process of its own.
run_thread_tests() {
  cmake -S . -B build/tsan "${sanitized[@]}" -DLUMIVOX_SANITIZE=thread || return
  cmake --build build/tsan -j"$jobs" --target test_foundation test_platform test_net test_graphics test_toolkit \
    test_playback test_screens_operator test_screens_library test_app || return
  run_suites build/tsan
}

# The kill test of the change replay, a hundred runs of 10,000 changes, in a
# Release tree: under the sanitizers it would take minutes.
run_kill_test() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVOX_BENCH=ON -DLUMIVOX_UNITY=ON || return
  cmake --build build/release -j"$jobs" --target test_data_kill || return
  build/release/tests/test_data_kill
}

# The whole program end to end, on the Release program: it hears the sound
# in real time, which the sanitizers' cost starves on two busy cores.
run_end_to_end() {
  cmake --build build/release -j"$jobs" --target lumivox lumivox_demo_library || return
  run_suites build/release -R '^EndToEnd\.'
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
stage fuzz run_fuzz
stage tsan run_thread_tests
stage kill run_kill_test
stage e2e run_end_to_end
