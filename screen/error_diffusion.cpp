// Error diffusion within the attribute grid. Cells are done in screen order,
// the pixels of a cell row by row; a pixel takes the nearer colour of its
// cell's pair and passes its error (target minus shown colour, times the
// strength) on to pixels not yet done. Each cell tries the few pairs that
// best span its targets (source plus the error carried in) and keeps the one
// whose dithered pixels leave the least squared error. A pixel that is
// exactly a colour of its cell's pair shows that colour and ends the error
// that reached it, so flat areas of Spectrum colours stay flat.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "screen/method_cells.h"

namespace {

constexpr int Width = TWorkImage::ScreenWidth;
constexpr int Height = TWorkImage::ScreenHeight;
// Pairs dithered per cell, chosen by how well each spans the cell's targets.
constexpr int Candidates = 3;
static_assert(Candidates == 3, "Dither is instantiated for one to three pairs");

struct TWeight {
  int Dx, Dy;
  float Share;
};
constexpr TWeight FloydWeights[] = {{1, 0, 7 / 16.0f}, {-1, 1, 3 / 16.0f}, {0, 1, 5 / 16.0f}, {1, 1, 1 / 16.0f}};
constexpr TWeight AtkinsonWeights[] = {{1, 0, 0.125f}, {2, 0, 0.125f}, {-1, 1, 0.125f},
                                       {0, 1, 0.125f}, {1, 1, 0.125f}, {0, 2, 0.125f}};

using TVec = std::array<float, 3>;
// The three values of a TVec and a zero, as one vector for the dithering
// itself (the same operations per value).
using TLane = float __attribute__((vector_size(16)));
TLane Lanes(const TVec& v) { return TLane{v[0], v[1], v[2], 0.0f}; }

// The error carried into a cell and its borders: rows 0-9, columns -2 to 9
// of the cell (stored from column 0).
constexpr int LocalWidth = 12, LocalHeight = 10, LocalLeft = 2;
using TLocal = std::array<std::array<TLane, LocalWidth>, LocalHeight>;

// The whole picture's carried error, with two columns and rows of margin.
class TErrorField {
public:
  TErrorField() : FCells(std::size_t(Stride) * (Height + 2)) {}
  void Load(int x0, int y0, TLocal& local) const {
    for (int r = 0; r < LocalHeight; ++r)
      for (int c = 0; c < LocalWidth; ++c)
        local[r][c] = FCells[Index(x0 + c - LocalLeft, y0 + r)];
  }
  void Store(int x0, int y0, const TLocal& local) {
    for (int r = 0; r < LocalHeight; ++r)
      for (int c = 0; c < LocalWidth; ++c)
        FCells[Index(x0 + c - LocalLeft, y0 + r)] = local[r][c];
  }

private:
  static constexpr int Stride = Width + 4;
  static std::size_t Index(int x, int y) { return std::size_t(y) * Stride + std::size_t(x + 2); }
  std::vector<TLane> FCells;
};

// The squared distances from t to a and to b, each summed as (x + y) + z:
// the two sums side by side in one vector.
[[gnu::always_inline]] inline void Distances2(TLane t, TLane a, TLane b, float& toA, float& toB) {
  const TLane da = (t - a) * (t - a), db = (t - b) * (t - b);
  const TLane low = __builtin_shufflevector(da, db, 0, 4, 1, 5);   // a0 b0 a1 b1
  const TLane high = __builtin_shufflevector(da, db, 2, 6, 3, 7);  // a2 b2 a3 b3
  const TLane sums = (low + __builtin_shufflevector(low, low, 2, 3, 0, 1)) + high;
  toA = sums[0];
  toB = sums[1];
}

// Linear light to the power 3/4. Atkinson passes on only 6/8 of each
// error, so a target closer than 1/8 of the way to a colour of its pair
// never gets a dot of the other: in linear light that swallowed the dark
// tones (1/8 of full light is a mid grey to the eye). Compressed, the lost
// range is smaller where the eye sees most, and a dithered mix of two
// colours lands far nearer their mean in light than it does in CIELAB.
float Compress(float linear) {
  const float root = std::sqrt(std::max(linear, 0.0f));
  return root * std::sqrt(root);
}

// How badly the segment between two colours can stand for a set of
// targets (their mean and scatter): squared distance from the line, plus how
// far beyond either end the mean lies.
// A segment: its first end, its direction and the direction's squared
// length, worked out once per pair.
struct TSpan {
  TVec A, U;
  float Len2;
  TSpan(const TVec& a, const TVec& b) : A(a), U{b[0] - a[0], b[1] - a[1], b[2] - a[2]} {
    Len2 = U[0] * U[0] + U[1] * U[1] + U[2] * U[2];
  }
};

float SpanCost(const TVec& mean, const std::array<float, 6>& scatter, float count, const TSpan& span) {
  const TVec& a = span.A;
  const TVec& u = span.U;
  const float len2 = span.Len2;
  const TVec v{mean[0] - a[0], mean[1] - a[1], mean[2] - a[2]};
  const float trace = scatter[0] + scatter[3] + scatter[5];
  const float v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (len2 == 0)
    return trace + count * v2;
  // scatter holds xx, xy, xz, yy, yz, zz.
  const float uSu = u[0] * (scatter[0] * u[0] + scatter[1] * u[1] + scatter[2] * u[2]) +
                    u[1] * (scatter[1] * u[0] + scatter[3] * u[1] + scatter[4] * u[2]) +
                    u[2] * (scatter[2] * u[0] + scatter[4] * u[1] + scatter[5] * u[2]);
  const float vu = v[0] * u[0] + v[1] * u[1] + v[2] * u[2];
  const float t = vu / len2;
  const float beyond = t < 0 ? t : t > 1 ? t - 1 : 0;
  return trace - uSu / len2 + count * (v2 - vu * t) + count * beyond * beyond * len2;
}

// Dithers one cell with each of count pairs, from the source values (base)
// and the error carried in (trials[k], which takes the error passed on);
// sets errors[k] to the squared error and masks[k]. A pixel that is exactly
// a colour of the pair shows it and ends the error that reached it. The
// pairs go pixel by pixel side by side: each is one long chain of dependent
// steps, and side by side the processor works on them at once.
template <const auto& Weights, int Count>
void Dither(const std::array<TLane, 64>& base, const std::array<int, 64>& exactIds, const TPair* pairs,
            const TLane* firsts, const TLane* seconds, bool clamp, TLane ceiling, float share, TLocal* trials,
            std::uint64_t* masks, float* errors) {
  for (int k = 0; k < Count; ++k)
    masks[k] = 0, errors[k] = 0;
  // Each row, the pairs and the weights unrolled, so the weights' targets
  // and the left edge's rule are constants.
  for (int r = 0; r < 8; ++r) {
    // The share for the next pixel of the row, added last as in the
    // field: kept in a register, it need not wait for a store and a load.
    TLane carry[Count] = {};
#pragma GCC unroll 8
    for (int x = 0; x < 8; ++x) {
      const int i = r * 8 + x, c = x + LocalLeft;
      const int exact = exactIds[i];
#pragma GCC unroll 4
      for (int k = 0; k < Count; ++k) {
        TLocal& trial = trials[k];
        TLane target = base[i] + (x == 0 ? trial[r][c] : trial[r][c] + carry[k]);
        carry[k] = TLane{};
        if (clamp) {
          target = target < 0.0f ? TLane{} : target;
          target = target > ceiling ? ceiling : target;
        }
        const TPair pair = pairs[k];
        if (exact >= 0 && (exact == pair.First || exact == pair.Second)) {
          if (exact == pair.Second)
            masks[k] |= std::uint64_t(1) << i;
          continue;
        }
        float d1, d2;
        Distances2(target, firsts[k], seconds[k], d1, d2);
        const bool isSecond = d2 < d1;
        if (isSecond)
          masks[k] |= std::uint64_t(1) << i;
        errors[k] += isSecond ? d2 : d1;
        const TLane passed = (target - (isSecond ? seconds[k] : firsts[k])) * share;
#pragma GCC unroll 8
        for (const TWeight& w : Weights) {
          int dx = w.Dx;
          // A pixel of the cell on the left is done: its share goes straight down.
          if (c + dx < LocalLeft && r + w.Dy < 8)
            dx = 0;
          if (w.Dy == 0 && dx == 1 && x < 7)
            carry[k] = passed * w.Share;
          else
            trial[r + w.Dy][c + dx] += passed * w.Share;
        }
      }
    }
  }
}

}  // namespace

TCellChoices DiffusedCells(const TSourcePlanes& source, const TAllowed& allowed, TDiffusion kind, int strength,
                           TErrorSpace space, TCellRows rows) {
  const auto& ids = IdColours();
  const bool compressed = space == TErrorSpace::Compressed;
  // The compressed space is stretched so that plain distances in it weigh
  // green twice and blue half, as the eye's lightness does: that scored
  // better there (in linear light it made Floyd-Steinberg's flat art at
  // 11 spd worse).
  const TVec scale = compressed ? TVec{1.0f, std::sqrt(2.0f), std::sqrt(0.5f)} : TVec{1.0f, 1.0f, 1.0f};
  auto palette = space == TErrorSpace::Lab ? ids.Lab : ids.Linear;
  if (compressed)
    for (auto& colour : palette)
      for (int c = 0; c < 3; ++c)
        colour[c] = Compress(colour[c]) * scale[c];
  const auto& planes = space == TErrorSpace::Lab ? source.Lab : source.Linear;
  // In light no target lies beyond black or full light: error past them
  // could never be shown, only smear into the next pixels.
  const bool clamp = space != TErrorSpace::Lab;
  const TLane ceiling = Lanes(scale);
  const float share = strength / 100.0f;

  std::vector<TSpan> spans;
  for (const TPair pair : allowed.Pairs)
    spans.emplace_back(palette[pair.First], palette[pair.Second]);

  TErrorField field;
  TCellChoices cells;
  // The error carried in, and each pair's trial of the cell.
  TLocal start, trials[Candidates];
  for (int k = rows.First * CellColumns; k < (rows.First + rows.Count) * CellColumns; ++k) {
    const int x0 = (k % CellColumns) * 8, y0 = (k / CellColumns) * 8;
    field.Load(x0, y0, start);

    // The targets as the cell starts, for choosing the pairs to try.
    TVec mean{};
    std::array<TVec, 64> targets;
    std::array<TLane, 64> base{};
    std::array<int, 64> exactIds;
    // The source values a row of eight at a time, so the square roots of
    // the compressed space go eight at once.
    for (int r = 0; r < 8; ++r) {
      const std::size_t p0 = std::size_t(PixelOf(k, r * 8));
      float row[3][8];
      for (int c = 0; c < 3; ++c)
        for (int x = 0; x < 8; ++x)
          row[c][x] = compressed ? Compress(planes[c][p0 + std::size_t(x)]) * scale[c] : planes[c][p0 + std::size_t(x)];
      for (int x = 0; x < 8; ++x)
        base[r * 8 + x] = TLane{row[0][x], row[1][x], row[2][x], 0.0f};
    }
    for (int i = 0; i < 64; ++i) {
      const std::size_t p = std::size_t(PixelOf(k, i));
      exactIds[i] = source.ExactId[p];
      for (int c = 0; c < 3; ++c) {
        targets[i][c] = base[i][c] + (exactIds[i] >= 0 ? 0.0f : start[i / 8][i % 8 + LocalLeft][c]);
        mean[c] += targets[i][c] / 64.0f;
      }
    }
    std::array<float, 6> scatter{};
    for (const TVec& t : targets) {
      const TVec d{t[0] - mean[0], t[1] - mean[1], t[2] - mean[2]};
      scatter[0] += d[0] * d[0], scatter[1] += d[0] * d[1], scatter[2] += d[0] * d[2];
      scatter[3] += d[1] * d[1], scatter[4] += d[1] * d[2], scatter[5] += d[2] * d[2];
    }
    std::array<std::pair<float, int>, Candidates> shortlist;
    shortlist.fill({std::numeric_limits<float>::infinity(), -1});
    for (std::size_t p = 0; p < allowed.Pairs.size(); ++p) {
      const float cost = SpanCost(mean, scatter, 64.0f, spans[p]);
      // Kept sorted; a later pair of equal cost stays behind.
      if (cost < shortlist.back().first) {
        std::size_t at = Candidates - 1;
        for (; at > 0 && cost < shortlist[at - 1].first; --at)
          shortlist[at] = shortlist[at - 1];
        shortlist[at] = {cost, int(p)};
      }
    }

    int count = 0;
    TPair pairs[Candidates];
    TLane firsts[Candidates], seconds[Candidates];
    for (const auto& [cost, p] : shortlist) {
      if (p < 0)
        continue;
      pairs[count] = allowed.Pairs[std::size_t(p)];
      firsts[count] = Lanes(palette[pairs[count].First]);
      seconds[count] = Lanes(palette[pairs[count].Second]);
      trials[count] = start;
      ++count;
    }
    std::uint64_t masks[Candidates];
    float errors[Candidates];
    const bool atkinson = kind == TDiffusion::Atkinson;
    switch (count) {
    case 1:
      (atkinson ? Dither<AtkinsonWeights, 1> : Dither<FloydWeights, 1>)(base, exactIds, pairs, firsts, seconds, clamp,
                                                                        ceiling, share, trials, masks, errors);
      break;
    case 2:
      (atkinson ? Dither<AtkinsonWeights, 2> : Dither<FloydWeights, 2>)(base, exactIds, pairs, firsts, seconds, clamp,
                                                                        ceiling, share, trials, masks, errors);
      break;
    case Candidates:
      (atkinson ? Dither<AtkinsonWeights, Candidates> : Dither<FloydWeights, Candidates>)(base, exactIds, pairs, firsts,
                                                                                          seconds, clamp, ceiling,
                                                                                          share, trials, masks, errors);
      break;
    }
    // The least error wins, the earlier pair on a tie.
    int chosen = -1;
    for (int j = 0; j < count; ++j)
      if (chosen < 0 || errors[j] < errors[chosen])
        chosen = j;
    TLocal* best = &start;
    if (chosen >= 0) {
      best = &trials[chosen];
      cells[std::size_t(k)] = {pairs[chosen].First, pairs[chosen].Second, masks[chosen]};
    }
    // Error that would leave the picture is dropped.
    if (x0 + 8 >= Width)
      for (auto& row : *best)
        for (int c = 8 + LocalLeft; c < LocalWidth; ++c)
          row[c] = TLane{};
    if (y0 + 8 >= Height)
      for (int r = 8; r < LocalHeight; ++r)
        (*best)[r].fill(TLane{});
    if (x0 == 0)
      for (auto& row : *best)
        for (int c = 0; c < LocalLeft; ++c)
          row[c] = TLane{};
    field.Store(x0, y0, *best);
  }
  return cells;
}
