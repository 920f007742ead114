#!/usr/bin/env bash
# Runs a command on an X display of its own, managed by a window manager
# that frames the windows, so that the window system tells frame sizes.
# Usage: with-window-manager.sh <command> [arguments...]
set -u
for tool in Xvfb openbox xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
if [ "${INSIDE_XVFB:-}" != 1 ]; then
  INSIDE_XVFB=1 exec "$(dirname "$0")/x-display.sh" 1600x1200 "$0" "$@"
fi
openbox >/dev/null 2>&1 &
wm=$!
# The window manager has taken over once it names itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
QT_QPA_PLATFORM=xcb "$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $status
