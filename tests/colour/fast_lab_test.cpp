#include "colour/fast_lab.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "colour/common.h"

namespace {

// Random colours, neutral ones, and the pairs where CIEDE2000 switches
// branch (a hue difference around 180 degrees, a zero chroma).
TEST(FastLab, AgreesWithTheDoubleMeasures) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<TColour> colours;
  for (int i = 0; i < 6000; ++i)
    colours.push_back(
        TUtils::MakeColour(std::uint8_t(byte(random)), std::uint8_t(byte(random)), std::uint8_t(byte(random)), 255));
  for (int v : {0, 1, 17, 128, 255})
    colours.push_back(TUtils::MakeColour(v, v, v, 255));
  colours.push_back(TUtils::MakeColour(0, 0, 255, 255));
  colours.push_back(TUtils::MakeColour(255, 255, 0, 255));

  const std::size_t n = colours.size();
  std::vector<float> x(n), y(n), z(n), l(n), a(n), b(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TXyz xyz = ToXyz(colours[i]);
    x[i] = float(xyz.X), y[i] = float(xyz.Y), z[i] = float(xyz.Z);
  }
  XyzToLabFast({x.data(), y.data(), z.data()}, {l.data(), a.data(), b.data()}, n);
  for (std::size_t i = 0; i < n; ++i) {
    const TLab lab = ToLab(colours[i]);
    ASSERT_NEAR(l[i], lab.L, 2e-3) << std::hex << colours[i];
    ASSERT_NEAR(a[i], lab.a, 2e-3) << std::hex << colours[i];
    ASSERT_NEAR(b[i], lab.b, 2e-3) << std::hex << colours[i];
  }

  // Each colour against the next (n - 1 is odd, so the tail path runs too).
  std::vector<float> pairs(n - 1);
  const std::size_t m = n - 1;
  XyzToLabFast({x.data(), y.data(), z.data()}, {l.data(), a.data(), b.data()}, n);
  DeltaE2000Fast({l.data(), a.data(), b.data()}, {l.data() + 1, a.data() + 1, b.data() + 1}, pairs.data(), m);
  for (std::size_t i = 0; i < m; ++i)
    ASSERT_NEAR(pairs[i], DeltaE2000(colours[i], colours[i + 1]), 2e-3)
        << std::hex << colours[i] << " " << colours[i + 1];

  // Against one colour.
  for (TColour fixed : {colours[0], colours[n - 1], colours[n - 3]}) {
    const TLab lab = ToLab(fixed);
    DeltaE2000Fast({l.data(), a.data(), b.data()}, TLabF{float(lab.L), float(lab.a), float(lab.b)}, pairs.data(), m);
    for (std::size_t i = 0; i < m; ++i)
      ASSERT_NEAR(pairs[i], DeltaE2000(colours[i], fixed), 2e-3) << std::hex << colours[i] << " " << fixed;
  }
}

// A screen must be the same bytes on every x86-64 processor: the four-lane
// and eight-lane builds compute each lane alike, to the last bit.
TEST(FastLab, BuildsOfLanesAgreeBitForBit) {
  const TFastLabBuild* four = FastLabBuild(4);
  const TFastLabBuild* eight = FastLabBuild(8);
  ASSERT_NE(four, nullptr);
  if (!eight)
    GTEST_SKIP() << "no eight-lane build on this processor";

  // XYZ inside and a little beyond the sRGB cube (blurs, rounding), and greys.
  std::mt19937 random(13);
  std::uniform_real_distribution<float> unit(-0.02f, 1.05f);
  std::vector<float> x, y, z;
  for (int i = 0; i < 4000; ++i) {
    const float r = unit(random), g = unit(random), b = unit(random);
    const bool grey = i % 10 == 0;
    x.push_back(grey ? 0.9504f * r : r * 0.4124f + g * 0.3576f + b * 0.1805f);
    y.push_back(grey ? r : r * 0.2126f + g * 0.7152f + b * 0.0722f);
    z.push_back(grey ? 1.0888f * r : r * 0.0193f + g * 0.1192f + b * 0.9505f);
  }
  const std::size_t n = x.size() - 3;  // not a whole number of lanes
  auto run = [&](const TFastLabBuild& build) {
    std::vector<float> l(n), a(n), b(n), pairs(n - 1), toOne(n);
    build.XyzToLab({x.data(), y.data(), z.data()}, {l.data(), a.data(), b.data()}, n);
    build.DeltaE2000({l.data(), a.data(), b.data()}, {l.data() + 1, a.data() + 1, b.data() + 1}, pairs.data(), n - 1);
    build.DeltaE2000To({l.data(), a.data(), b.data()}, TLabF{l[5], a[5], b[5]}, toOne.data(), n);
    l.insert(l.end(), a.begin(), a.end());
    l.insert(l.end(), b.begin(), b.end());
    l.insert(l.end(), pairs.begin(), pairs.end());
    l.insert(l.end(), toOne.begin(), toOne.end());
    return l;
  };
  const std::vector<float> byFour = run(*four), byEight = run(*eight);
  ASSERT_EQ(byFour.size(), byEight.size());
  for (std::size_t i = 0; i < byFour.size(); ++i)
    ASSERT_EQ(std::memcmp(&byFour[i], &byEight[i], sizeof(float)), 0)
        << "value " << i << ": " << byFour[i] << " against " << byEight[i];
}

}  // namespace
