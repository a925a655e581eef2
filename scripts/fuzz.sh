#!/usr/bin/env bash
# scripts/fuzz.sh BUILD_DIR SECONDS — runs every fuzz target of a fuzz build for a bounded time,
# each seeded with the worked cases in tests/fuzz/seeds/<target>/.
set -euo pipefail
build=$1
seconds=$2
shopt -s nullglob
status=0
for target in "$build"/bin/fuzz_*; do
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds=tests/fuzz/seeds/${name#fuzz_}
  echo "-- $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" ${seeds:+$( [ -d "$seeds" ] && echo "$seeds")} \
      >"$build/$name.log" 2>&1; then
    tail -50 "$build/$name.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units' "$build/$name.log" || true
  fi
  rm -rf "$corpus"
done
exit $status
