#!/usr/bin/env bash
# The core benchmark: builds bench/core/core_bench against the library
# compiled at -O2, at -O1 and without optimisation (-O0, what build.rs
# uses), and runs each: the Google Benchmark report, then the summary of the
# headline figures. Arguments go to the benchmark (e.g. --summary-only).
#
#   bash bench/core.sh [--summary-only] [--benchmark_filter=...]
#
# A benchmark, not a test: it reports figures and never fails on time.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages $FLATCAST_PACKAGES_TEST

for level in 2 1 0; do
  dir="$FLATCAST_BUILD_DIR/bench-core-O$level"
  cmake -S "$FLATCAST_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Bench \
    -DCMAKE_CXX_FLAGS_BENCH="-O$level -DNDEBUG" >/dev/null
  cmake --build "$dir" -j "$(build_jobs)" --target core_bench >/dev/null
  echo "=== library and benchmark at -O$level"
  "$dir/core_bench" "$@"
done
