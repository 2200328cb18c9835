#!/usr/bin/env bash
# Builds everything and runs every test; window tests get a virtual display. Then builds the tests
# with ThreadSanitizer and runs the concurrency tests (scripts/sanitize.sh), and runs the memory
# checks (scripts/memory_checks.sh): the whole unit suite in a Debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the audio kernel tests under Valgrind's memcheck. Set
# BRIMVOLTER_SKIP_TSAN=1 or BRIMVOLTER_SKIP_MEMORY=1 to leave a step out.
set -euo pipefail
cd "$(dirname "$0")/.."
# The project's own sources build without a single warning: any new one fails the run.
export BRIMVOLTER_CMAKE_ARGS="${BRIMVOLTER_CMAKE_ARGS:-} -DBRIMVOLTER_WARNINGS_AS_ERRORS=ON"
./scripts/build.sh
jobs=${BRIMVOLTER_JOBS:-$(nproc)}
(cd build && xvfb-run -a -s "-screen 0 1920x1200x24" ../scripts/with-window-manager.sh \
  ctest --output-on-failure --parallel "$jobs" "$@")

if [ "${BRIMVOLTER_SKIP_TSAN:-0}" != "1" ]; then
  ./scripts/sanitize.sh
fi

if [ "${BRIMVOLTER_SKIP_MEMORY:-0}" != "1" ]; then
  ./scripts/memory_checks.sh
fi
