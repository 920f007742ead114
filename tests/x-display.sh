#!/usr/bin/env bash
# Runs a command on a real X display of its own (Xvfb, the toolkit's X11
# platform), or reports it skipped (exit 77) when Xvfb is not installed.
# The server picks a free display number itself (-displayfd), so that tests
# running at the same time never race for one. It keeps running as it is
# when its last client leaves (-noreset): a server that resets refuses the
# clients that connect meanwhile.
# Usage: x-display.sh <width>x<height> <command> [arguments...]
set -u
size=$1
shift
if ! command -v Xvfb >/dev/null; then
  echo "skipped: Xvfb is not installed (Debian package xvfb; scripts/setup.sh installs it)"
  exit 77
fi
numberfile=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "${size}x24" 3>"$numberfile" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$numberfile"' EXIT
for _ in $(seq 300); do
  [ -s "$numberfile" ] && break
  kill -0 "$server" 2>/dev/null || { echo "Xvfb did not start"; exit 1; }
  sleep 0.1
done
[ -s "$numberfile" ] || { echo "Xvfb gave no display number"; exit 1; }
export DISPLAY=":$(head -n 1 "$numberfile")"
# Without a session bus named, the bus library would start one for the new
# display whenever a program asks for it: the tests run without.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-disabled:}
export QT_QPA_PLATFORM=xcb
"$@"
