#!/usr/bin/env bash
# Checks every tracked C++ source and header against .clang-format; lists
# each difference and fails when there is one. The layout is that of
# clang-format 14 (other versions lay some lines out differently): set
# CLANG_FORMAT to use another binary.
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-}
if [ -z "$format" ]; then
  if command -v clang-format-14 >/dev/null; then format=clang-format-14; else format=clang-format; fi
fi
command -v "$format" >/dev/null || { echo "check-format: $format not found (Debian package clang-format-14)" >&2; exit 2; }

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || { echo "check-format: no tracked sources found" >&2; exit 2; }

# --Werror makes each file that would change a failure; xargs exits
# non-zero when any of its runs did.
if printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" "$format" --style=file --dry-run --Werror; then
  echo "check-format: ${#files[@]} files match .clang-format"
else
  echo "check-format: files differ from .clang-format (apply with: $format -i FILE)" >&2
  exit 1
fi
