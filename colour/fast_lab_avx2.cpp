// The eight-lane build of colour/fast_lab_lanes.h; compiled with -mavx2 and
// called only where the processor has it.
#define FastLabLanes 8
#define FastLabSpace FastLab8
#include "colour/fast_lab_lanes.h"
