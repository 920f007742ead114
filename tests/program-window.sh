#!/usr/bin/env bash
# Starts a program on a virtual X display of its own, waits for its window
# and runs a check with the window's id in $window; the check's status is
# the script's, and the program is ended after it.
# Usage: program-window.sh <program> <check command> [arguments...]
set -euo pipefail
for tool in Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done
if [ "${INSIDE_XVFB:-}" != 1 ]; then
  INSIDE_XVFB=1 exec "$(dirname "$0")/x-display.sh" 1280x1024 "$0" "$@"
fi
program=$1
shift
"$program" &
pid=$!
trap 'kill $pid 2>/dev/null' EXIT
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared"; exit 1; }
export window
"$@"
