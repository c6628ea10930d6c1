// Eight pixels of a cell row drawn from its ink bits: ink where a bit is set,
// paper elsewhere. Pixel i takes bit i (LeftBit 0, the mapper's ink masks) or
// bit 7 - i (LeftBit 7, the order of screen memory).
#pragma once

#include "colour/common.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

template <int LeftBit>
inline void DrawCellRow(TColour* out, unsigned bits, TColour ink, TColour paper) {
  static_assert(LeftBit == 0 || LeftBit == 7);
#if defined(__SSE2__)
  // Four pixels at a time: each lane picks ink where its bit is set.
  const __m128i set = _mm_set1_epi32(int(bits));
  const __m128i inkV = _mm_set1_epi32(int(ink));
  const __m128i paperV = _mm_set1_epi32(int(paper));
  const __m128i first = LeftBit == 0 ? _mm_setr_epi32(1, 2, 4, 8) : _mm_setr_epi32(128, 64, 32, 16);
  const __m128i second = LeftBit == 0 ? _mm_setr_epi32(16, 32, 64, 128) : _mm_setr_epi32(8, 4, 2, 1);
  const auto pick = [&](__m128i weights) {
    const __m128i isInk = _mm_cmpeq_epi32(_mm_and_si128(set, weights), weights);
    return _mm_or_si128(_mm_and_si128(isInk, inkV), _mm_andnot_si128(isInk, paperV));
  };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pick(first));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), pick(second));
#else
  for (int i = 0; i < 8; ++i)
    out[i] = bits >> (LeftBit == 0 ? i : 7 - i) & 1 ? ink : paper;
#endif
}
