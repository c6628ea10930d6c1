#include "screen/methods.h"
#include "tests/test_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "colour/scielab.h"
#include "screen/method_cells.h"

namespace {

// Gradients in every channel, hard edges and fine detail.
TWorkImage Busy() {
  TWorkImage picture;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const bool disc = (x - 90) * (x - 90) + (y - 100) * (y - 100) < 50 * 50;
      picture.SetPixel(
          x, y,
          disc ? Rgb(230, 200, 40) : Rgb(std::uint8_t(x), std::uint8_t(y * 255 / 191), std::uint8_t((x * y) % 256)));
    }
  return picture;
}

bool SameCell(const TCellChoice& a, const TCellChoice& b) {
  return a.First == b.First && a.Second == b.Second && a.Mask == b.Mask;
}

class MethodsTest : public ::testing::Test {
protected:
  MethodsTest() { AddBuiltinPalettes(FHub); }
  const TPalette& Palette(std::string_view name) const {
    for (std::size_t i = 0; i < FHub.Count(); ++i)
      if (FHub[std::ptrdiff_t(i)].Name() == name)
        return FHub[std::ptrdiff_t(i)];
    throw std::out_of_range("no palette " + std::string(name));
  }
  TPaletteHub FHub;
};

TEST_F(MethodsTest, EveryMethodGivesAScreenOfThePaletteColours) {
  const TWorkImage source = Busy();
  for (const char* name : {"Mono", "Basic", "Bright", "Spectrum", "Luna", "Firelight"}) {
    const TPalette& palette = Palette(name);
    std::set<TColour> allowed;
    for (std::size_t i = 0; i < palette.Count(); ++i)
      allowed.insert(palette[std::ptrdiff_t(i)].Colour());
    // Every method must beat the best screen of one palette colour, which a
    // method that ignored the picture could not.
    const TScielabSource measure(source, ScielabSmallView);
    double bestFlat = 1e9;
    for (TColour c : allowed)
      bestFlat = std::min(bestFlat, measure.Mean(TWorkImage(256, 192, c)));
    for (const TMethodInfo& info : MethodInfos()) {
      const TMethodScreen screen = ConvertByMethod(info.Method, source, palette);
      ASSERT_EQ(screen.Screen.Length(), ScreenMemorySize) << info.Name << " " << name;
      // The view is what the bytes show, and shows only palette colours.
      ASSERT_TRUE(screen.Picture == DecodeScreen(screen.Screen)) << info.Name << " " << name;
      for (int i = 0; i < screen.Picture.Width() * screen.Picture.Height(); ++i)
        ASSERT_TRUE(allowed.count(screen.Picture.Data()[i])) << info.Name << " " << name << " pixel " << i;
      EXPECT_LT(measure.Mean(screen.Picture), bestFlat) << info.Name << " " << name;
    }
  }
}

TEST_F(MethodsTest, FlatSpectrumColourComesOutExact) {
  const TPalette& spectrum = Palette("Spectrum");
  for (bool bright : {false, true})
    for (int n = 0; n < 8; ++n) {
      const TColour colour = SpectrumColour(n, bright);
      const TWorkImage flat(256, 192, colour);
      for (const TMethodInfo& info : MethodInfos()) {
        const TWorkImage picture = ConvertByMethod(info.Method, flat, spectrum).Picture;
        const auto stray =
            std::count_if(picture.Data(), picture.Data() + 256 * 192, [&](TColour c) { return c != colour; });
        EXPECT_EQ(stray, 0) << info.Name << " colour " << n << (bright ? " bright" : "");
      }
    }
}

TEST_F(MethodsTest, SameInputSameBytes) {
  const TWorkImage source = Busy();
  for (const TMethodInfo& info : MethodInfos())
    EXPECT_TRUE(ConvertByMethod(info.Method, source, Palette("Spectrum")).Screen ==
                ConvertByMethod(info.Method, source, Palette("Spectrum")).Screen)
        << info.Name;
}

TEST_F(MethodsTest, OptimiserGivesTheSameBytesOnAnyNumberOfThreads) {
  const TWorkImage source = Busy();
  const TSourcePlanes planes(source);
  const TAllowed allowed = AllowedColours(Palette("Spectrum"));
  for (double spd : {ScielabSmallView, ScielabTvView}) {
    const auto expected = EncodeCells(OptimisedCells(planes, allowed, spd, 1)).Screen;
    for (int threads : {2, 3, 4})
      EXPECT_TRUE(EncodeCells(OptimisedCells(planes, allowed, spd, threads)).Screen == expected)
          << spd << " " << threads;
    // From the picture, its planes made in bands by the threads.
    for (int threads : {1, 2, 4})
      EXPECT_TRUE(EncodeCells(OptimisedCells(source, allowed, spd, threads)).Screen == expected)
          << spd << " " << threads;
  }
}

TEST_F(MethodsTest, SourcePlanesInBandsEqualThePlanesAtOnce) {
  // A picture of the screen's size, and one smaller than it (the rest black),
  // made in bands, and made over the planes of a flat red picture.
  TWorkImage small(100, 150);
  for (int y = 0; y < small.Height(); ++y)
    for (int x = 0; x < small.Width(); ++x)
      small.SetPixel(x, y, (x + y) % 3 ? Rgb(0, 0, 216) : Rgb(std::uint8_t(x * 2), 90, std::uint8_t(y)));
  // Planes filled again from another picture hold nothing of the first.
  TWorkImage flat(256, 192, Rgb(216, 0, 0));
  for (const TWorkImage& source : {Busy(), small}) {
    const TSourcePlanes whole(source);
    TSourcePlanes bands, again(flat);
    bands.Convert(source, 96, 96);
    bands.Convert(source, 0, 96);
    again.Convert(source, 0, 192);
    for (const TSourcePlanes* planes : {&bands, &again}) {
      EXPECT_EQ(planes->Linear, whole.Linear) << source.Width();
      EXPECT_EQ(planes->Lab, whole.Lab) << source.Width();
      EXPECT_EQ(planes->ExactId, whole.ExactId) << source.Width();
    }
  }
}

TEST_F(MethodsTest, DiffusionOfABandDithersOnlyItsRows) {
  // The upper band starts as the whole screen does, so its cells are the
  // whole run's; the rows outside a band stay untouched.
  const TSourcePlanes planes(Busy());
  const TAllowed allowed = AllowedColours(Palette("Spectrum"));
  const TCellChoices whole = DiffusedCells(planes, allowed, TDiffusion::FloydSteinberg, 100);
  const TCellChoices upper =
      DiffusedCells(planes, allowed, TDiffusion::FloydSteinberg, 100, TErrorSpace::Linear, {0, 12});
  const TCellChoices lower =
      DiffusedCells(planes, allowed, TDiffusion::FloydSteinberg, 100, TErrorSpace::Linear, {12, 12});
  const TCellChoice untouched;
  int lowerDithered = 0;
  for (int k = 0; k < TZxConvert::CellCount; ++k) {
    const bool inUpper = k < 12 * CellColumns;
    EXPECT_TRUE(SameCell(upper[std::size_t(k)], inUpper ? whole[std::size_t(k)] : untouched)) << k;
    if (inUpper)
      EXPECT_TRUE(SameCell(lower[std::size_t(k)], untouched)) << k;
    else
      lowerDithered += lower[std::size_t(k)].Mask != 0;
  }
  EXPECT_GT(lowerDithered, 0);
}

TEST_F(MethodsTest, TwoBandsSideBySideAreEachBandOnItsOwn) {
  // Exact Spectrum colours in one band only, in part of a cell and in whole
  // cells, so the bands' cells differ in how they end the error.
  TWorkImage source = Busy();
  for (int y = 20; y < 60; ++y)
    for (int x = 100; x < 150; ++x)
      source.SetPixel(x, y, SpectrumColour(2, true));
  for (int x = 0; x < 256; x += 3)
    source.SetPixel(x, 30, SpectrumColour(5, false));
  const TSourcePlanes planes(source);
  const TAllowed allowed = AllowedColours(Palette("Spectrum"));
  for (TDiffusion kind : {TDiffusion::FloydSteinberg, TDiffusion::Atkinson})
    for (TErrorSpace space : {TErrorSpace::Linear, TErrorSpace::Compressed}) {
      const TCellChoices both = DiffusedCells(planes, allowed, kind, 75, space, {0, 12}, {12, 12});
      const TCellChoices upper = DiffusedCells(planes, allowed, kind, 75, space, {0, 12});
      const TCellChoices lower = DiffusedCells(planes, allowed, kind, 75, space, {12, 12});
      for (int k = 0; k < TZxConvert::CellCount; ++k) {
        const TCellChoice& alone = k < 12 * CellColumns ? upper[std::size_t(k)] : lower[std::size_t(k)];
        ASSERT_TRUE(SameCell(both[std::size_t(k)], alone))
            << "cell " << k << (kind == TDiffusion::Atkinson ? " atkinson" : " floyd");
      }
    }
}

TEST_F(MethodsTest, OptimiserNeverEndsBehindTheUnditheredScreen) {
  const TWorkImage source = Busy();
  const TPalette& spectrum = Palette("Spectrum");
  for (double spd : {ScielabSmallView, ScielabTvView}) {
    const double undithered = ScielabMean(source, ConvertByMethod(TMethod::Undithered, source, spectrum).Picture, spd);
    const double optimised =
        ScielabMean(source, ConvertByMethod(TMethod::Optimised, source, spectrum, {-1, spd}).Picture, spd);
    EXPECT_LT(optimised, undithered) << spd;
  }
}

TEST_F(MethodsTest, StrengthZeroDiffusesNothing) {
  // Without error passed on, a mid grey between black and white stays a
  // flat colour instead of becoming a pattern.
  const TWorkImage grey(256, 192, Rgb(120, 120, 120));
  for (TMethod method : {TMethod::FloydSteinberg, TMethod::Atkinson}) {
    std::set<TColour> colours;
    const TWorkImage flat = ConvertByMethod(method, grey, Palette("Mono"), {0}).Picture;
    colours.insert(flat.Data(), flat.Data() + 256 * 192);
    EXPECT_EQ(colours.size(), 1u);
    const TWorkImage dithered = ConvertByMethod(method, grey, Palette("Mono"), {100}).Picture;
    colours.insert(dithered.Data(), dithered.Data() + 256 * 192);
    EXPECT_EQ(colours.size(), 2u);
  }
}

TEST_F(MethodsTest, AtkinsonKeepsDarkGreys) {
  // Atkinson passes on only 6/8 of each error, so a grey too close to black
  // for the carried error to reach the threshold comes out black; dark greys
  // the eye tells apart from black must still get their white dots.
  for (std::uint8_t level : {95, 110}) {
    const TWorkImage grey(256, 192, Rgb(level, level, level));
    const TScielabSource measure(grey, ScielabSmallView);
    const double black = measure.Mean(TWorkImage(256, 192, Rgb(0, 0, 0)));
    const double atkinson = measure.Mean(ConvertByMethod(TMethod::Atkinson, grey, Palette("Mono")).Picture);
    EXPECT_LT(atkinson, 0.8 * black) << int(level);
  }
}

TEST_F(MethodsTest, EmptyPaletteAndBadGeometryAreRefused) {
  const TPalette empty("empty");
  EXPECT_THROW(ConvertByMethod(TMethod::Undithered, Busy(), empty), std::invalid_argument);
  EXPECT_THROW(ConvertByMethod(TMethod::Optimised, Busy(), Palette("Basic"), {-1, 0.0}), std::invalid_argument);
}

}  // namespace
