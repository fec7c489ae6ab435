#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all at once:
#
#   fuzz/run.sh BUILD_DIR SECONDS
#
# BUILD_DIR holds the targets built with -DFLATCAST_FUZZ=ON (the `fuzzers`
# target). The seeds are the committed corpus under fuzz/corpus and the
# inputs of the expansion ring's cases, extracted afresh; what a run adds
# goes to BUILD_DIR/fuzz-run, which starts empty. Prints the executions of
# each target; fails when a target found a crash, a leak, a timeout or ran
# out of memory, and then names the reproducer that libFuzzer saved.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: fuzz/run.sh BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work="$build/fuzz-run"
rm -rf "$work"
mkdir -p "$work/items" "$work/wire" "$work/artifacts"

"$build/fuzz_seeds" items "$root/tests/expand/cases" "$work/items" || exit 1
"$build/fuzz_seeds" wire "$work/items" "$work/wire" || exit 1

targets=(wire syntax derive roundtrip)
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/corpus-$target"
  if [ "$target" = wire ]; then
    seeds=("$root/fuzz/corpus/wire" "$work/wire")
    dict=()
  else
    seeds=("$root/fuzz/corpus/items" "$work/items")
    dict=("-dict=$root/fuzz/rust.dict")
  fi
  "$build/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$target-" "${dict[@]}" \
    "$work/corpus-$target" "${seeds[@]}" >"$work/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  wait "${pids[$i]}"
  status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  if [ $status -eq 0 ]; then
    echo "fuzz_$target: ${executions:-?} executions, no crash"
  else
    failed=1
    echo "fuzz_$target: FAILED (exit $status) after ${executions:-?} executions"
    grep -E "fuzz check failed|ERROR: |SUMMARY: " "$work/$target.log" | head -n 5 | sed 's/^/  /'
  fi
done
for artifact in "$work"/artifacts/*-{crash,leak,timeout,oom}-*; do
  [ -e "$artifact" ] || continue
  failed=1
  echo "reproducer: $artifact (run the target with this file as its argument)"
done
exit $failed
