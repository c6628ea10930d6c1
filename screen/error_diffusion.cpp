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
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "screen/method_cells.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr int Width = TWorkImage::ScreenWidth;
constexpr int Height = TWorkImage::ScreenHeight;
// Pairs dithered per cell, chosen by how well each spans the cell's targets.
constexpr int Candidates = 3;  // at most four: they go in the lanes of one vector
static_assert(Candidates <= 4);

struct TWeight {
  int Dx, Dy;
  float Share;
};
constexpr TWeight FloydWeights[] = {{1, 0, 7 / 16.0f}, {-1, 1, 3 / 16.0f}, {0, 1, 5 / 16.0f}, {1, 1, 1 / 16.0f}};
constexpr TWeight AtkinsonWeights[] = {{1, 0, 0.125f}, {2, 0, 0.125f}, {-1, 1, 0.125f},
                                       {0, 1, 0.125f}, {1, 1, 0.125f}, {0, 2, 0.125f}};

using TVec = std::array<float, 3>;
// Four floats as one vector: in the error field a colour's three values
// and a zero, in the dithering one value for each pair tried.
using TLane = float __attribute__((vector_size(16)));

// The error carried into a cell and its borders: rows 0-9, columns -2 to 9
// of the cell (stored from column 0).
constexpr int LocalWidth = 12, LocalHeight = 10, LocalLeft = 2;
using TLocal = std::array<std::array<TLane, LocalWidth>, LocalHeight>;

// The carried error of a row of cells and of the two pixel rows below it,
// with two columns of margin: all that diffusion still reads. Small enough
// to stay in the cache, and nothing to clear but the rows it moves on from.
class TErrorField {
public:
  TErrorField() : FCells(std::size_t(Stride) * LocalHeight) {}
  void Load(int x0, TLocal& local) const {
    for (int r = 0; r < LocalHeight; ++r)
      for (int c = 0; c < LocalWidth; ++c)
        local[r][c] = FCells[Index(x0 + c - LocalLeft, r)];
  }
  void Store(int x0, const TLocal& local) {
    for (int r = 0; r < LocalHeight; ++r)
      for (int c = 0; c < LocalWidth; ++c)
        FCells[Index(x0 + c - LocalLeft, r)] = local[r][c];
  }
  // On to the next row of cells: the rows below this one become its first.
  void NextRow() {
    std::copy_n(&FCells[Index(-2, 8)], 2 * Stride, &FCells[Index(-2, 0)]);
    std::fill(&FCells[Index(-2, 2)], FCells.data() + FCells.size(), TLane{});
  }

private:
  static constexpr int Stride = Width + 4;
  static std::size_t Index(int x, int y) { return std::size_t(y) * Stride + std::size_t(x + 2); }
  std::vector<TLane> FCells;
};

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

// The same for four values at once.
TLane Compress(TLane linear) {
  const TLane positive = linear > 0.0f ? linear : TLane{};
#if defined(__SSE2__)
  const TLane root = TLane(_mm_sqrt_ps(__m128(positive)));
  return root * TLane(_mm_sqrt_ps(__m128(root)));
#else
  TLane result;
  for (int i = 0; i < 4; ++i)
    result[i] = Compress(positive[i]);
  return result;
#endif
}

TLane Splat(float v) { return TLane{v, v, v, v}; }

// How badly the segment between two colours can stand for a set of
// targets (their mean and scatter): squared distance from the line, plus how
// far beyond either end the mean lies. Four segments at a time, a lane
// each: its first end, its direction and the direction's squared length.
struct TSpans {
  TLane A[3], U[3], Len2;
};

TLane SpanCosts(const TVec& mean, const std::array<float, 6>& scatter, float count, const TSpans& span) {
  const TLane* a = span.A;
  const TLane* u = span.U;
  const TLane v[3] = {mean[0] - a[0], mean[1] - a[1], mean[2] - a[2]};
  const float trace = scatter[0] + scatter[3] + scatter[5];
  const TLane v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // A segment of no length is its end: the lanes of one take the plain
  // distance (their length set to 1 only to keep the rest finite).
  const auto point = span.Len2 == 0;
  const TLane len2 = point ? Splat(1.0f) : span.Len2;
  // scatter holds xx, xy, xz, yy, yz, zz.
  const TLane uSu = u[0] * (scatter[0] * u[0] + scatter[1] * u[1] + scatter[2] * u[2]) +
                    u[1] * (scatter[1] * u[0] + scatter[3] * u[1] + scatter[4] * u[2]) +
                    u[2] * (scatter[2] * u[0] + scatter[4] * u[1] + scatter[5] * u[2]);
  const TLane vu = v[0] * u[0] + v[1] * u[1] + v[2] * u[2];
  const TLane t = vu / len2;
  const TLane beyond = t < 0 ? t : t > 1 ? t - 1 : TLane{};
  const TLane cost = trace - uSu / len2 + count * (v2 - vu * t) + count * beyond * beyond * len2;
  return point ? trace + count * v2 : cost;
}

// The candidate pairs side by side: lane k of each vector is pair k's (the
// fourth lane, and those of pairs not there, repeat the first pair). Each
// pair's dithering is one long chain of dependent steps; in the lanes of
// one vector the chains cost the instructions of one. Two streams of cells
// (two parts of the picture, each diffused on its own) can go side by side
// as well, in eight lanes: four for each.
using TInts = std::int32_t __attribute__((vector_size(16)));
using TLane8 = float __attribute__((vector_size(32)));
using TInts8 = std::int32_t __attribute__((vector_size(32)));
template <int Streams>
struct TLanes;
template <>
struct TLanes<1> {
  using F = TLane;
  using I = TInts;
  static void Join(F& out, const TLane (&v)[1]) { out = v[0]; }
};
template <>
struct TLanes<2> {
  using F = TLane8;
  using I = TInts8;
  // (Out through a reference: a value of eight floats returned changes the
  // calling convention between builds.)
  static void Join(F& out, const TLane (&v)[2]) { out = __builtin_shufflevector(v[0], v[1], 0, 1, 2, 3, 4, 5, 6, 7); }
};

// out = value(s) in the four lanes of each stream s.
template <int Streams, typename TValue>
[[gnu::always_inline]] inline void SplatStreams(typename TLanes<Streams>::F& out, TValue value) {
  TLane splats[Streams];
  for (int s = 0; s < Streams; ++s)
    splats[s] = Splat(value(s));
  TLanes<Streams>::Join(out, splats);
}

template <int Streams>
struct TTrio {
  typename TLanes<Streams>::F C[3];  // the three values, each for every pair
};
template <int Streams>
using TTrials = std::array<std::array<TTrio<Streams>, LocalWidth>, LocalHeight>;

// Dithers one cell of each stream with each pair of the lanes, from the
// source values (base) and the error carried in (trials, which takes the
// error passed on); sets errors and masks, lane by lane. A pixel that is
// exactly a colour of the pair (exact: its id in each stream's lanes, or -1)
// shows it and ends the error that reached it.
template <const auto& Weights, int Streams>
[[gnu::always_inline]] inline void Dither(const std::array<TTrio<Streams>, 64>& base,
                                          const std::array<typename TLanes<Streams>::I, 64>& exactIds, bool anyExact,
                                          const typename TLanes<Streams>::I& firstIds,
                                          const typename TLanes<Streams>::I& secondIds, const TTrio<Streams>& firsts,
                                          const TTrio<Streams>& seconds, bool clamp, const TTrio<Streams>& ceiling,
                                          float share, TTrials<Streams>& trial, std::uint64_t (&masks)[4 * Streams],
                                          typename TLanes<Streams>::F& errors) {
  using F = typename TLanes<Streams>::F;
  using I = typename TLanes<Streams>::I;
  // Each lane's mask, pixels 0-31 and 32-63: built off the chain of steps,
  // in the room it leaves.
  I low{}, high{};
  errors = F{};
  // Each row and the weights unrolled, so the weights' targets and the
  // left edge's rule are constants.
  for (int r = 0; r < 8; ++r) {
    // The share for the next pixel of the row, added last as in the
    // field: kept in a register, it need not wait for a store and a load.
    F carry[3] = {};
#pragma GCC unroll 8
    for (int x = 0; x < 8; ++x) {
      const int i = r * 8 + x, c = x + LocalLeft;
      F target[3];
      for (int v = 0; v < 3; ++v) {
        target[v] = base[i].C[v] + (x == 0 ? trial[r][c].C[v] : trial[r][c].C[v] + carry[v]);
        if (clamp) {
          target[v] = target[v] < 0.0f ? F{} : target[v];
          target[v] = target[v] > ceiling.C[v] ? ceiling.C[v] : target[v];
        }
      }
      // Squared distances to each colour, summed as (x + y) + z.
      F toFirst, toSecond;
      {
        const F f0 = target[0] - firsts.C[0], f1 = target[1] - firsts.C[1], f2 = target[2] - firsts.C[2];
        const F s0 = target[0] - seconds.C[0], s1 = target[1] - seconds.C[1], s2 = target[2] - seconds.C[2];
        toFirst = (f0 * f0 + f1 * f1) + f2 * f2;
        toSecond = (s0 * s0 + s1 * s1) + s2 * s2;
      }
      I isSecond = toSecond < toFirst;
      F passedMask = F(I{} - 1);  // all ones: every lane passes its error on
      // (An id of -1 matches no pair, so such lanes keep their choice.)
      if (anyExact && (Streams > 1 || exactIds[i][0] >= 0)) {
        const I exact = exactIds[i];
        const I hitSecond = secondIds == exact, hit = (firstIds == exact) | hitSecond;
        isSecond = hit ? hitSecond : isSecond;
        passedMask = F(~hit);
      }
      const I keep = I(passedMask);
      errors += F(I(isSecond ? toSecond : toFirst) & keep);
      (r < 4 ? low : high) |= isSecond & std::int32_t(1u << (i % 32));
      F passed[3];
      for (int v = 0; v < 3; ++v)
        passed[v] = F(I((target[v] - (isSecond ? seconds.C[v] : firsts.C[v])) * share) & keep);
      carry[0] = carry[1] = carry[2] = F{};
#pragma GCC unroll 8
      for (const TWeight& w : Weights) {
        int dx = w.Dx;
        // A pixel of the cell on the left is done: its share goes straight down.
        if (c + dx < LocalLeft && r + w.Dy < 8)
          dx = 0;
        for (int v = 0; v < 3; ++v) {
          if (w.Dy == 0 && dx == 1 && x < 7)
            carry[v] = passed[v] * w.Share;
          else
            trial[r + w.Dy][c + dx].C[v] += passed[v] * w.Share;
        }
      }
    }
  }
  for (int k = 0; k < 4 * Streams; ++k)
    masks[k] = std::uint64_t(std::uint32_t(high[k])) << 32 | std::uint32_t(low[k]);
}

// What diffusing takes from the settings, the same for every cell.
struct TDiffusionSetup {
  bool Compressed, Clamp;
  TVec Scale;
  std::array<TVec, SpectrumIdCount> Palette;
  const std::array<std::vector<float>, 3>* Planes;
  float Share;
  // The pairs' segments by fours, the last four filled up with the last pair.
  std::vector<TSpans> Spans;
};

TDiffusionSetup Setup(const TSourcePlanes& source, const TAllowed& allowed, int strength, TErrorSpace space) {
  const auto& ids = IdColours();
  TDiffusionSetup d;
  d.Compressed = space == TErrorSpace::Compressed;
  // The compressed space is stretched so that plain distances in it weigh
  // green twice and blue half, as the eye's lightness does: that scored
  // better there (in linear light it made Floyd-Steinberg's flat art at
  // 11 spd worse).
  d.Scale = d.Compressed ? TVec{1.0f, std::sqrt(2.0f), std::sqrt(0.5f)} : TVec{1.0f, 1.0f, 1.0f};
  d.Palette = space == TErrorSpace::Lab ? ids.Lab : ids.Linear;
  if (d.Compressed)
    for (auto& colour : d.Palette)
      for (int c = 0; c < 3; ++c)
        colour[c] = Compress(colour[c]) * d.Scale[c];
  d.Planes = space == TErrorSpace::Lab ? &source.Lab : &source.Linear;
  // In light no target lies beyond black or full light: error past them
  // could never be shown, only smear into the next pixels.
  d.Clamp = space != TErrorSpace::Lab;
  d.Share = strength / 100.0f;
  d.Spans.resize((allowed.Pairs.size() + 3) / 4);
  for (std::size_t p = 0; p < d.Spans.size() * 4 && !allowed.Pairs.empty(); ++p) {
    const TPair pair = allowed.Pairs[std::min(p, allowed.Pairs.size() - 1)];
    const TVec& a = d.Palette[pair.First];
    const TVec& b = d.Palette[pair.Second];
    const TVec u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    TSpans& span = d.Spans[p / 4];
    for (int c = 0; c < 3; ++c) {
      span.A[c][p % 4] = a[std::size_t(c)];
      span.U[c][p % 4] = u[std::size_t(c)];
    }
    span.Len2[p % 4] = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
  }
  return d;
}

// One cell of a stream made ready to dither: its source values, exact ids
// and the pairs to try, from the error carried in (start).
struct TCellSetup {
  std::array<TLane, 64> Base;
  std::array<int, 64> ExactIds;
  bool AnyExact;
  int Count;  // pairs to try
  TPair Pairs[Candidates];
};

void PrepareCell(const TDiffusionSetup& d, const TSourcePlanes& source, const TAllowed& allowed, int k,
                 const TLocal& start, TCellSetup& cell) {
  const auto& planes = *d.Planes;
  // The source values a row of eight at a time, so the square roots of
  // the compressed space go four at once.
  for (int r = 0; r < 8; ++r) {
    const std::size_t p0 = std::size_t(PixelOf(k, r * 8));
    float row[3][8];
    for (int c = 0; c < 3; ++c) {
      std::copy_n(&planes[c][p0], 8, row[c]);
      if (d.Compressed)
        for (int x = 0; x < 8; x += 4) {
          TLane v;
          std::memcpy(&v, &row[c][x], sizeof v);
          v = Compress(v) * d.Scale[c];
          std::memcpy(&row[c][x], &v, sizeof v);
        }
    }
    for (int x = 0; x < 8; ++x)
      cell.Base[r * 8 + x] = TLane{row[0][x], row[1][x], row[2][x], 0.0f};
  }
  // The targets as the cell starts, for choosing the pairs to try: the
  // three values side by side in one vector, each worked out as one at a
  // time.
  std::array<TLane, 64> targets;
  TLane sum{};
  cell.AnyExact = false;
  for (int i = 0; i < 64; ++i) {
    cell.ExactIds[i] = source.ExactId[std::size_t(PixelOf(k, i))];
    cell.AnyExact |= cell.ExactIds[i] >= 0;
    targets[i] = cell.Base[i] + (cell.ExactIds[i] >= 0 ? TLane{} : start[i / 8][i % 8 + LocalLeft]);
    sum += targets[i] / 64.0f;
  }
  const TVec mean{sum[0], sum[1], sum[2]};
  // scatter holds xx, xy, xz, yy, yz, zz: the squares and the products
  // with the next value round.
  TLane squares{}, products{};
  for (const TLane& t : targets) {
    const TLane dt = t - sum;
    squares += dt * dt;
    products += dt * __builtin_shufflevector(dt, dt, 1, 2, 0, 3);
  }
  const std::array<float, 6> scatter{squares[0], products[0], products[2], squares[1], products[1], squares[2]};
  std::array<std::pair<float, int>, Candidates> shortlist;
  shortlist.fill({std::numeric_limits<float>::infinity(), -1});
  TLane costs{};
  for (std::size_t p = 0; p < allowed.Pairs.size(); ++p) {
    if (p % 4 == 0)
      costs = SpanCosts(mean, scatter, 64.0f, d.Spans[p / 4]);
    const float cost = costs[p % 4];
    // Kept sorted; a later pair of equal cost stays behind.
    if (cost < shortlist.back().first) {
      std::size_t at = Candidates - 1;
      for (; at > 0 && cost < shortlist[at - 1].first; --at)
        shortlist[at] = shortlist[at - 1];
      shortlist[at] = {cost, int(p)};
    }
  }
  cell.Count = 0;
  for (const auto& [cost, p] : shortlist)
    if (p >= 0)
      cell.Pairs[cell.Count++] = allowed.Pairs[std::size_t(p)];
  // Costs that are not numbers shortlist nothing: a cell still has a pair.
  if (cell.Count == 0)
    cell.Pairs[cell.Count++] = allowed.Pairs.front();
}

// Diffuses Streams runs of rows of cells side by side, each from no error
// carried in; the runs are equally long, and there are pairs to try.
template <int Streams>
[[gnu::always_inline]] inline void Diffuse(const TSourcePlanes& source, const TAllowed& allowed, TDiffusion kind,
                                           const TDiffusionSetup& d, const std::array<TCellRows, Streams>& runs,
                                           TCellChoices& cells) {
  using F = typename TLanes<Streams>::F;
  using I = typename TLanes<Streams>::I;
  std::array<TErrorField, Streams> fields;
  // Per stream the error carried in (and then passed on), the pairs'
  // trials of the cells side by side.
  std::array<TLocal, Streams> starts;
  std::array<TCellSetup, Streams> setups;
  TTrials<Streams> trials;
  std::array<TTrio<Streams>, 64> base;
  std::array<I, 64> exactIds;
  TTrio<Streams> ceiling;
  for (int c = 0; c < 3; ++c)
    SplatStreams<Streams>(ceiling.C[c], [&](int) { return d.Scale[std::size_t(c)]; });
  const int count = runs[0].Count * CellColumns;
  for (int n = 0; n < count; ++n) {
    const int x0 = (n % CellColumns) * 8;
    bool anyExact = false;
    for (int s = 0; s < Streams; ++s) {
      fields[std::size_t(s)].Load(x0, starts[std::size_t(s)]);
      PrepareCell(d, source, allowed, runs[std::size_t(s)].First * CellColumns + n, starts[std::size_t(s)],
                  setups[std::size_t(s)]);
      anyExact |= setups[std::size_t(s)].AnyExact;
    }
    // Lane k of stream s for pair k; the lanes past its count repeat its first pair.
    // (Laid out in plain arrays first: GCC takes vectors set lane by lane
    // for unset.)
    std::int32_t ids[2][4 * Streams];
    float values[2][3][4 * Streams];
    for (int s = 0; s < Streams; ++s) {
      const TCellSetup& setup = setups[std::size_t(s)];
      for (int lane = 0; lane < 4; ++lane) {
        const TPair pair = setup.Pairs[lane < setup.Count ? lane : 0];
        ids[0][4 * s + lane] = pair.First;
        ids[1][4 * s + lane] = pair.Second;
        for (int c = 0; c < 3; ++c) {
          values[0][c][4 * s + lane] = d.Palette[pair.First][c];
          values[1][c][4 * s + lane] = d.Palette[pair.Second][c];
        }
      }
    }
    I firstIds, secondIds;
    TTrio<Streams> firsts, seconds;
    std::memcpy(&firstIds, ids[0], sizeof firstIds);
    std::memcpy(&secondIds, ids[1], sizeof secondIds);
    for (int c = 0; c < 3; ++c) {
      std::memcpy(&firsts.C[c], values[0][c], sizeof firsts.C[c]);
      std::memcpy(&seconds.C[c], values[1][c], sizeof seconds.C[c]);
    }
    for (int i = 0; i < 64; ++i)
      for (int c = 0; c < 3; ++c)
        SplatStreams<Streams>(base[std::size_t(i)].C[c],
                              [&](int s) { return setups[std::size_t(s)].Base[std::size_t(i)][c]; });
    if (anyExact)
      for (int i = 0; i < 64; ++i)
        for (int s = 0; s < Streams; ++s)
          for (int lane = 0; lane < 4; ++lane)
            exactIds[std::size_t(i)][4 * s + lane] = setups[std::size_t(s)].ExactIds[std::size_t(i)];
    for (int r = 0; r < LocalHeight; ++r)
      for (int c = 0; c < LocalWidth; ++c)
        for (int v = 0; v < 3; ++v)
          SplatStreams<Streams>(trials[r][c].C[v], [&](int s) { return starts[std::size_t(s)][r][c][v]; });
    std::uint64_t masks[4 * Streams];
    F errors;
    // (Called directly, so each is built into this function's build.)
    if (kind == TDiffusion::Atkinson)
      Dither<AtkinsonWeights, Streams>(base, exactIds, anyExact, firstIds, secondIds, firsts, seconds, d.Clamp, ceiling,
                                       d.Share, trials, masks, errors);
    else
      Dither<FloydWeights, Streams>(base, exactIds, anyExact, firstIds, secondIds, firsts, seconds, d.Clamp, ceiling,
                                    d.Share, trials, masks, errors);
    for (int s = 0; s < Streams; ++s) {
      const TCellSetup& setup = setups[std::size_t(s)];
      const int k = runs[std::size_t(s)].First * CellColumns + n, y0 = (k / CellColumns) * 8;
      TLocal& start = starts[std::size_t(s)];
      // The least error wins, the earlier pair on a tie.
      int chosen = 0;
      for (int j = 1; j < setup.Count; ++j)
        if (errors[4 * s + j] < errors[4 * s + chosen])
          chosen = j;
      const int lane = 4 * s + chosen;
      cells[std::size_t(k)] = {setup.Pairs[chosen].First, setup.Pairs[chosen].Second, masks[lane]};
      for (int r = 0; r < LocalHeight; ++r)
        for (int c = 0; c < LocalWidth; ++c)
          start[r][c] = TLane{trials[r][c].C[0][lane], trials[r][c].C[1][lane], trials[r][c].C[2][lane], 0.0f};
      // Error that would leave the picture is dropped.
      if (x0 + 8 >= Width)
        for (auto& row : start)
          for (int c = 8 + LocalLeft; c < LocalWidth; ++c)
            row[c] = TLane{};
      if (y0 + 8 >= Height)
        for (int r = 8; r < LocalHeight; ++r)
          start[r].fill(TLane{});
      if (x0 == 0)
        for (auto& row : start)
          for (int c = 0; c < LocalLeft; ++c)
            row[c] = TLane{};
      fields[std::size_t(s)].Store(x0, start);
      if (x0 + 8 >= Width)
        fields[std::size_t(s)].NextRow();
    }
  }
}

// Two streams side by side want eight lanes in one register: built for
// AVX2, and taken one after the other on processors without it (the same
// result either way).
Avx2Build void DiffuseTwo(const TSourcePlanes& source, const TAllowed& allowed, TDiffusion kind,
                          const TDiffusionSetup& d, const std::array<TCellRows, 2>& runs, TCellChoices& cells) {
  Diffuse<2>(source, allowed, kind, d, runs, cells);
}

}  // namespace

TCellChoices DiffusedCells(const TSourcePlanes& source, const TAllowed& allowed, TDiffusion kind, int strength,
                           TErrorSpace space, TCellRows rows) {
  TCellChoices cells;
  if (!allowed.Pairs.empty())
    Diffuse<1>(source, allowed, kind, Setup(source, allowed, strength, space), {rows}, cells);
  return cells;
}

bool DiffusesSideBySide() { return HasAvx2; }

TCellChoices DiffusedCells(const TSourcePlanes& source, const TAllowed& allowed, TDiffusion kind, int strength,
                           TErrorSpace space, TCellRows first, TCellRows second) {
  TCellChoices cells;
  if (allowed.Pairs.empty())
    return cells;
  const TDiffusionSetup d = Setup(source, allowed, strength, space);
  if (HasAvx2 && first.Count == second.Count) {
    DiffuseTwo(source, allowed, kind, d, {first, second}, cells);
  } else {
    Diffuse<1>(source, allowed, kind, d, {first}, cells);
    Diffuse<1>(source, allowed, kind, d, {second}, cells);
  }
  return cells;
}
