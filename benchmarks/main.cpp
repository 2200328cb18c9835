// Entry point of the benchmark executable, shared by every benchmarks/*.cpp file.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
