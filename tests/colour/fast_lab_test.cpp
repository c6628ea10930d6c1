#include "colour/fast_lab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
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

// CIELAB pairs at the places where the measure changes its way: a neutral
// side, hues near opposite on either side of 180 degrees, the mean hue near
// 275 degrees (blues, where the rotation term peaks), hues on either side of
// 0, and near-equal colours. Each pair both ways round, and against one colour.
TEST(FastLab, AgreesAtTheTurnsOfCiede2000) {
  auto polar = [](float l, float chroma, float degrees) {
    const double radians = degrees * 3.14159265358979 / 180.0;
    return TLabF{l, float(chroma * std::cos(radians)), float(chroma * std::sin(radians))};
  };
  std::vector<std::pair<TLabF, TLabF>> pairs = {
      {{50, 0, 0}, {60, 20, -30}},
      {{50, 0, 0}, {70, 0, 0}},
      {{50, 0, 0}, {50, 0, 0}},
      {{50, 0, 0}, {50, 0.01f, -0.02f}},
      {{97, 0.003f, -0.004f}, {35, -20, 40}},
      {polar(50, 30, 0.2f), polar(55, 30, 179.6f)},
      {polar(50, 30, -0.2f), polar(55, 30, 179.6f)},
      {polar(60, 80, 1), polar(40, 80, 181.5f)},
      {polar(50, 40, 5), polar(55, 40, 184.8f)},
      {polar(50, 40, 5), polar(55, 40, 185.3f)},
      {polar(40, 60, 274), polar(45, 55, 266)},
      {polar(30, 100, 280), polar(35, 95, 290)},
      {polar(20, 120, 270), polar(25, 125, 276)},
      {polar(50, 30, 1), polar(50, 30, -1)},
      {polar(50, 30, 359.5f), polar(52, 35, 0.5f)},
      {{50, 20, 30}, {50.001f, 20.001f, 30.002f}},
      {{62, -40, 55}, {62, -40.0005f, 55.0003f}},
  };
  // Strong colours a twentieth of a degree off opposite, all round.
  for (int degrees = 0; degrees < 360; degrees += 10)
    for (float off : {-0.05f, 0.05f})
      pairs.emplace_back(polar(45, 100, float(degrees)), polar(80, 90, float(degrees) + 180 + off));
  auto asDouble = [](TLabF c) { return TLab{c.L, c.A, c.B}; };
  for (const auto& [first, second] : pairs) {
    for (const auto& [p, q] : {std::pair(first, second), std::pair(second, first)}) {
      const double expected = DeltaE2000(asDouble(p), asDouble(q));
      float l[2] = {p.L, p.L}, a[2] = {p.A, p.A}, b[2] = {p.B, p.B}, l2[2] = {q.L, q.L}, a2[2] = {q.A, q.A},
            b2[2] = {q.B, q.B}, out[2] = {-1, -1};
      DeltaE2000Fast({l, a, b}, {l2, a2, b2}, out, 1);
      DeltaE2000Fast({l, a, b}, q, out + 1, 1);
      EXPECT_NEAR(out[0], expected, 2e-3)
          << p.L << " " << p.A << " " << p.B << " to " << q.L << " " << q.A << " " << q.B;
      EXPECT_EQ(out[0], out[1]);
    }
  }
}

// A screen must be the same bytes on every x86-64 processor: the builds of
// four, eight and sixteen lanes compute each lane alike, to the last bit.
TEST(FastLab, BuildsOfLanesAgreeBitForBit) {
  const TFastLabBuild* four = FastLabBuild(4);
  ASSERT_NE(four, nullptr);

  // XYZ inside and a little beyond the sRGB cube (blurs, rounding), and greys.
  std::mt19937 random(13);
  std::uniform_real_distribution<float> unit(-0.02f, 1.05f);
  std::vector<float> x, y, z;
  for (int i = 0; i < 4000; ++i) {
    const float r = unit(random), g = unit(random), b = unit(random);
    const bool grey = i % 10 == 0;
    const TXyzF v = LinearToXyzFast(r, g, b);
    x.push_back(grey ? 0.9504f * r : v.X);
    y.push_back(grey ? r : v.Y);
    z.push_back(grey ? 1.0888f * r : v.Z);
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
  const std::vector<float> byFour = run(*four);
  for (int lanes : {8, 16}) {
    const TFastLabBuild* wide = FastLabBuild(lanes);
    if (!wide) {
      std::printf("no %d-lane build on this processor\n", lanes);
      continue;
    }
    const std::vector<float> byWide = run(*wide);
    ASSERT_EQ(byFour.size(), byWide.size());
    for (std::size_t i = 0; i < byFour.size(); ++i)
      ASSERT_EQ(std::memcmp(&byFour[i], &byWide[i], sizeof(float)), 0)
          << lanes << " lanes, value " << i << ": " << byFour[i] << " against " << byWide[i];
  }
}

}  // namespace
