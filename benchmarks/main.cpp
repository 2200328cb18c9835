// Entry point of the benchmark executable (every benchmarks/*.cpp registers its own cases).
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
