#!/usr/bin/env bash
# Runs assistive-technology-test.py on a virtual X display and a session bus
# of its own, with the accessibility bus switched on as a screen reader
# switches it on; skipped (exit 77) when a tool is missing.
# Usage: assistive-technology-test.sh <quorvel>
set -u
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb xdotool dbus-run-session dbus-send "$launcher"; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done
if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  echo "skipped: python3-pyatspi is not installed (scripts/setup.sh installs it)"
  exit 77
fi
here=$(dirname "$0")
if [ "${INSIDE_XVFB:-}" != 1 ]; then
  INSIDE_XVFB=1 exec "$here/x-display.sh" 1280x1024 dbus-run-session -- "$0" "$@"
fi
# The settings store would be asked whether accessibility is on; the bus's
# own switch says so.
export GSETTINGS_BACKEND=memory
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null || { echo "no accessibility bus"; exit 1; }
exec /usr/bin/python3 "$here/assistive-technology-test.py" "$@"
