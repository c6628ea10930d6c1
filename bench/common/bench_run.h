// Runs the registered benchmarks with the heap set up as the programs set it
// up: every benchmark's main ends with this.
#pragma once

int RunBenchmarks(int argc, char** argv);
