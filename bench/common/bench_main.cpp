// The main of the conversion benchmarks: the heap set up as the programs
// set it up, then Google Benchmark's usual main.
#include <benchmark/benchmark.h>

#include "io/memory.h"

int main(int argc, char** argv) {
  KeepFreedMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
