#!/usr/bin/env bash
# scripts/fuzz.sh BUILD_DIR SECONDS — runs every fuzz target of a fuzz build for a bounded time,
# each seeded with the worked cases in tests/fuzz/seeds/<target>/. As many run at once as the
# machine has processors: each is one process on one processor, for its whole time.
set -euo pipefail
build=$1
seconds=$2
shopt -s nullglob
at_once=$(nproc)

# fuzz_one TARGET: one bounded run; its log in BUILD_DIR/<name>.log.
fuzz_one() {
  local target=$1 name corpus seeds
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds=tests/fuzz/seeds/${name#fuzz_}
  local status=0
  "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" \
      ${seeds:+$( [ -d "$seeds" ] && echo "$seeds")} >"$build/$name.log" 2>&1 || status=$?
  rm -rf "$corpus"
  return $status
}

status=0
targets=("$build"/bin/fuzz_*)
for ((first = 0; first < ${#targets[@]}; first += at_once)); do
  batch=("${targets[@]:first:at_once}")
  pids=()
  for target in "${batch[@]}"; do
    echo "-- $(basename "$target") for ${seconds}s"
    fuzz_one "$target" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    name=$(basename "${batch[$i]}")
    if ! wait "${pids[$i]}"; then
      echo "-- $name failed:"
      tail -50 "$build/$name.log"
      status=1
    else
      echo "-- $name: $(grep -E 'stat::number_of_executed_units' "$build/$name.log" || true)"
    fi
  done
done
exit $status
