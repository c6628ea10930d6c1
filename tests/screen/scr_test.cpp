#include "screen/scr.h"
#include "screen/zxconvert.h"
#include "tests/test_colours.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr TColour Odd = Rgb(100, 150, 200);  // grey 140, no Spectrum colour

const TPalette& Builtin(const std::string& name) {
  static TPaletteHub hub;
  if (hub.Count() == 0)
    AddBuiltinPalettes(hub);
  for (std::size_t i = 0; i < hub.Count(); ++i)
    if (hub[std::ptrdiff_t(i)].Name() == name)
      return hub[std::ptrdiff_t(i)];
  throw std::logic_error("no palette " + name);
}

// Entry i has colour blue = i, so its letter is 'A' + i; pixels of one entry
// are added together, so first appearance follows the argument order.
TColourList CountList(const std::vector<int>& counts) {
  TColourList list;
  for (std::size_t i = 0; i < counts.size(); ++i)
    for (int n = 0; n < counts[i]; ++n)
      list.AddPixel(Rgb(0, 0, std::uint8_t(i)));
  return list;
}

// Entry i is a grey of the given level (its grey level exactly), told apart
// by alpha 255 - i.
TColourList GreyList(const std::vector<int>& greys) {
  TColourList list;
  for (std::size_t i = 0; i < greys.size(); ++i) {
    const auto g = std::uint8_t(greys[i]);
    list.AddPixel(Rgb(g, g, g, std::uint8_t(255 - i)));
  }
  return list;
}

std::string CountLetters(const TColourList& list) {
  std::string s;
  for (const TColourEntry& e : list)
    s += char('A' + BlueOf(e.Colour()));
  return s;
}

std::string GreyLetters(const TColourList& list) {
  std::string s;
  for (const TColourEntry& e : list)
    s += char('A' + (255 - AlphaOf(e.Colour())));
  return s;
}

// Pixels filled run after run, from pixel 0.
using TRuns = std::vector<std::pair<TColour, int>>;

TScrBlock CellOf(const TRuns& runs) {
  TScrBlock cell;
  int i = 0;
  for (const auto& [colour, count] : runs)
    for (int n = 0; n < count; ++n)
      cell.Pixels[std::size_t(i++)] = colour;
  if (i != 64)
    throw std::logic_error("a cell has 64 pixels");
  cell.TakeCensus();
  return cell;
}

// Mask bits from to to, inclusive.
constexpr std::uint64_t Bits(int from, int to) {
  std::uint64_t mask = 0;
  for (int i = from; i <= to; ++i)
    mask |= std::uint64_t(1) << i;
  return mask;
}

TEST(ColourEntry, StartsGreenOrWithItsColourAndKeepsGreyInStep) {
  const TColourEntry blank;
  EXPECT_EQ(blank.Colour(), Rgb(0, 128, 0));
  EXPECT_EQ(blank.Grey(), 75);
  EXPECT_EQ(blank.Count(), 0);

  TColourEntry entry(Cyan216);
  EXPECT_EQ(entry.Grey(), 151);
  EXPECT_EQ(entry.Count(), 0);
  entry.SetColour(White255);
  EXPECT_EQ(entry.Colour(), White255);
  EXPECT_EQ(entry.Grey(), 255);
}

TEST(ColourList, CountsColoursInOrderOfFirstAppearance) {
  TColourList list;
  for (TColour c : {Red216, Blue216, Red216, Rgb(216, 0, 0, 254), Blue216, Red216})
    list.AddPixel(c);
  // Alpha alone makes another colour.
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list[0].Colour(), Red216);
  EXPECT_EQ(list[0].Count(), 3);
  EXPECT_EQ(list[1].Colour(), Blue216);
  EXPECT_EQ(list[1].Count(), 2);
  EXPECT_EQ(list[2].Colour(), Rgb(216, 0, 0, 254));
  EXPECT_EQ(list[2].Count(), 1);
  EXPECT_EQ(list[2].Grey(), 64);

  ASSERT_NE(list.FindColour(Blue216), nullptr);
  EXPECT_EQ(list.FindColour(Blue216), &list[1]);
  EXPECT_EQ(list.FindColour(Black), nullptr);
  EXPECT_THROW(list[3], std::out_of_range);
  EXPECT_THROW(list[-1], std::out_of_range);

  TColourList copy = CountList({5});
  copy.Assign(list);
  ASSERT_EQ(copy.Count(), 3u);
  for (std::ptrdiff_t i = 0; i < 3; ++i) {
    EXPECT_EQ(copy[i].Colour(), list[i].Colour());
    EXPECT_EQ(copy[i].Grey(), list[i].Grey());
    EXPECT_EQ(copy[i].Count(), list[i].Count());
  }
}

TEST(ColourList, HoldsSixtyFourColoursAndRefusesMore) {
  TColourList list;
  for (int i = 0; i < 64; ++i)
    list.AddPixel(Rgb(0, 0, std::uint8_t(i)));
  EXPECT_EQ(list.Count(), 64u);
  list.AddPixel(Rgb(0, 0, 63));  // a known colour still counts
  EXPECT_EQ(list[63].Count(), 2);
  EXPECT_THROW(list.AddPixel(Rgb(0, 0, 64)), std::length_error);
}

// Expected orders traced by hand through the sort; a stable or library sort
// gives another order in every case.
struct TSortCase {
  const char* Name;
  std::vector<int> Keys;
  const char* Order;
};

TEST(ColourList, SortByCountFollowsTheIntrospectiveQuicksortTieOrder) {
  const TSortCase cases[] = {
      {"two colours of 32 swap", {32, 32}, "BA"},
      {"three equal reverse", {1, 1, 1}, "CBA"},
      {"four equal", {1, 1, 1, 1}, "CDAB"},
      {"five equal", {30, 30, 30, 30, 30}, "DECAB"},
      {"ties inside distinct counts", {1, 2, 2, 3}, "DCBA"},
      {"ties at both ends", {30, 31, 29, 30}, "BDAC"},
      // The budget runs out: two parts of two are heap-sorted, which keeps
      // the equal E and D in place where a further partition would swap them.
      {"heap sort of two-entry parts", {4, 3, 2, 1, 1, 1, 4}, "GABCFED"},
      // A part of four (J2 D4 I3 H3) is heap-sorted.
      {"heap sort of a four-entry part", {6, 2, 5, 4, 6, 6, 1, 3, 3, 2, 1}, "EFACDIHJBKG"},
      {"one entry", {64}, "A"},
  };
  for (const auto& c : cases) {
    TColourList list = CountList(c.Keys);
    list.SortByCount();
    EXPECT_EQ(CountLetters(list), c.Order) << c.Name;
  }
  TColourList empty;
  empty.SortByCount();
  EXPECT_EQ(empty.Count(), 0u);
}

TEST(ColourList, SortByGreyFollowsTheSameProcedureDarkestFirst) {
  const TSortCase cases[] = {
      {"two equal greys swap", {50, 50}, "BA"},
      {"equal greys and a darker one", {50, 50, 10}, "CBA"},
      {"pairs of equal greys", {20, 10, 20, 10}, "BDCA"},
      {"five equal greys", {30, 30, 30, 30, 30}, "DECAB"},
  };
  for (const auto& c : cases) {
    TColourList list = GreyList(c.Keys);
    list.SortByGrey();
    EXPECT_EQ(GreyLetters(list), c.Order) << c.Name;
  }
}

TEST(ColourList, SortsAnyCensusIntoOrder) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    const int n = 1 + int(random() % 64);
    std::vector<int> counts(static_cast<std::size_t>(n));
    for (int& c : counts)
      c = 1 + int(random() % (1 + random() % 6));
    TColourList list = CountList(counts);
    list.SortByCount();
    ASSERT_EQ(list.Count(), std::size_t(n));
    std::vector<bool> seen(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < list.Count(); ++i) {
      const auto id = BlueOf(list[std::ptrdiff_t(i)].Colour());
      ASSERT_FALSE(seen[id]) << "entry lost in round " << round;
      seen[id] = true;
      ASSERT_EQ(list[std::ptrdiff_t(i)].Count(), counts[id]) << "round " << round;
      if (i > 0) {
        ASSERT_GE(list[std::ptrdiff_t(i) - 1].Count(), list[std::ptrdiff_t(i)].Count()) << "round " << round;
      }
    }
  }
}

TEST(ScrBlock, StartsGreyWithBlackPaperAndWhiteInk) {
  const TScrBlock cell;
  for (TColour p : cell.Pixels)
    EXPECT_EQ(p, Rgb(128, 128, 128));
  EXPECT_EQ(cell.Colours.Count(), 0u);
  EXPECT_EQ(cell.InkMask, 0u);
  EXPECT_EQ(cell.Paper, Black);
  EXPECT_EQ(cell.Ink, White255);
  EXPECT_EQ(cell.Palette, nullptr);
  EXPECT_EQ(cell.Error, 0u);
}

TEST(ScrBlock, AssignCopiesAllButThePalette) {
  TScrBlock source = CellOf({{Red216, 10}, {Blue216, 54}});
  source.Palette = &Builtin("Basic");
  source.ApplyTechnique(0);
  TScrBlock copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Pixels, source.Pixels);
  EXPECT_EQ(copy.Paper, Blue216);
  EXPECT_EQ(copy.Ink, Red216);
  EXPECT_EQ(copy.InkMask, source.InkMask);
  EXPECT_EQ(copy.Error, source.Error);
  ASSERT_EQ(copy.Colours.Count(), 2u);
  EXPECT_EQ(copy.Colours[0].Colour(), Blue216);
  EXPECT_EQ(copy.Colours[0].Count(), 54);
  EXPECT_EQ(copy.Palette, nullptr);
}

// Pairs, masks and errors worked out by hand (grey levels: red216 64,
// blue216 24, green216 126, yellow216 191, white216 216, cyan255 178,
// yellow255 225, red255 76; Basic palette: darkest black, lightest white216).
struct TTechniqueCase {
  const char* Name;
  int Technique;
  TRuns Runs;
  TColour Paper;
  TColour Ink;
  std::uint64_t Mask;
  std::uint64_t Error;
};

TEST(ScrBlock, TechniquesChooseTheHandWorkedPair) {
  const TRuns blackGreenWhite{{Black, 30}, {Green216, 4}, {White216, 30}};
  const TRuns blackRedYellow{{Black, 2}, {Red216, 31}, {Yellow216, 31}};
  const TRuns redBrightYellow{{Red216, 32}, {Yellow255, 32}};
  const TTechniqueCase cases[] = {
      // 0: the colour met second wins the 32/32 tie as paper; ink raised.
      {"0 two colours of 32", 0, {{Red216, 32}, {Cyan255, 32}}, Cyan255, Red255, Bits(0, 31), 32 * 144},
      {"0 one colour is all ink", 0, {{White216, 64}}, White216, White216, ~std::uint64_t(0), 0},
      {"0 one odd colour, lowered ink far", 0, {{Odd, 64}}, Odd, Cyan216, 0, 0},
      {"0 black paper keeps a bright ink", 0, {{Black, 40}, {White255, 24}}, Black, White255, Bits(40, 63), 0},
      {"0 equal counts: the colour met last comes second",
       0,
       {{Yellow255, 62}, {Red255, 1}, {White255, 1}},
       Yellow255,
       White255,
       Bits(63, 63),
       149 * 149},
      {"0 ink lowered to a basic paper",
       0,
       {{Red216, 44}, {Yellow255, 20}},
       Red216,
       Yellow216,
       Bits(44, 63),
       20 * 1156},
      // 1: light try wins, dark try restored, equal errors keep the light try.
      {"1 light try wins", 1, {{Blue216, 40}, {Yellow216, 24}}, White216, Blue216, Bits(0, 39), 24 * 625},
      {"1 dark try restored", 1, {{Blue216, 40}, {Black, 24}}, Black, Blue216, Bits(0, 39), 0},
      {"1 equal errors keep the light try", 1, {{Black, 64}}, White216, Black, ~std::uint64_t(0), 0},
      {"1 no level adjustment", 1, {{Red216, 40}, {Yellow255, 24}}, White216, Red216, Bits(0, 39), 24 * 81},
      // 2 and 3: green is nearer white in grey, nearer black in redmean; the
      // error counts grey distance either way.
      {"3 grey assignment", 3, blackGreenWhite, Black, White216, Bits(30, 63), 4 * 8100},
      {"2 redmean assignment", 2, blackGreenWhite, Black, White216, Bits(34, 63), 4 * 15876},
      // Grey 108 lies at equal grey and equal redmean (104930) distance
      // from black and white216: ink in both assignments.
      {"3 equal grey distances go to ink",
       3,
       {{Black, 30}, {Rgb(108, 108, 108), 4}, {White216, 30}},
       Black,
       White216,
       Bits(30, 63),
       4 * 11664},
      {"2 equal redmean distances go to ink",
       2,
       {{Black, 30}, {Rgb(108, 108, 108), 4}, {White216, 30}},
       Black,
       White216,
       Bits(30, 63),
       4 * 11664},
      {"3 ink lowered on black paper",
       3,
       {{Black, 20}, {Red216, 24}, {White255, 20}},
       Black,
       White216,
       Bits(44, 63),
       24 * 4096 + 20 * 1521},
      {"2 ink raised on a bright paper",
       2,
       {{Cyan255, 32}, {White216, 32}},
       Cyan255,
       White255,
       Bits(32, 63),
       32 * 1521},
      // 4 and 5: every allowed pair; (red, yellow) beats technique 3 and ties
      // with the later (yellow, red).
      {"4 better pair, earlier of a tie", 4, blackRedYellow, Red216, Yellow216, Bits(33, 63), 2 * 4096},
      {"5 better pair, earlier of a tie", 5, blackRedYellow, Red216, Yellow216, Bits(33, 63), 2 * 4096},
      {"4 keeps technique 3", 4, blackGreenWhite, Black, White216, Bits(30, 63), 4 * 8100},
      {"5 keeps technique 2", 5, blackGreenWhite, Black, White216, Bits(34, 63), 4 * 15876},
      // Teal lies 81602 from black and from cyan216 in redmean: as ink under
      // a cyan paper it makes (cyan, black) beat technique 2's (black, cyan).
      {"5 equal redmean distance decides the pair",
       5,
       {{Black, 30}, {Rgb(0, 108, 108), 4}, {Cyan216, 30}},
       Cyan216,
       Black,
       Bits(0, 33),
       4 * 5625},
      {"4 mixed levels not tried", 4, redBrightYellow, Red216, Yellow216, Bits(32, 63), 32 * 1156},
      {"5 mixed levels not tried", 5, redBrightYellow, Red216, Yellow216, Bits(32, 63), 32 * 1156},
      {"4 black pairs with bright", 4, {{Black, 32}, {Yellow255, 32}}, Black, Yellow255, Bits(32, 63), 0},
      // 6: the smallest error, the earlier technique on ties.
      {"6 technique 0 wins a tie with 2", 6, {{Red216, 40}, {Blue216, 24}}, Red216, Blue216, Bits(40, 63), 0},
      {"6 first technique 0 wins every tie", 6, blackGreenWhite, White216, Black, Bits(0, 29), 4 * 8100},
      {"6 technique 0 ties with 4", 6, blackRedYellow, Yellow216, Red216, Bits(0, 32), 2 * 4096},
      // The repeated technique 0 sorts again, swaps the equal red and white,
      // and pairs yellow with red (900); technique 4 only ties with (red, yellow).
      {"6 the repeated technique 0 wins",
       6,
       {{Yellow255, 62}, {Red255, 1}, {White255, 1}},
       Yellow255,
       Red255,
       Bits(62, 62),
       900},
      {"6 technique 1 wins", 6, {{Red216, 40}, {Yellow255, 24}}, White216, Red216, Bits(0, 39), 24 * 81},
  };
  for (const auto& c : cases) {
    TScrBlock cell = CellOf(c.Runs);
    cell.Palette = &Builtin("Basic");
    cell.ApplyTechnique(c.Technique);
    EXPECT_EQ(cell.Paper, c.Paper) << c.Name;
    EXPECT_EQ(cell.Ink, c.Ink) << c.Name;
    EXPECT_EQ(cell.InkMask, c.Mask) << c.Name;
    EXPECT_EQ(cell.Error, c.Error) << c.Name;
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ(cell.IsInkPixel(i), bool((c.Mask >> i) & 1)) << c.Name << " pixel " << i;
  }
}

TEST(ScrBlock, TechniqueSixLeavesTheCensusOrderOfItsChoice) {
  // Technique 0 wins, so its first sort order comes back: W30 B30 G4 (a
  // second sort would give B30 W30 G4).
  TScrBlock cell = CellOf({{Black, 30}, {Green216, 4}, {White216, 30}});
  cell.Palette = &Builtin("Basic");
  cell.ApplyTechnique(6);
  ASSERT_EQ(cell.Colours.Count(), 3u);
  EXPECT_EQ(cell.Colours[0].Colour(), White216);
  EXPECT_EQ(cell.Colours[1].Colour(), Black);
  EXPECT_EQ(cell.Colours[2].Colour(), Green216);

  TScrBlock again = CellOf({{Black, 30}, {Green216, 4}, {White216, 30}});
  again.ApplyTechnique(0);
  again.ApplyTechnique(0);
  EXPECT_EQ(again.Colours[0].Colour(), Black);
  EXPECT_EQ(again.Paper, Black);
  EXPECT_EQ(again.Ink, White216);
}

TEST(ScrBlock, TechniqueOutsideZeroToSixLeavesTheCellAsCreated) {
  for (int technique : {-1, 7, 100}) {
    TScrBlock cell = CellOf({{Red216, 20}, {Yellow216, 44}});
    cell.Palette = &Builtin("Basic");
    cell.ApplyTechnique(technique);
    EXPECT_EQ(cell.Paper, Black) << technique;
    EXPECT_EQ(cell.Ink, White255) << technique;
    EXPECT_EQ(cell.InkMask, 0u) << technique;
    EXPECT_EQ(cell.Error, 0u) << technique;
    EXPECT_EQ(cell.Colours[0].Colour(), Red216) << technique;
  }
}

TEST(ScrBlock, PaletteTechniquesWithoutAPaletteRaise) {
  for (int technique : {1, 6}) {
    TScrBlock cell = CellOf({{Red216, 64}});
    EXPECT_THROW(cell.ApplyTechnique(technique), std::logic_error) << technique;
  }
  TScrBlock cell = CellOf({{Red216, 64}});
  EXPECT_NO_THROW(cell.ApplyTechnique(5));
}

// Technique 4 and 5 as literally described: run 3 (or 2), then try every
// allowed pair on a copy of the cell, pixel by pixel.
void LiteralAssign(TScrBlock& cell, bool redmean) {
  cell.InkMask = 0;
  cell.Error = 0;
  for (int i = 0; i < 64; ++i) {
    const TColour p = cell.Pixels[std::size_t(i)];
    const int g = TUtils::GreyLevel(p);
    const int dp = (g - TUtils::GreyLevel(cell.Paper)) * (g - TUtils::GreyLevel(cell.Paper));
    const int di = (g - TUtils::GreyLevel(cell.Ink)) * (g - TUtils::GreyLevel(cell.Ink));
    const bool ink = redmean ? RedmeanDistance(p, cell.Paper) >= RedmeanDistance(p, cell.Ink) : dp >= di;
    if (ink)
      cell.InkMask |= std::uint64_t(1) << i;
    cell.Error += std::uint64_t(ink ? di : dp);
  }
}

TScrBlock LiteralAllPairs(const TScrBlock& start, bool redmean) {
  TScrBlock cell;
  cell.Assign(start);
  cell.ApplyTechnique(redmean ? 2 : 3);
  TScrBlock best;
  best.Assign(cell);
  for (const TColourEntry& e1 : cell.Colours) {
    for (const TColourEntry& e2 : cell.Colours) {
      cell.Paper = e1.Colour();
      cell.Ink = e2.Colour();
      const bool allowed = cell.Paper != cell.Ink && (TUtils::IsBright(cell.Paper) == TUtils::IsBright(cell.Ink) ||
                                                      TUtils::IsBlack(cell.Paper) || TUtils::IsBlack(cell.Ink));
      if (!allowed)
        continue;
      LiteralAssign(cell, redmean);
      if (cell.Error < best.Error)
        best.Assign(cell);
    }
  }
  return best;
}

// A census-taken cell of up to eight colours: random ones, Spectrum ones,
// or half levels (108), which sit at equal distances from Spectrum colours
// so that ties come up often.
TScrBlock RandomCell(std::mt19937& random, int kind) {
  const TPalette& spectrum = Builtin("Spectrum");
  auto level = [&random] { return std::uint8_t(108 * (random() % 3)); };
  std::vector<TColour> pick(1 + random() % 8);
  for (TColour& c : pick) {
    if (kind % 3 == 0)
      c = Rgb(std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()));
    else if (kind % 3 == 1)
      c = spectrum[std::ptrdiff_t(random() % spectrum.Count())].Colour();
    else
      c = Rgb(level(), level(), level());
  }
  TScrBlock cell;
  for (TColour& p : cell.Pixels)
    p = pick[random() % pick.size()];
  cell.TakeCensus();
  cell.Palette = &Builtin("Luna");
  return cell;
}

TEST(ScrBlock, EveryTechniqueMarksEachPixelByItsOwnDistances) {
  // Technique -> assignment by redmean distance.
  const bool redmean[] = {false, true, true, false, false, true};
  std::mt19937 random(13);
  for (int round = 0; round < 3000; ++round) {
    const TScrBlock start = RandomCell(random, round);
    for (int technique = 0; technique <= 6; ++technique) {
      TScrBlock cell;
      cell.Assign(start);
      cell.Palette = start.Palette;
      cell.ApplyTechnique(technique);
      bool matched = false;
      for (bool byRedmean : {false, true}) {
        if (technique < 6 && byRedmean != redmean[technique])
          continue;
        TScrBlock literal;
        literal.Assign(cell);
        LiteralAssign(literal, byRedmean);
        matched = matched || (literal.InkMask == cell.InkMask && literal.Error == cell.Error);
      }
      ASSERT_TRUE(matched) << "round " << round << " technique " << technique;
    }
  }
}

TEST(ScrBlock, AllPairsMatchTheLiteralPixelByPixelSearch) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    const TScrBlock cell = RandomCell(random, round);
    for (bool redmean : {false, true}) {
      const TScrBlock expected = LiteralAllPairs(cell, redmean);
      TScrBlock actual;
      actual.Assign(cell);
      actual.ApplyTechnique(redmean ? 5 : 4);
      ASSERT_EQ(actual.Paper, expected.Paper) << "round " << round << " redmean " << redmean;
      ASSERT_EQ(actual.Ink, expected.Ink) << "round " << round << " redmean " << redmean;
      ASSERT_EQ(actual.InkMask, expected.InkMask) << "round " << round << " redmean " << redmean;
      ASSERT_EQ(actual.Error, expected.Error) << "round " << round << " redmean " << redmean;
    }
  }
}

// Technique 6 is the first best of techniques 0, 0, 1, ..., 5 applied in
// turn to one cell, census order included, however it saves work on the way.
TEST(ScrBlock, TechniqueSixIsTheFirstBestOfTheOthersInTurn) {
  std::mt19937 random(23);
  for (int round = 0; round < 3000; ++round) {
    const TScrBlock start = RandomCell(random, round);
    TScrBlock turn, best;
    turn.Assign(start);
    turn.Palette = start.Palette;
    bool first = true;
    for (int technique : {0, 0, 1, 2, 3, 4, 5}) {
      turn.ApplyTechnique(technique);
      if (first || turn.Error < best.Error)
        best.Assign(turn);
      first = false;
    }
    TScrBlock actual;
    actual.Assign(start);
    actual.Palette = start.Palette;
    actual.ApplyTechnique(6);
    ASSERT_EQ(actual.Paper, best.Paper) << "round " << round;
    ASSERT_EQ(actual.Ink, best.Ink) << "round " << round;
    ASSERT_EQ(actual.InkMask, best.InkMask) << "round " << round;
    ASSERT_EQ(actual.Error, best.Error) << "round " << round;
    ASSERT_EQ(actual.Colours.Count(), best.Colours.Count()) << "round " << round;
    for (std::size_t i = 0; i < best.Colours.Count(); ++i)
      ASSERT_EQ(actual.Colours[std::ptrdiff_t(i)].Colour(), best.Colours[std::ptrdiff_t(i)].Colour())
          << "round " << round;
  }
}

// The Spectrum colours at both levels (black once).
std::vector<TColour> SpectrumColours() {
  std::vector<TColour> colours;
  const TPalette& spectrum = Builtin("Spectrum");
  for (std::size_t i = 0; i < spectrum.Count(); ++i) {
    const TColour c = spectrum[std::ptrdiff_t(i)].Colour();
    if (i == 0 || !TUtils::IsBlack(c))
      colours.push_back(c);
  }
  return colours;
}

TEST(ZxMapper, StartsUnmappedWithTechniqueSixAndNoPalette) {
  const TZxMapper mapper;
  EXPECT_EQ(mapper.Technique(), 6);
  EXPECT_EQ(mapper.Palette(), nullptr);
  EXPECT_FALSE(mapper.Mapped());
  EXPECT_EQ(mapper.Cells().size(), 768u);
  EXPECT_EQ(mapper.Output().Width(), 256);
  EXPECT_EQ(mapper.Output().Height(), 192);

  const TZxMapper chosen(3, Builtin("Luna"));
  EXPECT_EQ(chosen.Technique(), 3);
  EXPECT_EQ(chosen.Palette(), &Builtin("Luna"));
}

TEST(ZxMapper, OneSpectrumColourRendersUnchangedUnderEveryTechnique) {
  for (TColour colour : SpectrumColours()) {
    for (int technique = 0; technique <= 6; ++technique) {
      TZxMapper mapper(technique, Builtin("Spectrum"));
      mapper.LoadSource(TWorkImage(256, 192, colour));
      EXPECT_EQ(mapper.Render(), TWorkImage(256, 192, colour))
          << "colour " << std::hex << colour << std::dec << " technique " << technique;
    }
  }
}

// A random screen that a Spectrum can show: per cell two colours of one
// level (black goes with either) and random pixels.
TWorkImage RandomSpectrumScreen(std::mt19937& random) {
  TWorkImage picture;
  for (int k = 0; k < 768; ++k) {
    const bool bright = random() % 2;
    const std::uint8_t level = bright ? 255 : 216;
    auto colour = [level](unsigned n) { return Rgb(n & 2 ? level : 0, n & 4 ? level : 0, n & 1 ? level : 0); };
    const TColour ink = colour(random() % 8);
    const TColour paper = colour(random() % 8);
    for (int i = 0; i < 64; ++i)
      picture.SetPixel((k % 32) * 8 + i % 8, (k / 32) * 8 + i / 8, random() % 2 ? ink : paper);
  }
  return picture;
}

// The screen bytes come from the cells; the rendering is still drawn after.
TEST(ZxMapper, ScreenBytesAreTheEncodedRendering) {
  std::mt19937 random(5);
  TWorkImage source;
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x)
      source.SetPixel(x, y, SpectrumColour(int(random() % 8), (x / 8 + y / 8) % 3 == 0));
  for (int technique : {0, 1, 6}) {
    TZxMapper mapper(technique, Builtin("Spectrum"));
    mapper.LoadSource(source);
    const TBytesEx screen = mapper.ScreenBytes();
    EXPECT_EQ(screen.Bytes, EncodeScreen(mapper.Render()).Bytes) << "technique " << technique;
    TZxMapper rendered(technique, Builtin("Spectrum"));
    rendered.LoadSource(source);
    EXPECT_EQ(mapper.Render(), rendered.Render()) << "technique " << technique;
  }
}

TEST(ZxMapper, ScreensASpectrumCanShowRenderUnchanged) {
  std::mt19937 random(3);
  for (int round = 0; round < 3; ++round) {
    const TWorkImage screen = RandomSpectrumScreen(random);
    for (int technique : {0, 6}) {
      TZxMapper mapper(technique, Builtin("Spectrum"));
      mapper.LoadSource(screen);
      EXPECT_EQ(mapper.Render(), screen) << "round " << round << " technique " << technique;
    }
  }
}

TEST(ZxMapper, CellsCoverTheirPixelsUpToTheRightAndBottomEdges) {
  // Each pixel names its own position.
  TWorkImage source;
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x)
      source.SetPixel(x, y, Rgb(0, std::uint8_t(y), std::uint8_t(x)));
  TZxMapper mapper(7, Builtin("Basic"));  // no technique: cells stay as created
  mapper.LoadSource(source);
  const TWorkImage& output = mapper.Render();
  for (int k : {0, 1, 31, 32, 736, 767}) {
    const TScrBlock& cell = mapper.Cells()[std::size_t(k)];
    for (int i = 0; i < 64; ++i) {
      const int x = (k % 32) * 8 + i % 8;
      const int y = (k / 32) * 8 + i / 8;
      ASSERT_EQ(cell.Pixels[std::size_t(i)], source.Pixel(x, y)) << "cell " << k << " pixel " << i;
    }
    EXPECT_EQ(cell.Colours.Count(), 64u) << "cell " << k;
  }
  // Every cell left as created renders all paper, black.
  EXPECT_EQ(output, TWorkImage(256, 192, Black));
}

TEST(ZxMapper, DrawsInkAndPaperIntoEachCellsOwnRectangle) {
  // Bottom-right cell: top half white, bottom half blue; the rest black.
  TWorkImage source(256, 192, Black);
  for (int y = 184; y < 192; ++y)
    for (int x = 248; x < 256; ++x)
      source.SetPixel(x, y, y < 188 ? White216 : Blue216);
  TZxMapper mapper(0, Builtin("Basic"));
  mapper.LoadSource(source);
  EXPECT_EQ(mapper.Render(), source);
  const TScrBlock& corner = mapper.Cells()[767];
  // 32/32: the colour met second is paper.
  EXPECT_EQ(corner.Paper, Blue216);
  EXPECT_EQ(corner.Ink, White216);
  EXPECT_EQ(corner.InkMask, Bits(0, 31));
}

TEST(ZxMapper, RenderIsCachedUntilTheNextLoadSource) {
  TZxMapper mapper(6, Builtin("Basic"));
  mapper.LoadSource(TWorkImage(256, 192, Red216));
  const TWorkImage& first = mapper.Render();
  EXPECT_TRUE(mapper.Mapped());
  EXPECT_EQ(&mapper.Render(), &first);
  EXPECT_EQ(first, TWorkImage(256, 192, Red216));

  mapper.LoadSource(TWorkImage(256, 192, Cyan216));
  EXPECT_FALSE(mapper.Mapped());
  EXPECT_EQ(mapper.Render(), TWorkImage(256, 192, Cyan216));
  EXPECT_TRUE(mapper.Mapped());
  // Fresh cells: the census holds the new colour only.
  ASSERT_EQ(mapper.Cells()[0].Colours.Count(), 1u);
  EXPECT_EQ(mapper.Cells()[0].Colours[0].Count(), 64);
}

TEST(ZxMapper, SmallerSourceFillsTheOverlap) {
  TZxMapper mapper(0, Builtin("Basic"));
  mapper.LoadSource(TWorkImage(8, 8, Red216));
  EXPECT_EQ(mapper.Render().Pixel(7, 7), Red216);
}

TEST(ZxMapper, PaletteTechniquesNeedAPalette) {
  TZxMapper mapper;  // technique 6, no palette
  mapper.LoadSource(TWorkImage(256, 192, Red216));
  EXPECT_THROW(mapper.Render(), std::logic_error);
  EXPECT_FALSE(mapper.Mapped());
}

}  // namespace
