// The main of the benchmarks that need nothing set up first.
#include "bench/common/bench_run.h"

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
