#!/usr/bin/env bash
# Starts the program on a virtual X display and checks that its window comes
# to carry the program's icon for the window system (_NET_WM_ICON), which the
# program sets once the window has shown its first frame.
# Usage: window-icon-test.sh <quorvel>
set -euo pipefail
program=$1
for tool in Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done

export program
exec "$(dirname "$0")/x-display.sh" 1280x1024 bash -c '
  "$program" & pid=$!
  trap "kill $pid 2>/dev/null" EXIT
  id=""
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "no window appeared"; exit 1; }
  for _ in $(seq 100); do
    icons=$(xprop -id "$id" -notype _NET_WM_ICON | grep -o "Icon ([0-9]* x [0-9]*)" || true)
    [ -n "$icons" ] && break
    sleep 0.1
  done
  echo "${icons:-no icon}"
  for size in 16 32 48; do
    grep -q "Icon ($size x $size)" <<<"$icons" || { echo "the window has no ${size}x${size} icon"; exit 1; }
  done
'
