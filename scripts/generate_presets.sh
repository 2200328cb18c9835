#!/usr/bin/env bash
# Builds the preset generator and writes the factory presets and the earlier-version hash table
# from the recipes in tools/preset_generator. Pass --check to compare without writing.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${BRIMVOLTER_JOBS:-$(nproc)}
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release ${BRIMVOLTER_CMAKE_ARGS:-}
fi
cmake --build build --parallel "$jobs" --target brimvolter_preset_generator
build/tools/brimvolter_preset_generator "$@" .
