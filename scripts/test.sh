#!/usr/bin/env bash
# Sets everything up on a Debian machine and runs every test: the normal build with all tests,
# the toolkit-free tests under AddressSanitizer + UndefinedBehaviorSanitizer, the tests that use
# threads and pseudo-terminals under ThreadSanitizer, and the bounded fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/setup.sh

ensure_packages
jobs=$(nproc)

echo "== build and test (build/)"
build_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)"
build_tree build-asan -DCMAKE_BUILD_TYPE=Debug -DVELNOR_SANITIZE=address,undefined \
  -DVELNOR_WITH_APP=OFF -DVELNOR_WITH_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== ThreadSanitizer (build-tsan/)"
build_tree build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELNOR_SANITIZE=thread \
  -DVELNOR_WITH_APP=OFF -DVELNOR_WITH_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L pty

if command -v clang++ >/dev/null; then
  echo "== fuzzing (build-fuzz/)"
  CC=clang CXX=clang++ build_tree build-fuzz -DCMAKE_BUILD_TYPE=Debug -DVELNOR_FUZZ=ON \
    -DVELNOR_WITH_APP=OFF -DVELNOR_WITH_BENCH=OFF -DVELNOR_WITH_TESTS=ON
  scripts/fuzz.sh build-fuzz "${VELNOR_FUZZ_SECONDS:-30}"
fi

echo "All tests passed."
