#!/usr/bin/env bash
# Fails when clang-format (with the committed .clang-format) would change any
# C++ file of the repository, and names those files. Generated tables (.inc)
# are left as their generator writes them.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format not found: install Debian's clang-format" >&2
  exit 1
fi
clang-format --version

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.inl')
else
  mapfile -t files < <(find src include tests tools bench fuzz \
    \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.inl' \) | sort)
fi

unformatted=()
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -ne 0 ]; then
  echo "clang-format would change these files (run clang-format -i on them):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
