/*
 * Tests Adjust, which changes a TWorkImage in place according to TAdjustments. It checks that
 * default or explicitly neutral settings leave every byte unchanged. It checks which way each
 * setting moves each channel of one known pixel, and that full desaturation gives grey. It also
 * checks that auto levels stretches a narrow grey ramp to nearly the full range while keeping its
 * order, and leaves a flat picture as it is. Noise gives a repeatable random picture to compare
 * against.
 */
#include "raster/adjust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// The fixed seed 15 makes every run draw the same pixels, and alpha is forced to 255 so that only
// the colour channels vary.
TWorkImage Noise() {
  TWorkImage image;
  std::mt19937 random(15);
  for (int y = 0; y < image.Height(); ++y)
    for (auto& pixel : image.Row(y))
      pixel = TColour(random()) | 0xFF000000u;
  return image;
}

TEST(Adjust, NeutralSettingsLeaveEveryByte) {
  const TWorkImage before = Noise();
  TWorkImage after = before;
  // Empty braces give the default settings, which are expected to be neutral.
  Adjust(after, {});
  EXPECT_TRUE(after == before);
  // Zero and one given explicitly are neutral too.
  Adjust(after, {.Brightness = 0, .Contrast = 0, .Saturation = 0, .Gamma = 1.0});
  EXPECT_TRUE(after == before);
}

TEST(Adjust, EachMovesAKnownPixelItsOwnWay) {
  // Red 100, green 150, blue 50: one channel near grey, one above, one below.
  const TColour pixel = TUtils::MakeColour(50, 150, 100, 255);
  struct TCase {
    const char* Name;
    TAdjustments Settings;
    int Red, Green, Blue;  // the sign of each channel's change
  };
  const TCase cases[] = {
      {"brighter", {.Brightness = 40}, +1, +1, +1},       {"darker", {.Brightness = -40}, -1, -1, -1},
      {"more contrast", {.Contrast = 50}, -1, +1, -1},    {"less contrast", {.Contrast = -50}, +1, -1, +1},
      {"more saturated", {.Saturation = 50}, -1, +1, -1}, {"less saturated", {.Saturation = -50}, +1, -1, +1},
      {"gamma above 1", {.Gamma = 2.0}, +1, +1, +1},      {"gamma below 1", {.Gamma = 0.5}, -1, -1, -1},
  };
  // Returns +1, 0 or -1. For example, before 100 and after 120 gives 1 - 0 = 1.
  const auto sign = [](int before, int after) { return (after > before) - (after < before); };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case adjusts a fresh 1 x 1 copy, so the settings do not add up from case to case.
    TWorkImage image(1, 1, pixel);
    Adjust(image, c.Settings);
    const TColour out = image.Pixel(0, 0);
    EXPECT_EQ(sign(100, RedOf(out)), c.Red);
    EXPECT_EQ(sign(150, GreenOf(out)), c.Green);
    EXPECT_EQ(sign(50, BlueOf(out)), c.Blue);
    EXPECT_EQ(AlphaOf(out), 255);
  }
  TWorkImage grey(1, 1, pixel);
  Adjust(grey, {.Saturation = -100});
  const TColour g = grey.Pixel(0, 0);
  EXPECT_TRUE(RedOf(g) == GreenOf(g) && GreenOf(g) == BlueOf(g)) << "no saturation is grey";
}

TEST(Adjust, AutoLevelsStretchesALowContrastRamp) {
  // Greys 100 to 155 across the picture.
  TWorkImage ramp;
  for (int y = 0; y < ramp.Height(); ++y)
    for (int x = 0; x < ramp.Width(); ++x) {
      // x 0 gives 100 and x 255 gives 100 + 14025 / 255 = 155, so the ramp spans only 55 levels.
      const auto v = std::uint8_t(100 + x * 55 / 255);
      ramp.SetPixel(x, y, TUtils::MakeColour(v, v, v, 255));
    }
  Adjust(ramp, {.AutoLevels = true});
  int lo = 255, hi = 0, previous = -1;
  for (int x = 0; x < ramp.Width(); ++x) {
    // One row is enough, because every row of the ramp is the same.
    const int v = GreenOf(ramp.Pixel(x, 96));
    EXPECT_GE(v, previous) << "the ramp stays in order at " << x;
    previous = v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // After stretching, the ends must come within 5 of black and of white.
  EXPECT_LE(lo, 5);
  EXPECT_GE(hi, 250);

  // A flat picture has nothing to stretch.
  TWorkImage flat(8, 8, TUtils::MakeColour(90, 90, 90, 255));
  Adjust(flat, {.AutoLevels = true});
  // With no spread between darkest and lightest, the picture keeps its grey 90.
  EXPECT_EQ(flat.Pixel(3, 3), TUtils::MakeColour(90, 90, 90, 255));
}

}  // namespace
