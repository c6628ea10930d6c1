// The sixteen-lane build of colour/fast_lab_lanes.h; compiled with
// -mavx512f and called only where the processor has it.
// GCC 12's own AVX-512 header trips -Wuninitialized (an undefined vector
// made on purpose).
#pragma GCC diagnostic ignored "-Wuninitialized"
#define FastLabLanes 16
#define FastLabSpace FastLab16
#include "colour/fast_lab_lanes.h"
