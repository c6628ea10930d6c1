#include "io/memory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedMemory() {
#if defined(__GLIBC__)
  // Blocks below 32 MB come from the heap, not from fresh mappings, and up
  // to 64 MB of free heap stays with the process. Larger pictures' buffers
  // are still mapped and given back whole.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}
