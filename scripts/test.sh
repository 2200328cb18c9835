#!/usr/bin/env bash
# Builds everything and runs every test; window tests get a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
cd build
jobs=${BRIMVOLTER_JOBS:-$(nproc)}
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --parallel "$jobs" "$@"
