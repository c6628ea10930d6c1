/*
 * Tests the remapper, which maps each pixel of a picture to a palette entry and writes either the
 * entry's colour or a grey level, by comparing it with a plain per-pixel definition built here
 * from MatchColour, the offset formulas and the entry's colour, grey or luma. A subclass counts
 * Changed calls to check that setters notify only on a new value. Offsets are measured by
 * remapping an inexact grey probe against a palette holding all 256 greys, so each output pixel's
 * red channel shows its offset. The fast-path tests run seeded pictures through every built-in
 * palette and a few odd ones, and compare Remap, RenderGrey and RenderColour with Plain pixel by
 * pixel.
 */
#include "colour/remap.h"
#include "tests/test_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "colour/blue_noise.h"

namespace {

// Full pictures here are built at the default TWorkImage size, and every loop runs to these
// bounds.
constexpr int Width = TWorkImage::ScreenWidth;
constexpr int Height = TWorkImage::ScreenHeight;

// Alpha defaults to 255, so Grey(100) and Grey(100, 0) are different colour values and only one of
// them can match an entry exactly.
constexpr TColour Grey(std::uint8_t v, std::uint8_t alpha = 255) { return Rgb(v, v, v, alpha); }

// Failure messages and string comparisons use this, so a mismatch prints its four channels rather
// than one packed number.
std::string Describe(TColour c) {
  return "(" + std::to_string(RedOf(c)) + ", " + std::to_string(GreenOf(c)) + ", " + std::to_string(BlueOf(c)) +
         ", alpha " + std::to_string(AlphaOf(c)) + ")";
}

class TTestRemapper : public TRemapper {
public:
  // Snapshots all four settings through the getters, so the setter test can check that the new
  // value is already stored when Changed runs.
  void Changed() override {
    ++Calls;
    Seen = {ScreenType(), Palette(), Tone(), Tune()};
  }
  struct TSettings {
    int ScreenType;
    const TPalette* Palette;
    int Tone;
    int Tune;
  };
  int Calls = 0;
  TSettings Seen{};
};

std::unique_ptr<TPalette> MakePalette(const std::string& name, const std::vector<TColour>& colours) {
  auto palette = std::make_unique<TPalette>(name);
  palette->AddColours(colours);
  return palette;
}

const TPaletteHub& Hub() {
  static TPaletteHub hub;
  // The comma expression runs AddBuiltinPalettes once, while the static is initialised; the bool
  // exists only to carry that side effect.
  static const bool filled = (AddBuiltinPalettes(hub), true);
  (void)filled;
  return hub;
}

// Linear search by name that returns the first hit; an unknown name throws logic_error, which
// fails the calling test.
const TPalette& Named(const std::string& name) {
  for (std::size_t i = 0; i < Hub().Count(); ++i)
    if (Hub()[std::ptrdiff_t(i)].Name() == name)
      return Hub()[std::ptrdiff_t(i)];
  throw std::logic_error("no palette " + name);
}

// Every grey level once: matched by redmean, a grey candidate finds itself,
// so the output of a grey pixel shows the offset it got.
const TPalette& GreyRamp() {
  // Built once and kept for the whole run, so remappers can hold a pointer to it.
  static const auto ramp = [] {
    std::vector<TColour> greys;
    for (int v = 0; v < 256; ++v)
      greys.push_back(Grey(std::uint8_t(v)));
    return MakePalette("Ramp", greys);
  }();
  return *ramp;
}

// Palettes the built-in ones do not cover: equal colours with other alphas
// (only the first occurrence counts as exact), duplicates, and a long list.
std::vector<std::unique_ptr<TPalette>> OddPalettes() {
  std::vector<std::unique_ptr<TPalette>> palettes;
  // Index layout that later tests rely on: 0 is grey 100 with alpha 0, 1 is opaque grey 100, 2 and
  // 3 are both black, 4 is white, and 5 and 6 are the same colour with alpha 128 and then 255.
  palettes.push_back(MakePalette("Shades", {Grey(100, 0), Grey(100), Rgb(0, 0, 0), Rgb(0, 0, 0), Grey(255),
                                            Rgb(200, 30, 90, 128), Rgb(200, 30, 90)}));
  // A fixed seed makes Wide the same on every run; setting the top byte makes each colour opaque.
  std::mt19937 random(7);
  std::vector<TColour> wide;
  for (int i = 0; i < 40; ++i)
    wide.push_back(random() | 0xFF000000u);
  palettes.push_back(MakePalette("Wide", wide));
  return palettes;
}

std::vector<const TPalette*> AllBuiltins() {
  std::vector<const TPalette*> palettes;
  for (std::size_t i = 0; i < Hub().Count(); ++i)
    palettes.push_back(&Hub()[std::ptrdiff_t(i)]);
  return palettes;
}

TWorkImage Filled(TColour c) {
  TWorkImage image;
  image.Fill(c);
  return image;
}

// Every pixel a random 32-bit value: nearly all distinct, alpha included.
TWorkImage ManyColours(std::uint32_t seed) {
  // Each seed gives the same picture on every run, so a failure can be reproduced from the seed in
  // the trace.
  std::mt19937 random(seed);
  TWorkImage image;
  for (int y = 0; y < Height; ++y)
    for (TColour& p : image.Row(y))
      p = random();
  return image;
}

// A handful of colours: the palette's own (some with another alpha), and a
// few random ones.
TWorkImage FewColours(std::uint32_t seed, const TPalette& palette) {
  std::mt19937 random(seed);
  std::vector<TColour> colours;
  for (std::size_t i = 0; i < palette.Count(); ++i) {
    colours.push_back(palette[std::ptrdiff_t(i)].Colour());
    // The same RGB with alpha 0x7F never matches an entry exactly, so these pixels are always
    // dithered.
    colours.push_back((palette[std::ptrdiff_t(i)].Colour() & 0xFFFFFFu) | 0x7F000000u);
  }
  for (int i = 0; i < 8; ++i)
    colours.push_back(random() | 0xFF000000u);
  TWorkImage image;
  for (int y = 0; y < Height; ++y)
    for (TColour& p : image.Row(y))
      p = colours[random() % colours.size()];
  return image;
}

// C++ division truncates toward zero; one is subtracted when there is a remainder and the signs
// differ. For example, -198 / 4 gives -49 with remainder -2, so the result is -50, while 198 / 4
// stays 49.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

constexpr int Bayer2[2][2] = {{0, 2}, {3, 1}};
constexpr int Bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
constexpr int Bayer8[8][8] = {{0, 48, 12, 60, 3, 51, 15, 63}, {32, 16, 44, 28, 35, 19, 47, 31},
                              {8, 56, 4, 52, 11, 59, 7, 55},  {40, 24, 36, 20, 43, 27, 39, 23},
                              {2, 50, 14, 62, 1, 49, 13, 61}, {34, 18, 46, 30, 33, 17, 45, 29},
                              {10, 58, 6, 54, 9, 57, 5, 53},  {42, 26, 38, 22, 41, 25, 37, 21}};

// The offset as defined, written independently of the remapper.
std::int64_t ExpectedOffset(int tone, int tune, int x, int y) {
  // The tables are indexed [x][y]. Example for tone 1, tune 100 at (1, 0): the table gives 3, so
  // 100 * (3 - 2) + 2 = 102, and FloorDiv(102, 4) is 25. A negative tune flips the sign of the
  // offset, and tones outside 1 to 4 give 0.
  switch (tone) {
  case 1: return FloorDiv(std::int64_t(tune) * (Bayer2[x % 2][y % 2] - 2) + 2, 4);
  case 2: return FloorDiv(std::int64_t(tune) * (Bayer4[x % 4][y % 4] - 8) + 8, 16);
  case 3: return FloorDiv(std::int64_t(tune) * (Bayer8[x % 8][y % 8] - 32) + 32, 64);
  // The table value over 255, minus 0.5, lies in -0.5 to 0.5 and is scaled by tune. nearbyint
  // rounds in the current mode, by default to nearest even.
  case 4: return std::int64_t(std::nearbyint((BlueNoise[x % 64][y % 64] / 255.0 - 0.5) * tune));
  default: return 0;
  }
}

// The offsets a Remap gave: a grey of 128 with alpha 0 is never exact.
std::vector<std::vector<int>> MeasuredOffsets(int tone, int tune) {
  // The default screen type 0 gives colour output, and the ramp's greys are opaque, so the probe
  // is inexact everywhere and every pixel is shifted.
  TTestRemapper remapper;
  remapper.SetPalette(&GreyRamp());
  remapper.SetTone(tone);
  remapper.SetTune(tune);
  remapper.Remap(Filled(Grey(128, 0)));
  std::vector<std::vector<int>> offsets(Width, std::vector<int>(Height));
  for (int x = 0; x < Width; ++x)
    for (int y = 0; y < Height; ++y)
      offsets[x][y] = RedOf(remapper.Output().Pixel(x, y)) - 128;
  return offsets;
}

// Selects which of the three remapper passes Plain models and RunPass runs.
enum class TPass { Remap, Grey, Colour };

// The passes as defined, pixel by pixel through MatchColour. CIEDE2000
// matches are remembered per colour value, which changes nothing (a match
// depends on the value alone) but saves much time.
TWorkImage Plain(const TRemapper& remapper, TPass pass, const TWorkImage& picture) {
  const TPalette& palette = *remapper.Palette();
  const int type = remapper.ScreenType();
  // Only screen type 2 uses this cache; the other types call MatchColour directly.
  std::unordered_map<TColour, TMatch> known;
  auto match = [&](TColour c) {
    if (type != 2)
      return remapper.MatchColour(c);
    const auto found = known.find(c);
    // The assignment inside the conditional stores the new match and also yields it.
    return found != known.end() ? found->second : known[c] = remapper.MatchColour(c);
  };
  TWorkImage out = picture;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const TColour p = picture.Pixel(x, y);
      TMatch m = match(p);
      // Only inexact matches in the Remap pass are dithered. Each channel gets the same offset,
      // clamped to 0 to 255, and alpha is kept. The second match is used as it is, even if it is
      // also inexact.
      if (pass == TPass::Remap && !m.Exact && remapper.Tone() >= 1 && remapper.Tone() <= 4) {
        const std::int64_t d = ExpectedOffset(remapper.Tone(), remapper.Tune(), x, y);
        auto shift = [d](std::uint8_t v) { return std::uint8_t(std::clamp<std::int64_t>(v + d, 0, 255)); };
        m = match(Rgb(shift(RedOf(p)), shift(GreenOf(p)), shift(BlueOf(p)), AlphaOf(p)));
      }
      const TPaletteEntry& e = palette[m.Index];
      // Colour is output by the Colour pass, and by Remap on screen types 0 and 2. Otherwise the
      // output is grey, using luma for type 3 and the entry's grey level for the others, with the
      // input pixel's alpha.
      const bool colour = pass == TPass::Colour || (pass == TPass::Remap && (type == 0 || type == 2));
      const std::uint8_t level = type == 3 ? e.Luma() : e.Grey();
      out.SetPixel(x, y, colour ? e.Colour() : Grey(level, AlphaOf(p)));
    }
  return out;
}

void RunPass(TRemapper& remapper, TPass pass, const TWorkImage& picture) {
  switch (pass) {
  case TPass::Remap: return remapper.Remap(picture);
  case TPass::Grey: return remapper.RenderGrey(picture);
  case TPass::Colour: return remapper.RenderColour(picture);
  }
}

::testing::AssertionResult SameImage(const TWorkImage& expected, const TWorkImage& actual) {
  // A size mismatch is reported before any pixel; otherwise the first differing pixel in row order
  // is named.
  if (expected.Width() != actual.Width() || expected.Height() != actual.Height())
    return ::testing::AssertionFailure() << "size " << actual.Width() << " x " << actual.Height();
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x)
      if (expected.Pixel(x, y) != actual.Pixel(x, y))
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << "): expected " << Describe(expected.Pixel(x, y)) << ", got "
               << Describe(actual.Pixel(x, y));
  return ::testing::AssertionSuccess();
}

TEST(Remapper, StartsWithItsDefaults) {
  TTestRemapper remapper;
  EXPECT_EQ(remapper.ScreenType(), 0);
  EXPECT_EQ(remapper.Palette(), nullptr);
  EXPECT_EQ(remapper.Tone(), 1);
  EXPECT_EQ(remapper.Tune(), 100);
  EXPECT_EQ(remapper.Work().Width(), Width);
  EXPECT_EQ(remapper.Work().Height(), Height);
  EXPECT_EQ(remapper.Output().Width(), 0);
  EXPECT_EQ(remapper.Calls, 0);
}

// Setting a value equal to the current one must not call Changed. Each new value calls it exactly
// once, and repeating the same values afterwards leaves the count at 4.
TEST(Remapper, SettersCallChangedOnlyForANewValue) {
  const TPalette* basic = &Named("Basic");
  TTestRemapper remapper;
  remapper.SetScreenType(0);
  remapper.SetPalette(nullptr);
  remapper.SetTone(1);
  remapper.SetTune(100);
  EXPECT_EQ(remapper.Calls, 0);

  // Changed sees the new value already stored.
  remapper.SetScreenType(1);
  EXPECT_EQ(remapper.Calls, 1);
  EXPECT_EQ(remapper.Seen.ScreenType, 1);
  remapper.SetPalette(basic);
  EXPECT_EQ(remapper.Calls, 2);
  EXPECT_EQ(remapper.Seen.Palette, basic);
  remapper.SetTone(4);
  EXPECT_EQ(remapper.Calls, 3);
  EXPECT_EQ(remapper.Seen.Tone, 4);
  remapper.SetTune(0);
  EXPECT_EQ(remapper.Calls, 4);
  EXPECT_EQ(remapper.Seen.Tune, 0);

  remapper.SetScreenType(1);
  remapper.SetPalette(basic);
  remapper.SetTone(4);
  remapper.SetTune(0);
  EXPECT_EQ(remapper.Calls, 4);
}

// With no palette the passes throw logic_error; with a palette that has no entries they throw
// out_of_range.
TEST(Remapper, PassesNeedAPaletteWithEntries) {
  TTestRemapper remapper;
  const TWorkImage picture = Filled(Grey(50));
  EXPECT_THROW(remapper.Remap(picture), std::logic_error);
  EXPECT_THROW(remapper.MatchColour(Grey(50)), std::logic_error);
  const TPalette empty("Empty");
  remapper.SetPalette(&empty);
  EXPECT_THROW(remapper.Remap(picture), std::out_of_range);
  EXPECT_THROW(remapper.RenderGrey(picture), std::out_of_range);
  EXPECT_THROW(remapper.MatchColour(Grey(50)), std::out_of_range);
}

// Tone 1, tune 100 per cell: table value 0 gives FloorDiv(-198, 4) = -50, value 2 gives 0, value 3
// gives 25 and value 1 gives FloorDiv(-98, 4) = -25.
TEST(RemapperDither, TwoByTwoOffsetsAtTune100) {
  const auto offsets = MeasuredOffsets(1, 100);
  for (int x = 0; x < Width; x += 2)
    for (int y = 0; y < Height; y += 2) {
      SCOPED_TRACE("cell at x " + std::to_string(x) + ", y " + std::to_string(y));
      EXPECT_EQ(offsets[x][y], -50);
      EXPECT_EQ(offsets[x][y + 1], 0);
      EXPECT_EQ(offsets[x + 1][y], 25);
      EXPECT_EQ(offsets[x + 1][y + 1], -25);
    }
}

TEST(RemapperDither, OffsetRangesAtTune100) {
  const struct {
    int Tone, Lowest, Highest;
    std::size_t Distinct;
  } cases[] = {{1, -50, 25, 4}, {2, -50, 44, 16}, {3, -50, 48, 64}, {4, -50, 50, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("tone " + std::to_string(c.Tone));
    std::set<int> seen;
    for (const auto& run : MeasuredOffsets(c.Tone, 100))
      seen.insert(run.begin(), run.end());
    EXPECT_EQ(*seen.begin(), c.Lowest);
    EXPECT_EQ(*seen.rbegin(), c.Highest);
    if (c.Distinct) {
      EXPECT_EQ(seen.size(), c.Distinct);
    }
  }
}

TEST(RemapperDither, OffsetsFollowTheTablesAndFormulas) {
  for (int tone = 1; tone <= 4; ++tone)
    for (int tune : {0, 1, 3, 37, 100, 199, 255, -100}) {
      SCOPED_TRACE("tone " + std::to_string(tone) + ", tune " + std::to_string(tune));
      const auto offsets = MeasuredOffsets(tone, tune);
      int wrong = 0;
      // Each case stops after three wrong pixels, which keeps the output short.
      for (int x = 0; x < Width && wrong < 3; ++x)
        for (int y = 0; y < Height && wrong < 3; ++y) {
          // The probe grey is 128, so it shows offsets from -128 to 127.
          const std::int64_t expected = std::clamp<std::int64_t>(ExpectedOffset(tone, tune, x, y), -128, 127);
          if (offsets[x][y] != expected) {
            ++wrong;
            ADD_FAILURE() << "x " << x << ", y " << y << ": offset " << offsets[x][y] << ", expected " << expected;
          }
        }
    }
}

TEST(RemapperDither, BlueNoiseRoundsHalvesToEven) {
  // Tune 1: offsets -0.5 (value 0) and +0.5 (value 255) both round to 0.
  for (const auto& run : MeasuredOffsets(4, 1))
    EXPECT_TRUE(std::all_of(run.begin(), run.end(), [](int d) { return d == 0; }));
  // Tune 5: -2.5 and +2.5 round to -2 and 2 (away from zero would give 3).
  const auto offsets = MeasuredOffsets(4, 5);
  int halves = 0;
  // Only the table entries 0 and 255 give exact halves, -2.5 and +2.5, at tune 5.
  for (int x = 0; x < BlueNoiseSize; ++x)
    for (int y = 0; y < BlueNoiseSize; ++y) {
      const int n = BlueNoise[x][y];
      if (n != 0 && n != 255)
        continue;
      ++halves;
      EXPECT_EQ(offsets[x][y], n == 0 ? -2 : 2) << "x " << x << ", y " << y;
    }
  EXPECT_EQ(halves, 32);
}

TEST(RemapperDither, ChannelsAreClampedEachOnItsOwn) {
  // Tone 1, tune 100 gives pixel (1, 0) the offset 25. The decoys catch a
  // sum that wraps round and an offset cut short so no channel overflows.
  const auto palette = MakePalette("Clamp", {Rgb(19, 35, 153), Rgb(255, 15, 133), Rgb(255, 35, 153)});
  TTestRemapper remapper;
  remapper.SetPalette(palette.get());
  remapper.Remap(Filled(Rgb(250, 10, 128)));
  EXPECT_EQ(Describe(remapper.Output().Pixel(1, 0)), Describe(Rgb(255, 35, 153)));
}

// Tones outside 1 to 4 and a tune of 0 must all give the undithered nearest colour; with tune 0,
// each table formula floors to 0 and the blue-noise product is 0.
TEST(RemapperDither, NoDitherSettingsGiveThePlainNearestColour) {
  const TWorkImage picture = ManyColours(11);
  for (const TPalette* palette : {&Named("Spectrum"), &Named("Firelight")})
    for (int type : {0, 1, 3}) {
      SCOPED_TRACE(palette->Name() + ", screen type " + std::to_string(type));
      TTestRemapper remapper;
      remapper.SetPalette(palette);
      remapper.SetScreenType(type);
      remapper.SetTone(0);
      remapper.Remap(picture);
      const TWorkImage plain = remapper.Output();
      EXPECT_TRUE(SameImage(Plain(remapper, TPass::Remap, picture), plain));
      for (int tone : {-1, 5}) {
        remapper.SetTone(tone);
        remapper.Remap(picture);
        EXPECT_TRUE(SameImage(plain, remapper.Output())) << "tone " << tone;
      }
      remapper.SetTune(0);
      for (int tone = 1; tone <= 4; ++tone) {
        remapper.SetTone(tone);
        remapper.Remap(picture);
        EXPECT_TRUE(SameImage(plain, remapper.Output())) << "tone " << tone << ", tune 0";
      }
    }
}

TEST(RemapperExact, PaletteColoursAreNeverDithered) {
  for (int type : {0, 2}) {
    SCOPED_TRACE("screen type " + std::to_string(type));
    const TPalette& basic = Named("Basic");
    TTestRemapper remapper;
    remapper.SetPalette(&basic);
    remapper.SetScreenType(type);
    remapper.SetTune(255);
    TWorkImage picture;
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x)
        picture.SetPixel(x, y, basic[(x + 3 * y) % 8].Colour());
    for (int tone = 1; tone <= 4; ++tone) {
      remapper.SetTone(tone);
      remapper.Remap(picture);
      EXPECT_TRUE(SameImage(picture, remapper.Output())) << "tone " << tone;
    }
    // Alpha other than 255 is not exact: at (0, 0) tone 1 shifts by -127 and
    // white (216) falls to black.
    remapper.SetTone(1);
    // Tune 255 at (0, 0) gives 255 * (0 - 2) + 2 = -508, and -508 / 4 is exactly -127.
    remapper.Remap(Filled(Grey(216, 254)));
    EXPECT_EQ(Describe(remapper.Output().Pixel(0, 0)), Describe(Rgb(0, 0, 0)));
    remapper.Remap(Filled(Grey(216)));
    EXPECT_EQ(Describe(remapper.Output().Pixel(0, 0)), Describe(Grey(216)));
  }
}

TEST(RemapperExact, GreyTypesMatchByBrightnessAlone) {
  // In "Basic", red has grey level 64 and luma 45. A green of the same
  // brightness is exact and stays one flat grey; a green one step brighter
  // is dithered into several.
  const struct {
    int Type;
    TColour Exact, Inexact;
    std::uint8_t Level;
  } cases[] = {{1, Rgb(0, 110, 0, 7), Rgb(0, 112, 0, 7), 64}, {3, Rgb(0, 63, 0, 7), Rgb(0, 66, 0, 7), 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE("screen type " + std::to_string(c.Type));
    TTestRemapper remapper;
    remapper.SetPalette(&Named("Basic"));
    remapper.SetScreenType(c.Type);
    remapper.SetTone(2);
    remapper.Remap(Filled(c.Exact));
    // The exact colour keeps its alpha 7 and becomes the entry's level on every pixel.
    EXPECT_TRUE(SameImage(Filled(Grey(c.Level, 7)), remapper.Output()));
    remapper.Remap(Filled(c.Inexact));
    std::set<TColour> seen;
    // A 4 by 4 block covers every tone-2 offset once.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        seen.insert(remapper.Output().Pixel(x, y));
    EXPECT_GT(seen.size(), 1u);
  }
}

TEST(RemapperOutput, HoldsOnlyPaletteColoursOrEntryLevels) {
  for (const TPalette* palette : AllBuiltins()) {
    std::set<TColour> colours;
    std::set<int> greys, lumas;
    for (std::size_t i = 0; i < palette->Count(); ++i) {
      colours.insert((*palette)[std::ptrdiff_t(i)].Colour());
      greys.insert((*palette)[std::ptrdiff_t(i)].Grey());
      lumas.insert((*palette)[std::ptrdiff_t(i)].Luma());
    }
    for (int type = 0; type <= 3; ++type) {
      // CIEDE2000 is slow to match: fewer distinct colours for it.
      const TWorkImage picture = type == 2 ? FewColours(5, *palette) : ManyColours(5);
      TTestRemapper remapper;
      remapper.SetPalette(palette);
      remapper.SetScreenType(type);
      for (int tone = 0; tone <= 4; ++tone) {
        SCOPED_TRACE(palette->Name() + ", screen type " + std::to_string(type) + ", tone " + std::to_string(tone));
        remapper.SetTone(tone);
        remapper.Remap(picture);
        int wrong = 0;
        for (int y = 0; y < Height; ++y)
          for (int x = 0; x < Width; ++x) {
            const TColour p = picture.Pixel(x, y), q = remapper.Output().Pixel(x, y);
            // For grey types, the output must have three equal channels and the input's alpha. For
            // colour types, it must be an opaque palette colour.
            const bool grey = RedOf(q) == GreenOf(q) && GreenOf(q) == BlueOf(q) && AlphaOf(q) == AlphaOf(p);
            const bool ok = type == 1   ? grey && greys.count(RedOf(q))
                            : type == 3 ? grey && lumas.count(RedOf(q))
                                        : colours.count(q) && AlphaOf(q) == 255;
            if (!ok && ++wrong <= 3)
              ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Describe(q);
          }
      }
    }
  }
}

TEST(Remapper, ColourMeasuresDisagreeOnLuna) {
  TTestRemapper remapper;
  remapper.SetPalette(&Named("Luna"));
  remapper.SetTone(0);
  const TColour brightRed = Rgb(255, 0, 0);
  // Tone 0 turns dithering off. Redmean picks entry 2, Rgb(216, 0, 216). CIEDE2000 on screen type
  // 2 picks entry 4, whose colour shows as Grey(216).
  EXPECT_EQ(remapper.MatchColour(brightRed), (TMatch{2, false}));
  remapper.Remap(Filled(brightRed));
  EXPECT_EQ(Describe(remapper.Output().Pixel(100, 100)), Describe(Rgb(216, 0, 216)));
  remapper.SetScreenType(2);
  EXPECT_EQ(remapper.MatchColour(brightRed), (TMatch{4, false}));
  remapper.Remap(Filled(brightRed));
  EXPECT_EQ(Describe(remapper.Output().Pixel(100, 100)), Describe(Grey(216)));
}

TEST(Remapper, MatchColourFindsTheFirstExactEntry) {
  const auto palettes = OddPalettes();
  const TPalette& shades = *palettes[0];
  TTestRemapper remapper;
  remapper.SetPalette(&shades);
  for (int type : {0, 2}) {
    remapper.SetScreenType(type);
    // Grey 100 first appears with alpha 0, so only that value is exact.
    EXPECT_EQ(remapper.MatchColour(Grey(100, 0)), (TMatch{0, true}));
    // Opaque grey 100 is at distance zero from both entry 0 and entry 1; the first entry wins but
    // the match is not exact.
    EXPECT_EQ(remapper.MatchColour(Grey(100)), (TMatch{0, false}));
    // Black is exact at index 2, not at its duplicate at index 3.
    EXPECT_EQ(remapper.MatchColour(Rgb(0, 0, 0)), (TMatch{2, true}));
  }
}

TEST(Remapper, SmallerPictureLeavesTheRestOfWork) {
  TTestRemapper remapper;
  remapper.SetPalette(&Named("Basic"));
  const TWorkImage first = ManyColours(3);
  remapper.RenderColour(first);
  const TWorkImage before = remapper.Output();
  const TWorkImage small(16, 8, Rgb(250, 10, 10));
  // A 16 by 8 picture overwrites only that corner, where Rgb(250, 10, 10) maps to Basic's Rgb(216,
  // 0, 0). The rest keeps the previous output, and afterwards Output equals Work.
  remapper.RenderColour(small);
  ASSERT_EQ(remapper.Output().Width(), Width);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const TColour expected = x < 16 && y < 8 ? Rgb(216, 0, 0) : before.Pixel(x, y);
      ASSERT_EQ(remapper.Output().Pixel(x, y), expected) << "x " << x << ", y " << y;
    }
  EXPECT_EQ(remapper.Work(), remapper.Output());
}

// One colour's grey is the grey pass's answer for a picture of it, with
// its alpha, by every measure.
TEST(Remapper, GreyOfAColourIsTheGreyPassOfIt) {
  // The colours cover black, two palette colours, a grey with alpha 0 and a half-transparent
  // colour, so alpha handling is checked in the grey answer.
  const std::vector<TColour> colours{Rgb(0, 0, 0), Rgb(216, 0, 216), Rgb(255, 255, 0), Grey(100, 0),
                                     Rgb(12, 200, 90, 128)};
  for (const TPalette* palette : AllBuiltins())
    for (int type = 0; type <= 3; ++type) {
      TTestRemapper remapper;
      remapper.SetPalette(palette);
      remapper.SetScreenType(type);
      for (TColour c : colours) {
        remapper.RenderGrey(Filled(c));
        EXPECT_EQ(Describe(remapper.GreyOf(c)), Describe(remapper.Output().Pixel(0, 0)))
            << palette->Name() << ", screen type " << type << ", colour " << Describe(c);
      }
    }
  TTestRemapper none;
  // GreyOf throws logic_error when no palette is set.
  EXPECT_THROW(none.GreyOf(0), std::logic_error);
}

// The passes take short cuts (palette indexes and caches); they must give
// exactly what the plain definition gives, ties included.
TEST(RemapperFastPath, MatchesThePlainDefinition) {
  const auto odd = OddPalettes();
  std::vector<const TPalette*> palettes = AllBuiltins();
  for (const auto& p : odd)
    palettes.push_back(p.get());
  std::uint32_t seed = 100;
  for (const TPalette* palette : palettes)
    for (int type : {0, 1, 3}) {
      // The grey types match through a table of 256 levels: fewer cases.
      std::vector<TWorkImage> pictures{ManyColours(++seed)};
      if (type == 0)
        pictures.push_back(FewColours(++seed, *palette));
      // Tone 4 uses tune 255 so that its offsets reach the full range; the other tones use 100.
      const std::vector<int> tones = type == 0 ? std::vector<int>{1, 2, 3, 4} : std::vector<int>{2, 4};
      TTestRemapper remapper;
      remapper.SetPalette(palette);
      remapper.SetScreenType(type);
      for (const TWorkImage& picture : pictures) {
        for (int tone : tones) {
          SCOPED_TRACE(palette->Name() + ", screen type " + std::to_string(type) + ", tone " + std::to_string(tone));
          remapper.SetTone(tone);
          remapper.SetTune(tone == 4 ? 255 : 100);
          remapper.Remap(picture);
          EXPECT_TRUE(SameImage(Plain(remapper, TPass::Remap, picture), remapper.Output()));
        }
        // The render passes run after the remaps, with the last tone still set, and must match
        // Plain, which never dithers them.
        for (TPass pass : {TPass::Grey, TPass::Colour}) {
          SCOPED_TRACE(palette->Name() + ", screen type " + std::to_string(type) + ", render pass");
          RunPass(remapper, pass, picture);
          EXPECT_TRUE(SameImage(Plain(remapper, pass, picture), remapper.Output()));
        }
      }
    }
}

TEST(RemapperFastPath, MatchesThePlainDefinitionByCiede2000) {
  // CIEDE2000 is slow to match: nearly 50000 distinct colours once, without
  // dithering, to fill the result cache well past its collisions; the
  // dithered passes on fewer colours.
  TTestRemapper remapper;
  remapper.SetScreenType(2);
  remapper.SetPalette(&Named("Luna"));
  const TWorkImage many = ManyColours(41);
  remapper.RenderColour(many);
  EXPECT_TRUE(SameImage(Plain(remapper, TPass::Colour, many), remapper.Output()));

  const auto odd = OddPalettes();
  // The cast gives both elements the same pointer type, so the braced list can be iterated.
  for (const TPalette* palette : {&Named("Spectrum"), static_cast<const TPalette*>(odd[0].get())}) {
    const TWorkImage picture = FewColours(41, *palette);
    remapper.SetPalette(palette);
    for (int tone : {2, 4}) {
      SCOPED_TRACE(palette->Name() + ", tone " + std::to_string(tone));
      remapper.SetTone(tone);
      remapper.Remap(picture);
      EXPECT_TRUE(SameImage(Plain(remapper, TPass::Remap, picture), remapper.Output()));
    }
    SCOPED_TRACE(palette->Name() + ", grey pass");
    remapper.RenderGrey(picture);
    EXPECT_TRUE(SameImage(Plain(remapper, TPass::Grey, picture), remapper.Output()));
  }
}

// With 256 entries nearly every small region of colour space has several
// candidates: the index runs out of room for them and must still answer.
TEST(RemapperFastPath, LongPaletteMatchesThePlainDefinition) {
  TTestRemapper remapper;
  remapper.SetPalette(&GreyRamp());
  for (std::uint32_t seed : {51u, 52u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const TWorkImage picture = ManyColours(seed);
    remapper.RenderColour(picture);
    EXPECT_TRUE(SameImage(Plain(remapper, TPass::Colour, picture), remapper.Output()));
  }
}

// The redmean index bounds distances over regions of 16 x 16 x 16 colours,
// cubes of 4 x 4 x 4 within them and of 2 x 2 x 2 within those, where a
// wrong bound shows first:
// colours on cube faces (each channel 4k or 4k + 3, a region face among
// them), a seeded quarter million of them, through every palette.
TEST(RemapperFastPath, CubeFacesMatchThePlainDefinition) {
  std::mt19937 random(31);
  // Each channel is 4k or 4k + 3, with k from 0 to 63, so each value lies on a face of a 4-level
  // cube.
  auto face = [&random] { return std::uint8_t(random() % 64 * 4 + (random() % 2 ? 3 : 0)); };
  std::vector<TColour> lattice(std::size_t(Width) * Height * 5);  // five pictures
  for (TColour& c : lattice) {
    const std::uint8_t r = face(), g = face(), b = face();
    c = Rgb(r, g, b);
  }
  const auto odd = OddPalettes();
  std::vector<const TPalette*> palettes = AllBuiltins();
  for (const auto& p : odd)
    palettes.push_back(p.get());
  for (const TPalette* palette : palettes) {
    TTestRemapper remapper;
    remapper.SetPalette(palette);
    // Each step takes one full picture's worth of colours from the lattice.
    for (std::size_t start = 0; start < lattice.size(); start += std::size_t(Width) * Height) {
      SCOPED_TRACE(palette->Name() + ", lattice from " + std::to_string(start));
      TWorkImage picture;
      for (std::size_t i = 0; i < std::size_t(Width) * Height; ++i)
        picture.Data()[i] = lattice[std::min(start + i, lattice.size() - 1)];
      remapper.RenderColour(picture);
      // ASSERT stops the whole test at the first palette and picture that differ from Plain.
      ASSERT_TRUE(SameImage(Plain(remapper, TPass::Colour, picture), remapper.Output()));
    }
  }
}

}  // namespace
