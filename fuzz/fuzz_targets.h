// Entry points of the fuzz targets. libFuzzer calls them through
// LLVMFuzzerTestOneInput; the regular test build replays the committed
// corpus through them. Each aborts with a message when an invariant breaks,
// and tells whether the input was accepted (read as a picture or a tape), so
// a replay can tell that its corpus reaches past the first checks.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes as a picture file under each readable extension and none.
bool FuzzPictureFile(const std::uint8_t* data, std::size_t size);

// The bytes as a picture in memory (size, pixel format, pixels) scaled to the
// screen, and as the sides given to FitSize.
bool FuzzPictureScale(const std::uint8_t* data, std::size_t size);

// The bytes as a PNG file (or the rows of one, or its chunks with their
// checksums made right) read in rows in memory and by libpng alone.
bool FuzzPngRows(const std::uint8_t* data, std::size_t size);

// The bytes as a loader tape: the readers, the .tzx conversion and the
// .tap and .tzx exports that rely on it.
bool FuzzTape(const std::uint8_t* data, std::size_t size);
