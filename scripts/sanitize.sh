#!/usr/bin/env bash
# Builds the test executable with ThreadSanitizer in ./build-tsan (tests only, no benchmarks) and
# runs the tests that exercise the audio thread against concurrent editing. Any reported race fails.
# Extra arguments are passed to the test executable (for example another --gtest_filter).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=${BRIMVOLTER_JOBS:-$(nproc)}
# Compiler caching, when ccache is installed and the caller did not choose a launcher already.
launcher=()
if command -v ccache >/dev/null 2>&1 && [[ "${BRIMVOLTER_CMAKE_ARGS:-}" != *COMPILER_LAUNCHER* ]]; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRIMVOLTER_SANITIZE=thread -DBRIMVOLTER_BUILD_TESTS=ON -DBRIMVOLTER_BUILD_BENCHMARKS=OFF \
  -DBRIMVOLTER_BUILD_PROGRAM_TESTS=OFF "${launcher[@]}" ${BRIMVOLTER_CMAKE_ARGS:-} >/dev/null
cmake --build build-tsan --parallel "$jobs" --target brimvolter_tests

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
filter=${BRIMVOLTER_TSAN_FILTER:-*Concurrency*}
exec ./build-tsan/tests/brimvolter_tests --gtest_filter="$filter" "$@"
