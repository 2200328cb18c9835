#!/usr/bin/env bash
# Memory checks of the unit tests (tests only, no benchmarks, each in a build directory of its own):
#  1. a Debug build (-O0) with AddressSanitizer and UndefinedBehaviorSanitizer in ./build-asan;
#     the whole unit suite runs there, test by test in parallel, and the first report stops the
#     test that made it (and fails the run);
#  2. Valgrind's memcheck over the audio kernel tests (the voice filter, the oscillators, the
#     effects) in a build at -O1 (with assertions) in ./build-memcheck, in parallel shards; any
#     error fails the run. Valgrind runs the AVX2 and SSE2 code (it has no AVX-512), and it sees
#     decisions taken on memory that was never written, which the sanitizers do not.
# BRIMVOLTER_SKIP_ASAN=1 or BRIMVOLTER_SKIP_MEMCHECK=1 leaves a step out. Arguments go to ctest in
# the first step (for example -R VoiceFilter).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=${BRIMVOLTER_JOBS:-$(nproc)}

# Compiler caching, when ccache is installed and the caller did not choose a launcher already.
launcher=()
if command -v ccache >/dev/null 2>&1 && [[ "${BRIMVOLTER_CMAKE_ARGS:-}" != *COMPILER_LAUNCHER* ]]; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
common=(-DBRIMVOLTER_BUILD_TESTS=ON -DBRIMVOLTER_BUILD_BENCHMARKS=OFF -DBRIMVOLTER_BUILD_PROGRAM_TESTS=OFF
        "${launcher[@]}" ${BRIMVOLTER_CMAKE_ARGS:-})

if [ "${BRIMVOLTER_SKIP_ASAN:-0}" != "1" ]; then
  echo "== Unit tests with AddressSanitizer and UndefinedBehaviorSanitizer (Debug, build-asan)"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBRIMVOLTER_SANITIZE="address,undefined" "${common[@]}" >/dev/null
  cmake --build build-asan --parallel "$jobs" --target brimvolter_tests
  export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 ${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
  (cd build-asan && xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --parallel "$jobs" "$@")
fi

if [ "${BRIMVOLTER_SKIP_MEMCHECK:-0}" != "1" ]; then
  echo "== Kernel tests under Valgrind memcheck (-O1, build-memcheck)"
  if ! command -v valgrind >/dev/null 2>&1; then
    echo "valgrind is not installed (scripts/setup.sh installs it)" >&2
    exit 1
  fi
  # RelWithDebInfo with its flags replaced: the framework's recommended flags add -O0 to Debug
  # and -O3 to Release builds, after ours. Assertions stay on.
  cmake -S . -B build-memcheck -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" "${common[@]}" >/dev/null
  cmake --build build-memcheck --parallel "$jobs" --target brimvolter_tests

  # The kernel tests, and the tests that drive the kernels through a voice or the effect chain.
  kernels=(VoiceFilter KernelScratch VoiceOscillators OscillatorsInTheEngine EffectKernels EffectChain Crush Drive
           DriveShape Chorus Flanger DelayChain DelayTimes ModulatedDelays ReverbFx CaptureBuffer StutterFx ReverseFx
           GrainFx ReplayEffectsInChain ReplayEffectsStress)
  filter=${BRIMVOLTER_MEMCHECK_FILTER:-$(printf '%s.*:' "${kernels[@]}")}

  # One process per shard of the tests, as many shards as jobs; each keeps its own log.
  logs=$(mktemp -d)
  trap 'rm -rf "$logs"' EXIT
  pids=()
  for ((i = 0; i < jobs; ++i)); do
    GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i \
      valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes --leak-check=no --num-callers=30 \
        --log-file="$logs/valgrind-$i.log" \
        ./build-memcheck/tests/brimvolter_tests --gtest_filter="$filter" >"$logs/tests-$i.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for ((i = 0; i < jobs; ++i)); do
    if ! wait "${pids[$i]}"; then
      failed=1
      echo "-- shard $i failed:"
      grep -E "FAILED|Failure" "$logs/tests-$i.log" || true
      # The first report and what follows it.
      awk '/uninitialised|Invalid (read|write|free)|Mismatched|overlap|Syscall param/ { found = 1 } found' \
        "$logs/valgrind-$i.log" | head -150
    fi
  done
  if [ "$failed" != "0" ]; then
    echo "memcheck: errors or failing tests (above)" >&2
    exit 1
  fi
  passed=$(awk '/^\[  PASSED  \]/ { n += $4 } END { print n + 0 }' "$logs"/tests-*.log)
  echo "memcheck: no errors, ${passed:-0} tests passed in $jobs shards"
fi
