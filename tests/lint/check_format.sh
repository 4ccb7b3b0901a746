#!/usr/bin/env bash
# Every tracked C/C++ source laid out as .clang-format says; a file that is not
# is named with the lines clang-format would change.
# Usage: check_format.sh CLANG_FORMAT SOURCE_DIR
set -euo pipefail
clang_format=$1
cd "$2"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.cc' '*.h' '*.hpp')
else
  # A source tree without git: every source outside the build folders.
  mapfile -t files < <(find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) -print | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "no C/C++ sources found in $PWD"; exit 1; }
if "$clang_format" --dry-run -Werror "${files[@]}"; then
  echo "${#files[@]} files laid out as .clang-format says"
else
  echo "layout differs from .clang-format; fix with: $clang_format -i <files>  (from $PWD)"
  exit 1
fi
