#!/usr/bin/env bash
# Runs a widget test program on a real painted X display of its own (Xvfb),
# or reports it skipped (exit 77) when Xvfb is not installed.
# Usage: painted.sh <test program> [arguments...]
exec "$(dirname "$0")/x-display.sh" 1280x1024 "$@"
