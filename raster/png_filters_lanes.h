// The vector build of the row filters (raster/png_filters.h), compiled into
// the namespace PngFiltersSpace names: once for SSE2, once with -mavx2,
// where a blend and an absolute value are one instruction and no register
// copies are needed.
#include "raster/png_filters.h"

#include <immintrin.h>

#include <cstring>

namespace PngFiltersSpace {
namespace {

enum TFilter : std::uint8_t { None, Sub, Up, Average, Paeth };

// Four bytes at p: for a pixel of three, the fourth is the next pixel's
// first (or the padding past the rows), and its lane is never used; the
// fourth written lands on a byte already read.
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
#if defined(__AVX2__)
  return _mm_blendv_epi8(no, yes, mask);
#else
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
#endif
}
__m128i Abs16(__m128i v) {
#if defined(__AVX2__)
  return _mm_abs_epi16(v);
#else
  return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
#endif
}

template <int Bpp>
void UnfilterPixels(std::uint8_t filter, const std::uint8_t* x, const std::uint8_t* up, std::size_t size) {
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
      // a before b before c when distances tie: the nearer of a and b, then
      // c only when strictly nearer still.
      const __m128i ab = Select(_mm_cmpgt_epi16(pa, pb), b, a);
      const __m128i predicted = Select(_mm_cmpgt_epi16(_mm_min_epi16(pa, pb), pc), c, ab);
      a = _mm_and_si128(_mm_add_epi16(_mm_unpacklo_epi8(LoadPixel(x + i), zero), predicted), bytes);
      StorePixel(out + i, _mm_packus_epi16(a, a));
      c = b;
    }
    break;
  }
  default: break;
  }
}

}  // namespace

// Pixels of three or four bytes.
void Unfilter(std::uint8_t filter, const std::uint8_t* x, const std::uint8_t* up, std::size_t size, int bpp) {
  if (bpp == 3)
    UnfilterPixels<3>(filter, x, up, size);
  else
    UnfilterPixels<4>(filter, x, up, size);
}

}  // namespace PngFiltersSpace
