#!/usr/bin/env bash
# Measures what each C++ source file costs the compiler, for the table that
# build.rs splits the library's units by (SOURCE_COSTS, UNIT_OVERHEAD,
# UNLISTED_COST_PER_KIB), and prints the table's lines.
#
#   bash bench/unit_costs.sh        (about 30 minutes on 4 cores)
#
# Costs are instructions of the compiler and the assembler (callgrind), so
# they do not depend on what else the machine is doing. With the flags that
# build.rs uses (GCC's, -O0):
#   a file's cost   the file compiled alone less its header includes
#                   compiled alone;
#   the overhead    what a unit costs beyond its files: all files as two
#                   units less all files as one;
# the files' costs are then scaled so that they add up to the one unit less
# one overhead (compiled alone, each file also pays for the header code it
# instantiates, which in a unit is shared).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
command -v valgrind >/dev/null || ensure_packages valgrind
command -v python3 >/dev/null || { echo "python3 is needed" >&2; exit 1; }

WORK="$FLATCAST_BUILD_DIR/bench-unit-costs"
rm -rf "$WORK"
mkdir -p "$WORK"
SRC="$FLATCAST_ROOT/src"
export WORK SRC FLATCAST_ROOT

# instructions FILE.cpp OBJECT: what compiling it costs (compiler and
# assembler).
instructions() {
  c++ -O0 -ffunction-sections -fdata-sections -fPIC -I "$SRC" \
    -I "$FLATCAST_ROOT/include" -std=c++20 -Wall -Wextra \
    -wrapper valgrind,--tool=callgrind,--callgrind-out-file=/dev/null \
    -c "$1" -o "$2" 2>&1 | awk '/Collected/ { s += $4 } END { printf "%.0f", s }'
}
export -f instructions

# file_cost PATH (under src/): prints "PATH COST SIZE".
file_cost() {
  local name=$1 base
  base="$WORK/$(echo "$name" | tr '/.' '__')"
  # The file's header includes alone (not the tables it includes).
  grep -E '^#include (<[^>]+>|"[^"]+\.hp?p?")' "$SRC/$name" >"$base-headers.cpp" || true
  echo "$name $(($(instructions "$SRC/$name" "$base.o") - $(instructions "$base-headers.cpp" "$base-headers.o"))) $(stat -c %s "$SRC/$name")"
}
export -f file_cost

mapfile -t files < <(cd "$SRC" && find . -name '*.cpp' | sed 's|^\./||' | sort)
unit() {  # unit OUT FILES...: a unit that includes the files
  local out=$1
  shift
  printf '#include "%s"\n' "${@/#/$SRC/}" >"$out"
}
half=$((${#files[@]} / 2))
unit "$WORK/all.cpp" "${files[@]}"
unit "$WORK/first.cpp" "${files[@]:0:half}"
unit "$WORK/second.cpp" "${files[@]:half}"

echo "measuring ${#files[@]} files and 3 units on $(build_jobs) cores" >&2
{
  printf '%s\n' "${files[@]}" | xargs -P "$(build_jobs)" -I{} bash -c 'file_cost "$1"' _ {} >"$WORK/files.txt"
} &
files_job=$!
for u in all first second; do
  echo "$u $(instructions "$WORK/$u.cpp" "$WORK/$u.o")" >>"$WORK/units.txt"
done
wait "$files_job"

python3 - "$WORK/files.txt" "$WORK/units.txt" <<'PY'
import statistics, sys
files = [line.split() for line in open(sys.argv[1])]
units = dict(line.split() for line in open(sys.argv[2]))
one = int(units["all"])
overhead = int(units["first"]) + int(units["second"]) - one
own = sum(int(cost) for _, cost, _ in files)
scale = (one - overhead) / own
print(f"// all files as one unit: {one / 1e6:.0f} M instructions; "
      f"overhead of a unit: {overhead / 1e6:.0f} M")
print("const SOURCE_COSTS: &[(&str, u64)] = &[")
for name, cost, _ in sorted(files):
    print(f'    ("{name}", {round(int(cost) * scale / 1e6)}),')
print("];")
print(f"const UNIT_OVERHEAD: u64 = {round(overhead / 1e6)};")
per_kib = statistics.median(int(c) * scale / 1e6 / int(s) * 1024 for _, c, s in files)
print(f"const UNLISTED_COST_PER_KIB: u64 = {round(per_kib)};")
PY
