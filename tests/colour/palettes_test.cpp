/*
 * Checks palette entries, TPalette tracking and lookups, TPaletteHub indexing and the built-in
 * palettes that AddBuiltinPalettes adds. BuiltinHub fills a fresh hub for each fixture test, and
 * Named finds a palette in it by name. Lookup tests fix the tie rules: on equal distances the
 * earlier entry wins, so a duplicate colour later in a palette is never returned. CountingHub
 * overrides the virtual AddPalette to record each name, showing that AddBuiltinPalettes adds every
 * palette through that call, in order.
 */
#include "colour/palettes.h"
#include "tests/test_colours.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct BuiltinHub : ::testing::Test {
  BuiltinHub() { AddBuiltinPalettes(hub); }
  // A linear search that returns the first palette with the name; it throws when none matches, so
  // a wrong name fails the test instead of returning a bad reference.
  const TPalette& Named(const std::string& name) const {
    for (std::size_t i = 0; i < hub.Count(); ++i)
      if (hub[std::ptrdiff_t(i)].Name() == name)
        return hub[std::ptrdiff_t(i)];
    throw std::logic_error("no palette " + name);
  }
  TPaletteHub hub;
};

TEST(PaletteEntry, CarriesItsBrightnessMeasures) {
  // White gives grey 255 but luma 254, the same luma as the free Luma function.
  TPaletteEntry entry(Rgb(255, 255, 255));
  EXPECT_EQ(entry.Grey(), 255);
  EXPECT_EQ(entry.Luma(), 254);
  entry.SetColour(Rgb(0, 216, 216));
  EXPECT_EQ(entry.Grey(), 151);
  EXPECT_EQ(entry.Luma(), 170);
  const TPaletteEntry zero(0);
  EXPECT_EQ(zero.Grey(), 0);
  EXPECT_EQ(zero.Luma(), 0);
}

TEST(Palette, TracksDarkestAndLightestWithTheFirstOfEqualGreys) {
  TPalette palette("test");
  // An empty palette starts with lightest black and darkest white, so the first colour added
  // replaces both.
  EXPECT_EQ(palette.Lightest(), Rgb(0, 0, 0));
  EXPECT_EQ(palette.Darkest(), Rgb(255, 255, 255));
  palette.AddColour(Rgb(100, 100, 100));
  EXPECT_EQ(palette.Darkest(), Rgb(100, 100, 100));
  EXPECT_EQ(palette.Lightest(), Rgb(100, 100, 100));
  // Same grey level (100), other colour: neither tracked colour moves.
  palette.AddColour(Rgb(100, 100, 100, 0));
  // Only a strictly darker or lighter grey moves a tracked colour, so the earlier colour stays.
  EXPECT_EQ(palette.Darkest(), Rgb(100, 100, 100));
  EXPECT_EQ(palette.Lightest(), Rgb(100, 100, 100));
  palette.AddColour(Rgb(10, 10, 10));
  palette.AddColour(Rgb(200, 200, 200));
  EXPECT_EQ(palette.Darkest(), Rgb(10, 10, 10));
  EXPECT_EQ(palette.Lightest(), Rgb(200, 200, 200));
  EXPECT_EQ(palette.Count(), 4u);
}

TEST(Palette, IndexOutsideTheListRaises) {
  TPalette palette("test");
  palette.AddColour(Rgb(1, 2, 3));
  EXPECT_NO_THROW(palette[0]);
  // Both one past the end and a negative index throw std::out_of_range, as does any index into an
  // empty hub.
  EXPECT_THROW(palette[1], std::out_of_range);
  EXPECT_THROW(palette[-1], std::out_of_range);
  TPaletteHub hub;
  EXPECT_THROW(hub[0], std::out_of_range);
}

TEST(Palette, EmptyPaletteLooksUpIndexZero) {
  const TPalette palette("empty");
  // With no entries, every lookup falls back to index 0.
  EXPECT_EQ(palette.NearestByRedmean(Rgb(1, 2, 3)), 0);
  EXPECT_EQ(palette.NearestByDeltaE(Rgb(1, 2, 3)), 0);
  EXPECT_EQ(palette.NearestByGrey(9), 0);
  EXPECT_EQ(palette.NearestByLuma(9), 0);
}

TEST_F(BuiltinHub, HoldsTheSixPalettesInOrder) {
  const char* names[] = {"Mono", "Basic", "Bright", "Spectrum", "Luna", "Firelight"};
  const std::size_t counts[] = {2, 8, 8, 16, 9, 7};
  ASSERT_EQ(hub.Count(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(hub[i].Name(), names[i]);
    EXPECT_EQ(hub[i].Count(), counts[i]) << names[i];
    EXPECT_EQ(hub[i].Darkest(), Rgb(0, 0, 0)) << names[i];
    // Basic is the only one of the six whose lightest colour is 216 grey rather than full white.
    EXPECT_EQ(hub[i].Lightest(), i == 1 ? Rgb(216, 216, 216) : Rgb(255, 255, 255)) << names[i];
  }
  // Spectrum colour numbering: 2 is red, 4 green.
  EXPECT_EQ(Named("Basic")[2].Colour(), Rgb(216, 0, 0));
  EXPECT_EQ(Named("Bright")[4].Colour(), Rgb(0, 255, 0));
  EXPECT_EQ(Named("Spectrum")[8].Colour(), Rgb(0, 0, 0));
  EXPECT_EQ(Named("Spectrum")[15].Colour(), Rgb(255, 255, 255));
  EXPECT_EQ(Named("Luna")[2].Colour(), Rgb(216, 0, 216));
  EXPECT_EQ(Named("Firelight")[4].Colour(), Rgb(255, 0, 0));
}

TEST_F(BuiltinHub, TheEarlierEntryWinsATie) {
  const TPalette& mono = Named("Mono");
  EXPECT_EQ(mono.NearestByLuma(127), 0);  // 127^2 against (254 - 127)^2
  EXPECT_EQ(mono.NearestByGrey(127), 0);
  // With black at 0 and white at 1, 127 is 127 from black and 128 from white, while 128 is nearer
  // white by one.
  EXPECT_EQ(mono.NearestByGrey(128), 1);
  // Index 7 is the lightest entry of Basic; in Luna, index 8 is chosen.
  EXPECT_EQ(Named("Basic").NearestByGrey(255), 7);
  EXPECT_EQ(Named("Luna").NearestByGrey(255), 8);
}

TEST_F(BuiltinHub, TheSecondBlackOfSpectrumIsNeverFound) {
  const TPalette& spectrum = Named("Spectrum");
  // Entry 0 and entry 8 are both black, and every measure keeps the earlier entry on a tie, so 8
  // never comes back for black.
  EXPECT_EQ(spectrum.NearestByRedmean(Rgb(0, 0, 0)), 0);
  EXPECT_EQ(spectrum.NearestByDeltaE(Rgb(0, 0, 0)), 0);
  EXPECT_EQ(spectrum.NearestByGrey(0), 0);
  EXPECT_EQ(spectrum.NearestByLuma(3), 0);
  EXPECT_EQ(spectrum.NearestByRedmean(Rgb(20, 10, 5)), 0);
}

TEST_F(BuiltinHub, ExactColourFindsItsFirstOccurrence) {
  TPalette palette("dup");
  // The second and third entries are equal, so each exact lookup must stop at index 1.
  palette.AddColours(std::array{Rgb(9, 9, 9), Rgb(50, 60, 70), Rgb(50, 60, 70)});
  EXPECT_EQ(palette.NearestByRedmean(Rgb(50, 60, 70)), 1);
  EXPECT_EQ(palette.NearestByDeltaE(Rgb(50, 60, 70)), 1);
  // Redmean ignores alpha, so the exact-match stop comes at the first of equal RGB.
  EXPECT_EQ(palette.NearestByRedmean(Rgb(50, 60, 70, 3)), 1);
}

TEST_F(BuiltinHub, TheTwoColourMeasuresDisagreeOnLuna) {
  const TPalette& luna = Named("Luna");
  // For the same red input, redmean picks the 216 magenta and CIEDE2000 picks the 216 grey.
  EXPECT_EQ(luna[luna.NearestByRedmean(Rgb(255, 0, 0))].Colour(), Rgb(216, 0, 216));
  EXPECT_EQ(luna[luna.NearestByDeltaE(Rgb(255, 0, 0))].Colour(), Rgb(216, 216, 216));
}

struct CountingHub : TPaletteHub {
  // Records the name, then defers to the base so that the hub still holds every palette.
  TPalette& AddPalette(const std::string& name) override {
    added.push_back(name);
    return TPaletteHub::AddPalette(name);
  }
  std::vector<std::string> added;
};

TEST(PaletteHub, AddPaletteIsTheHookForEveryPalette) {
  CountingHub hub;
  AddBuiltinPalettes(hub);
  EXPECT_EQ(hub.added, (std::vector<std::string>{"Mono", "Basic", "Bright", "Spectrum", "Luna", "Firelight"}));
  EXPECT_EQ(hub.Count(), 6u);
}

}  // namespace
