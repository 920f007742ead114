#!/usr/bin/env bash
# Runs a widget test program on a real painted X display of its own (Xvfb),
# or reports it skipped (exit 77) when xvfb-run is not installed.
# Usage: painted.sh <test program> [arguments...]
if ! command -v xvfb-run >/dev/null; then
  echo "skipped: xvfb-run is not installed (Debian packages xvfb and xauth; scripts/setup.sh installs them)"
  exit 77
fi
export QT_QPA_PLATFORM=xcb
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
