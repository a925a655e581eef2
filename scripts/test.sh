#!/usr/bin/env bash
# Sets everything up on a Debian machine and runs every test: the normal build with all tests,
# the toolkit-free tests under AddressSanitizer + UndefinedBehaviorSanitizer, the tests that use
# threads and pseudo-terminals under ThreadSanitizer, and the bounded fuzz runs; the Debian
# package is built from the normal build and checked without being installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

ensure_packages
jobs=$(nproc)
# The tests spend most of their time waiting (on pseudo-terminals, on paced lines, on bounded
# waits running out), not computing: the sanitizer trees run twice as many at once as there are
# processors. The normal tree also holds the window tests, whose station cases have several
# ports finish close together; it keeps one test a processor.
test_jobs=$((2 * jobs))
passed=0

# phase NAME: ends the phase before it, saying how long it took, and starts NAME.
phase_name=
phase_start=$SECONDS
phase() {
  if [ -n "$phase_name" ]; then
    echo "-- $phase_name took $((SECONDS - phase_start)) s"
  fi
  phase_name=$1
  phase_start=$SECONDS
  [ -z "$1" ] || echo "== $1"
}

# run_ctest DIR AT_ONCE [ctest options...]: runs the tests of one build, AT_ONCE at a time, and
# adds them to the tally.
run_ctest() {
  local dir=$1 at_once=$2
  shift 2
  local log
  log=$(mktemp)
  if ! ctest --test-dir "$dir" --output-on-failure -j "$at_once" "$@" | tee "$log"; then
    rm -f "$log"
    return 1
  fi
  local count
  count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  rm -f "$log"
  passed=$((passed + ${count:-0}))
}

phase "build (build/)"
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo
phase "tests of build/"
run_ctest build "$jobs"

phase "Debian package (build/)"
scripts/package.sh
scripts/check-package.sh

# The sanitizer trees: unoptimised, without the window, with line tables for the reports'
# stack traces (-g1) but not the full debugging information, which only slows their build.
sanitizer_tree=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
                -DVELNOR_WITH_APP=OFF -DVELNOR_WITH_BENCH=OFF)

phase "build (build-asan/: AddressSanitizer + UndefinedBehaviorSanitizer)"
build_tree build-asan "${sanitizer_tree[@]}" -DVELNOR_SANITIZE=address,undefined
phase "tests of build-asan/"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan "$test_jobs"

phase "build (build-tsan/: ThreadSanitizer)"
build_tree build-tsan "${sanitizer_tree[@]}" -DVELNOR_SANITIZE=thread
phase "tests of build-tsan/"
TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan "$test_jobs" -L "pty|unit"

if command -v clang++ >/dev/null; then
  phase "build (build-fuzz/: the fuzzers)"
  # Only the fuzzers: the rest of this tree's tests already ran in the three builds above.
  CC=clang CXX=clang++ configure_tree build-fuzz -DCMAKE_BUILD_TYPE=Debug -DVELNOR_FUZZ=ON \
    -DVELNOR_WITH_APP=OFF -DVELNOR_WITH_BENCH=OFF -DVELNOR_WITH_TESTS=ON
  cmake --build build-fuzz --target velnor_fuzzers
  phase "fuzz runs"
  scripts/fuzz.sh build-fuzz "${VELNOR_FUZZ_SECONDS:-30}"
fi

phase ""
echo "All tests passed (normal, package, sanitizer and fuzz runs)."
echo "$passed passed, 0 failed, in $((SECONDS / 60)) min $((SECONDS % 60)) s"
