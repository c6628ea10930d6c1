/*
 * Implements the working image's storage and the colour measures: an 8-bit luma, sRGB to XYZ to
 * CIELAB, and CIEDE2000 in double precision. ToLab chains ToXyz and XyzToLab, and the TColour
 * overload of DeltaE2000 passes both colours through ToLab first. No state is kept between calls.
 */
#include "colour/common.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Negative sizes clamp to 0 and give an empty image; the pixel count is multiplied in size_t, not
// int.
TWorkImage::TWorkImage(int width, int height, TColour fill)
    : FWidth(std::max(width, 0)),
      FHeight(std::max(height, 0)),
      FPixels(std::size_t(FWidth) * std::size_t(FHeight), fill) {}

void TWorkImage::Fill(TColour c) { std::fill(FPixels.begin(), FPixels.end(), c); }

void TUtils::CopyPicture(const TWorkImage& source, TWorkImage& target) {
  // Only the overlap is copied: a 300x200 source onto a 256x192 target copies 256 pixels of each
  // of the first 192 rows.
  const int w = std::min(source.Width(), target.Width());
  const int h = std::min(source.Height(), target.Height());
  for (int y = 0; y < h; ++y)
    std::copy_n(source.Row(y).begin(), w, target.Row(y).begin());
}

std::uint8_t Luma(TColour c) {
  // Each product is rounded on its own and the sum is taken in this order;
  // the build forbids contracting them into fused multiply-adds.
  const double luma = (RedOf(c) * 0.2126 + GreenOf(c) * 0.7152) + BlueOf(c) * 0.0722;
  // The cast truncates, so a weighted sum of 127.9 gives 127.
  return static_cast<std::uint8_t>(luma);
}

TXyz ToXyz(TColour c) {
  auto linear = [](std::uint8_t channel) {
    double v = channel / 255.0;
    return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
  };
  const double r = linear(RedOf(c));
  const double g = linear(GreenOf(c));
  const double b = linear(BlueOf(c));
  return {r * 0.4124 + g * 0.3576 + b * 0.1805, r * 0.2126 + g * 0.7152 + b * 0.0722,
          r * 0.0193 + g * 0.1192 + b * 0.9505};
}

TLab XyzToLab(const TXyz& xyz) {
  // The white point divisors are 0.9504 and 1.0888 exactly.
  const double x = xyz.X / 0.9504;
  const double y = xyz.Y;
  const double z = xyz.Z / 1.0888;
  // Above 0.008856 this is the cube root; below it a straight line takes over, so black (t = 0)
  // maps to 16/116 and L comes out 0.
  auto f = [](double t) { return t > 0.008856 ? std::pow(t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

TLab ToLab(TColour c) { return XyzToLab(ToXyz(c)); }

namespace {

constexpr double Pow25To7 = 6103515625.0;  // 25^7

double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Hue angle in degrees, 0 to 360; 0 for a neutral colour.
double HueAngle(double b, double a) {
  if (a == 0.0 && b == 0.0)
    return 0.0;
  double h = Degrees(std::atan2(b, a));
  return h < 0.0 ? h + 360.0 : h;
}

}  // namespace

// CIEDE2000 with kL = kC = kH = 1 (CIE 142-2001).
double DeltaE2000(const TLab& lab1, const TLab& lab2) {
  const double c1 = std::hypot(lab1.a, lab1.b);
  const double c2 = std::hypot(lab2.a, lab2.b);
  const double cMean7 = std::pow((c1 + c2) / 2.0, 7.0);
  // g stretches a' for low chroma: a mean chroma of 0 gives g = 0.5, a mean of 25 gives about
  // 0.146, and it falls toward 0 beyond that.
  const double g = 0.5 * (1.0 - std::sqrt(cMean7 / (cMean7 + Pow25To7)));
  const double a1 = (1.0 + g) * lab1.a;
  const double a2 = (1.0 + g) * lab2.a;
  const double cp1 = std::hypot(a1, lab1.b);
  const double cp2 = std::hypot(a2, lab2.b);
  const double hp1 = HueAngle(lab1.b, a1);
  const double hp2 = HueAngle(lab2.b, a2);

  const double dL = lab2.L - lab1.L;
  const double dC = cp2 - cp1;
  double dh = 0.0;
  // A zero chroma has no hue, so the difference stays 0; otherwise it wraps into -180 to 180, so
  // hues 10 and 350 differ by -20, not 340.
  if (cp1 * cp2 != 0.0) {
    dh = hp2 - hp1;
    if (dh > 180.0)
      dh -= 360.0;
    else if (dh < -180.0)
      dh += 360.0;
  }
  const double dH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(Radians(dh / 2.0));

  const double lMean = (lab1.L + lab2.L) / 2.0;
  const double cpMean = (cp1 + cp2) / 2.0;
  double hMean = hp1 + hp2;
  // The mean follows the shorter arc: hues 350 and 10 differ by over 180 and sum to 360, so the
  // mean is (360 - 360) / 2 = 0. With a zero chroma the plain sum is kept.
  if (cp1 * cp2 != 0.0) {
    if (std::abs(hp1 - hp2) <= 180.0)
      hMean /= 2.0;
    else if (hp1 + hp2 < 360.0)
      hMean = (hMean + 360.0) / 2.0;
    else
      hMean = (hMean - 360.0) / 2.0;
  }

  const double t = 1.0 - 0.17 * std::cos(Radians(hMean - 30.0)) + 0.24 * std::cos(Radians(2.0 * hMean)) +
                   0.32 * std::cos(Radians(3.0 * hMean + 6.0)) - 0.20 * std::cos(Radians(4.0 * hMean - 63.0));
  const double dTheta = 30.0 * std::exp(-std::pow((hMean - 275.0) / 25.0, 2.0));
  const double cpMean7 = std::pow(cpMean, 7.0);
  const double rC = 2.0 * std::sqrt(cpMean7 / (cpMean7 + Pow25To7));
  const double lm50 = (lMean - 50.0) * (lMean - 50.0);
  const double sL = 1.0 + 0.015 * lm50 / std::sqrt(20.0 + lm50);
  const double sC = 1.0 + 0.045 * cpMean;
  const double sH = 1.0 + 0.015 * cpMean * t;
  const double rT = -std::sin(Radians(2.0 * dTheta)) * rC;

  const double termL = dL / sL;
  const double termC = dC / sC;
  const double termH = dH / sH;
  return std::sqrt(termL * termL + termC * termC + termH * termH + rT * termC * termH);
}

double DeltaE2000(TColour a, TColour b) { return DeltaE2000(ToLab(a), ToLab(b)); }
