// The best undithered screen: every cell takes the pair whose nearer colour
// is closest to each of its pixels in sum, every pixel its nearer colour.
// Ties go to the earlier pair and to the pair's first colour. Closeness is
// CIE94 (graphic arts weights, the pixel as reference): nearly CIEDE2000 for
// these choices, at a fraction of the cost.
#include <algorithm>
#include <cmath>
#include <limits>

#include "screen/method_cells.h"

TCellChoices UnditheredCells(const TSourcePlanes& source, const TAllowed& allowed) {
  const auto& ids = IdColours();
  // Each pixel's distance to every allowed colour, by id.
  std::array<std::vector<float>, SpectrumIdCount> distance;
  // Per pixel: chroma and the squared reciprocals of the CIE94 weights.
  std::vector<float> chroma(PixelCount), chromaWeight(PixelCount), hueWeight(PixelCount);
  const float* __restrict l = source.Lab[0].data();
  const float* __restrict a = source.Lab[1].data();
  const float* __restrict b = source.Lab[2].data();
  for (std::size_t i = 0; i < PixelCount; ++i) {
    chroma[i] = std::sqrt(a[i] * a[i] + b[i] * b[i]);
    const float sC = 1.0f + 0.045f * chroma[i], sH = 1.0f + 0.015f * chroma[i];
    chromaWeight[i] = 1.0f / (sC * sC);
    hueWeight[i] = 1.0f / (sH * sH);
  }
  for (int id : allowed.Ids) {
    const auto& lab = ids.Lab[std::size_t(id)];
    const float idChroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    distance[std::size_t(id)].resize(PixelCount);
    float* __restrict d = distance[std::size_t(id)].data();
    const float* __restrict c = chroma.data();
    const float* __restrict wC = chromaWeight.data();
    const float* __restrict wH = hueWeight.data();
    for (std::size_t i = 0; i < PixelCount; ++i) {
      const float dL = l[i] - lab[0], da = a[i] - lab[1], db = b[i] - lab[2];
      const float dC = c[i] - idChroma;
      const float hue2 = da * da + db * db - dC * dC;  // rounding can take it below 0
      d[i] = std::sqrt(dL * dL + dC * dC * wC[i] + (hue2 > 0.0f ? hue2 : 0.0f) * wH[i]);
    }
  }
  TCellChoices cells;
  std::array<std::array<float, 64>, SpectrumIdCount> cell;
  for (int k = 0; k < TZxConvert::CellCount; ++k) {
    for (int id : allowed.Ids)
      for (int i = 0; i < 64; ++i)
        cell[std::size_t(id)][std::size_t(i)] = distance[std::size_t(id)][std::size_t(PixelOf(k, i))];
    float bestError = std::numeric_limits<float>::infinity();
    TCellChoice& best = cells[std::size_t(k)];
    for (const TPair pair : allowed.Pairs) {
      const auto& first = cell[pair.First];
      const auto& second = cell[pair.Second];
      // Eight running sums, so the additions need not wait for each other.
      std::array<float, 8> sums{};
      for (std::size_t i = 0; i < 64; i += 8)
        for (std::size_t j = 0; j < 8; ++j)
          sums[j] += first[i + j] <= second[i + j] ? first[i + j] : second[i + j];
      const float error = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
      if (error < bestError) {
        bestError = error;
        best = {pair.First, pair.Second, 0};
      }
    }
    for (int i = 0; i < 64; ++i)
      if (cell[best.Second][std::size_t(i)] < cell[best.First][std::size_t(i)])
        best.Mask |= std::uint64_t(1) << i;
  }
  return cells;
}
