// The AVX2 build of raster/png_filters_lanes.h; compiled with -mavx2 and
// called only where the processor has it.
#define PngFiltersSpace PngFiltersAvx2
#include "raster/png_filters_lanes.h"
