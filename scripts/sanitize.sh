#!/usr/bin/env bash
# Builds the test executable with ThreadSanitizer in ./build-tsan (tests only, no benchmarks) and
# runs the tests that exercise the audio thread against concurrent editing. Any reported race fails.
# Extra arguments are passed to the test executable (for example another --gtest_filter).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=${BRIMVOLTER_JOBS:-$(nproc)}
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRIMVOLTER_SANITIZE=thread -DBRIMVOLTER_BUILD_TESTS=ON -DBRIMVOLTER_BUILD_BENCHMARKS=OFF ${BRIMVOLTER_CMAKE_ARGS:-} >/dev/null
cmake --build build-tsan --parallel "$jobs" --target brimvolter_tests

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
filter=${BRIMVOLTER_TSAN_FILTER:-*Concurrency*}
exec ./build-tsan/tests/brimvolter_tests --gtest_filter="$filter" "$@"
