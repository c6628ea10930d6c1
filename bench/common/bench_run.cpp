/*
 * Calls KeepFreedMemory first, then parses Google Benchmark flags and runs the benchmarks they
 * select.
 */
#include "bench/common/bench_run.h"

#include <benchmark/benchmark.h>

#include "io/memory.h"

int RunBenchmarks(int argc, char** argv) {
  KeepFreedMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
