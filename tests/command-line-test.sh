#!/usr/bin/env bash
# The program on a real X display, started with the toolkit's own
# command-line options: none of them may reach the window, while the
# toolkit's environment variables still do.
# Usage: command-line-test.sh <quorvel binary>
set -u
program=$1
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
if [ "${INSIDE_XVFB:-}" != 1 ]; then
  INSIDE_XVFB=1 exec "$(dirname "$0")/x-display.sh" 2000x1400 "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb

# Starts the program with the given options, prints "title width height" of
# its window, and ends it.
window_of() {
  "$program" "$@" >/dev/null 2>&1 &
  local pid=$! id="" i
  for i in $(seq 100); do
    id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  if [ -z "$id" ]; then
    echo "no window"
  else
    sleep 0.3 # let the toolkit apply whatever it was told
    local width="" height=""
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
    echo "$(xdotool getwindowname "$id") $WIDTH $HEIGHT"
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

status=0
expect() { # description, expected, actual
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    echo "FAIL: $1: expected '$2', got '$3'"
    status=1
  fi
}

expect "no options" "Quorvel V0.01 862 606" "$(window_of)"
expect "the toolkit's options do nothing" "Quorvel V0.01 862 606" \
  "$(window_of -qwindowtitle Hello -qwindowgeometry 300x200+0+0 -reverse -style windows)"
expect "the scale factor from the environment" "Quorvel V0.01 1724 1212" \
  "$(QT_SCALE_FACTOR=2 window_of -qwindowgeometry 300x200+0+0)"
exit $status
