#!/usr/bin/env bash
# fuzz.sh BUILD SECONDS: builds every libFuzzer target in BUILD (configured with STOWLARK_FUZZ by
# scripts/test.sh --fuzz) and runs them side by side, each for SECONDS on its seed corpus: the
# inputs it once crashed on, tests/fixtures/fuzz/<target>/, and restic's captured output,
# tests/fixtures/restic-*/. New inputs go to a working corpus in BUILD/fuzz/<target>/; an input
# that crashes a target is kept there and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=$2

cmake --build "$build" -j "$(nproc)" --target fuzzers
targets=()
for source in tests/*/fuzz/*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
declare -A pids
for target in "${targets[@]}"; do
  out="$build/fuzz/$target"
  seeds="tests/fixtures/fuzz/$target"
  [ -d "$seeds" ] || { echo "fuzz: $target has no seed corpus ($seeds)" >&2; exit 1; }
  rm -rf "$out"
  mkdir -p "$out/corpus" "$out/crashes"
  # The first folder receives what the run finds; the seeds are only read.
  "$build/tests/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/crashes/" "$out/corpus" "$seeds" tests/fixtures/restic-*/ \
    >"$out/log" 2>&1 &
  pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
  out="$build/fuzz/$target"
  if wait "${pids[$target]}"; then
    echo "fuzz: $target ran ${seconds} s: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/log" | grep -o '[0-9]*$') runs, no crash"
  else
    failed=1
    echo "fuzz: $target crashed; the input is kept in $PWD/$out/crashes/:" >&2
    ls "$out/crashes" >&2
    tail -n 40 "$out/log" >&2
  fi
done
exit "$failed"
