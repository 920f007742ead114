#!/usr/bin/env bash
# Starts the program on a virtual X display and checks that its window's
# class is the one the desktop entry names (StartupWMClass), so that the
# desktop groups the window with its entry.
# Usage: window-class-test.sh <quorvel> <desktop entry>
set -euo pipefail
program=$1 entry=$2
for tool in Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done
expected=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$expected" ] || { echo "the desktop entry names no StartupWMClass"; exit 1; }

export program expected
exec "$(dirname "$0")/x-display.sh" 1280x1024 bash -c '
  "$program" & pid=$!
  trap "kill $pid 2>/dev/null" EXIT
  id=""
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "no window appeared"; exit 1; }
  class=$(xprop -id "$id" WM_CLASS)
  echo "$class"
  # WM_CLASS(STRING) = "instance", "class"
  [ "$(sed -E "s/.*\", \"(.*)\"$/\\1/" <<<"$class")" = "$expected" ] || { echo "expected class $expected"; exit 1; }
'
