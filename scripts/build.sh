#!/usr/bin/env bash
# Configures and builds everything (program, plug-in, tests, benchmarks) in ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=${BRIMVOLTER_JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release ${BRIMVOLTER_CMAKE_ARGS:-}
cmake --build build --parallel "$jobs" "$@"
