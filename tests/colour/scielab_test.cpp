/*
 * Tests the S-CIELAB mean colour difference between two pictures and the filters it builds for a
 * viewing geometry. Flat pictures must reduce to the plain CIEDE2000 difference of their two
 * colours. A fine checkerboard must come close to its equal-light grey when filtered, and the
 * filters must be normalised and sized from the geometry.
 */
#include "colour/scielab.h"
#include "tests/test_colours.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A picture with edges, gradients and fine detail in every channel.
TWorkImage Busy() {
  // Red follows x, green varies with the product of x and y, and blue jumps from 40 to 220 at x =
  // 128, giving a gradient, fine detail and an edge.
  TWorkImage picture;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      picture.SetPixel(x, y, Rgb(std::uint8_t(x), std::uint8_t((x * y) % 251), std::uint8_t(x < 128 ? 40 : 220)));
  return picture;
}

TEST(Scielab, IdenticalPicturesDifferByNothing) {
  for (double spd : {ScielabSmallView, ScielabTvView})
    EXPECT_NEAR(ScielabMean(Busy(), Busy(), spd), 0.0, 1e-9) << spd;
}

TEST(Scielab, FlatAreaIsItsPlainColourDifference) {
  struct TCase {
    TColour A, B;
  };
  // The pairs range from the widest contrast, black against white, down to a near-black step of 3.
  const TCase cases[] = {{Black, White255}, {Red216, Yellow216}, {Rgb(120, 60, 200), Cyan255}, {Rgb(3, 3, 3), Black}};
  for (double spd : {ScielabSmallView, ScielabTvView})
    for (const auto& c : cases) {
      const TWorkImage a(256, 192, c.A), b(256, 192, c.B);
      // On a flat area, filtering changes nothing, so the mean must equal DeltaE2000 of the two
      // colours.
      EXPECT_NEAR(ScielabMean(a, b, spd), DeltaE2000(c.A, c.B), 1e-9) << std::hex << c.A << " " << c.B << " at " << spd;
    }
}

TEST(Scielab, FineCheckerboardLooksLikeItsGreyFromAfar) {
  TWorkImage checkerboard;
  for (int y = 0; y < checkerboard.Height(); ++y)
    for (int x = 0; x < checkerboard.Width(); ++x)
      checkerboard.SetPixel(x, y, (x + y) % 2 ? White255 : Black);
  // Half the light of white: linear 0.5 is sRGB 188.
  const double grey = ScielabMean(checkerboard, TWorkImage(256, 192, Rgb(188, 188, 188)), ScielabSmallView);
  const double black = ScielabMean(checkerboard, TWorkImage(256, 192, Black), ScielabSmallView);
  // Point-sampled, the narrowest Gaussian still passes a third of the
  // contrast at the pixel frequency: close, not equal.
  EXPECT_LT(grey, 12.0);
  EXPECT_GT(black, 50.0);
  // Seen larger, the dots show: further from the grey than from afar.
  EXPECT_GT(ScielabMean(checkerboard, TWorkImage(256, 192, Rgb(188, 188, 188)), ScielabTvView), grey);
}

// The geometry argument must be above zero, and both pictures must have the same nonzero size;
// otherwise invalid_argument is thrown.
TEST(Scielab, RefusesPicturesOfOtherSizesAndGeometriesBelowOne) {
  EXPECT_THROW(ScielabMean(TWorkImage(), TWorkImage(255, 192), ScielabSmallView), std::invalid_argument);
  EXPECT_THROW(ScielabMean(TWorkImage(0, 0), TWorkImage(0, 0), ScielabSmallView), std::invalid_argument);
  EXPECT_THROW(ScielabMean(TWorkImage(), TWorkImage(), 0.0), std::invalid_argument);
}

TEST(Scielab, FiltersSpanOneDegreeAndKeepFlatAreas) {
  for (double spd : {ScielabSmallView, ScielabTvView, 1.0}) {
    const TScielabFilter filter = ScielabFilter(spd);
    // The radius is the geometry value halved and truncated, so 1.0 gives a radius of 0 and a
    // single tap.
    EXPECT_EQ(filter.Radius, int(spd / 2));
    for (const auto& channel : filter.Channels) {
      double weights = 0;
      for (const auto& g : channel) {
        weights += g.Weight;
        double taps = 0;
        for (double t : g.Taps)
          taps += t;
        EXPECT_NEAR(taps, 1.0, 1e-12);
        EXPECT_EQ(g.Taps.size(), std::size_t(2 * filter.Radius + 1));
      }
      // The Gaussian weights within each channel sum to 1, so a flat area keeps its value.
      EXPECT_NEAR(weights, 1.0, 1e-12);
    }
  }
}

}  // namespace
