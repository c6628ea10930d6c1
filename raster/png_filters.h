// PNG's row filters undone in place. The vector builds run a pixel at a
// time for three and four bytes a pixel (each pixel depends on the one
// before, so the channels are what runs side by side), with SSE2
// everywhere and AVX2 where the processor has it; other pixel sizes go a
// byte at a time. All give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Filter types 0 (none) to 4 (Paeth); any other is not a PNG filter.
constexpr std::uint8_t KLastPngFilter = 4;

// The builds of the filters.
enum class TPngFilters {
  Fastest,  // the fastest of the others this processor runs
  Bytes,    // a byte at a time
  Sse2,
  Avx2,
};

// Whether this build of the program has it and the processor runs it.
bool HasPngFilters(TPngFilters filters);

// Unfilters the size bytes at x (pixels of bpp bytes) of the given filter
// (at most KLastPngFilter), writing each byte one place before its
// filtered one, over the row's filter byte: out[i - 1] from x[i]. up: the
// row above as written (zeros above the first row). x and up may be read
// up to 4 bytes past size. filters must be one HasPngFilters() allows.
void UnfilterPngRow(std::uint8_t filter, const std::uint8_t* x, const std::uint8_t* up, std::size_t size, int bpp,
                    TPngFilters filters = TPngFilters::Fastest);
