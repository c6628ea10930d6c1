/*
 * Checks the packed colour helpers of TUtils and the free colour measures against fixed numbers:
 * channel byte order, colour comparison, brightness tests and level snapping, grey level, luma,
 * redmean distance, Lab conversion and CIEDE2000, plus TUtils::CopyPicture on TWorkImage. Each
 * test pins exact values, so any change to rounding, weights or channel order in the helpers shows
 * up here as a changed number rather than a silent drift.
 */
#include "colour/common.h"
#include "tests/test_colours.h"

#include <gtest/gtest.h>

namespace {

TEST(ColourValue, MakeColourTakesBlueFirst) {
  // 216 is 0xD8, so blue sits in the low byte and alpha 255 (0xFF) in the high byte, giving
  // 0xFF0000D8 with red and green zero.
  const TColour c = TUtils::MakeColour(216, 0, 0, 255);
  EXPECT_EQ(c, 0xFF0000D8u);
  EXPECT_EQ(BlueOf(c), 216);
  EXPECT_EQ(RedOf(c), 0);
  EXPECT_EQ(AlphaOf(c), 255);
  // In memory the bytes run blue, green, red, alpha, as in a Qt ARGB32 pixel.
  const TColour mixed = TUtils::MakeColour(1, 2, 3, 4);
  // Reading the value through a byte pointer shows the layout in memory, which matches the
  // low-to-high order only on a little-endian machine.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&mixed);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[3], 4);
}

TEST(ColourValue, SameColourLooksAtAlphaAndIsBlackDoesNot) {
  // A single step of alpha (255 against 254) makes two colours differ, while IsBlack accepts zero
  // RGB with any alpha.
  EXPECT_FALSE(TUtils::SameColour(Rgb(10, 20, 30, 255), Rgb(10, 20, 30, 254)));
  EXPECT_TRUE(TUtils::SameColour(Rgb(10, 20, 30), Rgb(10, 20, 30)));
  EXPECT_TRUE(TUtils::IsBlack(Rgb(0, 0, 0, 0)));
  EXPECT_TRUE(TUtils::IsBlack(Rgb(0, 0, 0, 77)));
  EXPECT_FALSE(TUtils::IsBlack(Rgb(0, 0, 1)));
}

TEST(ColourValue, IsBrightStartsAbove224InAnyChannel) {
  // The limit is per channel: 224 in every channel is not bright, but 225 in just one is enough.
  EXPECT_FALSE(TUtils::IsBright(Rgb(224, 224, 224)));
  EXPECT_TRUE(TUtils::IsBright(Rgb(225, 0, 0)));
  EXPECT_TRUE(TUtils::IsBright(Rgb(0, 225, 0)));
  EXPECT_TRUE(TUtils::IsBright(Rgb(0, 0, 225)));
}

TEST(ColourValue, LevelSnapsSplitAt128AndKeepAlpha) {
  // Each channel snaps on its own: 128 drops to 0 and 129 rises to the full level, 255 for
  // RaiseToBright and 216 for LowerToBasic, while alpha (42, then 7) is left untouched.
  TColour c = Rgb(128, 129, 0, 42);
  TUtils::RaiseToBright(c);
  EXPECT_EQ(c, Rgb(0, 255, 0, 42));
  c = Rgb(129, 128, 255, 7);
  TUtils::LowerToBasic(c);
  EXPECT_EQ(c, Rgb(216, 0, 216, 7));
}

TEST(ColourValue, GreyLevelOfTheSpectrumColours) {
  struct Case {
    std::uint8_t level;
    int expected[8];
  };
  // Each row gives the grey levels of the eight colours at one channel level; the last entry, with
  // every channel on, equals the level itself.
  const Case cases[] = {{216, {0, 24, 64, 89, 126, 151, 191, 216}}, {255, {0, 29, 76, 105, 149, 178, 225, 255}}};
  for (const auto& c : cases)
    for (int n = 0; n < 8; ++n) {
      // The bits of n choose the channels: bit value 2 sets the first argument, 4 the second and 1
      // the third, so n = 0 is black and n = 7 has all three at the level.
      const TColour colour = Rgb(n & 2 ? c.level : 0, n & 4 ? c.level : 0, n & 1 ? c.level : 0);
      EXPECT_EQ(TUtils::GreyLevel(colour), c.expected[n]) << "level " << int(c.level) << " colour " << n;
    }
}

TEST(ColourMeasures, LumaRoundsEachProductSeparately) {
  // A fused multiply-add gives 255 for white.
  EXPECT_EQ(Luma(Rgb(255, 255, 255)), 254);
  EXPECT_EQ(Luma(Rgb(255, 255, 0)), 236);
  EXPECT_EQ(Luma(Rgb(0, 216, 216)), 170);
  EXPECT_EQ(Luma(Rgb(216, 216, 216)), 216);
  EXPECT_EQ(Luma(Rgb(0, 0, 0)), 0);
}

TEST(ColourMeasures, RedmeanDistance) {
  // The values are exact unsigned integers, so a change to the channel weights or to integer
  // rounding changes these numbers.
  EXPECT_EQ(RedmeanDistance(Rgb(0, 0, 0), Rgb(255, 255, 255)), 584970u);
  EXPECT_EQ(RedmeanDistance(Rgb(0, 0, 0), Rgb(216, 0, 0)), 112995u);
  EXPECT_EQ(RedmeanDistance(Rgb(0, 0, 0), Rgb(0, 0, 216)), 139785u);
  EXPECT_EQ(RedmeanDistance(Rgb(255, 0, 0), Rgb(216, 0, 216)), 101395u);
  // Alpha takes no part, and the measure is symmetric.
  EXPECT_EQ(RedmeanDistance(Rgb(1, 2, 3, 0), Rgb(1, 2, 3, 255)), 0u);
  EXPECT_EQ(RedmeanDistance(Rgb(200, 10, 90), Rgb(13, 250, 0)), RedmeanDistance(Rgb(13, 250, 0), Rgb(200, 10, 90)));
}

TEST(ColourMeasures, ToLabUsesTheShortWhitePoint) {
  // White must reach L = 100 but keeps small nonzero a and b, while black comes out as exactly
  // zero in all three.
  const TLab white = ToLab(Rgb(255, 255, 255));
  EXPECT_NEAR(white.L, 100.0, 1e-9);
  EXPECT_NEAR(white.a, 0.0175, 5e-5);
  EXPECT_NEAR(white.b, -0.0122, 5e-5);
  const TLab black = ToLab(Rgb(0, 0, 0));
  EXPECT_DOUBLE_EQ(black.L, 0.0);
  EXPECT_DOUBLE_EQ(black.a, 0.0);
  EXPECT_DOUBLE_EQ(black.b, 0.0);
}

// Published CIEDE2000 test data (Sharma, Wu and Dalal, 2005), including the
// pairs that exercise the hue rules for hues more than 180 degrees apart.
TEST(ColourMeasures, DeltaE2000MatchesPublishedPairs) {
  // Each pair holds two Lab colours and the expected difference to four decimals.
  struct Pair {
    TLab first, second;
    double expected;
  };
  const Pair pairs[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 3.1571, -77.2803}, {50, 0, -82.7485}, 2.8615},
      {{50, 2.8361, -74.0200}, {50, 0, -82.7485}, 3.4412},
      {{50, -1.3802, -84.2814}, {50, 0, -82.7485}, 1.0000},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0010}, 7.1792},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0011}, 7.2195},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0012}, 7.2195},
      {{50, -0.001, 2.49}, {50, 0.0009, -2.49}, 4.8045},
      {{50, -0.001, 2.49}, {50, 0.0011, -2.49}, 4.7461},
      {{50, 2.5, 0}, {50, 0, -2.5}, 4.3065},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{50, 2.5, 0}, {61, -5, 29}, 22.8977},
      {{50, 2.5, 0}, {56, -27, -3}, 31.9030},
      {{50, 2.5, 0}, {58, 24, 15}, 19.4535},
      {{50, 2.5, 0}, {50, 3.1736, 0.5854}, 1.0000},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
      {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
      {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const auto& p : pairs) {
    EXPECT_NEAR(DeltaE2000(p.first, p.second), p.expected, 5e-5)
        << p.first.L << "," << p.first.a << "," << p.first.b << " vs " << p.second.L << "," << p.second.a << ","
        << p.second.b;
    // Swapping the arguments must give the same value within the same tolerance.
    EXPECT_NEAR(DeltaE2000(p.second, p.first), p.expected, 5e-5) << "swapped";
  }
}

TEST(ColourMeasures, DeltaE2000OnColourValues) {
  // The tight tolerance of 5e-7 on black against white pins the RGB to Lab path as well as the
  // difference formula.
  EXPECT_NEAR(DeltaE2000(Rgb(0, 0, 0), Rgb(255, 255, 255)), 100.0000042, 5e-7);
  EXPECT_NEAR(DeltaE2000(Rgb(216, 0, 0), Rgb(255, 0, 0)), 8.4443, 5e-5);
  EXPECT_NEAR(DeltaE2000(Rgb(255, 0, 0), Rgb(216, 216, 216)), 40.41, 5e-3);
  // Identical colours must give exactly 0.0, not merely a near value.
  EXPECT_EQ(DeltaE2000(Rgb(12, 200, 7), Rgb(12, 200, 7)), 0.0);
}

TEST(WorkImage, CopyPictureCopiesOnlyWhatFits) {
  TWorkImage target(4, 3, 0x11111111);
  // The overlap of a 4x3 target and a 2x5 source is 2x3: columns 0 and 1 take the source, columns
  // 2 and 3 keep the fill, and source rows 3 and 4 are dropped.
  TWorkImage source(2, 5, 0x22222222);
  TUtils::CopyPicture(source, target);
  EXPECT_EQ(target.Width(), 4);
  EXPECT_EQ(target.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(target.Pixel(x, y), x < 2 ? 0x22222222u : 0x11111111u) << x << "," << y;

  const TWorkImage before = target;
  // An empty source overlaps nothing, so the target must come back equal to its copy in both size
  // and pixels.
  TUtils::CopyPicture(TWorkImage(0, 0), target);
  EXPECT_EQ(target, before);
}

}  // namespace
