#include "colour/fast_lab.h"

#include <gtest/gtest.h>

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

}  // namespace
