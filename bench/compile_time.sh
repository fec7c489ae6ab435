#!/usr/bin/env bash
# The compile-time benchmark: what the derives cost a user's build.
#
#   bash bench/compile_time.sh [N ...]        (default: 500 2000 10000)
#
# For each N it generates, under $FLATCAST_BUILD_DIR/bench-compile/N, four
# crates of the same N types (every fourth a `#[repr(u8)]` fieldless enum
# deriving CheckedBitPattern and Contiguous, the others `#[repr(C)]` structs
# of four primitive fields without padding deriving Pod and Zeroable):
#   derive     the types with the derives;
#   by-hand    the types with the derives' output written out (taken from
#              flatcast-expand, so the impls and assertions are the same);
#   plain      the same impls and checks as a person writes them: one check
#              function per type instead of one item per field and trait;
#   reference  the types with a minimal proc macro of our own that parses
#              nothing and replays the same tokens through the compiler's
#              token interface (the cost of handing tokens to the compiler).
# Each is built once (its dependencies with it), then ROUNDS times (default
# 5) touched and rebuilt, debug profile, the four interleaved in each round
# in a rotating order. It prints each crate's median time and rustc's peak
# memory, and the ratios to the by-hand crate with their min-max over the
# rounds.
#
# Then the clean build of the derive crate with its dependencies, side by
# side with the peer that users might pick instead (Debian's
# librust-zerocopy-dev, installed here when run as root; the row is left out
# when it cannot be): COLD_ROUNDS rounds (default 5), each building both in
# alternating order at cargo's default job count and at `-j 2`; wall time
# and CPU time (user + sys of the whole build), medians and ratios.
# COLD_CPUS=0-14 runs the default-jobs builds on those CPUs (cargo's default
# job count is the number of CPUs the build may use), e.g. for a wider set
# than the one the script itself runs on.
#
#   OPT_LEVELS="0 1 2" bash bench/compile_time.sh 2000
# also measures, for each C++ optimisation level, the clean build of
# flatcast-derive and the rebuild of the derive crate, to compare their sums.
#
# Where a nightly compiler is present (cargo +nightly), each N also gets the
# macro side: the time the compiler spends on expansion in the derive crate
# against parsing and expanding the by-hand crate, from -Ztime-passes, with
# the whole rebuilds' ratio of the same runs (see macro_side below).
#
#   MACRO_OPT_LEVELS="0 1" bash bench/compile_time.sh 2000
# measures the macro side of the derive crate for each C++ optimisation
# level too.
#
# A benchmark, not a test: it reports figures and fails only when a build
# fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
setup_cargo
command -v python3 >/dev/null || { echo "python3 is needed to generate the crates" >&2; exit 1; }

ROUNDS=${ROUNDS:-5}
COLD_ROUNDS=${COLD_ROUNDS:-5}
SIZES=("$@")
[ ${#SIZES[@]} -eq 0 ] && SIZES=(500 2000 10000)
GEN="$FLATCAST_ROOT/bench/compile_time_gen.py"
WORK="$FLATCAST_BUILD_DIR/bench-compile"
mkdir -p "$WORK"

# flatcast-expand gives the tokens for the by-hand and the reference crates.
CMAKE_DIR="$FLATCAST_BUILD_DIR/cmake"
configure_cmake "$CMAKE_DIR"
cmake --build "$CMAKE_DIR" -j "$(build_jobs)" --target flatcast-expand >/dev/null
EXPAND="$CMAKE_DIR/flatcast-expand"

now() { date +%s.%N; }

# seconds COMMAND...: runs it quietly and prints its wall time.
seconds() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>"$WORK/last-error.log" || { cat "$WORK/last-error.log" >&2; return 1; }
  end=$(now)
  echo "$end - $start" | bc -l
}

# measure COMMAND...: runs it quietly and prints its wall time, the CPU
# time of all its processes (user + sys) and the peak memory of the largest
# of them (for a cargo build, the compiler's), as "SECONDS SECONDS KIB".
measure() {
  python3 - "$WORK/last-error.log" "$@" <<'PY'
import resource, subprocess, sys, time
with open(sys.argv[1], "w") as errors:
    start = time.monotonic()
    status = subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL,
                            stderr=errors).returncode
    wall = time.monotonic() - start
if status != 0:
    sys.stderr.write(open(sys.argv[1]).read())
    sys.exit(status)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{wall:.3f} {usage.ru_utime + usage.ru_stime:.3f} {usage.ru_maxrss}")
PY
}

# stats VALUES...: median, min and max.
stats() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f (min %.3f, max %.3f)", m, v[1], v[NR] }'
}

write_crate() {  # write_crate DIR NAME SOURCE [EXTRA DEPENDENCY LINE]
  local dir=$1 name=$2 source=$3 extra=${4:-}
  mkdir -p "$dir/src"
  cat >"$dir/Cargo.toml" <<TOML
[package]
name = "$name"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
flatcast = { path = "$FLATCAST_ROOT/tests/support/flatcast" }
$extra

[workspace]
TOML
  cp "$source" "$dir/src/lib.rs"
}

build_crate() {  # build_crate DIR: debug build with its own target directory
  (cd "$1" && CARGO_TARGET_DIR="$1/target" cargo build --offline -q)
}

rebuild_crate() {
  touch "$1/src/lib.rs"
  seconds build_crate "$1"
}

rebuild_measured() {  # as rebuild_crate, printing what measure prints
  touch "$1/src/lib.rs"
  measure bash -c "cd '$1' && CARGO_TARGET_DIR='$1/target' cargo build --offline -q"
}

# mib KIB...: the median of the values, in whole MiB.
mib() {
  printf '%.0f' "$(echo "$(median "$@") / 1024" | bc -l)"
}

# median VALUES...: the median alone.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ---------------------------------------------------------------------------
# The macro side: what the compiler spends on expansion in each crate, from
# the -Ztime-passes of a nightly compiler (skipped when there is none).
#
# The derive crate's expand_crate holds the derives' whole cost (the C++
# library, the adapter, the compiler's macro bridge) and the parsing of
# their output; the by-hand crate parses the same output in parse_crate and
# expands what it holds in expand_crate. So the macro side compares the
# derive crate's expand_crate with the by-hand crate's parse_crate +
# expand_crate, and the same runs give the whole rebuilds' ratio. The
# reference crate's expand_crate shows what a macro that does nothing but
# hand the same tokens over costs the compiler. MACRO_ROUNDS
# rounds (default ROUNDS) touch and rebuild the crates in a rotating order,
# each in a nightly target directory of its own. MACRO_OPT_LEVELS="0 1" also
# builds the derive crate against the C++ library at each of those levels
# (FLATCAST_DERIVE_OPT_LEVEL), for the expansions' share of the level.

nightly_available() { cargo +nightly --version >/dev/null 2>&1; }

# passes DIR TARGET_DIR: "parse_crate expand_crate total" of one touched
# rebuild with the nightly compiler.
passes() {
  touch "$1/src/lib.rs"
  (cd "$1" && CARGO_TARGET_DIR="$2" cargo +nightly rustc --offline -q -- -Ztime-passes 2>&1) |
    awk '$NF == "parse_crate" { p = $2 } $NF == "expand_crate" { e = $2 } $NF == "total" { t = $2 }
      END { gsub(";", "", p); gsub(";", "", e); gsub(";", "", t); print p, e, t }'
}

# with_level LEVEL COMMAND...: runs the command with the C++ library at
# LEVEL ("default": build.rs's own).
with_level() {
  local level=$1
  shift
  if [ "$level" = default ]; then
    (unset FLATCAST_DERIVE_OPT_LEVEL && "$@")
  else
    (export FLATCAST_DERIVE_OPT_LEVEL="$level" && "$@")
  fi
}

macro_side() {  # macro_side DIR: the macro-side figures of one N
  local dir=$1 rounds=${MACRO_ROUNDS:-$ROUNDS} level r k c
  local levels
  read -r -a levels <<<"${MACRO_OPT_LEVELS:-default}"
  local hand_pe="" hand_total=""
  local -A expand=() ratio=() total_ratio=()
  # Dependencies and the library first, outside the rounds.
  for c in by-hand reference; do
    (cd "$dir/$c" && CARGO_TARGET_DIR="$dir/$c/target-nightly" cargo +nightly build --offline -q 2>/dev/null)
  done
  for level in "${levels[@]}"; do
    (cd "$dir/derive" && with_level "$level" env CARGO_TARGET_DIR="$dir/derive/target-nightly-$level" \
      cargo +nightly build --offline -q 2>/dev/null)
  done
  local crates=(by-hand reference "${levels[@]}")
  for ((r = 0; r < rounds; r++)); do
    local -A p=() e=() t=()
    for ((k = 0; k < ${#crates[@]}; k++)); do
      c=${crates[$(((r + k) % ${#crates[@]}))]}
      local line
      if [ "$c" = by-hand ] || [ "$c" = reference ]; then
        line=$(passes "$dir/$c" "$dir/$c/target-nightly")
      else
        line=$(with_level "$c" passes "$dir/derive" "$dir/derive/target-nightly-$c")
      fi
      read -r "p[$c]" "e[$c]" "t[$c]" <<<"$line"
    done
    local hand
    hand=$(echo "${p[by-hand]} + ${e[by-hand]}" | bc -l)
    hand_pe+="$hand "
    hand_total+="${t[by-hand]} "
    for level in reference "${levels[@]}"; do
      expand[$level]+="${e[$level]} "
      ratio[$level]+="$(echo "${e[$level]} / $hand" | bc -l) "
      total_ratio[$level]+="$(echo "${t[$level]} / ${t[by-hand]}" | bc -l) "
    done
    unset p e t
  done
  echo "  macro side (nightly -Ztime-passes, $rounds rounds; derives: expand_crate, by hand: parse_crate + expand_crate)"
  # shellcheck disable=SC2086
  printf '    %-22s %s s   whole rebuild %s s\n' "by hand" "$(stats $hand_pe)" "$(stats $hand_total)"
  for level in "${levels[@]}" reference; do
    local name="derives"
    [ "$level" = default ] || name="derives, C++ at -O$level"
    [ "$level" = reference ] && name="reference"
    # shellcheck disable=SC2086
    printf '    %-22s %s s   ratio %s   whole rebuild ratio %s\n' "$name" "$(stats ${expand[$level]})" \
      "$(stats ${ratio[$level]})" "$(stats ${total_ratio[$level]})"
  done
}

echo "== compile time of derive uses (debug, dependencies built, touch and rebuild; $ROUNDS rounds)"
for n in "${SIZES[@]}"; do
  dir="$WORK/$n"
  mkdir -p "$dir"
  python3 "$GEN" source "$n" "$dir/items.rs"
  "$EXPAND" "$dir/items.rs" >"$dir/expanded.txt"
  python3 "$GEN" by-hand "$dir/items.rs" "$dir/expanded.txt" "$dir/by_hand.rs"
  python3 "$GEN" plain "$dir/items.rs" "$dir/expanded.txt" "$dir/plain.rs"
  python3 "$GEN" reference "$dir/expanded.txt" "$dir/reference-macro"
  sed 's/^use flatcast::{CheckedBitPattern, Contiguous, Pod, Zeroable};/use flatcast_reference::{CheckedBitPattern, Contiguous, Pod, Zeroable};/' \
    "$dir/items.rs" >"$dir/reference_items.rs"
  write_crate "$dir/derive" bench-derive "$dir/items.rs"
  write_crate "$dir/by-hand" bench-by-hand "$dir/by_hand.rs"
  write_crate "$dir/plain" bench-plain "$dir/plain.rs"
  write_crate "$dir/reference" bench-reference "$dir/reference_items.rs" \
    "flatcast-reference = { path = \"$dir/reference-macro\" }"
  crates=(derive by-hand plain reference)
  for c in "${crates[@]}"; do build_crate "$dir/$c" 2>/dev/null; done

  declare -A times=() memory=() ratios=()
  for ((r = 0; r < ROUNDS; r++)); do
    declare -A t=()
    for ((k = 0; k < ${#crates[@]}; k++)); do
      c=${crates[$(((r + k) % ${#crates[@]}))]}
      measured=$(rebuild_measured "$dir/$c")
      read -r wall _ rss <<<"$measured"
      t[$c]=$wall
      times[$c]+="$wall "
      memory[$c]+="$rss "
    done
    for c in derive plain reference; do
      ratios[$c]+="$(echo "${t[$c]} / ${t[by-hand]}" | bc -l) "
    done
    unset t
  done
  echo "N = $n"
  # shellcheck disable=SC2086
  {
    echo "  by hand    $(stats ${times[by-hand]}) s   rustc peak $(mib ${memory[by-hand]}) MiB"
    echo "  derives    $(stats ${times[derive]}) s   rustc peak $(mib ${memory[derive]}) MiB   ratio $(stats ${ratios[derive]})"
    echo "  plain      $(stats ${times[plain]}) s   rustc peak $(mib ${memory[plain]}) MiB   ratio $(stats ${ratios[plain]})"
    echo "  reference  $(stats ${times[reference]}) s   rustc peak $(mib ${memory[reference]}) MiB   ratio $(stats ${ratios[reference]})"
  }
  unset times memory ratios
  if nightly_available; then
    macro_side "$dir"
  else
    echo "  macro side: no nightly compiler (cargo +nightly), skipped"
  fi
done

cold_build() {  # cold_build TARGET_DIR: clean dev build of flatcast-derive
  rm -rf "$1"
  (cd "$FLATCAST_ROOT" && CARGO_TARGET_DIR="$1" cargo build --offline -q -p flatcast-derive)
}

# ---------------------------------------------------------------------------
# The clean build, side by side with the peer

# A crate that depends on one derive crate, as a user's does: the clean build
# is `cargo build -p DERIVE_CRATE` in it, the derive crate and its own
# dependencies.
write_user_crate() {  # write_user_crate DIR DEPENDENCY_LINE
  mkdir -p "$1/src"
  : >"$1/src/lib.rs"
  cat >"$1/Cargo.toml" <<TOML
[package]
name = "bench-user"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
$2

[workspace]
TOML
  rm -f "$1/Cargo.lock"
}

# The version of the peer in Debian's crate registry, installing its package
# when run as root; nothing when it cannot be had.
peer_version() {
  local registry=/usr/share/cargo/registry
  if ! ls -d "$registry"/zerocopy-derive-* >/dev/null 2>&1; then
    ensure_packages librust-zerocopy-dev >&2 || return 0
  fi
  # shellcheck disable=SC2012
  ls -d "$registry"/zerocopy-derive-* 2>/dev/null | sed 's/.*zerocopy-derive-//' | sort -V | tail -n 1
}

# clean_build DIR PACKAGE [CARGO OPTIONS...]: the timed clean build, a fresh
# target directory each time; prints what measure prints.
clean_build() {
  local dir=$1 package=$2
  shift 2
  rm -rf "$dir/target"
  (cd "$dir" && measure env CARGO_TARGET_DIR="$dir/target" \
    ${COLD_CPUS:+taskset -c "$COLD_CPUS"} cargo build --offline -q -p "$package" "$@")
}

# clean_build_j2: the same at `-j 2`, on the CPUs the script runs on.
clean_build_j2() {
  local dir=$1 package=$2
  rm -rf "$dir/target"
  (cd "$dir" && measure env CARGO_TARGET_DIR="$dir/target" \
    cargo build --offline -q -p "$package" -j 2)
}

compare_clean_builds() {
  local ours="$WORK/clean-flatcast" peer="$WORK/clean-peer" version
  write_user_crate "$ours" "flatcast-derive = { path = \"$FLATCAST_ROOT\" }"
  version=$(peer_version)
  local names=(flatcast-derive)
  local dirs=("$ours")
  if [ -n "$version" ]; then
    write_user_crate "$peer" "zerocopy-derive = \"=$version\""
    names+=(zerocopy-derive)
    dirs+=("$peer")
  fi
  local jobs
  jobs=$(${COLD_CPUS:+taskset -c "$COLD_CPUS"} nproc)
  echo "== clean build of the derive crate with its dependencies (dev profile; $COLD_ROUNDS rounds, alternating; default jobs = $jobs)"
  # Resolve and build each once, so that the lock file and the registry's
  # index are in place before the timed rounds.
  local i
  for i in "${!names[@]}"; do
    clean_build "${dirs[$i]}" "${names[$i]}" >/dev/null
  done
  declare -A wall=() cpu=() wall2=() cpu2=()
  local r k wall_s cpu_s measured
  for ((r = 0; r < COLD_ROUNDS; r++)); do
    for ((k = 0; k < ${#names[@]}; k++)); do
      i=$(((r + k) % ${#names[@]}))
      measured=$(clean_build "${dirs[$i]}" "${names[$i]}")
      read -r wall_s cpu_s _ <<<"$measured"
      wall[$i]+="$wall_s "
      cpu[$i]+="$cpu_s "
    done
    for ((k = 0; k < ${#names[@]}; k++)); do
      i=$(((r + k + 1) % ${#names[@]}))
      measured=$(clean_build_j2 "${dirs[$i]}" "${names[$i]}")
      read -r wall_s cpu_s _ <<<"$measured"
      wall2[$i]+="$wall_s "
      cpu2[$i]+="$cpu_s "
    done
  done
  printf '  %-22s %-32s %-32s %-32s %s\n' "" "wall, default jobs (s)" "wall, -j 2 (s)" \
    "CPU, default jobs (s)" "CPU, -j 2 (s)"
  for i in "${!names[@]}"; do
    # shellcheck disable=SC2086
    printf '  %-22s %-32s %-32s %-32s %s\n' "${names[$i]}" "$(stats ${wall[$i]})" \
      "$(stats ${wall2[$i]})" "$(stats ${cpu[$i]})" "$(stats ${cpu2[$i]})"
  done
  if [ ${#names[@]} -eq 2 ]; then
    # shellcheck disable=SC2086
    printf '  %-22s %-32s %-32s %-32s %s\n' "ratio of the medians" \
      "$(echo "$(median ${wall[0]}) / $(median ${wall[1]})" | bc -l | xargs printf '%.2f')" \
      "$(echo "$(median ${wall2[0]}) / $(median ${wall2[1]})" | bc -l | xargs printf '%.2f')" \
      "$(echo "$(median ${cpu[0]}) / $(median ${cpu[1]})" | bc -l | xargs printf '%.2f')" \
      "$(echo "$(median ${cpu2[0]}) / $(median ${cpu2[1]})" | bc -l | xargs printf '%.2f')"
    echo "  (zerocopy-derive $version with its dependencies, from Debian's librust-zerocopy-dev)"
  else
    echo "  (no peer row: Debian's librust-zerocopy-dev is not installed and cannot be installed here)"
  fi
}
compare_clean_builds

if [ -n "${OPT_LEVELS:-}" ]; then
  n=${SIZES[0]}
  echo "== C++ optimisation level: clean build + rebuild of the $n-type derive crate ($COLD_ROUNDS rounds)"
  read -r -a levels <<<"$OPT_LEVELS"
  declare -A build_times=() use_times=() sums=()
  # The levels interleaved in each round, so that a change in the machine's
  # load falls on all of them.
  for ((r = 0; r < COLD_ROUNDS; r++)); do
    for level in "${levels[@]}"; do
      export FLATCAST_DERIVE_OPT_LEVEL=$level
      b=$(seconds cold_build "$WORK/cold-target")
      # The derive crate built against this library: a fresh target
      # directory, dependencies first, then the timed rebuild.
      rm -rf "$WORK/$n/derive/target"
      build_crate "$WORK/$n/derive" 2>/dev/null
      u=$(rebuild_crate "$WORK/$n/derive")
      unset FLATCAST_DERIVE_OPT_LEVEL
      build_times[$level]+="$b "
      use_times[$level]+="$u "
      sums[$level]+="$(echo "$b + $u" | bc -l) "
    done
  done
  for level in "${levels[@]}"; do
    # shellcheck disable=SC2086
    echo "  -O$level  build $(stats ${build_times[$level]}) s   derive uses $(stats ${use_times[$level]}) s   sum $(stats ${sums[$level]}) s"
  done
  rm -rf "$WORK/$n/derive/target"
  build_crate "$WORK/$n/derive" 2>/dev/null
fi
