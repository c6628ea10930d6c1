// How the program's heap treats memory it frees.
#pragma once

// Keeps freed memory for the program's own reuse instead of handing it back
// to the system. Every conversion allocates and frees a few MB of planes;
// given back, each page of them costs a fault when the next conversion
// touches it again (about a tenth of the optimiser's time). Call once, first
// thing in main; the benchmarks call it too, so they time what users get.
void KeepFreedMemory();
