/*
 * Tests the whole screen pipeline on synthetic pictures. Convert and TConverter produce a guide
 * image, a Spectrum view, a black-and-white view and screen bytes. RemapStage fills the guide, and
 * MapStage then turns it into the two views. The tests check three things: decoded bytes reproduce
 * the Spectrum view, a TZxMapper rerun on the guide reproduces a view, and a converter reused
 * across pictures matches a pipeline built fresh for each one.
 */
#include "screen/conversion.h"
#include "tests/test_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "colour/palettes.h"
#include "colour/remap.h"
#include "screen/scr.h"
#include "screen/zxconvert.h"

namespace {

// Smooth hues across, light to dark down, with a grey band: every palette
// meets colours between its entries.
TWorkImage Photo() {
  TWorkImage picture;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      // The hue makes one full turn over 256 columns, so column 128 sits half a turn round.
      const double hue = x / 256.0 * 6.283185307179586;
      // Light falls from 1 at row 0 to 0 at row 191, so the bottom row is black whatever the hue.
      const double light = 1.0 - y / 191.0;
      const double grey = y > 150 ? 1.0 : 0.0;
      auto channel = [&](double phase) {
        // In the grey band every channel is 0.5 × light, so the three channels are equal; at row
        // 170, for example, each is about 255 × 0.11 × 0.5 ≈ 14.
        const double c = (0.5 + 0.5 * std::cos(hue + phase)) * (1.0 - grey) + 0.5 * grey;
        return int(std::lround(255.0 * light * c));
      };
      // Phases of about a third and two thirds of a turn make red, green and blue peak at
      // different columns.
      picture.SetPixel(x, y, Rgb(channel(0.0), channel(2.094), channel(4.189)));
    }
  return picture;
}

// Greys only, like a black-and-white photo of a facade.
TWorkImage GreyRamp() {
  TWorkImage picture;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      // The divisor 637 is the largest x + 2y, so v runs from 0 at (0,0) to exactly 255 at
      // (255,191); integer division makes the steps.
      const int v = (x + 2 * y) * 255 / (255 + 2 * 191);
      picture.SetPixel(x, y, Rgb(v, v, v));
    }
  return picture;
}

class TTestRemapper : public TRemapper {
public:
  void Changed() override { ++changes; }
  int changes = 0;
};

struct Pipeline : ::testing::Test {
  // Built-in palettes are added before any test body runs, so indices such as hub[palette] and
  // hub[3] refer to filled entries.
  Pipeline() { AddBuiltinPalettes(hub); }
  TPaletteHub hub;
  TTestRemapper remapper;
};

TEST_F(Pipeline, TheSpectrumViewIsWhatTheScreenMemoryShows) {
  const TWorkImage source = Photo();
  // The loop bounds cover six palettes, four screen types and seven techniques, minus the skipped
  // combinations.
  for (int palette = 0; palette < 6; ++palette)
    for (int screenType = 0; screenType < 4; ++screenType)
      for (int technique = 0; technique < 7; ++technique) {
        // The second measures (2, 3) differ only in the remap: one technique does.
        if (screenType >= 2 && technique != 6)
          continue;
        const TConversion result = Convert(source, {palette, screenType, 2, 100, technique});
        SCOPED_TRACE(hub[palette].Name() + " screen type " + std::to_string(screenType) + " technique " +
                     std::to_string(technique));
        // The screen bytes must decode to the Spectrum view under every combination.
        EXPECT_EQ(DecodeScreen(result.Screen), result.Spectrum);
        // The mapper is rerun on the guide with the same technique and palette, so its rendering
        // can be compared with the views.
        TZxMapper mapper(technique, hub[palette]);
        mapper.LoadSource(result.Guide);
        const TWorkImage& rendering = mapper.Render();
        const bool colourTv = screenType == 0 || screenType == 2;
        // A palette of one brightness level never needs a substitute ink.
        if (colourTv && palette <= 2) {
          EXPECT_EQ(result.Spectrum, rendering);
        }
        if (!colourTv) {
          // For screen types 1 and 3 the rendering is matched against the black-and-white view
          // instead.
          EXPECT_EQ(result.BlackWhite, rendering);
        }
      }
}

TEST_F(Pipeline, ACellOfTwoBrightnessLevelsShowsItsSubstituteInk) {
  // With both levels in the palette, technique 1 can pair bright white with
  // basic white; no attribute holds that pair.
  const TWorkImage source = GreyRamp();
  const TConversion result = Convert(source, {3, 0, 2, 100, 1});
  TZxMapper mapper(1, hub[3]);
  mapper.LoadSource(result.Guide);
  const TWorkImage& rendering = mapper.Render();
  // Only cells that pair a bright and a basic colour, neither black, change.
  int differing = 0;
  // There are 768 cells of 8×8 in 32 columns; cell 33, for example, starts at x 8, y 8.
  for (int cell = 0; cell < 768; ++cell) {
    const int left = cell % 32 * 8, top = cell / 32 * 8;
    bool changed = false, bright = false, basic = false;
    for (int y = top; y < top + 8; ++y)
      for (int x = left; x < left + 8; ++x) {
        const TColour c = rendering.Pixel(x, y);
        changed |= c != result.Spectrum.Pixel(x, y);
        differing += c != result.Spectrum.Pixel(x, y);
        bright |= TUtils::IsBright(c);
        basic |= !TUtils::IsBright(c) && !TUtils::IsBlack(c);
      }
    // A cell may differ from the Spectrum view only if it holds both a bright colour and a
    // non-black basic colour.
    EXPECT_TRUE(!changed || (bright && basic)) << "cell " << cell;
  }
  // Without this check the loop above would pass vacuously if no cell differed.
  EXPECT_GT(differing, 0) << "the grey ramp no longer meets a mixed cell";
  EXPECT_EQ(DecodeScreen(result.Screen), result.Spectrum);
}

TEST_F(Pipeline, TheTwoViewsFollowTheScreenType) {
  remapper.SetPalette(&hub[1]);
  const TWorkImage source = Photo();
  TWorkImage guide, spectrum, blackWhite;

  // RemapStage must run first, because MapStage reads the guide it fills.
  RemapStage(remapper, source, guide);
  ASSERT_TRUE(MapStage(6, remapper, guide, spectrum, blackWhite));
  // Colour TV: the black-and-white view is the grey rendering of the screen.
  remapper.RenderGrey(spectrum);
  EXPECT_EQ(blackWhite, remapper.Output());
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x) {
      const TColour c = blackWhite.Pixel(x, y);
      ASSERT_TRUE(RedOf(c) == GreenOf(c) && GreenOf(c) == BlueOf(c)) << x << "," << y;
    }

  remapper.SetScreenType(1);
  // The guide is remapped again after the screen type changes, since the guide depends on it.
  RemapStage(remapper, source, guide);
  ASSERT_TRUE(MapStage(6, remapper, guide, spectrum, blackWhite));
  // Black-and-white TV: the guide image is grey, the screen is its colour rendering.
  int coloured = 0;
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x) {
      const TColour c = spectrum.Pixel(x, y);
      coloured += !(RedOf(c) == GreenOf(c) && GreenOf(c) == BlueOf(c));
    }
  EXPECT_GT(coloured, 0);
}

TEST_F(Pipeline, ANegativeTechniqueOrUnknownScreenTypeLeavesTheViews) {
  remapper.SetPalette(&hub[1]);
  const TWorkImage guide = Photo();
  const TWorkImage before(256, 192, Rgb(1, 2, 3));
  TWorkImage spectrum = before, blackWhite = before;
  // A negative technique makes MapStage return false without writing either view.
  EXPECT_FALSE(MapStage(-1, remapper, guide, spectrum, blackWhite));
  EXPECT_EQ(spectrum, before);
  EXPECT_EQ(blackWhite, before);

  remapper.SetScreenType(7);
  // An unknown screen type still returns true and rewrites only the black-and-white view.
  EXPECT_TRUE(MapStage(0, remapper, guide, spectrum, blackWhite));
  EXPECT_EQ(spectrum, before);
  EXPECT_NE(blackWhite, before);
}

TEST_F(Pipeline, TheMapStageNeedsAPalette) {
  TWorkImage spectrum, blackWhite;
  // No palette was set on the remapper, so MapStage throws.
  EXPECT_THROW(MapStage(0, remapper, Photo(), spectrum, blackWhite), std::logic_error);
}

// A converter kept across pictures gives each one what a pipeline built for
// that picture alone gives: what it keeps between them only saves work.
TEST(Converter, KeptAcrossPicturesConvertsEachAsAFreshPipeline) {
  TWorkImage mirrored = Photo();
  for (int y = 0; y < mirrored.Height(); ++y)
    std::reverse(mirrored.Row(y).begin(), mirrored.Row(y).end());
  const TWorkImage pictures[] = {Photo(), GreyRamp(), mirrored};
  // The empty braces test the default settings.
  const TConversionSettings settings[] = {
      {},
      {.Palette = 3, .ScreenType = 2, .Tone = 4, .Tune = 180, .Technique = 5},
      {.Palette = 0, .ScreenType = 1, .Tone = 3, .Tune = 60, .Technique = 6},
      {.Palette = 5, .ScreenType = 3, .Tone = 0, .Tune = 100, .Technique = 2},
  };
  for (const auto& s : settings) {
    // One converter per settings entry is reused for all three pictures.
    TConverter converter(s);
    for (std::size_t i = 0; i < std::size(pictures); ++i) {
      const TConversion kept = converter.Convert(pictures[i]);
      // A new hub and remapper for each picture keep the fresh pipeline from carrying anything
      // over.
      TPaletteHub hub;
      AddBuiltinPalettes(hub);
      TTestRemapper remapper;
      remapper.SetPalette(&hub[s.Palette]);
      remapper.SetScreenType(s.ScreenType);
      remapper.SetTone(s.Tone);
      remapper.SetTune(s.Tune);
      TConversion fresh;
      RemapStage(remapper, pictures[i], fresh.Guide);
      MapStage(s.Technique, remapper, fresh.Guide, fresh.Spectrum, fresh.BlackWhite);
      TZxConvert encoder;
      encoder.LoadImage(fresh.Spectrum);
      const std::string label = "palette " + std::to_string(s.Palette) + ", screen type " +
                                std::to_string(s.ScreenType) + ", picture " + std::to_string(i);
      EXPECT_EQ(kept.Guide, fresh.Guide) << label;
      EXPECT_EQ(kept.Spectrum, fresh.Spectrum) << label;
      EXPECT_EQ(kept.BlackWhite, fresh.BlackWhite) << label;
      EXPECT_TRUE(kept.Screen == encoder.ScreenBytes()) << label;
    }
  }
}

}  // namespace
