#!/usr/bin/env bash
# Makes docs/screenshot.png anew: the main window as it opens, drawn by the
# program itself on the offscreen platform (no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
cmake --build "$build" --target quorvel_screenshot -j "$(nproc)"
"./$build/desktop/quorvel_screenshot" docs/screenshot.png
echo "wrote docs/screenshot.png"
