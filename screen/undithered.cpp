// The best undithered screen: every cell takes the pair whose nearer colour
// is closest to each of its pixels in sum, every pixel its nearer colour.
// Ties go to the earlier pair and to the pair's first colour. Closeness is
// CIE94 (graphic arts weights, the pixel as reference): nearly CIEDE2000 for
// these choices, at a fraction of the cost.
#include <algorithm>
#include <cmath>
#include <limits>

#include "screen/method_cells.h"

WideClones TCellChoices UnditheredCells(const TSourcePlanes& source, const TAllowed& allowed, TCellRows rows) {
  const auto& ids = IdColours();
  // The allowed colours' CIELAB and chroma.
  std::array<std::array<float, 4>, SpectrumIdCount> colours{};
  for (int id : allowed.Ids) {
    const auto& lab = ids.Lab[std::size_t(id)];
    colours[std::size_t(id)] = {lab[0], lab[1], lab[2], std::sqrt(lab[1] * lab[1] + lab[2] * lab[2])};
  }
  TCellChoices cells;
  // Per cell: its pixels' CIELAB, chroma and the squared reciprocals of the
  // CIE94 weights, and each pixel's distance to every allowed colour, by id.
  alignas(32) std::array<float, 64> l, a, b, chroma, chromaWeight, hueWeight;
  alignas(32) std::array<std::array<float, 64>, SpectrumIdCount> cell;
  for (int k = rows.First * CellColumns; k < (rows.First + rows.Count) * CellColumns; ++k) {
    for (int row = 0; row < 8; ++row) {
      const std::size_t from = std::size_t(PixelOf(k, row * 8));
      std::copy_n(&source.Lab[0][from], 8, &l[std::size_t(row * 8)]);
      std::copy_n(&source.Lab[1][from], 8, &a[std::size_t(row * 8)]);
      std::copy_n(&source.Lab[2][from], 8, &b[std::size_t(row * 8)]);
    }
    for (std::size_t i = 0; i < 64; ++i) {
      chroma[i] = std::sqrt(a[i] * a[i] + b[i] * b[i]);
      const float sC = 1.0f + 0.045f * chroma[i], sH = 1.0f + 0.015f * chroma[i];
      chromaWeight[i] = 1.0f / (sC * sC);
      hueWeight[i] = 1.0f / (sH * sH);
    }
    for (int id : allowed.Ids) {
      const auto [idL, idA, idB, idChroma] = colours[std::size_t(id)];
      float* __restrict d = cell[std::size_t(id)].data();
      for (std::size_t i = 0; i < 64; ++i) {
        const float dL = l[i] - idL, da = a[i] - idA, db = b[i] - idB;
        const float dC = chroma[i] - idChroma;
        const float hue2 = da * da + db * db - dC * dC;  // rounding can take it below 0
        d[i] = std::sqrt(dL * dL + dC * dC * chromaWeight[i] + (hue2 > 0.0f ? hue2 : 0.0f) * hueWeight[i]);
      }
    }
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
