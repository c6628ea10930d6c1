/*
 * Undoes one PNG row filter, either a byte at a time or through SSE2 and AVX2 builds compiled from
 * png_filters_lanes.h into namespaces of their own. HasPngFilters reports which builds this binary
 * has and, for AVX2, whether the processor runs it. UnfilterPngRow resolves Fastest through
 * HasPngFilters and uses bytes for pixel sizes other than 3 or 4.
 */
#include "raster/png_filters.h"

#include <cstdlib>

#if defined(__SSE2__)
// The lanes header compiles into whatever namespace this macro names, so SSE2 gets its own
// namespace here; the AVX2 build lives in its own file and is only declared below.
#define PngFiltersSpace PngFiltersSse2
#include "raster/png_filters_lanes.h"
#undef PngFiltersSpace
#endif

#if defined(TESSELLON_PNG_FILTERS_AVX2)
namespace PngFiltersAvx2 {
void Unfilter(std::uint8_t filter, const std::uint8_t* x, const std::uint8_t* up, std::size_t size, int bpp);
}
#endif

namespace {

// Example: a=10, b=20, c=15 gives pa=5, pb=5, pc=0, so c is returned; ties prefer a, then b.
int PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

void UnfilterBytes(std::uint8_t filter, const std::uint8_t* x, const std::uint8_t* up, std::size_t size, int bpp) {
  // Writing one byte before x makes out[i - left] the already-unfiltered left neighbour; bytes
  // left of the first pixel count as 0.
  std::uint8_t* out = const_cast<std::uint8_t*>(x) - 1;
  const std::size_t left = std::size_t(bpp);
  for (std::size_t i = 0; i < size; ++i) {
    const int a = i >= left ? out[i - left] : 0, b = up[i], c = i >= left ? up[i - left] : 0;
    int predicted = 0;
    switch (filter) {
    case 1: predicted = a; break;
    case 2: predicted = b; break;
    // Summed as int, so the average is floored without wrapping at 255.
    case 3: predicted = (a + b) / 2; break;
    case 4: predicted = PaethPredictor(a, b, c); break;
    default: break;
    }
    // Truncating to a byte gives addition modulo 256; filter 0 and unknown filters add nothing.
    out[i] = std::uint8_t(x[i] + predicted);
  }
}

// Asked at the first call, not in a constructor that may run before the
// processor's features are known.
bool HasAvx2() {
  // The comma runs detection before the query, and the static keeps the answer.
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
}

}  // namespace

bool HasPngFilters(TPngFilters filters) {
  switch (filters) {
  case TPngFilters::Fastest:
  case TPngFilters::Bytes: return true;
#if defined(__SSE2__)
  case TPngFilters::Sse2: return true;
#endif
#if defined(TESSELLON_PNG_FILTERS_AVX2)
  case TPngFilters::Avx2: return HasAvx2();
#endif
  default: return false;
  }
}

void UnfilterPngRow(std::uint8_t filter, const std::uint8_t* x, const std::uint8_t* up, std::size_t size, int bpp,
                    TPngFilters filters) {
  if (filters == TPngFilters::Fastest)
    filters = HasPngFilters(TPngFilters::Avx2)   ? TPngFilters::Avx2
              : HasPngFilters(TPngFilters::Sse2) ? TPngFilters::Sse2
                                                 : TPngFilters::Bytes;
  // The vector builds handle only 3- and 4-byte pixels, so any other size goes byte by byte
  // whatever was asked.
  if (bpp != 3 && bpp != 4)
    filters = TPngFilters::Bytes;
  switch (filters) {
#if defined(TESSELLON_PNG_FILTERS_AVX2)
  case TPngFilters::Avx2: return PngFiltersAvx2::Unfilter(filter, x, up, size, bpp);
#endif
#if defined(__SSE2__)
  case TPngFilters::Sse2: return PngFiltersSse2::Unfilter(filter, x, up, size, bpp);
#endif
  default: return UnfilterBytes(filter, x, up, size, bpp);
  }
}
