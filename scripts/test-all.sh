#!/usr/bin/env bash
# Runs every test ring:
#   0. the formatting check (clang-format, the committed .clang-format);
#   1. unit tests (GoogleTest) and 2. expansion tests (the C++ host that
#      loads the shared library), both in a normal build and in an
#      AddressSanitizer + UndefinedBehaviorSanitizer build;
#   fuzzing: every libFuzzer target of fuzz/ for a bounded time;
#   3. end-to-end tests: cargo test of the workspace through the real
#      compiler, trybuild's compile-fail snapshots included, offline;
# and builds a crate outside the repository that uses the derives.
# Prints a summary and exits non-zero when anything failed.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages $FLATCAST_PACKAGES_TEST || exit 1
setup_cargo || exit 1

LOGS="$FLATCAST_BUILD_DIR/logs"
mkdir -p "$LOGS"
results=()
failures=0

# step NAME COMMAND...: runs a step, its output in logs/NAME.log, and records
# the outcome; on failure the log's end is shown.
step() {
  local name=$1
  shift
  local log="$LOGS/$name.log"
  local start=$SECONDS
  echo "== $name"
  if "$@" >"$log" 2>&1; then
    results+=("PASS  $name ($((SECONDS - start))s)")
    tail -n 3 "$log" | sed 's/^/   /'
  else
    results+=("FAIL  $name ($((SECONDS - start))s, log: $log)")
    failures=$((failures + 1))
    tail -n 40 "$log" | sed 's/^/   /'
  fi
}

cmake_build() {
  local dir=$1
  shift
  configure_cmake "$dir" "$@" && cmake --build "$dir" -j "$(build_jobs)"
}

ctest_run() {
  ctest --test-dir "$1" --output-on-failure -j "$(build_jobs)"
}

# Formatting: every C++ file as the committed .clang-format writes it.
step format bash "$FLATCAST_ROOT/scripts/check-format.sh"

NORMAL="$FLATCAST_BUILD_DIR/cmake"
SANITIZE="$FLATCAST_BUILD_DIR/cmake-sanitize"

step build cmake_build "$NORMAL"
if [[ ${results[-1]} == PASS* ]]; then
  step unit-and-expansion ctest_run "$NORMAL"
fi

# ASAN_OPTIONS may be set to turn leak checking off where it cannot run
# (LeakSanitizer needs ptrace).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
step build-sanitize cmake_build "$SANITIZE" -DFLATCAST_SANITIZE=ON
if [[ ${results[-1]} == PASS* ]]; then
  step unit-and-expansion-sanitize ctest_run "$SANITIZE"
fi
unset ASAN_OPTIONS UBSAN_OPTIONS

# Fuzzing: the libFuzzer targets of fuzz/ (clang, AddressSanitizer and
# UBSan), all at once, each for a bounded time from the committed seeds and
# the expansion cases' inputs; a crash, leak or hang fails the step.
# FLATCAST_FUZZ_SECONDS sets the time per target. The two builds above hold
# the code to -Werror; this one takes clang's warnings as they come.
FUZZ="$FLATCAST_BUILD_DIR/cmake-fuzz"
fuzz_build() {
  configure_cmake "$FUZZ" -DFLATCAST_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DFLATCAST_WERROR=OFF &&
    cmake --build "$FUZZ" --target fuzzers -j "$(build_jobs)"
}
step build-fuzz fuzz_build
if [[ ${results[-1]} == PASS* ]]; then
  step fuzz bash "$FLATCAST_ROOT/fuzz/run.sh" "$FUZZ" "${FLATCAST_FUZZ_SECONDS:-60}"
fi

# Without incremental compilation: its caches pay only when a crate is
# compiled again after a small change, which a test run rarely does (a change
# to the derives recompiles every crate that uses them), and they double the
# compile time of the 20,000-field items of the end-to-end tests.
cargo_test() {
  cd "$FLATCAST_ROOT" && CARGO_INCREMENTAL=0 cargo test --offline --workspace --no-fail-fast
}
step cargo-test cargo_test

# A crate of its own, outside the repository, that depends on the derives
# and the stand-in runtime by path, as a user's crate does.
outside_crate() {
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/flatcast-outside.XXXXXX") || return 1
  mkdir -p "$dir/src"
  cat >"$dir/Cargo.toml" <<TOML
[package]
name = "outside"
version = "0.1.0"
edition = "2021"

[dependencies]
flatcast-derive = { path = "$FLATCAST_ROOT" }
flatcast = { path = "$FLATCAST_ROOT/tests/support/flatcast" }

[workspace]
TOML
  cat >"$dir/src/main.rs" <<'RUST'
use flatcast_derive::{ByteEq, Pod, TransparentWrapper, Zeroable};

#[derive(Clone, Copy, Debug, Pod, Zeroable, ByteEq)]
#[repr(C)]
#[flatcast(crate = "::flatcast")]
struct Point {
    x: i32,
    y: i32,
}

#[derive(TransparentWrapper)]
#[repr(transparent)]
#[transparent(u64)]
struct Id(u64);

fn main() {
    let p = Point { x: 1, y: -1 };
    let id = Id(7);
    println!("outside crate built and ran: {p:?}, id {}", id.0);
}
RUST
  (cd "$dir" && CARGO_TARGET_DIR="$dir/target" cargo build --offline && "$dir/target/debug/outside")
  local status=$?
  rm -rf "$dir"
  return $status
}
step outside-crate outside_crate

echo
echo "== summary"
for line in "${results[@]}"; do
  echo "   $line"
done
passed=$((${#results[@]} - failures))
echo "test-all: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
