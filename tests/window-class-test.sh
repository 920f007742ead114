#!/usr/bin/env bash
# Starts the program on a virtual X display and checks that its window's
# class is the one the desktop entry names (StartupWMClass), so that the
# desktop groups the window with its entry.
# Usage: window-class-test.sh <quorvel> <desktop entry>
set -euo pipefail
program=$1 entry=$2
expected=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$expected" ] || { echo "the desktop entry names no StartupWMClass"; exit 1; }

export expected
exec "$(dirname "$0")/program-window.sh" "$program" bash -c '
  class=$(xprop -id "$window" WM_CLASS)
  echo "$class"
  # WM_CLASS(STRING) = "instance", "class"
  [ "$(sed -E "s/.*\", \"(.*)\"$/\\1/" <<<"$class")" = "$expected" ] || { echo "expected class $expected"; exit 1; }
'
