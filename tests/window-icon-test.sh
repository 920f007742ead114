#!/usr/bin/env bash
# Starts the program on a virtual X display and checks that its window comes
# to carry the program's icon for the window system (_NET_WM_ICON), which the
# program sets once the window has shown its first frame.
# Usage: window-icon-test.sh <quorvel>
set -euo pipefail
exec "$(dirname "$0")/program-window.sh" "$1" bash -c '
  for _ in $(seq 100); do
    icons=$(xprop -id "$window" -notype _NET_WM_ICON | grep -o "Icon ([0-9]* x [0-9]*)" || true)
    [ -n "$icons" ] && break
    sleep 0.1
  done
  echo "${icons:-no icon}"
  for size in 16 32 48; do
    grep -q "Icon ($size x $size)" <<<"$icons" || { echo "the window has no ${size}x${size} icon"; exit 1; }
  done
'
