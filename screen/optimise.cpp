// The optimiser: starts from the best undithered screen and keeps only
// changes that lower the S-CIELAB difference evaluated around them. First
// every cell is offered the pair and pattern that error diffusion gives it
// (judged on the cell against the start screen, every cell on its own, and
// the offers kept are applied together), then
// pixels a flip to their cell's other colour (judged on the 3 x 3 pixels
// around each, one after another in a cell, the most promising first; cells
// too far apart to touch take theirs in step).
//
// Judged means CIEDE2000 of the blurred colours, the measure itself in single
// precision. The screen's opponent channels are kept blurred by the S-CIELAB
// filter, and every kept flip updates them over the filter's whole span, so
// later decisions see the wide parts of the filter too. Only flips that a
// cheap linearised model of the measure expects to help are judged: that
// model alone made screens worse, so it only chooses what to try. The whole
// screen is scored at the start and at the end, and the undithered screen is
// kept unless the end is better.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "colour/scielab.h"
#include "screen/method_cells.h"

namespace {

constexpr int Width = TWorkImage::ScreenWidth;
constexpr int Height = TWorkImage::ScreenHeight;
// The neighbourhood a flip is judged on: 3 x 3 pixels.
constexpr int Near = 1;
// A cell's flips are tried best first by the model's gain, until this many
// in a row are turned down: that scored as well as trying every pixel in
// raster order, in a fifth less time; stopping at the first refusal rather
// than the third cost half a percent on photos seen small, nothing on a TV,
// and a tenth of the optimiser's time (docs/quality-measure.md).
constexpr int FlipMisses = 1;
// And at most this many are judged in a cell: busy photos kept on flipping
// (half of one's judged flips came after the eighth of their cell), and a
// picture's time stays bounded for a few thousandths of score.
constexpr int FlipsPerCell = 12;
// The error diffusion whose cells are offered as pair changes. Where the
// eye resolves fine dots (a small picture, 25 pixels a degree) the gentler
// diffusion in compressed light made better offers; seen on a TV it was
// Floyd-Steinberg at full strength in linear light (docs/quality-measure.md).
constexpr double FineDotsView = 18.0;
struct TProposal {
  TErrorSpace Space;
  int Strength;
};
TProposal ProposalFor(double samplesPerDegree) {
  return samplesPerDegree >= FineDotsView ? TProposal{TErrorSpace::Compressed, 75}
                                          : TProposal{TErrorSpace::Linear, 100};
}

// Planes are written whole before they are read, so they are not cleared
// when made (clearing them took a fiftieth of the optimiser's time).
template <typename T>
struct TUncleared : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = TUncleared<U>;
  };
  TUncleared() = default;
  template <typename U>
  TUncleared(const TUncleared<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... TArgs>
  void construct(U* p, TArgs&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<TArgs>(args)...);
  }
};
using TPlane = std::vector<float, TUncleared<float>>;
using TPlanes = std::array<TPlane, 3>;

// A cell's offer is judged on the cell alone (a one-pixel border around it
// took a twentieth more time for a few hundredths of score): rows of eight.
constexpr int WindowLanes = 8;

// Eight floats as one value: one AVX register, or two SSE ones.
using TEight = float __attribute__((vector_size(32)));
static_assert(Width % 8 == 0);

// Eight floats from or to anywhere in one move (a memcpy of them could go
// through the stack in pieces, and stall the load that followed).
using TEightAnywhere = float __attribute__((vector_size(32), aligned(alignof(float))));
[[gnu::always_inline]] inline void Load8(TEight& v, const float* p) { v = *reinterpret_cast<const TEightAnywhere*>(p); }
[[gnu::always_inline]] inline void Store8(float* p, const TEight& v) { *reinterpret_cast<TEightAnywhere*>(p) = v; }

// Sixteen floats as one value: one AVX-512 register. Only the functions
// built for AVX-512 use it: elsewhere the compiler splits such a value
// through memory.
using TSixteen = float __attribute__((vector_size(64)));
using TSixteenAnywhere = float __attribute__((vector_size(64), aligned(alignof(float))));
[[gnu::always_inline]] inline void Load16(TSixteen& v, const float* p) {
  v = *reinterpret_cast<const TSixteenAnywhere*>(p);
}
[[gnu::always_inline]] inline void Store16(float* p, const TSixteen& v) { *reinterpret_cast<TSixteenAnywhere*>(p) = v; }

// The widest values each build works in: W floats as one value.
template <int W>
struct TWide;
template <>
struct TWide<8> {
  using T = TEight;
  static void Load(T& v, const float* p) { Load8(v, p); }
  static void Store(float* p, const T& v) { Store8(p, v); }
};
template <>
struct TWide<16> {
  using T = TSixteen;
  static void Load(T& v, const float* p) { Load16(v, p); }
  static void Store(float* p, const T& v) { Store16(p, v); }
};

// The kernels below come in two builds: values of sixteen floats for
// processors with AVX-512, of eight (AVX2, or two SSE registers) for the
// others; each works every value out alike, so they give the same bits.
#if defined(TESSELLON_TARGET_BUILDS)
#define NarrowClones [[gnu::target_clones("avx2", "default")]]
#else
#define NarrowClones
#endif

// Four values side by side: the blurs sum 4 W outputs at a time in
// registers.
template <int W>
struct TBlock {
  typename TWide<W>::T V[4];
};

// sum += weight times the 4 W values from source.
template <int W>
[[gnu::always_inline]] inline void AddBlock(TBlock<W>& sum, const float* source, float weight) {
  for (int v = 0; v < 4; ++v) {
    typename TWide<W>::T value;
    TWide<W>::Load(value, source + W * v);
    sum.V[v] += weight * value;
  }
}

// sum += weight times (the 4 W values from a plus those from b).
template <int W>
[[gnu::always_inline]] inline void AddPair(TBlock<W>& sum, const float* a, const float* b, float weight) {
  for (int v = 0; v < 4; ++v) {
    typename TWide<W>::T first, second;
    TWide<W>::Load(first, a + W * v);
    TWide<W>::Load(second, b + W * v);
    sum.V[v] += weight * (first + second);
  }
}

// target[x] = sum of taps[k] * source[x + k] over a row. The blurs' taps are
// symmetric (an odd number of them), so each pair of mirrored taps takes one
// multiply.
template <int W>
[[gnu::always_inline]] inline void BlurLineBody(float* __restrict target, const float* __restrict source,
                                                const std::vector<float>& taps) {
  static_assert(Width % (4 * W) == 0);
  const std::size_t count = taps.size(), half = count / 2;
  for (int x = 0; x < Width; x += 4 * W) {
    TBlock<W> sum{};
    for (std::size_t k = 0; k < half; ++k)
      AddPair(sum, source + k + std::size_t(x), source + (count - 1 - k) + std::size_t(x), taps[k]);
    AddBlock(sum, source + half + std::size_t(x), taps[half]);
    for (int v = 0; v < 4; ++v)
      TWide<W>::Store(target + x + W * v, sum.V[v]);
  }
}
NarrowClones void BlurLine8(float* target, const float* source, const std::vector<float>& taps) {
  BlurLineBody<8>(target, source, taps);
}
Avx512Build void BlurLine16(float* target, const float* source, const std::vector<float>& taps) {
  BlurLineBody<16>(target, source, taps);
}
void BlurLine(float* target, const float* source, const std::vector<float>& taps) {
  HasAvx512 ? BlurLine16(target, source, taps) : BlurLine8(target, source, taps);
}

// target (one row) = (or += where add) the sum of weights[k] times the
// row sources[k].
template <int W>
[[gnu::always_inline]] inline void BlurColumnBody(float* __restrict target, const std::vector<const float*>& sources,
                                                  const std::vector<float>& weights, bool add) {
  const std::size_t count = weights.size(), half = count / 2;
  for (int x = 0; x < Width; x += 4 * W) {
    TBlock<W> sum{};
    for (std::size_t k = 0; k < half; ++k)
      AddPair(sum, sources[k] + x, sources[count - 1 - k] + x, weights[k]);
    AddBlock(sum, sources[half] + x, weights[half]);
    for (int v = 0; v < 4; ++v) {
      typename TWide<W>::T old{};
      if (add)
        TWide<W>::Load(old, target + x + W * v);
      TWide<W>::Store(target + x + W * v, sum.V[v] + old);
    }
  }
}
NarrowClones void BlurColumn8(float* target, const std::vector<const float*>& sources,
                              const std::vector<float>& weights, bool add) {
  BlurColumnBody<8>(target, sources, weights, add);
}
Avx512Build void BlurColumn16(float* target, const std::vector<const float*>& sources,
                              const std::vector<float>& weights, bool add) {
  BlurColumnBody<16>(target, sources, weights, add);
}
void BlurColumn(float* target, const std::vector<const float*>& sources, const std::vector<float>& weights, bool add) {
  HasAvx512 ? BlurColumn16(target, sources, weights, add) : BlurColumn8(target, sources, weights, add);
}

// Adds step times rows of Lanes kernel values (rows kernelStride apart) to
// rows of a plane (stride apart): whole rows of a fixed width, so they
// vectorise without remainders (kernels are padded with zeros).
template <int Lanes, int W>
[[gnu::always_inline]] inline void AddRowsBody(float* __restrict target, int stride, const float* __restrict kernel,
                                               int kernelStride, int rows, float step) {
  static_assert(Lanes % 8 == 0);
  for (int r = 0; r < rows; ++r) {
    float* t = target + std::ptrdiff_t(r) * stride;
    const float* k = kernel + std::ptrdiff_t(r) * kernelStride;
    for (int x = 0; x + W <= Lanes; x += W) {
      typename TWide<W>::T tv, kv;
      TWide<W>::Load(tv, t + x);
      TWide<W>::Load(kv, k + x);
      TWide<W>::Store(t + x, tv + step * kv);
    }
    if (Lanes % W != 0) {
      TEight tv, kv;
      Load8(tv, t + Lanes - 8);
      Load8(kv, k + Lanes - 8);
      Store8(t + Lanes - 8, tv + step * kv);
    }
  }
}
template <int Lanes>
NarrowClones void AddRows8(float* target, int stride, const float* kernel, int kernelStride, int rows, float step) {
  AddRowsBody<Lanes, 8>(target, stride, kernel, kernelStride, rows, step);
}
template <int Lanes>
Avx512Build void AddRows16(float* target, int stride, const float* kernel, int kernelStride, int rows, float step) {
  AddRowsBody<Lanes, 16>(target, stride, kernel, kernelStride, rows, step);
}
template <int Lanes>
void AddRows(float* target, int stride, const float* kernel, int kernelStride, int rows, float step) {
  HasAvx512 ? AddRows16<Lanes>(target, stride, kernel, kernelStride, rows, step)
            : AddRows8<Lanes>(target, stride, kernel, kernelStride, rows, step);
}

// A cell's offer changes pixels of the cell, and is judged on the cell: the
// kernel at offsets of -7 to 7 pixels, laid out so that one load of sixteen
// floats takes a changed pixel's kernel on two rows of the cell: at place
// (7 + dy) * 8 + x0, the kernel at row offset dy and column offsets -x0 to
// 7 - x0, then the same a row below. Zero beyond the kernel's reach.
constexpr int PairPlaces = 14 * 8;
using TKernelPairs = std::array<float, PairPlaces * 16>;

// Adds steps[j] times the kernel pairs from place firsts[j] (pixel j's own
// row at the cell's first), j below count, to a cell's window (rows of
// WindowLanes values): W values of a pair of rows in one register, the
// changes in their order. The cell's rows are summed side by side, so the
// additions need not wait for each other.
template <int W>
[[gnu::always_inline]] inline void AddKernelPairsBody(float* __restrict window, const TKernelPairs& pairs,
                                                      const int* firsts, const float* steps, int count) {
  constexpr int Values = 64 / W;
  typename TWide<W>::T sums[Values];
  for (int r = 0; r < Values; ++r)
    TWide<W>::Load(sums[r], window + r * W);
  for (int j = 0; j < count; ++j) {
    const float* kernel = &pairs[std::size_t(16 * firsts[j])];
#pragma GCC unroll 8
    for (int r = 0; r < Values; ++r) {
      // Value r holds window values r W to r W + W - 1: pair of rows
      // r W / 16, from its place's first value on.
      typename TWide<W>::T k;
      TWide<W>::Load(k, kernel + (r * W / 16) * 16 * 16 + r * W % 16);
      sums[r] += steps[j] * k;
    }
  }
  for (int r = 0; r < Values; ++r)
    TWide<W>::Store(window + r * W, sums[r]);
}
NarrowClones void AddKernelPairs8(float* window, const TKernelPairs& pairs, const int* firsts, const float* steps,
                                  int count) {
  AddKernelPairsBody<8>(window, pairs, firsts, steps, count);
}
Avx512Build void AddKernelPairs16(float* window, const TKernelPairs& pairs, const int* firsts, const float* steps,
                                  int count) {
  AddKernelPairsBody<16>(window, pairs, firsts, steps, count);
}
void AddKernelPairs(float* window, const TKernelPairs& pairs, const int* firsts, const float* steps, int count) {
  HasAvx512 ? AddKernelPairs16(window, pairs, firsts, steps, count)
            : AddKernelPairs8(window, pairs, firsts, steps, count);
}

// Taps below a millionth (the narrow Gaussians' far ends) are left out of
// the blurs: the first tap kept.
int FirstTap(const TScielabGaussian& gaussian, int radius) {
  int first = 0;
  while (first < radius && gaussian.Taps[std::size_t(first)] < 1e-6)
    ++first;
  return first;
}

// Multiplications per pixel of blurring channel c (both directions).
double BlurTaps(const TScielabFilter& filter, int c) {
  double taps = 0;
  for (const auto& gaussian : filter.Channels[std::size_t(c)])
    taps += 2.0 * double(gaussian.Taps.size() - 2 * std::size_t(FirstTap(gaussian, filter.Radius)));
  return taps;
}

// The rows of a picture that blurring rows first to last - 1 reads: their
// reach, reflected at the edges.
struct TRowSpan {
  int First, Last;
};
TRowSpan Reach(int radius, int first, int last) {
  TRowSpan span{Height, -1};
  for (int y = first - radius; y < last + radius; ++y) {
    span.First = std::min(span.First, Reflect(y, Height));
    span.Last = std::max(span.Last, Reflect(y, Height) + 1);
  }
  return span;
}

// Channel c of the S-CIELAB blur in single precision: each Gaussian
// separably, through lines padded with their reflection. Rows first to
// last - 1, into rows of out stride apart (row y at out + y stride); in
// needs only the rows of their Reach.
void Blur(const TScielabFilter& filter, int c, const TPlane& in, float* out, std::size_t stride, int firstRow = 0,
          int lastRow = Height) {
  const int radius = filter.Radius, top = firstRow - radius, count = lastRow - firstRow + 2 * radius;
  // The rows blurred along, from radius rows above the first to radius
  // below the last, reflected at the edges (every value written before it
  // is read, so not zeroed first).
  const std::unique_ptr<float[]> rows(new float[std::size_t(count * Width)]);
  std::vector<float> line(std::size_t(Width + 2 * radius)), taps, weights;
  std::vector<const float*> sources;
  std::vector<int> left(static_cast<std::size_t>(radius)), right(static_cast<std::size_t>(radius));
  for (int i = 0; i < radius; ++i) {
    left[std::size_t(i)] = Reflect(i - radius, Width);
    right[std::size_t(i)] = Reflect(Width + i, Width);
  }
  for (const auto& gaussian : filter.Channels[std::size_t(c)]) {
    const int first = FirstTap(gaussian, radius);
    taps.assign(gaussian.Taps.begin() + first, gaussian.Taps.end() - first);
    // The rows within the picture, then the reflected ones: copies where
    // their row is among those blurred.
    for (int pass = 0; pass < 2; ++pass)
      for (int r = 0; r < count; ++r) {
        const int y = Reflect(top + r, Height);
        if ((y == top + r) != (pass == 0))
          continue;
        float* target = &rows[std::size_t(r * Width)];
        if (pass == 1 && y >= top && y < top + count) {
          std::copy_n(&rows[std::size_t((y - top) * Width)], Width, target);
          continue;
        }
        const float* row = &in[std::size_t(y) * Width];
        for (int i = 0; i < radius; ++i) {
          line[std::size_t(i)] = row[left[std::size_t(i)]];
          line[std::size_t(Width + radius + i)] = row[right[std::size_t(i)]];
        }
        std::copy(row, row + Width, line.begin() + radius);
        BlurLine(target, line.data() + first, taps);
      }
    // Columns: whole rows at a time, so the inner loop runs along memory;
    // the Gaussian's weight goes in with the taps.
    const float weight = float(gaussian.Weight);
    weights.resize(taps.size());
    for (std::size_t k = 0; k < taps.size(); ++k)
      weights[k] = taps[k] * weight;
    sources.resize(taps.size());
    for (int y = firstRow; y < lastRow; ++y) {
      for (std::size_t k = 0; k < taps.size(); ++k)
        sources[k] = &rows[std::size_t(y - firstRow + first + int(k)) * Width];
      // The first Gaussian's sum goes in as it is (the same as added to
      // zero: a sum that starts at +0 is never -0).
      BlurColumn(out + std::size_t(y) * stride, sources, weights, &gaussian != &filter.Channels[std::size_t(c)][0]);
    }
  }
}

// XYZ to opponent and back, in single precision.
struct TMatrices {
  float ToOpponent[3][3], ToXyz[3][3];
  TMatrices() {
    for (int c = 0; c < 3; ++c) {
      TXyz unit{c == 0 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0};
      const TOpponent o = XyzToOpponent(unit);
      const TXyz x = OpponentToXyz({c == 0 ? 1.0 : 0.0, c == 1 ? 1.0 : 0.0, c == 2 ? 1.0 : 0.0});
      for (int r = 0; r < 3; ++r)
        ToOpponent[r][c] = float(o[r]);
      ToXyz[0][c] = float(x.X), ToXyz[1][c] = float(x.Y), ToXyz[2][c] = float(x.Z);
    }
  }
};

// Per pixel, the rows of the linearised CIEDE2000 at the blurred source: a
// change d of the blurred opponent channels counts as |M d|. Kept as nine
// planes (M[r * 3 + c][pixel]), so they are worked out eight pixels at a time.
constexpr int BandPixels = 8 * Width;
using TMetrics = std::array<std::array<float, BandPixels>, 9>;

// From the CIELAB of the blurred source, for the BandPixels pixels from first.
WideClones void Metrics(const float* __restrict labL, const float* __restrict labA, const float* __restrict labB,
                        const TMatrices& m, TMetrics& metrics) {
  float toXyz[3][3];
  std::memcpy(toXyz, m.ToXyz, sizeof toXyz);
  // f'(t) from f(t): 1 / (3 f^2) on the cube-root part, 7.787 on the linear part.
  auto slope = [](float f) { return f > 0.206893f ? 1.0f / (3.0f * f * f) : 7.787f; };
  for (int i = 0; i < BandPixels; ++i) {
    const float l = labL[i], a = labA[i], b = labB[i];
    const float fy = (l + 16.0f) / 116.0f, fx = fy + a / 500.0f, fz = fy - b / 200.0f;
    const float dx = slope(fx) / 0.9504f, dy = slope(fy), dz = slope(fz) / 1.0888f;
    // Rows of d(L, a, b) / d(X, Y, Z), then times d(X, Y, Z) / d(opponent).
    float j[3][3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
      j[0][c] = 116 * dy * toXyz[1][c];
      j[1][c] = 500 * dx * toXyz[0][c] + -500 * dy * toXyz[1][c];
      j[2][c] = 200 * dy * toXyz[1][c] + -200 * dz * toXyz[2][c];
    }
    const float chroma = std::sqrt(a * a + b * b);
    const float c2 = chroma * chroma, c7 = c2 * c2 * c2 * chroma;
    const float g = 1.0f + 0.5f * (1.0f - std::sqrt(c7 / (c7 + 6103515625.0f)));
    const float ap = g * a, cp = std::sqrt(ap * ap + b * b);
    const float l50 = (l - 50.0f) * (l - 50.0f);
    const float sL = 1.0f + 0.015f * l50 / std::sqrt(20.0f + l50);
    const float sC = 1.0f + 0.045f * cp, sH = 1.0f + 0.015f * cp;
    const bool hue = cp > 1e-4f;
    const float u = hue ? ap / cp : 1.0f, v = hue ? b / cp : 0.0f;
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
      metrics[std::size_t(c)][std::size_t(i)] = j[0][c] / sL;
      metrics[std::size_t(3 + c)][std::size_t(i)] = (u * g * j[1][c] + v * j[2][c]) / sC;
      metrics[std::size_t(6 + c)][std::size_t(i)] = (-v * g * j[1][c] + u * j[2][c]) / sH;
    }
  }
}

// A cell as the model sees it: rows of eight pixels of the blurred screen,
// of the blurred source and of the metrics, and the change of the blurred
// screen at a pixel when it goes from the cell's first colour to its second.
struct TCellModel {
  std::array<const float*, 3> Screen, Source;
  int ScreenStride;
  std::array<const float*, 9> Metric;
  std::array<float, 3> Step;
};

// The model's change of the measure at each pixel of the cell when that
// pixel alone flips (sign -1 for pixels now in the second colour): the
// same sums as one pixel at a time, eight pixels at once.
WideClones void FlipGains(const TCellModel& m, const float (&sign)[64], float (&gain)[64]) {
  for (int y = 0; y < 8; ++y) {
    TEight r[3], t[3], flip, source;
    Load8(flip, sign + y * 8);
    for (int c = 0; c < 3; ++c) {
      Load8(r[c], m.Screen[std::size_t(c)] + y * m.ScreenStride);
      Load8(source, m.Source[std::size_t(c)] + y * Width);
      r[c] -= source;
      t[c] = r[c] + flip * m.Step[std::size_t(c)];
    }
    TEight after{}, before{}, m0, m1, m2;
    for (int row = 0; row < 9; row += 3) {
      Load8(m0, m.Metric[std::size_t(row)] + y * Width);
      Load8(m1, m.Metric[std::size_t(row + 1)] + y * Width);
      Load8(m2, m.Metric[std::size_t(row + 2)] + y * Width);
      const TEight ea = m0 * t[0] + m1 * t[1] + m2 * t[2];
      const TEight eb = m0 * r[0] + m1 * r[1] + m2 * r[2];
      after += ea * ea;
      before += eb * eb;
    }
    for (int x = 0; x < 8; ++x)
      gain[y * 8 + x] = std::sqrt(after[x]) - std::sqrt(before[x]);
  }
}

// The sum of n values (n a multiple of 8), in eight running sums so the
// additions need not wait for each other.
double Sum(const float* values, std::size_t n) {
  double sums[8] = {};
  for (std::size_t i = 0; i < n; i += 8)
    for (int j = 0; j < 8; ++j)
      sums[j] += values[i + std::size_t(j)];
  return ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

// A gain that marks a pixel already tried: never below zero.
constexpr float Tried = 1.0f;

// The first pixel of the least gain below zero, or -1: eight at a time.
WideClones int Best(const float (&gain)[64]) {
  TEight least;
  Load8(least, gain);
  for (int g = 8; g < 64; g += 8) {
    TEight v;
    Load8(v, gain + g);
    least = v < least ? v : least;
  }
  float lowest = least[0];
  for (int x = 1; x < 8; ++x)
    lowest = least[x] < lowest ? least[x] : lowest;
  if (!(lowest < 0))
    return -1;
  for (int j = 0; j < 64; ++j)
    if (gain[j] == lowest)
      return j;
  return -1;
}

class TOptimiser {
public:
  // The cells whose offers are measured in one go: one cell's measure is a
  // chain of dependent steps, and several side by side keep the processor
  // busy while each waits.
  static constexpr int OfferBatch = 4;
  // A flip is judged on the pixels around it, before and after.
  static constexpr int FlipSide = 2 * Near + 1, FlipCount = FlipSide * FlipSide, FlipWindow = 2 * FlipCount;
  // Those cells, or the flips of a row's cells judged together.
  static constexpr std::size_t WindowMost = std::max(64 * OfferBatch, FlipWindow* CellColumns);
  // Room for that in whole groups of the measure (16 colours at most), so
  // it never pads a partial group.
  static constexpr std::size_t WindowRoom = (WindowMost + 15) / 16 * 16;

  // What judging a change works in: one per thread, zeroed at first.
  struct TScratch {
    std::array<std::array<float, WindowRoom>, 3> Window, WindowSource;
    std::array<float, WindowRoom> WindowDifference;
    // The metrics of a row of cells.
    TMetrics Metrics;
  };

  // The source's opponent channel c, blurred.
  static TPlane BlurredSource(const TSourcePlanes& source, const TScielabFilter& filter, int c) {
    const TMatrices matrices;
    TPlane opponent(PixelCount);
    for (std::size_t i = 0; i < PixelCount; ++i) {
      const TXyzF v = LinearToXyzFast(source.Linear[0][i], source.Linear[1][i], source.Linear[2][i]);
      opponent[i] = matrices.ToOpponent[c][0] * v.X + matrices.ToOpponent[c][1] * v.Y + matrices.ToOpponent[c][2] * v.Z;
    }
    TPlane out(PixelCount);
    Blur(filter, c, opponent, out.data(), Width);
    return out;
  }

  // The blurred screen is kept with a margin that takes whole kernel rows
  // of every pixel and its reflections, so no update is clipped.
  struct TLayout {
    int KernelWidth, Pad, Stride;
    explicit TLayout(int radius)
        : KernelWidth((2 * radius + 1 + 7) / 8 * 8), Pad(KernelWidth), Stride(Width + 2 * Pad) {}
    // Where pixel (x, y) is kept; x and y may lie in the margin.
    std::size_t At(int x, int y) const { return std::size_t(y + Pad) * std::size_t(Stride) + std::size_t(x + Pad); }
  };

  // The screen's opponent channel c, blurred, as the optimiser keeps it:
  // the margin clear.
  static TPlane BlurredScreen(const TCellChoices& cells, const TScielabFilter& filter, int c) {
    const TLayout layout(filter.Radius);
    TPlane out(std::size_t(layout.Stride) * std::size_t(Height + 2 * layout.Pad));
    std::fill_n(out.begin(), layout.At(0, 0), 0.0f);
    for (int y = 0; y < Height; ++y)
      std::fill_n(&out[layout.At(Width, y)], 2 * layout.Pad, 0.0f);
    std::fill(out.begin() + std::ptrdiff_t(layout.At(Width, Height - 1)), out.end(), 0.0f);
    BlurScreen(cells, filter, c, &out[layout.At(0, 0)], std::size_t(layout.Stride));
    return out;
  }

  // The screen's opponent channel c, blurred into rows of out stride apart:
  // rows first to last - 1.
  static void BlurScreen(const TCellChoices& cells, const TScielabFilter& filter, int c, float* out, std::size_t stride,
                         int firstRow = 0, int lastRow = Height) {
    const auto& ids = IdColours().Opponent;
    TPlane plane(PixelCount);
    const TRowSpan reach = Reach(filter.Radius, firstRow, lastRow);
    for (int k = reach.First / 8 * CellColumns; k < (reach.Last + 7) / 8 * CellColumns; ++k) {
      const TCellChoice& cell = cells[std::size_t(k)];
      const float colours[2] = {ids[cell.First][std::size_t(c)], ids[cell.Second][std::size_t(c)]};
      float* row = &plane[std::size_t(PixelOf(k, 0))];
      for (int y = 0; y < 8; ++y, row += Width)
        for (int x = 0; x < 8; ++x)
          row[x] = colours[(cell.Mask >> (y * 8 + x)) & 1];
    }
    Blur(filter, c, plane, out, stride, firstRow, lastRow);
  }

  // From the blurs of BlurredSource and of BlurredScreen of start; Start
  // then measures the start screen.
  TOptimiser(TPlanes blurredSource, TPlanes screen, const TScielabFilter& filter, const TCellChoices& start)
      : FCells(start), FRadius(filter.Radius), FLayout(filter.Radius) {
    FSource = std::move(blurredSource);
    FScreen = std::move(screen);
    for (auto& plane : FSourceLab)
      plane.resize(PixelCount);
    FDifference.resize(PixelCount);
    // The 2-D filter of each channel, for updating the blurred screen.
    const int size = 2 * FRadius + 1;
    for (int c = 0; c < 3; ++c) {
      FKernel[c].assign(std::size_t(size * size), 0.0f);
      for (const auto& g : filter.Channels[c])
        for (int dy = 0; dy < size; ++dy)
          for (int dx = 0; dx < size; ++dx)
            FKernel[c][std::size_t(dy * size + dx)] +=
                float(g.Weight * g.Taps[std::size_t(dy)] * g.Taps[std::size_t(dx)]);
    }
    FIds.resize(PixelCount);
    for (int k = 0; k < TZxConvert::CellCount; ++k) {
      const TCellChoice& cell = FCells[std::size_t(k)];
      std::uint8_t* row = &FIds[std::size_t(PixelOf(k, 0))];
      for (int i = 0; i < 64; ++i)
        row[(i / 8) * Width + i % 8] = (cell.Mask >> i) & 1 ? cell.Second : cell.First;
    }
    for (int c = 0; c < 3; ++c) {
      FSpreadKernel[c].assign(std::size_t(size * FLayout.KernelWidth), 0.0f);
      for (int dy = 0; dy < size; ++dy)
        std::copy_n(&FKernel[c][std::size_t(dy * size)], size,
                    &FSpreadKernel[c][std::size_t(dy * FLayout.KernelWidth)]);
    }
    for (int c = 0; c < 3; ++c) {
      auto at = [&](int dy, int dx) {
        return std::abs(dy) <= FRadius && std::abs(dx) <= FRadius
                   ? FKernel[c][std::size_t((dy + FRadius) * size + dx + FRadius)]
                   : 0.0f;
      };
      for (int place = 0; place < PairPlaces; ++place)
        for (int row = 0; row < 2; ++row)
          for (int x = 0; x < 8; ++x)
            FWindowPairs[c][std::size_t(place * 16 + row * 8 + x)] = at(place / 8 - 7 + row, x - place % 8);
    }
  }

  // Over rows of pixels: the CIELAB of the blurred source, the differences
  // of the start screen, and their total.
  double Start(int firstRow, int rows) {
    const std::size_t first = std::size_t(firstRow * Width), n = std::size_t(rows * Width);
    ToLab({&FSource[0][first], &FSource[1][first], &FSource[2][first]},
          {&FSourceLab[0][first], &FSourceLab[1][first], &FSourceLab[2][first]}, n);
    Differences(firstRow, rows, &FDifference[first]);
    return Sum(&FDifference[first], n);
  }

  // The S-CIELAB total of the current screen over rows of pixels.
  double Total(int firstRow, int rows) const {
    TPlane differences(std::size_t(rows * Width));
    Differences(firstRow, rows, differences.data());
    return Sum(differences.data(), differences.size());
  }

  // Offers every pixel of every two-colour cell of a row of cells a flip.
  // The cells go in rounds of cells far enough apart that no flip of one
  // reaches what another reads (every third cell at 25 samples per degree);
  // the cells of a round take their flips in step, and the flips of a step
  // are measured in one go: one flip's measure is a chain of dependent
  // steps that left the processor waiting.
  void Flips(TScratch& s, int band) {
    const auto& ids = IdColours().Opponent;
    const std::size_t bandFirst = std::size_t(band * BandPixels);
    Metrics(&FSourceLab[0][bandFirst], &FSourceLab[1][bandFirst], &FSourceLab[2][bandFirst], FMatrices, s.Metrics);
    const std::size_t centre = std::size_t(FRadius * (2 * FRadius + 1) + FRadius);
    // Cells this many apart have no pixels within reach of each other.
    const int apart = (FRadius + Near + 7) / 8 + 1;
    // A cell taking its flips: the model's gains, worked out again after
    // each kept flip, and the flip being judged.
    struct TFlipping {
      int Cell;
      TCellModel Model;
      float Sign[64];  // -1 where the pixel shows the second colour
      float Gain[64];
      bool Stale;
      std::uint64_t Tried;
      int Missed, Judged;
      int Pixel;  // of the cell, being judged
      float Change[3];
    };
    std::array<TFlipping, CellColumns> cells;
    // The cells still going, and those whose flips are being judged.
    int going[CellColumns];
    for (int round = 0; round < apart; ++round) {
      int count = 0;
      for (int k = band * CellColumns + round; k < (band + 1) * CellColumns; k += apart) {
        const TCellChoice& cell = FCells[std::size_t(k)];
        if (cell.First == cell.Second)
          continue;
        going[count] = count;
        TFlipping& f = cells[std::size_t(count++)];
        f.Cell = k;
        const int x0 = (k % CellColumns) * 8, y0 = (k / CellColumns) * 8;
        for (int c = 0; c < 3; ++c) {
          f.Model.Screen[std::size_t(c)] = &FScreen[std::size_t(c)][At(x0, y0)];
          f.Model.Source[std::size_t(c)] = &FSource[std::size_t(c)][std::size_t(y0 * Width + x0)];
        }
        f.Model.ScreenStride = FLayout.Stride;
        for (int r = 0; r < 9; ++r)
          f.Model.Metric[std::size_t(r)] = &s.Metrics[std::size_t(r)][std::size_t(y0 * Width + x0) - bandFirst];
        for (int c = 0; c < 3; ++c)
          f.Model.Step[std::size_t(c)] =
              (ids[cell.Second][std::size_t(c)] - ids[cell.First][std::size_t(c)]) * FKernel[std::size_t(c)][centre];
        for (int j = 0; j < 64; ++j)
          f.Sign[j] = (cell.Mask >> j) & 1 ? -1.0f : 1.0f;
        f.Stale = true;
        f.Tried = 0;
        f.Missed = f.Judged = 0;
      }
      // Each step: every cell still going names its most promising pixel
      // by the model (only those that come closer themselves in it), and
      // a cell stops once FlipMisses in a row fail or it has judged
      // FlipsPerCell.
      while (count > 0) {
        int judging = 0;
        for (int n = 0; n < count; ++n) {
          TFlipping& f = cells[std::size_t(going[n])];
          if (f.Stale) {
            FlipGains(f.Model, f.Sign, f.Gain);
            for (std::uint64_t left = f.Tried; left != 0; left &= left - 1)
              f.Gain[__builtin_ctzll(left)] = Tried;
            f.Stale = false;
          }
          const int i = Best(f.Gain);
          if (i < 0)
            continue;
          f.Tried |= std::uint64_t(1) << i;
          f.Gain[i] = Tried;
          const TCellChoice& cell = FCells[std::size_t(f.Cell)];
          const bool second = (cell.Mask >> i) & 1;
          const auto& from = ids[second ? cell.Second : cell.First];
          const auto& to = ids[second ? cell.First : cell.Second];
          f.Pixel = i;
          for (int c = 0; c < 3; ++c)
            f.Change[c] = to[std::size_t(c)] - from[std::size_t(c)];
          const int p = PixelOf(f.Cell, i);
          FlipWindowAt(s, judging * FlipWindow, p % Width, p / Width, f.Change);
          going[judging++] = going[n];
        }
        count = judging;
        if (count == 0)
          break;
        MeasureWindow(s, std::size_t(count * FlipWindow));
        int still = 0;
        for (int n = 0; n < count; ++n) {
          TFlipping& f = cells[std::size_t(going[n])];
          float change = 0;
          for (int i = 0; i < FlipCount; ++i)
            change += s.WindowDifference[std::size_t(n * FlipWindow + i)] -
                      s.WindowDifference[std::size_t(n * FlipWindow + FlipCount + i)];
          ++f.Judged;
          if (change < 0) {
            f.Missed = 0;
            TCellChoice& cell = FCells[std::size_t(f.Cell)];
            const bool second = (cell.Mask >> f.Pixel) & 1;
            cell.Mask ^= std::uint64_t(1) << f.Pixel;
            const int p = PixelOf(f.Cell, f.Pixel);
            FIds[std::size_t(p)] = second ? cell.First : cell.Second;
            Spread(p % Width, p / Width, f.Change);
            f.Sign[f.Pixel] = -f.Sign[f.Pixel];
            f.Stale = true;
          } else {
            ++f.Missed;
          }
          if (f.Missed < FlipMisses && f.Judged < FlipsPerCell)
            going[still++] = going[n];
        }
        count = still;
      }
    }
  }

  // Offers every cell of a row of cells another pair and pattern (each cell
  // of proposal) and takes it where the measure on the cell falls, judged
  // against the start screen:
  // the blurred screen and the differences stay as they were (a cell reads
  // only its own colours), so rows can be judged side by side. ApplyMoves
  // then puts the kept offers into the blurred screen.
  void CellMoves(TScratch& s, int band, const TCellChoices& proposal) {
    const auto& ids = IdColours().Opponent;
    // Per cell of a batch: the cell, the pixels the offer changes and what
    // they become; each cell's window is the batch's 64 values from 64 slot.
    struct TOffer {
      int Cell, Count;
      int Changed[64];
      std::uint8_t Next[64];
    };
    std::array<TOffer, OfferBatch> batch;
    // Where pixel i of cell k is in the planes.
    auto pixel = [](int k, int i) { return std::size_t(PixelOf(k, 0)) + std::size_t((i / 8) * Width + i % 8); };
    for (int from = band * CellColumns, end = from + CellColumns; from < end;) {
      int slots = 0;
      for (; from < end && slots < OfferBatch; ++from) {
        const int k = from;
        const TCellChoice& offer = proposal[std::size_t(k)];
        TOffer& o = batch[std::size_t(slots)];
        // The pixels the offer changes, listed without a branch (whether a
        // pixel changes is as good as random).
        int count = 0;
        for (int i = 0; i < 64; ++i) {
          o.Next[i] = (offer.Mask >> i) & 1 ? offer.Second : offer.First;
          o.Changed[count] = i;
          count += o.Next[i] != FIds[pixel(k, i)];
        }
        if (count == 0)
          continue;
        o.Cell = k, o.Count = count;
        // The blurred screen on the cell with the offer in place, and the
        // source's CIELAB there: rows one after another as the cell's
        // pixels are numbered (eight floats in one move: a copy of them
        // went through memmove).
        const int x0 = (k % CellColumns) * 8, y0 = (k / CellColumns) * 8;
        const std::size_t window = std::size_t(slots * 64);
        static_assert(WindowLanes == 8);
        for (int c = 0; c < 3; ++c)
          for (int y = 0; y < 8; ++y) {
            TEight v;
            Load8(v, &FScreen[c][At(x0, y0 + y)]);
            Store8(&s.Window[c][window + std::size_t(y * WindowLanes)], v);
            Load8(v, &FSourceLab[c][pixel(k, y * 8)]);
            Store8(&s.WindowSource[c][window + std::size_t(y * WindowLanes)], v);
          }
        int firsts[64];
        float steps[3][64];
        for (int j = 0; j < count; ++j) {
          const int i = o.Changed[j];
          const auto& to = ids[o.Next[i]];
          const auto& was = ids[FIds[pixel(k, i)]];
          firsts[j] = (7 - i / 8) * 8 + i % 8;
          for (int c = 0; c < 3; ++c)
            steps[c][j] = to[c] - was[c];
        }
        for (int c = 0; c < 3; ++c)
          AddKernelPairs(&s.Window[c][window], FWindowPairs[c], firsts, steps[c], count);
        ++slots;
      }
      if (slots == 0)
        continue;
      MeasureWindow(s, std::size_t(slots * 64));
      for (int slot = 0; slot < slots; ++slot) {
        const TOffer& o = batch[std::size_t(slot)];
        const int k = o.Cell;
        float change = 0;
        for (int i = 0; i < 64; ++i)
          change += s.WindowDifference[std::size_t(slot * 64 + i)] - FDifference[pixel(k, i)];
        if (change >= 0)
          continue;
        FCells[std::size_t(k)] = proposal[std::size_t(k)];
        for (int j = 0; j < o.Count; ++j) {
          const std::size_t p = pixel(k, o.Changed[j]);
          FMoves[std::size_t(band)].push_back({p, FIds[p], o.Next[o.Changed[j]]});
          FIds[p] = o.Next[o.Changed[j]];
        }
      }
    }
  }

  // Channel c of the blurred screen with the kept offers in: each changed
  // pixel spread, or the whole channel blurred afresh where that takes
  // fewer multiplications (many offers kept under a wide filter). By
  // halves: a blur afresh goes half by half, the spreading all with the
  // first half.
  void ApplyMoves(const TScielabFilter& filter, int c, int half) {
    const int size = 2 * FRadius + 1;
    std::size_t moves = 0;
    for (const auto& row : FMoves)
      moves += row.size();
    const double spreading = double(moves) * size * FLayout.KernelWidth;
    if (spreading > double(PixelCount) * BlurTaps(filter, c)) {
      // (What the margin holds is never read.)
      BlurScreen(FCells, filter, c, &FScreen[std::size_t(c)][At(0, 0)], std::size_t(FLayout.Stride), half * Height / 2,
                 (half + 1) * Height / 2);
      return;
    }
    if (half > 0)
      return;
    const auto& ids = IdColours().Opponent;
    for (const auto& row : FMoves)
      for (const TMove& move : row) {
        float d[3]{};
        d[c] = ids[move.To][std::size_t(c)] - ids[move.From][std::size_t(c)];
        Spread(int(move.Pixel % Width), int(move.Pixel / Width), d, c, c);
      }
  }

  const TCellChoices& Cells() const { return FCells; }

private:
  // The CIELAB of n blurred opponent colours, a row's worth at a time.
  void ToLab(const std::array<const float*, 3>& opponent, const std::array<float*, 3>& lab, std::size_t n) const {
    float xyz[3][Width];
    for (std::size_t from = 0; from < n; from += Width) {
      const std::size_t count = std::min<std::size_t>(Width, n - from);
      for (int r = 0; r < 3; ++r)
        for (std::size_t i = 0; i < count; ++i)
          xyz[r][i] = FMatrices.ToXyz[r][0] * opponent[0][from + i] + FMatrices.ToXyz[r][1] * opponent[1][from + i] +
                      FMatrices.ToXyz[r][2] * opponent[2][from + i];
      XyzToLabFast({xyz[0], xyz[1], xyz[2]}, {lab[0] + from, lab[1] + from, lab[2] + from}, count);
    }
  }

  // CIEDE2000 against the source of the current screen over rows of pixels.
  void Differences(int firstRow, int rows, float* differences) const {
    float lab[3][Width];
    for (int y = firstRow; y < firstRow + rows; ++y) {
      const std::size_t at = At(0, y), first = std::size_t(y * Width);
      ToLab({&FScreen[0][at], &FScreen[1][at], &FScreen[2][at]}, {lab[0], lab[1], lab[2]}, Width);
      DeltaE2000Fast({lab[0], lab[1], lab[2]}, {&FSourceLab[0][first], &FSourceLab[1][first], &FSourceLab[2][first]},
                     differences + (first - std::size_t(firstRow * Width)), Width);
    }
  }

  // CIEDE2000 between the blurred colours in s.Window and the source's in
  // s.WindowSource, n of them, into s.WindowDifference.
  void MeasureWindow(TScratch& s, std::size_t n) const {
    float lab[3][WindowRoom];
    // The last group is measured whole: past n it holds colours of earlier
    // windows (or the zeros the scratch starts with), never garbage.
    const std::size_t group = FastLabGroup(), whole = (n + group - 1) / group * group;
    ToLab({s.Window[0].data(), s.Window[1].data(), s.Window[2].data()}, {lab[0], lab[1], lab[2]}, whole);
    DeltaE2000Fast({lab[0], lab[1], lab[2]},
                   {s.WindowSource[0].data(), s.WindowSource[1].data(), s.WindowSource[2].data()},
                   s.WindowDifference.data(), whole);
  }

  // The window that judges changing the screen pixel at (x, y) by d, from
  // place at of the scratch: the blurred colours around it after the change,
  // then before, and the source's there. The window always has its full
  // size: a place beyond the picture's edge stands for the centre
  // unchanged, before and after alike, so it adds nothing. (Flips come
  // last, so the cached differences are not needed any more; measuring
  // both in one go costs less than refreshing the cache of a cell.)
  void FlipWindowAt(TScratch& s, int at, int x, int y, const float (&d)[3]) const {
    const int size = 2 * FRadius + 1;
    int n = at;
    for (int dy = -Near; dy <= Near; ++dy)
      for (int dx = -Near; dx <= Near; ++dx, ++n) {
        const bool inside = x + dx >= 0 && x + dx < Width && y + dy >= 0 && y + dy < Height;
        const int qx = inside ? x + dx : x, qy = inside ? y + dy : y;
        const std::size_t place = At(qx, qy), q = std::size_t(qy * Width + qx);
        const std::size_t kq = std::size_t((dy + FRadius) * size + dx + FRadius);
        for (int c = 0; c < 3; ++c) {
          const float before = FScreen[std::size_t(c)][place];
          s.Window[std::size_t(c)][std::size_t(n)] = inside ? before + d[c] * FKernel[std::size_t(c)][kq] : before;
          s.Window[std::size_t(c)][std::size_t(FlipCount + n)] = before;
          s.WindowSource[std::size_t(c)][std::size_t(n)] = s.WindowSource[std::size_t(c)][std::size_t(FlipCount + n)] =
              FSourceLab[std::size_t(c)][q];
        }
      }
  }

  // Adds a pixel's change to channels first to last of the blurred screen,
  // with its reflections beyond the edges that fall within the filter's reach.
  void Spread(int x, int y, const float (&d)[3], int first = 0, int last = 2) {
    const int size = 2 * FRadius + 1;
    auto images = [this](int v, int n, int(&out)[3]) {
      int count = 0;
      out[count++] = v;
      if (v < FRadius)
        out[count++] = -1 - v;
      if (v > n - 1 - FRadius)
        out[count++] = 2 * n - 1 - v;
      return count;
    };
    int xs[3], ys[3];
    const int nx = images(x, Width, xs), ny = images(y, Height, ys);
    for (int iy = 0; iy < ny; ++iy)
      for (int ix = 0; ix < nx; ++ix) {
        const std::size_t at = At(xs[ix] - FRadius, ys[iy] - FRadius);
        for (int c = first; c <= last; ++c) {
          float* target = &FScreen[std::size_t(c)][at];
          const float* kernel = FSpreadKernel[std::size_t(c)].data();
          const float step = d[c];
          switch (FLayout.KernelWidth) {
          case 8: AddRows<8>(target, FLayout.Stride, kernel, FLayout.KernelWidth, size, step); break;
          case 16: AddRows<16>(target, FLayout.Stride, kernel, FLayout.KernelWidth, size, step); break;
          case 24: AddRows<24>(target, FLayout.Stride, kernel, FLayout.KernelWidth, size, step); break;
          case 32: AddRows<32>(target, FLayout.Stride, kernel, FLayout.KernelWidth, size, step); break;
          default:  // wider filters (over 63 samples per degree), eight columns at a time
            for (int q = 0; q < FLayout.KernelWidth; q += 8)
              AddRows<8>(target + q, FLayout.Stride, kernel + q, FLayout.KernelWidth, size, step);
          }
        }
      }
  }

  // Where pixel (x, y) of the blurred screen is kept; x and y may lie in
  // the margin.
  std::size_t At(int x, int y) const { return FLayout.At(x, y); }

  const TMatrices FMatrices;
  TCellChoices FCells;
  int FRadius;
  TPlanes FSource, FSourceLab, FScreen;
  std::array<std::vector<float>, 3> FKernel, FSpreadKernel;
  TLayout FLayout;
  // The kernel near its centre for AddKernelPairs; the window is in rows
  // of WindowLanes.
  std::array<TKernelPairs, 3> FWindowPairs;
  std::vector<std::uint8_t> FIds;
  TPlane FDifference;  // CIEDE2000 per pixel of the start screen
  // The pixels the kept offers change, by rows of cells.
  struct TMove {
    std::size_t Pixel;
    std::uint8_t From, To;
  };
  std::array<std::vector<TMove>, CellRows> FMoves;
};

// Jobs run in one fixed order by one or more threads. A job starts only
// after the earlier jobs it names, so jobs that touch the same data always
// run in the list's order and the results are the same however the jobs
// fall to the threads.
class TJobs {
public:
  // Work gets the number of the thread that runs it, from 0.
  using TWork = std::function<void(int)>;
  int Add(TWork work, std::vector<int> after = {}) {
    FJobs.push_back({std::move(work), std::move(after)});
    return int(FJobs.size()) - 1;
  }

  // Rethrows the first exception a job raised; the other jobs are then
  // not started.
  void Run(int threads) {
    const std::size_t n = FJobs.size();
    std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[n]());
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    std::vector<std::exception_ptr> errors(std::size_t(std::max(threads, 1)));
    auto work = [&](int thread) {
      for (std::size_t job = next++; job < n; job = next++) {
        try {
          for (int before : FJobs[job].After)
            done[std::size_t(before)].wait(false);
          if (failed)
            return;
          FJobs[job].Work(thread);
        } catch (...) {
          errors[std::size_t(thread)] = std::current_exception();
          // No wait blocks any more, and no job starts.
          failed = true;
          for (std::size_t j = 0; j < n; ++j) {
            done[j] = true;
            done[j].notify_all();
          }
          return;
        }
        done[job] = true;
        done[job].notify_all();
      }
    };
    std::vector<std::thread> helpers;
    for (int thread = 1; thread < threads; ++thread) {
      try {
        helpers.emplace_back(work, thread);
      } catch (const std::system_error&) {
        // Fewer threads than asked: the ones there are do every job.
        break;
      }
    }
    work(0);
    for (std::thread& helper : helpers)
      helper.join();
    for (const auto& error : errors)
      if (error)
        std::rethrow_exception(error);
  }

private:
  struct TJob {
    TWork Work;
    std::vector<int> After;
  };
  std::vector<TJob> FJobs;
};

// The optimiser; prepare, if given, makes source's planes in bands of
// rows first.
TCellChoices Optimise(const TSourcePlanes& source, const std::function<void(int, int)>& prepare,
                      const TAllowed& allowed, double samplesPerDegree, int threads) {
  const TScielabFilter filter = ScielabFilter(samplesPerDegree);
  if (threads <= 0)
    threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(MaxOptimiserThreads)));
  threads = std::min(threads, MaxOptimiserThreads);
  // A change reaches Radius pixels, so tasks on rows of cells more than
  // apart rows apart never read or change what the other does.
  const int apart = (2 * std::max(filter.Radius, Near) + 7) / 8;
  constexpr int Half = CellRows / 2;
  TCellChoices start;
  TPlanes blurredSource, blurredScreen;
  TCellChoices offers;
  std::optional<TOptimiser> optimiser;
  std::array<double, 2> startTotals{};
  std::array<double, 4> endTotals{};
  std::vector<TOptimiser::TScratch> scratch(static_cast<std::size_t>(threads));  // one per thread

  // The work before the passes, in an order that keeps the threads busy:
  // the planes, the undithered start by halves, the offers early as the
  // longest task (each half's error diffusion starts afresh, and the two go
  // side by side), the blurs channel by channel, the start measured by halves.
  TJobs jobs;
  std::array<int, 2> planes{-1, -1};
  if (prepare)
    for (int h = 0; h < 2; ++h)
      planes[std::size_t(h)] = jobs.Add([&, h](int) { prepare(h * Height / 2, Height / 2); });
  auto half = [&](int h) {
    return planes[std::size_t(h)] < 0 ? std::vector<int>{} : std::vector<int>{planes[std::size_t(h)]};
  };
  std::vector<int> both, undithered;
  for (int p : planes)
    if (p >= 0)
      both.push_back(p);
  // Half h's cells of from (made for that half alone) into to.
  auto keepHalf = [](int h, const TCellChoices& from, TCellChoices& to) {
    std::copy_n(&from[std::size_t(h * Half * CellColumns)], Half * CellColumns,
                &to[std::size_t(h * Half * CellColumns)]);
  };
  for (int h = 0; h < 2; ++h)
    undithered.push_back(jobs.Add(
        [&, h](int) {
          keepHalf(h, UnditheredCells(source, allowed, {h * Half, Half}), start);
        },
        half(h)));
  const TProposal proposal = ProposalFor(samplesPerDegree);
  std::vector<int> made = undithered;
  for (int c = 0; c < 3; ++c)
    made.push_back(jobs.Add([&, c](int) { blurredSource[c] = TOptimiser::BlurredSource(source, filter, c); }, both));
  // The halves side by side in one job take less time in all, but alone
  // on a thread each: with threads to spare, or where the processor would
  // take them one after the other, they go as a job each.
  std::array<int, 2> offered;
  if (threads <= 2 && DiffusesSideBySide()) {
    offered[0] = offered[1] = jobs.Add(
        [&](int) {
          offers = DiffusedCells(source, allowed, TDiffusion::FloydSteinberg, proposal.Strength, proposal.Space,
                                 {0, Half}, {Half, Half});
        },
        both);
  } else {
    for (int h = 0; h < 2; ++h)
      offered[std::size_t(h)] = jobs.Add(
          [&, h](int) {
            keepHalf(h,
                     DiffusedCells(source, allowed, TDiffusion::FloydSteinberg, proposal.Strength, proposal.Space,
                                   {h * Half, Half}),
                     offers);
          },
          half(h));
  }
  for (int c = 0; c < 3; ++c)
    made.push_back(
        jobs.Add([&, c](int) { blurredScreen[c] = TOptimiser::BlurredScreen(start, filter, c); }, undithered));
  const int made0 = jobs.Add(
      [&](int) { optimiser.emplace(std::move(blurredSource), std::move(blurredScreen), filter, start); }, made);
  std::array<int, 2> started;
  for (int h = 0; h < 2; ++h)
    started[std::size_t(h)] =
        jobs.Add([&, h](int) { startTotals[std::size_t(h)] = optimiser->Start(h * Height / 2, Height / 2); }, {made0});

  // The offers, a row of cells a task, each judged against the start, then
  // put in together channel by channel.
  std::vector<int> judged;
  for (int row = 0; row < CellRows; ++row)
    judged.push_back(jobs.Add([&, row](int thread) { optimiser->CellMoves(scratch[std::size_t(thread)], row, offers); },
                              {started[std::size_t(row / Half)], offered[std::size_t(row / Half)]}));
  std::vector<int> applied;
  for (int c = 0; c < 3; ++c)
    for (int h = 0; h < 2; ++h)
      applied.push_back(jobs.Add([&, c, h](int) { optimiser->ApplyMoves(filter, c, h); }, judged));

  // The flips: a row of cells a task, taken in streams of rows far enough
  // apart to run side by side: rows 0, 6, 12, 18, then 1, 7, 13, 19, and so on.
  constexpr int Streams = 4, StreamRows = CellRows / Streams;
  struct TTask {
    int Job, Row;
  };
  std::vector<TTask> tasks;
  // The tasks so far whose rows lie within reach of rows first to last.
  auto within = [&](int first, int last) {
    std::vector<int> after;
    for (const TTask& t : tasks)
      if (t.Row >= first - apart && t.Row <= last + apart)
        after.push_back(t.Job);
    return after;
  };
  for (int i = 0; i < StreamRows; ++i)
    for (int stream = 0; stream < Streams; ++stream) {
      const int row = stream * StreamRows + i;
      std::vector<int> after = within(row, row);
      after.insert(after.end(), applied.begin(), applied.end());
      const int job =
          jobs.Add([&, row](int thread) { optimiser->Flips(scratch[std::size_t(thread)], row); }, std::move(after));
      tasks.push_back({job, row});
    }
  // The end measured by quarters, so both threads share the last of it.
  constexpr int Quarter = CellRows / 4;
  for (int q = 0; q < 4; ++q)
    jobs.Add([&, q](int) { endTotals[std::size_t(q)] = optimiser->Total(q * Height / 4, Height / 4); },
             within(q * Quarter, q * Quarter + Quarter - 1));
  jobs.Run(threads);
  return (endTotals[0] + endTotals[1]) + (endTotals[2] + endTotals[3]) < startTotals[0] + startTotals[1]
             ? optimiser->Cells()
             : start;
}

}  // namespace

TCellChoices OptimisedCells(const TSourcePlanes& source, const TAllowed& allowed, double samplesPerDegree,
                            int threads) {
  return Optimise(source, {}, allowed, samplesPerDegree, threads);
}

TCellChoices OptimisedCells(const TWorkImage& source, const TAllowed& allowed, double samplesPerDegree, int threads) {
  TSourcePlanes planes;
  return Optimise(
      planes, [&](int firstRow, int rows) { planes.Convert(source, firstRow, rows); }, allowed, samplesPerDegree,
      threads);
}
