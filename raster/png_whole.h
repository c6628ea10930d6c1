// The image data of a small, plain PNG decoded in memory: the IDAT chunks
// joined and inflated in one call (libdeflate), the rows unfiltered here.
// It accepts only a file it decodes exactly as libpng would and answers
// nothing for any other, so that the caller can let libpng read it instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class TPngWhole {
public:
  // rest: the file from the length field of its first IDAT chunk to its
  // end, after a header libpng has read and judged. width x height pixels
  // of channels bytes each (8 bits a channel, not interlaced). Nothing
  // unless rest is IDAT chunks alone followed by an empty IEND chunk that
  // ends the file, every checksum right, and one zlib stream in them that
  // ends where their data ends with exactly the filtered rows, each of a
  // known filter.
  static std::optional<TPngWhole> Decode(std::span<const std::uint8_t> rest, int width, int height, int channels);

  // The next row, unfiltered, from the top: width x channels bytes, valid
  // until the next call. Height calls at most.
  const std::uint8_t* NextRow();

private:
  TPngWhole(std::unique_ptr<std::uint8_t[]> filtered, std::size_t rowBytes, int channels);

  // Rows of a filter byte and rowBytes bytes, unfiltered in place, and padding.
  std::unique_ptr<std::uint8_t[]> FFiltered;
  std::vector<std::uint8_t> FZeros;  // the row above the first
  std::size_t FRowBytes;
  int FChannels;
  int FNext = 0;
};
