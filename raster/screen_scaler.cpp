#include "raster/screen_scaler.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int KScreenWidth = TWorkImage::ScreenWidth;
constexpr int KScreenHeight = TWorkImage::ScreenHeight;

// ---- Lanczos-3 resampling ---------------------------------------------------

constexpr double KLobes = 3.0;

double Sinc(double x) {
  if (x == 0.0)
    return 1.0;
  // Exact zeros at the integers keep a 1:1 scale an exact copy.
  if (x == std::floor(x))
    return 0.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double Lanczos3(double x) { return std::abs(x) < KLobes ? Sinc(x) * Sinc(x / KLobes) : 0.0; }

// Weights for the outputs first .. first + count - 1 of a scaled axis.
// Samples beyond either end repeat the edge sample, so the taps of each
// output lie inside the decoded picture.
TTaps ComputeTaps(const TAxis& axis, int first, int count) {
  // When shrinking the kernel widens with the footprint of an output sample,
  // so every source sample contributes instead of aliasing.
  const double stretch = std::max(axis.Step, 1.0);
  const double support = KLobes * stretch;
  const int last = axis.Size - 1;
  TTaps taps;
  taps.Stride = std::min(int(std::floor(2.0 * support)) + 1, axis.Size);
  taps.First.resize(count);
  taps.Count.resize(count);
  taps.Weights.assign(std::size_t(count) * taps.Stride, 0.0f);
  std::vector<double> w(taps.Stride);
  for (int i = 0; i < count; ++i) {
    const double centre = (first + i + 0.5) * axis.Step - 0.5 - axis.Shift;
    const int lo = int(std::ceil(centre - support));
    const int hi = int(std::floor(centre + support));
    const int start = std::clamp(lo, 0, last);
    const int end = std::clamp(hi, 0, last);
    std::fill(w.begin(), w.end(), 0.0);
    double sum = 0.0;
    for (int j = lo; j <= hi; ++j) {
      const double k = Lanczos3((j - centre) / stretch);
      w[std::clamp(j, 0, last) - start] += k;
      sum += k;
    }
    if (sum == 0.0) {  // cannot happen for a window of three lobes; stay safe
      w[0] = 1.0;
      sum = 1.0;
    }
    // Zero taps at either end cost time only; at 1:1 a single tap is left.
    int from = 0, to = end - start;
    while (from < to && w[from] == 0.0)
      ++from;
    while (to > from && w[to] == 0.0)
      --to;
    taps.First[i] = start + from;
    taps.Count[i] = to - from + 1;
    for (int k = 0; k < taps.Count[i]; ++k)
      taps.Weights[std::size_t(i) * taps.Stride + k] = float(w[from + k] / sum);
  }
  return taps;
}

// A batch of pictures of one size asks for the same taps again and again:
// each thread keeps the last few.
TTaps MakeTaps(const TAxis& axis, int first, int count) {
  struct TKept {
    int Size, First, Count;
    double Step, Shift;
    TTaps Taps;
  };
  constexpr std::size_t KKept = 4;
  thread_local std::vector<TKept> kept;
  for (const TKept& k : kept)
    if (k.Size == axis.Size && k.Step == axis.Step && k.Shift == axis.Shift && k.First == first && k.Count == count)
      return k.Taps;
  TTaps taps = ComputeTaps(axis, first, count);
  if (kept.size() == KKept)
    kept.erase(kept.begin());
  kept.push_back({axis.Size, first, count, axis.Step, axis.Shift, taps});
  return taps;
}

// The four bytes of a pixel are resampled alike; only the composite over
// black needs to know which one is alpha.
constexpr int KAlphaByte = std::endian::native == std::endian::little ? 3 : 0;

using TPixel = float __attribute__((vector_size(16)));

inline TPixel LoadPixel(const std::uint8_t* p) {
#if defined(__SSE2__)
  // Widening through SSE2's unpacks: the generic conversion goes channel by channel.
  std::int32_t packed;
  std::memcpy(&packed, p, sizeof packed);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(packed);
  return TPixel(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero)));
#else
  using TPixelBytes = std::uint8_t __attribute__((vector_size(4)));
  TPixelBytes bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return __builtin_convertvector(bytes, TPixel);
#endif
}

inline int ToByte(float v) {
  // NaN cannot arise from finite weights and bytes.
  return v <= 0.0f ? 0 : v >= 255.0f ? 255 : int(v + 0.5f);
}

int ScaledSide(double side) { return int(std::clamp(std::nearbyint(side), 1.0, double(1 << 30))); }

// The crop clipped to the picture, as the window's rectangles clip: empty
// when they do not overlap.
TCropRect Clip(const TCropRect& crop, TSize picture) {
  const double l1 = crop.Width < 0 ? crop.X + crop.Width : crop.X;
  const double r1 = crop.Width < 0 ? crop.X : crop.X + crop.Width;
  const double t1 = crop.Height < 0 ? crop.Y + crop.Height : crop.Y;
  const double b1 = crop.Height < 0 ? crop.Y : crop.Y + crop.Height;
  const double r2 = picture.Width, b2 = picture.Height;
  if (l1 == r1 || t1 == b1 || l1 >= r2 || 0.0 >= r1 || t1 >= b2 || 0.0 >= b1)
    return {};
  TCropRect clipped;
  clipped.X = std::max(l1, 0.0);
  clipped.Width = std::min(r1, r2) - clipped.X;
  clipped.Y = std::max(t1, 0.0);
  clipped.Height = std::min(b1, b2) - clipped.Y;
  return clipped;
}

}  // namespace

void FitSize(int sourceWidth, int sourceHeight, int boxWidth, int boxHeight, bool cover, int& outWidth,
             int& outHeight) {
  const double fx = double(boxWidth) / sourceWidth;
  const double fy = double(boxHeight) / sourceHeight;
  const double scale = cover ? (fx > fy ? fx : fy) : (fx < fy ? fx : fy);
  // Halves go to the even neighbour (the default rounding mode); sizes that
  // are not numbers or exceed the type are pinned rather than converted.
  const auto side = [scale](int source) {
    const double v = std::nearbyint(source * scale);
    if (!(v >= 1.0))
      return 1;
    return v >= double(INT_MAX) ? INT_MAX : int(v);
  };
  outWidth = side(sourceWidth);
  outHeight = side(sourceHeight);
}

TScreenScaler::TScreenScaler(const TAxis& across, const TAxis& down, int scaledWidth, int scaledHeight, int ox, int oy)
    : FScreen(KScreenWidth, KScreenHeight, 0xFF000000u), FOx(ox), FOy(oy) {
  FX0 = std::clamp(ox, 0, scaledWidth);
  FY0 = std::clamp(oy, 0, scaledHeight);
  FWidth = std::clamp(ox + KScreenWidth, 0, scaledWidth) - FX0;
  FHeight = std::clamp(oy + KScreenHeight, 0, scaledHeight) - FY0;
  if (FWidth <= 0 || FHeight <= 0) {
    FWidth = FHeight = 0;
    return;
  }
  FColumns = MakeTaps(across, FX0, FWidth);
  FRows = MakeTaps(down, FY0, FHeight);
  FRowFirst = FRows.First.front();
  FLastNeeded = FRowFirst;
  for (int i = 0; i < FHeight; ++i)
    FLastNeeded = std::max(FLastNeeded, FRows.First[i] + FRows.Count[i] - 1);
  // At 1:1 every output takes one sample at weight 1, which the sums
  // below reproduce exactly: the rows are then copied straight to the screen.
  FCopy = Identity(FColumns) && Identity(FRows);
  if (FCopy)
    return;
  FLines.assign(std::size_t(FWidth) * FHeight, TFloats{});
  FRow.resize(std::size_t(FWidth));
}

bool TScreenScaler::Identity(const TTaps& taps) {
  for (std::size_t i = 0; i < taps.First.size(); ++i)
    if (taps.Count[i] != 1 || taps.Weights[i * taps.Stride] != 1.0f || taps.First[i] != taps.First[0] + int(i))
      return false;
  return true;
}

void TScreenScaler::CopyRow(int r, const std::uint8_t* src) {
  const int y = r - FRowFirst;
  const std::uint8_t* p = src + std::size_t(FColumns.First[0]) * 4;
  auto* dst = reinterpret_cast<std::uint8_t*>(FScreen.Row(FY0 - FOy + y).data() + (FX0 - FOx));
  bool opaque = true;
  for (int x = 0; x < FWidth; ++x)
    opaque &= p[4 * x + KAlphaByte] == 255;
  if (opaque) {
    std::memcpy(dst, p, std::size_t(FWidth) * 4);
    return;
  }
  for (int x = 0; x < FWidth; ++x, p += 4, dst += 4) {
    const int alpha = p[KAlphaByte];
    for (int c = 0; c < 4; ++c)
      dst[c] = c == KAlphaByte ? 255 : alpha == 255 ? p[c] : std::uint8_t((p[c] * alpha + 127) / 255);
  }
}

void TScreenScaler::AddRow(int r, const std::uint8_t* src) {
  if (FHeight == 0 || r < FRowFirst || r > FLastNeeded)
    return;
  if (FCopy)
    return CopyRow(r, src);
  // Across: the row reduced to the window's width.
  for (int x = 0; x < FWidth; ++x) {
    const float* w = FColumns.Weights.data() + std::size_t(x) * FColumns.Stride;
    const std::uint8_t* p = src + std::size_t(FColumns.First[x]) * 4;
    const int n = FColumns.Count[x];
    // Two sums halve the wait on each addition.
    TPixel even{}, odd{};
    int k = 0;
    for (; k + 1 < n; k += 2) {
      even += w[k] * LoadPixel(p + 4 * k);
      odd += w[k + 1] * LoadPixel(p + 4 * k + 4);
    }
    if (k < n)
      even += w[k] * LoadPixel(p + 4 * k);
    FRow[x].V = even + odd;
  }
  // Down: into every screen row whose taps reach it.
  while (FDone < FHeight && FRows.First[FDone] + FRows.Count[FDone] - 1 < r)
    ++FDone;
  for (int y = FDone; y < FHeight; ++y) {
    const int k = r - FRows.First[y];
    if (k < 0 || k >= FRows.Count[y])
      continue;
    const float wk = FRows.Weights[std::size_t(y) * FRows.Stride + k];
    TFloats* line = FLines.data() + std::size_t(y) * FWidth;
    for (int i = 0; i < FWidth; ++i)
      line[i].V += wk * FRow[i].V;
  }
}

TWorkImage TScreenScaler::Finish() {
  for (int y = 0; y < (FCopy ? 0 : FHeight); ++y) {
    const TFloats* line = FLines.data() + std::size_t(y) * FWidth;
    auto* dst = reinterpret_cast<std::uint8_t*>(FScreen.Row(FY0 - FOy + y).data() + (FX0 - FOx));
    for (int x = 0; x < FWidth; ++x) {
      const TPixel v = line[x].V;
      const int alpha = ToByte(v[KAlphaByte]);
      for (int c = 0; c < 4; ++c) {
        const int value = ToByte(v[c]);
        dst[4 * x + c] = c == KAlphaByte ? 255
                         : alpha == 255  ? std::uint8_t(value)
                                         : std::uint8_t((value * alpha + 127) / 255);
      }
    }
  }
  return std::move(FScreen);
}

TPlacement Place(TSize original, const TFrame& frame) {
  TPlacement p;
  const TCropRect crop = Clip(frame.Crop, original);
  if (crop.Empty()) {
    FitSize(original.Width, original.Height, KScreenWidth, KScreenHeight, !frame.Contain, p.ScaledWidth,
            p.ScaledHeight);
    // Bars split with the odd row or column at the bottom or right.
    p.Ox = (p.ScaledWidth - KScreenWidth) / 2;
    p.Oy = (p.ScaledHeight - KScreenHeight) / 2;
    return p;
  }
  // The scaled picture stays below 2^30 samples a side: a crop that small
  // is widened about its centre.
  const double least = std::max(original.Width, original.Height) / double(1 << 22);
  const double centreX = crop.X + crop.Width / 2, centreY = crop.Y + crop.Height / 2;
  const double w = std::max(crop.Width, least), h = std::max(crop.Height, least);
  const double fx = KScreenWidth / w, fy = KScreenHeight / h;
  p.Scale = frame.Contain ? std::min(fx, fy) : std::max(fx, fy);
  p.ScaledWidth = ScaledSide(original.Width * p.Scale);
  p.ScaledHeight = ScaledSide(original.Height * p.Scale);
  const double left = (centreX - w / 2) * p.Scale - (KScreenWidth - w * p.Scale) / 2;
  const double top = (centreY - h / 2) * p.Scale - (KScreenHeight - h * p.Scale) / 2;
  p.Ox = int(std::floor(left));
  p.Oy = int(std::floor(top));
  p.FracX = left - p.Ox;
  p.FracY = top - p.Oy;
  return p;
}

TScreenScaler ScalerFor(TSize decodedSize, const TDecodedPart& part, const TFrame& frame) {
  const TPlacement p = Place(part.Original, frame);
  const double d = part.Reduction;
  const auto axis = [&](int decoded, int original, int scaled, int cut, double frac) {
    if (p.Scale > 0.0)
      return TAxis{decoded, 1.0 / (d * p.Scale), cut / d - frac / (d * p.Scale)};
    return TAxis{decoded, d > 1 ? original / (d * scaled) : double(decoded) / scaled, cut / d};
  };
  return TScreenScaler(axis(decodedSize.Width, part.Original.Width, p.ScaledWidth, part.CutLeft, p.FracX),
                       axis(decodedSize.Height, part.Original.Height, p.ScaledHeight, part.CutTop, p.FracY),
                       p.ScaledWidth, p.ScaledHeight, p.Ox, p.Oy);
}
