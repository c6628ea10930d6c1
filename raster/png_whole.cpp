#include "raster/png_whole.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr std::size_t KPadding = 16;

enum TFilter : std::uint8_t { None, Sub, Up, Average, Paeth };

// Rows are unfiltered in place, each written one byte before its filtered
// bytes (over its filter byte): out[i] = x[i - 1] + ..., so a write never
// reaches a byte not yet read, and four bytes may be written for a pixel
// of three. up is the row above as written.

int PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One byte at a time: any pixel size. x: the filtered bytes.
void UnfilterBytes(std::uint8_t filter, const std::uint8_t* x, const std::uint8_t* up, std::size_t size, int bpp) {
  std::uint8_t* out = const_cast<std::uint8_t*>(x) - 1;
  const std::size_t left = std::size_t(bpp);
  for (std::size_t i = 0; i < size; ++i) {
    const int a = i >= left ? out[i - left] : 0, b = up[i], c = i >= left ? up[i - left] : 0;
    int predicted = 0;
    switch (filter) {
    case Sub: predicted = a; break;
    case Up: predicted = b; break;
    case Average: predicted = (a + b) / 2; break;
    case Paeth: predicted = PaethPredictor(a, b, c); break;
    default: break;
    }
    out[i] = std::uint8_t(x[i] + predicted);
  }
}

#if defined(__SSE2__)

// Four bytes at p: for a pixel of three, the fourth is the next pixel's
// first (or the padding past the rows), and its lane is never used.
__m128i LoadPixel(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(int(v));
}
void StorePixel(std::uint8_t* p, __m128i v) {
  const std::uint32_t w = std::uint32_t(_mm_cvtsi128_si32(v));
  std::memcpy(p, &w, 4);
}

__m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
__m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// A pixel at a time for three and four bytes a pixel: each depends on the
// one before, so the channels are what runs side by side.
template <int Bpp>
[[gnu::always_inline]] inline void UnfilterPixels(std::uint8_t filter, const std::uint8_t* x, const std::uint8_t* up,
                                                  std::size_t size) {
  std::uint8_t* out = const_cast<std::uint8_t*>(x) - 1;
  const __m128i zero = _mm_setzero_si128();
  switch (filter) {
  case None: std::memmove(out, x, size); break;
  case Sub: {
    __m128i a = zero;
    for (std::size_t i = 0; i < size; i += Bpp) {
      a = _mm_add_epi8(a, LoadPixel(x + i));
      StorePixel(out + i, a);
    }
    break;
  }
  case Up: {
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
      const __m128i v = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + i)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    for (; i < size; ++i)
      out[i] = std::uint8_t(x[i] + up[i]);
    break;
  }
  case Average: {
    // avg_epu8 rounds up; the filter rounds down.
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = zero;
    for (std::size_t i = 0; i < size; i += Bpp) {
      const __m128i b = LoadPixel(up + i);
      const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
      a = _mm_add_epi8(LoadPixel(x + i), mean);
      StorePixel(out + i, a);
    }
    break;
  }
  case Paeth: {
    // In 16-bit lanes: p = a + b - c, and the distances of p to a, b and c.
    const __m128i bytes = _mm_set1_epi16(0xFF);
    __m128i a = zero, c = zero;
    for (std::size_t i = 0; i < size; i += Bpp) {
      const __m128i b = _mm_unpacklo_epi8(LoadPixel(up + i), zero);
      const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
      const __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
      const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
      // a before b before c when distances tie.
      __m128i predicted = Select(_mm_cmpeq_epi16(pb, least), b, c);
      predicted = Select(_mm_cmpeq_epi16(pa, least), a, predicted);
      a = _mm_and_si128(_mm_add_epi16(_mm_unpacklo_epi8(LoadPixel(x + i), zero), predicted), bytes);
      StorePixel(out + i, _mm_packus_epi16(a, a));
      c = b;
    }
    break;
  }
  default: break;
  }
}

#endif

#if defined(__SSE2__) && defined(__GNUC__)
// Three-operand instructions spare the register copies of the serial loops.
__attribute__((target_clones("avx2", "default")))
#endif
void UnfilterRow(std::uint8_t filter, const std::uint8_t* x, const std::uint8_t* up, std::size_t size, int bpp) {
#if defined(__SSE2__)
  if (bpp == 3)
    return UnfilterPixels<3>(filter, x, up, size);
  if (bpp == 4)
    return UnfilterPixels<4>(filter, x, up, size);
#endif
  UnfilterBytes(filter, x, up, size, bpp);
}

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
  const std::unique_ptr<libdeflate_decompressor, TFreeDecompressor> inflater(libdeflate_alloc_decompressor());
  if (!inflater)
    return std::nullopt;
  std::size_t used = 0, made = 0;
  if (libdeflate_zlib_decompress_ex(inflater.get(), stream.data(), stream.size(), filtered.get(), size, &used, &made) !=
          LIBDEFLATE_SUCCESS ||
      used != stream.size() || made != size)
    return std::nullopt;
  for (std::size_t y = 0; y < std::size_t(height); ++y)
    if (filtered[y * (rowBytes + 1)] > Paeth)
      return std::nullopt;
  return TPngWhole(std::move(filtered), rowBytes, channels);
}

const std::uint8_t* TPngWhole::NextRow() {
  std::uint8_t* row = FFiltered.get() + std::size_t(FNext) * (FRowBytes + 1);
  const std::uint8_t* up = FNext == 0 ? FZeros.data() : row - FRowBytes - 1;
  ++FNext;
  UnfilterRow(row[0], row + 1, up, FRowBytes, FChannels);
  return row;
}
