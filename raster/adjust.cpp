/*
 * Builds one 256-entry curve from levels, gamma, brightness and contrast, then passes each pixel
 * through it and applies saturation. Auto levels first finds the clipping range from a histogram
 * of all three channels.
 */
#include "raster/adjust.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// The share of channel values that auto levels lets clip at each end.
constexpr double KClipShare = 0.005;

// Rounds to the nearest integer and clamps to 0..255.
std::uint8_t ToByte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

void LevelsRange(const TWorkImage& image, int& low, int& high) {
  std::array<std::uint64_t, 256> counts{};
  const std::size_t pixels = std::size_t(image.Width()) * image.Height();
  for (std::size_t i = 0; i < pixels; ++i) {
    const TColour c = image.Data()[i];
    ++counts[RedOf(c)];
    ++counts[GreenOf(c)];
    ++counts[BlueOf(c)];
  }
  // For example, 256 x 192 pixels give 147456 channel values, so up to 737 of them may clip at
  // each end.
  const auto clip = std::uint64_t(KClipShare * double(pixels * 3));
  low = 0;
  // low moves up until the count of values at or below it exceeds clip. high mirrors this from the
  // top.
  for (std::uint64_t seen = counts[0]; low < 255 && seen <= clip; seen += counts[++low]) {
  }
  high = 255;
  for (std::uint64_t seen = counts[255]; high > 0 && seen <= clip; seen += counts[--high]) {
  }
  // A flat picture has nothing to stretch.
  if (high <= low) {
    low = 0;
    high = 255;
  }
}

void Adjust(TWorkImage& image, const TAdjustments& a) {
  if (a.Neutral())
    return;
  int low = 0, high = 255;
  if (a.AutoLevels)
    LevelsRange(image, low, high);
  // Levels, gamma, brightness and contrast act on each channel alike: one
  // table. Contrast scales about mid-grey by 1/4 to 4.
  const double contrast = std::pow(4.0, a.Contrast / 100.0);
  // An out-of-range gamma is clamped rather than refused.
  const double gamma = std::clamp(a.Gamma, TAdjustments::MinGamma, TAdjustments::MaxGamma);
  std::array<double, 256> curve{};
  for (int v = 0; v < 256; ++v) {
    // For example, with low 20 and high 220, v = 120 maps to 0.5.
    double x = std::clamp((v - low) / double(high - low), 0.0, 1.0);
    // A gamma of 2 turns 0.5 into about 0.707, which is about 180 on the 0..255 scale.
    x = std::pow(x, 1.0 / gamma) * 255.0;
    // Brightness 100 adds 128.
    x += a.Brightness * 1.28;
    // Curve values may fall outside 0..255. For example, contrast 100 gives a factor of 4, so 160
    // becomes 257.5. They are clamped per pixel.
    curve[std::size_t(v)] = (x - 127.5) * contrast + 127.5;
  }
  const double saturation = 1.0 + a.Saturation / 100.0;
  const std::size_t pixels = std::size_t(image.Width()) * image.Height();
  TColour* data = image.Data();
  for (std::size_t i = 0; i < pixels; ++i) {
    const TColour c = data[i];
    double r = std::clamp(curve[RedOf(c)], 0.0, 255.0);
    double g = std::clamp(curve[GreenOf(c)], 0.0, 255.0);
    double b = std::clamp(curve[BlueOf(c)], 0.0, 255.0);
    if (a.Saturation != 0) {
      // Rec. 601 luma weights. Saturation -100 gives a factor of 0, which leaves plain grey.
      const double grey = 0.299 * r + 0.587 * g + 0.114 * b;
      r = grey + (r - grey) * saturation;
      g = grey + (g - grey) * saturation;
      b = grey + (b - grey) * saturation;
    }
    // MakeColour takes blue first. Alpha comes from the source pixel unchanged.
    data[i] = TUtils::MakeColour(ToByte(b), ToByte(g), ToByte(r), AlphaOf(c));
  }
}
