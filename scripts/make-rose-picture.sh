#!/usr/bin/env bash
# Makes docs/rose.png anew: the wind rose of the airport hourly climatological
# CSV fixture, drawn by quorvel-render itself (no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
cmake --build "$build" --target quorvel-render -j "$(nproc)"
"./$build/render/quorvel-render" tests/fixtures/stations/airport-hourly.csv --chart rose --sectors 8 \
    --classes 0,2,4,6 -o docs/rose.png -q
echo "wrote docs/rose.png"
