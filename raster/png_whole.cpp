#include "raster/png_whole.h"

#include "raster/png_filters.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

bool IsChunk(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// libpng refuses an IDAT chunk longer than the rows' bytes plus zlib's
// worst overhead (or its limit for other chunks, when that is larger).
std::uint64_t IdatLimit(int width, int height, int channels) {
  constexpr std::uint64_t KUint31 = 0x7FFFFFFF, KChunkLimit = 8000000;
  const std::uint64_t rowFactor = std::uint64_t(width) * channels + 1;
  std::uint64_t limit = std::uint64_t(height) * rowFactor;
  limit += 6 + 5 * (limit / std::min<std::uint64_t>(rowFactor, 32566) + 1);
  return std::max(std::min(limit, KUint31), KChunkLimit);
}

// Bytes past the rows that the filters may read (raster/png_filters.h).
constexpr std::size_t KPadding = 16;

struct TFreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

TPngWhole::TPngWhole(std::unique_ptr<std::uint8_t[]> filtered, std::size_t rowBytes, int channels)
    : FFiltered(std::move(filtered)), FZeros(rowBytes + KPadding), FRowBytes(rowBytes), FChannels(channels) {}

std::optional<TPngWhole> TPngWhole::Decode(std::span<const std::uint8_t> rest, int width, int height, int channels) {
  if (width <= 0 || height <= 0 || channels < 1 || channels > 4)
    return std::nullopt;
  const std::uint64_t idatLimit = IdatLimit(width, height, channels);
  // The IDAT chunks' data, joined without a copy when there is one chunk.
  std::vector<std::uint8_t> joined;
  std::span<const std::uint8_t> stream;
  int idats = 0;
  std::size_t at = 0;
  for (;;) {
    if (rest.size() - at < 12)
      return std::nullopt;
    const std::uint8_t* chunk = rest.data() + at;
    const std::uint32_t length = BigEndian32(chunk);
    if (length > rest.size() - at - 12)
      return std::nullopt;
    const std::uint8_t* data = chunk + 8;
    if (libdeflate_crc32(0, chunk + 4, length + 4) != BigEndian32(data + length))
      return std::nullopt;
    at += 12 + std::size_t(length);
    if (IsChunk(chunk + 4, "IEND")) {
      if (length != 0 || at != rest.size() || idats == 0)
        return std::nullopt;
      break;
    }
    if (!IsChunk(chunk + 4, "IDAT") || length > idatLimit)
      return std::nullopt;
    if (idats++ == 0) {
      stream = {data, length};
    } else {
      if (idats == 2)
        joined.assign(stream.begin(), stream.end());
      joined.insert(joined.end(), data, data + length);
      stream = joined;
    }
  }

  const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
  // Padding for the fourth byte of a last pixel of three.
  const std::size_t size = (rowBytes + 1) * std::size_t(height);
  auto filtered = std::make_unique_for_overwrite<std::uint8_t[]>(size + KPadding);
  std::fill_n(filtered.get() + size, KPadding, 0);
  // libpng inflates a row at a time with the window the stream declares, so
  // it refuses a distance reaching past that window; one call with all the
  // rows at hand would not. A window that holds every row, or zlib's
  // largest, never meets such a distance; any other goes to libpng.
  if (stream.size() < 2)
    return std::nullopt;
  const int windowBits = (stream[0] >> 4) + 8;
  if (windowBits > 15 || (windowBits < 15 && (std::size_t(1) << windowBits) < size))
    return std::nullopt;
  const std::unique_ptr<libdeflate_decompressor, TFreeDecompressor> inflater(libdeflate_alloc_decompressor());
  if (!inflater)
    return std::nullopt;
  std::size_t used = 0, made = 0;
  if (libdeflate_zlib_decompress_ex(inflater.get(), stream.data(), stream.size(), filtered.get(), size, &used, &made) !=
          LIBDEFLATE_SUCCESS ||
      used != stream.size() || made != size)
    return std::nullopt;
  for (std::size_t y = 0; y < std::size_t(height); ++y)
    if (filtered[y * (rowBytes + 1)] > KLastPngFilter)
      return std::nullopt;
  return TPngWhole(std::move(filtered), rowBytes, channels);
}

const std::uint8_t* TPngWhole::NextRow() {
  std::uint8_t* row = FFiltered.get() + std::size_t(FNext) * (FRowBytes + 1);
  const std::uint8_t* up = FNext == 0 ? FZeros.data() : row - FRowBytes - 1;
  ++FNext;
  UnfilterPngRow(row[0], row + 1, up, FRowBytes, FChannels);
  return row;
}
