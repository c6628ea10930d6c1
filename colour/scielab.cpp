/*
 * Measures how different two pictures look: each pixel goes from XYZ to opponent channels, each
 * channel is blurred by a weighted sum of separable Gaussians, and the blurred values go back
 * through XYZ to CIELAB for a per-pixel CIEDE2000 mean. ScielabFilter builds the taps once for a
 * viewing geometry, BlurredLab applies them, and TScielabSource keeps the source's blurred Lab so
 * each Mean call blurs only the screen. Reflect gives every blur its edge indices.
 */
#include "colour/scielab.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// XYZ to opponent channels, rows luminance, red-green, blue-yellow.
constexpr double Opponent[3][3] = {
    {0.2787, 0.7218, -0.1066},
    {-0.4488, 0.2898, 0.0772},
    {0.0860, -0.5900, 0.5011},
};

// Its inverse, worked out once in double precision.
struct TInverse {
  double M[3][3];
  // Inverse by adjugate, M[r][c] = cofactor(c, r) / det; the cyclic indices (c + 1) % 3 and (c +
  // 2) % 3 carry the cofactor's sign, so no (-1)^(r + c) factor is needed.
  TInverse() {
    const auto& a = Opponent;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // Cofactor of (c, r) over the determinant.
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        M[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
      }
  }
};
const TInverse Inverse;

// Weight and spread (degrees of visual angle, in exp(-r^2 / s^2)) of each
// Gaussian, by channel.
struct TGaussianSpec {
  double Weight;
  double Spread;
};
constexpr TGaussianSpec Luminance[] = {{0.921, 0.0283}, {0.105, 0.133}, {-0.108, 4.336}};
constexpr TGaussianSpec RedGreen[] = {{0.531, 0.0392}, {0.330, 0.494}};
constexpr TGaussianSpec BlueYellow[] = {{0.488, 0.0536}, {0.371, 0.386}};

// Weights are divided by their channel's sum so a flat area keeps its value; for luminance the sum
// is 0.921 + 0.105 - 0.108 = 0.918, so 0.921 becomes about 1.003.
template <std::size_t N>
std::vector<TScielabGaussian> ChannelFilter(const TGaussianSpec (&specs)[N], double samplesPerDegree, int radius) {
  double weightSum = 0;
  for (const auto& spec : specs)
    weightSum += spec.Weight;
  std::vector<TScielabGaussian> channel;
  for (const auto& spec : specs) {
    // Converts the spread from degrees to samples: 0.0283 degrees at 25 samples per degree is
    // about 0.71 samples.
    const double spread = spec.Spread * samplesPerDegree;
    std::vector<double> taps(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int x = -radius; x <= radius; ++x)
      sum += taps[std::size_t(x + radius)] = std::exp(-double(x * x) / (spread * spread));
    // The taps stop at the radius, so each Gaussian is renormalised to sum to 1; the 4.336-degree
    // one is nearly flat over its 2 * radius + 1 taps.
    for (double& t : taps)
      t /= sum;
    channel.push_back({spec.Weight / weightSum, std::move(taps)});
  }
  return channel;
}

using TPlane = std::vector<double>;

// One separable Gaussian: rows first, then columns, each through a line
// padded with its reflection.
void Gaussian(const TPlane& in, TPlane& scratch, TPlane& out, const std::vector<double>& taps, int w, int h) {
  // Taps hold 2 * radius + 1 values, so integer division recovers the radius.
  const int radius = int(taps.size() / 2);
  // One buffer, long enough for the longer side plus padding on both ends, serves both the row and
  // the column passes.
  std::vector<double> line(std::size_t(std::max(w, h) + 2 * radius));
  auto run = [&](int n, auto read, auto write) {
    // Fills the padded line through Reflect: with n = 4 and radius 2, i = -1 reads 0 and i = -2
    // reads 1.
    for (int i = -radius; i < n + radius; ++i)
      line[std::size_t(i + radius)] = read(Reflect(i, n));
    for (int i = 0; i < n; ++i) {
      double sum = 0;
      for (std::size_t k = 0; k < taps.size(); ++k)
        sum += taps[k] * line[std::size_t(i) + k];
      write(i, sum);
    }
  };
  for (int y = 0; y < h; ++y) {
    const double* row = &in[std::size_t(y) * w];
    double* target = &scratch[std::size_t(y) * w];
    run(
        w, [row](int x) { return row[x]; }, [target](int x, double v) { target[x] = v; });
  }
  // The column pass reads what the row pass wrote to scratch, so in and out must be planes other
  // than scratch.
  for (int x = 0; x < w; ++x)
    run(
        h, [&](int y) { return scratch[std::size_t(y) * w + x]; },
        [&](int y, double v) { out[std::size_t(y) * w + x] = v; });
}

// The three blurred opponent planes of a picture, as CIELAB.
std::vector<TLab> BlurredLab(const TWorkImage& picture, const TScielabFilter& filter) {
  const int w = picture.Width(), h = picture.Height();
  const std::size_t n = std::size_t(w) * h;
  std::array<TPlane, 3> planes;
  for (auto& p : planes)
    p.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TOpponent o = XyzToOpponent(ToXyz(picture.Data()[i]));
    for (int c = 0; c < 3; ++c)
      planes[c][i] = o[c];
  }
  TPlane scratch(n), single(n);
  for (int c = 0; c < 3; ++c) {
    // Each channel's weighted Gaussians add into a fresh sum; single is overwritten for each
    // Gaussian.
    TPlane sum(n, 0.0);
    for (const auto& gaussian : filter.Channels[c]) {
      Gaussian(planes[c], scratch, single, gaussian.Taps, w, h);
      for (std::size_t i = 0; i < n; ++i)
        sum[i] += gaussian.Weight * single[i];
    }
    planes[c] = std::move(sum);
  }
  std::vector<TLab> lab(n);
  for (std::size_t i = 0; i < n; ++i)
    lab[i] = XyzToLab(OpponentToXyz({planes[0][i], planes[1][i], planes[2][i]}));
  return lab;
}

}  // namespace

TOpponent XyzToOpponent(const TXyz& xyz) {
  TOpponent o;
  for (int r = 0; r < 3; ++r)
    o[r] = Opponent[r][0] * xyz.X + Opponent[r][1] * xyz.Y + Opponent[r][2] * xyz.Z;
  return o;
}

TXyz OpponentToXyz(const TOpponent& o) {
  const auto& m = Inverse.M;
  return {m[0][0] * o[0] + m[0][1] * o[1] + m[0][2] * o[2], m[1][0] * o[0] + m[1][1] * o[1] + m[1][2] * o[2],
          m[2][0] * o[0] + m[2][1] * o[1] + m[2][2] * o[2]};
}

TScielabFilter ScielabFilter(double samplesPerDegree) {
  if (!std::isfinite(samplesPerDegree) || samplesPerDegree <= 0)
    throw std::invalid_argument("Samples per degree must be above 0, not " + std::to_string(samplesPerDegree));
  TScielabFilter filter;
  // Radius is floor(samples per degree / 2): 25 gives 12 (25 taps), 11 gives 5 (11 taps).
  filter.Radius = int(samplesPerDegree / 2);
  filter.Channels = {ChannelFilter(Luminance, samplesPerDegree, filter.Radius),
                     ChannelFilter(RedGreen, samplesPerDegree, filter.Radius),
                     ChannelFilter(BlueYellow, samplesPerDegree, filter.Radius)};
  return filter;
}

TScielabSource::TScielabSource(const TWorkImage& source, double samplesPerDegree)
    : FWidth(source.Width()), FHeight(source.Height()), FFilter(ScielabFilter(samplesPerDegree)) {
  // Runs after the filter is built, so a bad samplesPerDegree raises before an empty picture does.
  if (FWidth == 0 || FHeight == 0)
    throw std::invalid_argument("S-CIELAB needs a picture");
  FLab = BlurredLab(source, FFilter);
}

double TScielabSource::Mean(const TWorkImage& screen) const {
  if (screen.Width() != FWidth || screen.Height() != FHeight)
    throw std::invalid_argument("S-CIELAB compares pictures of one size");
  const std::vector<TLab> lab = BlurredLab(screen, FFilter);
  double sum = 0;
  for (std::size_t i = 0; i < lab.size(); ++i)
    sum += DeltaE2000(FLab[i], lab[i]);
  // Sizes matched a non-empty source, so the divisor is never zero.
  return sum / double(lab.size());
}

double ScielabMean(const TWorkImage& source, const TWorkImage& screen, double samplesPerDegree) {
  if (source.Width() != screen.Width() || source.Height() != screen.Height())
    throw std::invalid_argument("S-CIELAB compares pictures of one size");
  // The size check above comes before the source is blurred, so a mismatch costs no blur.
  return TScielabSource(source, samplesPerDegree).Mean(screen);
}

int Reflect(int i, int n) {
  // Indices repeat with period 2n, mirrored in the second half; n must be above 0. C++ % keeps the
  // dividend's sign, hence the fix-up for negatives. With n = 4, i = 5 gives 2 and i = 9 gives 1.
  const int period = 2 * n;
  i %= period;
  if (i < 0)
    i += period;
  return i < n ? i : period - 1 - i;
}
