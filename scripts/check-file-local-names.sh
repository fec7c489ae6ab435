#!/usr/bin/env bash
# Fails when two of the library's sources define the same file-local name.
#
# build.rs compiles several sources as one unit, so the anonymous namespaces
# of different files become one: two helpers of the same name would then
# clash or, worse, silently become overloads of each other. The names are
# read from the compiler's output, the objects of the library compiled one
# source each: every symbol in an anonymous namespace, by its name up to the
# first name after `(anonymous namespace)::` (a helper class counts once).
# What a compiler does not emit (a constant or a constexpr function used only
# at compile time) is left to the one-unit build, where a second definition
# of the same constant or signature fails to compile.
#
#   bash scripts/check-file-local-names.sh OBJECT...
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 OBJECT..." >&2
  exit 2
fi
if ! command -v nm >/dev/null 2>&1; then
  echo "nm not found: install binutils" >&2
  exit 1
fi

listing=$(
  for object in "$@"; do
    source_name=$(basename "$object" .o)
    nm -C --defined-only "$object" | cut -d' ' -f3- |
      sed -E 's/^(vtable for |typeinfo for |typeinfo name for |guard variable for )//' |
      sed -nE 's/^(([A-Za-z_][A-Za-z_0-9]*::)*)\(anonymous namespace\)::([A-Za-z_][A-Za-z_0-9]*).*/\1\3/p' |
      sort -u | sed "s|^|$source_name |"
  done
)
if [ -z "$listing" ]; then
  echo "no file-local names found in $# objects: are they the library's?" >&2
  exit 1
fi

clashes=$(awk '{print $2}' <<<"$listing" | sort | uniq -d)
if [ -n "$clashes" ]; then
  echo "file-local names defined by more than one source (rename one of each):"
  while read -r name; do
    files=$(awk -v n="$name" '$2 == n {print $1}' <<<"$listing" | tr '\n' ' ')
    echo "  $name: $files"
  done <<<"$clashes"
  exit 1
fi
echo "$(wc -l <<<"$listing") file-local names in $# objects, none defined twice"
