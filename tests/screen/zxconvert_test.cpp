/*
 * Tests that pictures become Spectrum screen memory and that screen memory decodes back to
 * pictures. Each test loads a picture into a TZxConvert, which chooses an ink and a paper for
 * every 8x8 cell and builds 6144 bitmap bytes followed by 768 attribute bytes. That screen memory
 * is built lazily on the first ScreenBytes or AsmText call after a load, and again after each new
 * load. The free functions are tested alongside the converter: DecodeScreen draws screen memory as
 * a picture, EncodeCells encodes cell colours directly, and AsmText lists bytes as assembler. The
 * helpers address a pixel by cell number k (0 to 767, 32 cells to a row) and by pixel number i
 * within that cell.
 */
#include "screen/zxconvert.h"
#include "tests/test_colours.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The ink a cell's pair keeps when the cell has only one colour: a slot whose alpha is 128 counts
// as unset.
constexpr TColour Unset = Rgb(128, 128, 128, 128);

// Pixel i (row i div 8, column i mod 8) of cell k.
void SetCellPixel(TWorkImage& picture, int k, int i, TColour c) {
  // For example, k = 33 and i = 10 give x = 1 * 8 + 2 = 10 and y = 1 * 8 + 1 = 9.
  picture.SetPixel((k % 32) * 8 + i % 8, (k / 32) * 8 + i / 8, c);
}

void FillCell(TWorkImage& picture, int k, TColour c) {
  for (int i = 0; i < 64; ++i)
    SetCellPixel(picture, k, i, c);
}

// A new converter for each call, so no built screen carries over from an earlier picture.
TBytesEx Encode(const TWorkImage& picture) {
  TZxConvert converter;
  converter.LoadImage(picture);
  return converter.ScreenBytes();
}

// Attributes follow the 6144 bitmap bytes (256 * 192 / 8), one per cell in row order.
std::uint8_t Attribute(const TBytesEx& screen, int k) { return screen[6144 + std::size_t(k)]; }

// The eight bitmap bytes of cell k, top row first.
std::vector<int> CellRows(const TBytesEx& screen, int k) {
  // The rows come from the display file layout, so the bytes of one cell are not contiguous in
  // memory.
  std::vector<int> rows;
  for (int row = 0; row < 8; ++row)
    rows.push_back(screen[BitmapOffset((k / 32) * 8 + row, k % 32)]);
  return rows;
}

// Counts non-overlapping matches, because each search resumes after the end of the previous match.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++n;
  return n;
}

TEST(ZxConvert, HoldsTheSpectrumColoursInNumberOrder) {
  const TZxConvert converter;
  EXPECT_EQ(converter.Basic8().Name(), "basic8");
  EXPECT_EQ(converter.Bright8().Name(), "bright8");
  const int basicGreys[] = {0, 24, 64, 89, 126, 151, 191, 216};
  const int brightGreys[] = {0, 29, 76, 105, 149, 178, 225, 255};
  ASSERT_EQ(converter.Basic8().Count(), 8u);
  ASSERT_EQ(converter.Bright8().Count(), 8u);
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(converter.Basic8()[n].Colour(), SpectrumColour(n, false)) << n;
    EXPECT_EQ(converter.Bright8()[n].Colour(), SpectrumColour(n, true)) << n;
    EXPECT_EQ(converter.Basic8()[n].Grey(), basicGreys[n]) << n;
    EXPECT_EQ(converter.Bright8()[n].Grey(), brightGreys[n]) << n;
  }
  EXPECT_EQ(SpectrumColour(4, false), Green216);
  EXPECT_EQ(SpectrumColour(2, true), Red255);
  // Constructing a converter builds no screen memory.
  EXPECT_FALSE(converter.Built());
}

TEST(ZxConvert, OneColourScreensGivePaperAndAnInkFromTheUnsetSlot) {
  const struct {
    TColour Colour;
    int Attribute;
  } cases[] = {
      {White255, 124},  // bright: the unset ink becomes bright green
      {White216, 56},  {Black, 0}, {Cyan255, 64 + 40 + 4}, {Blue216, 8},
  };
  // Attributes hold ink in bits 0-2, paper in bits 3-5 and bright in bit 6; 124 = 64 + 7 * 8 + 4.
  // A bright cell writes the unset ink as green (4), while a basic cell writes it as 0.
  for (const auto& c : cases) {
    TZxConvert converter;
    converter.LoadImage(TWorkImage(256, 192, c.Colour));
    const TBytesEx screen = converter.ScreenBytes();
    // 6912 = 6144 bitmap bytes + 768 attributes.
    ASSERT_EQ(screen.Length(), 6912u);
    for (std::size_t i = 0; i < 6144; ++i)
      ASSERT_EQ(screen[i], 0) << std::hex << c.Colour << " byte " << i;
    for (int k = 0; k < 768; ++k) {
      ASSERT_EQ(Attribute(screen, k), c.Attribute) << std::hex << c.Colour << std::dec << " cell " << k;
      ASSERT_EQ(converter.Pairs()[std::size_t(k)].Paper, c.Colour);
      ASSERT_EQ(converter.Pairs()[std::size_t(k)].Ink, Unset);
    }
  }
}

TEST(ZxConvert, TheRarerColourIsInkAndTheTopLeftColourWinsATie) {
  TWorkImage picture(256, 192, Black);
  // Cell 0: white on top, blue below, 32 each: white (top left) is ink.
  // Cell 1: the same upside down: blue is ink.
  // Cell 2: 40 cyan then 24 red: red is ink.
  for (int i = 0; i < 64; ++i) {
    SetCellPixel(picture, 0, i, i < 32 ? White216 : Blue216);
    SetCellPixel(picture, 1, i, i < 32 ? Blue216 : White216);
    SetCellPixel(picture, 2, i, i < 40 ? Cyan216 : Red216);
  }
  TZxConvert converter;
  converter.LoadImage(picture);
  const TBytesEx screen = converter.ScreenBytes();
  EXPECT_EQ(converter.Pairs()[0].Ink, White216);
  EXPECT_EQ(converter.Pairs()[0].Paper, Blue216);
  EXPECT_EQ(CellRows(screen, 0), (std::vector<int>{255, 255, 255, 255, 0, 0, 0, 0}));
  // Cell 0 has paper blue (1 * 8) and ink white (7), with its top four rows set because white is
  // the ink.
  EXPECT_EQ(Attribute(screen, 0), 8 + 7);
  EXPECT_EQ(CellRows(screen, 1), (std::vector<int>{255, 255, 255, 255, 0, 0, 0, 0}));
  EXPECT_EQ(Attribute(screen, 1), 56 + 1);
  EXPECT_EQ(CellRows(screen, 2), (std::vector<int>{0, 0, 0, 0, 0, 255, 255, 255}));
  // Pixels 0-39 are cyan, filling rows 0-4, so only rows 5-7 carry ink bits.
  EXPECT_EQ(Attribute(screen, 2), 40 + 2);
}

TEST(ZxConvert, OnlyTheFirstTwoColoursOfACellCount) {
  TWorkImage picture(256, 192, Black);
  // Rows 0-3 red, rows 4-5 blue, rows 6-7 green: green gets no bits.
  for (int i = 0; i < 64; ++i)
    SetCellPixel(picture, 33, i, i < 32 ? Red216 : i < 48 ? Blue216 : Green216);
  // Red (32 pixels) is paper and blue (16) is ink; the green pixels match neither slot and are
  // written as paper bits.
  const TBytesEx screen = Encode(picture);
  EXPECT_EQ(CellRows(screen, 33), (std::vector<int>{0, 0, 0, 0, 255, 255, 0, 0}));
  // Paper red is 2 * 8 = 16 and ink blue is 1.
  EXPECT_EQ(Attribute(screen, 33), 16 + 1);
}

TEST(ZxConvert, ASlotStaysUnsetWhileItsAlphaIs128) {
  TWorkImage picture(256, 192, Black);
  // Pixel 0 has alpha 128, so red takes the first slot on pixel 1 and the
  // first count is 40 (pixel 0 included); blue (24) is the ink.
  for (int i = 0; i < 64; ++i)
    SetCellPixel(picture, 0, i, i < 40 ? Red216 : Blue216);
  // Overwrites pixel 0 after the loop, so rows 0-4 remain paper.
  SetCellPixel(picture, 0, 0, Rgb(10, 10, 10, 128));
  TZxConvert converter;
  converter.LoadImage(picture);
  const TBytesEx screen = converter.ScreenBytes();
  EXPECT_EQ(converter.Pairs()[0].Ink, Blue216);
  EXPECT_EQ(converter.Pairs()[0].Paper, Red216);
  EXPECT_EQ(Attribute(screen, 0), 16 + 1);
  EXPECT_EQ(CellRows(screen, 0), (std::vector<int>{0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}));
}

TEST(ZxConvert, BrightInkOnBlackPaperMakesTheCellBright) {
  TWorkImage picture(256, 192, Black);
  for (int i = 40; i < 64; ++i)
    SetCellPixel(picture, 5, i, Red255);
  const TBytesEx screen = Encode(picture);
  // Black reads the same at both levels, so the bright red ink alone sets bit 6: 64 + 2.
  EXPECT_EQ(Attribute(screen, 5), 64 + 2);
  EXPECT_EQ(CellRows(screen, 5), (std::vector<int>{0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}));
}

TEST(ZxConvert, BasicGreenInkOnBrightPaperIsWrittenAsBrightMagenta) {
  TWorkImage picture(256, 192, White255);
  // A diagonal and the right column of cell 100 are green (15 pixels).
  std::vector<int> expectedRows(8, 0);
  for (int row = 0; row < 8; ++row) {
    // The diagonal and column 7 overlap at row 7, which makes 8 + 8 - 1 = 15 green pixels; that
    // row's expected byte is 0x01.
    SetCellPixel(picture, 100, row * 8 + row, Green216);
    SetCellPixel(picture, 100, row * 8 + 7, Green216);
    expectedRows[std::size_t(row)] = (0x80 >> row) | 0x01;
  }
  TZxConvert converter;
  converter.LoadImage(picture);
  const TBytesEx screen = converter.ScreenBytes();
  EXPECT_EQ(converter.Pairs()[100].Ink, Green216);
  // Basic green (grey 126) lies nearer bright magenta (105, a gap of 21) than bright green (149, a
  // gap of 23), so the bright cell gets ink 3.
  EXPECT_EQ(Attribute(screen, 100), 64 + 56 + 3);
  EXPECT_EQ(CellRows(screen, 100), expectedRows);
}

TEST(ZxConvert, InksOfTheOtherLevelMoveToTheNearestGreyOfTheCellsLevel) {
  // Basic inks in a bright cell, bright inks in a basic cell (not on black).
  const int toBright[] = {0, 1, 2, 2, 3, 4, 5, 6};
  // For example, bright magenta (grey 105) goes to basic magenta (89) rather than basic green
  // (126), because 16 < 21.
  const int toBasic[] = {0, 1, 2, 3, 5, 6, 7, 7};
  TWorkImage picture(256, 192, Black);
  for (int n = 0; n < 8; ++n) {
    for (int i = 0; i < 64; ++i) {
      // Cells 0-7 have 40 pixels of bright white paper and 24 pixels of basic ink n; cells 8-15
      // have basic blue paper and bright ink n.
      SetCellPixel(picture, n, i, i < 40 ? White255 : SpectrumColour(n, false));
      SetCellPixel(picture, 8 + n, i, i < 40 ? Blue216 : SpectrumColour(n, true));
    }
  }
  const TBytesEx screen = Encode(picture);
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(Attribute(screen, n), 64 + 56 + toBright[n]) << "basic ink " << n;
    EXPECT_EQ(Attribute(screen, 8 + n), 8 + toBasic[n]) << "bright ink " << n;
  }
}

TEST(ZxConvert, BitmapBytesFollowTheDisplayFileLayout) {
  const struct {
    int X, Y;
    std::size_t Offset;
    int Bits;
  } cases[] = {
      {0, 0, 0, 0x80},     {7, 0, 0, 0x01},     {8, 0, 1, 0x80},        {0, 1, 256, 0x80},      {0, 8, 32, 0x80},
      {0, 63, 2016, 0x80}, {0, 64, 2048, 0x80}, {100, 150, 5708, 0x08}, {255, 191, 6143, 0x01},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BitmapOffset(c.Y, c.X / 8), c.Offset) << c.X << "," << c.Y;
    TWorkImage picture(256, 192, Black);
    picture.SetPixel(c.X, c.Y, White216);
    const TBytesEx screen = Encode(picture);
    for (std::size_t i = 0; i < 6144; ++i)
      ASSERT_EQ(screen[i], i == c.Offset ? c.Bits : 0) << c.X << "," << c.Y << " byte " << i;
  }
}

TEST(ZxConvert, ScreenMemoryIsBuiltOncePerLoadedImage) {
  TZxConvert converter;
  converter.LoadImage(TWorkImage(256, 192, White216));
  TBytesEx first = converter.ScreenBytes();
  EXPECT_TRUE(converter.Built());
  // ScreenBytes returns a copy, so changing it leaves the converter's bytes unchanged.
  first[6144] = 1;  // a copy: the encoder keeps its own
  EXPECT_EQ(Attribute(converter.ScreenBytes(), 0), 56);
  EXPECT_EQ(converter.ScreenBytes(), converter.ScreenBytes());

  // A new load clears the built state, and the next ScreenBytes reflects the new picture.
  converter.LoadImage(TWorkImage(256, 192, White255));
  EXPECT_FALSE(converter.Built());
  EXPECT_EQ(Attribute(converter.ScreenBytes(), 0), 124);

  converter.LoadImage(TWorkImage(256, 192, Black));
  EXPECT_FALSE(converter.Built());
  // AsmText builds the screen memory too, so a ScreenBytes call is not needed first.
  EXPECT_NE(converter.AsmText().find("defb 0, 0"), std::string::npos);
  EXPECT_TRUE(converter.Built());
  EXPECT_EQ(Attribute(converter.ScreenBytes(), 0), 0);
}

// Joins count copies of value with separator between them and none at either end.
std::string Repeat(const std::string& value, int count, const std::string& separator) {
  std::string s;
  for (int i = 0; i < count; ++i)
    s += (i ? separator : "") + value;
  return s;
}

TEST(ZxConvert, AsmTextListsScreenMemoryInDefbLines) {
  TZxConvert converter;
  converter.LoadImage(TWorkImage(256, 192, White255));
  const std::string text = converter.AsmText();
  const std::string zeros = "   defb " + Repeat("0", 32, ", ");
  const std::string bright = "   defb " + Repeat("124", 32, ", ");
  std::string expected = "bitmap:";
  // 216 lines of 32 bytes give 6912 bytes: 192 lines of zero bitmap, then 24 lines of attributes.
  // Lines are joined by CRLF, with none after the last.
  for (int line = 0; line < 216; ++line)
    expected += "\r\n" + (line < 192 ? zeros : bright);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(text.substr(0, 19), "bitmap:\r\n   defb 0,");
}

TEST(ZxConvert, AsmTextOfAnyScreenParsesBackToItsBytes) {
  // A fixed seed keeps the random picture the same on every run.
  std::mt19937 random(5);
  TWorkImage picture;
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x)
      picture.SetPixel(x, y, SpectrumColour(int(random() % 8), random() % 2));
  TZxConvert converter;
  converter.LoadImage(picture);
  const std::string text = converter.AsmText();
  const TBytesEx screen = converter.ScreenBytes();

  // Equal counts of CRLF, LF and CR mean every line break is CRLF and there is no lone CR or LF.
  EXPECT_EQ(Occurrences(text, "\r\n"), 216u);
  EXPECT_EQ(Occurrences(text, "\n"), 216u);
  EXPECT_EQ(Occurrences(text, "\r"), 216u);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");

  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "bitmap:\r");
  std::size_t offset = 0;
  for (int n = 0; n < 216; ++n) {
    ASSERT_TRUE(std::getline(lines, line)) << "line " << n;
    // getline splits only at LF, so each line still ends in the CR of its CRLF.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    ASSERT_EQ(line.substr(0, 8), "   defb ") << "line " << n;
    // 31 separators mean 32 numbers on each line.
    EXPECT_EQ(Occurrences(line, ", "), 31u) << "line " << n;
    std::istringstream numbers(line.substr(8));
    for (int i = 0; i < 32; ++i) {
      std::string number;
      std::getline(numbers, number, ',');
      if (i > 0) {
        ASSERT_EQ(number[0], ' ') << "line " << n;
        number.erase(0, 1);
      }
      ASSERT_EQ(number, std::to_string(screen[offset])) << "line " << n << " byte " << i;
      ++offset;
    }
  }
  EXPECT_FALSE(std::getline(lines, line));
  EXPECT_EQ(offset, 6912u);

  // The same listing from the bytes alone, which must be a whole screen.
  EXPECT_EQ(AsmText(screen), text);
  // The free AsmText accepts only exactly 6912 bytes.
  EXPECT_THROW(AsmText(std::span(screen.Bytes).first(6911)), std::invalid_argument);
}

TEST(DecodeScreen, ShowsInkAndPaperOfEachAttribute) {
  TBytesEx screen;
  screen.SetLengthFill(6912, 0);
  // Cell 0: bright, paper red, ink yellow; first byte 1010 0000.
  screen[6144] = 64 + (2 << 3) + 6;
  screen[0] = 0xA0;
  // Cell 1: flash (ignored), paper cyan, ink green, basic; byte 0000 1111.
  screen[6145] = 128 + (5 << 3) + 4;
  screen[1] = 0x0F;
  // y = 107 (third 1, character row 5, line 3), column 7: cell 13 * 32 + 7.
  screen[2048 + 3 * 256 + 5 * 32 + 7] = 0xFF;
  // Attribute 1 is basic blue ink on black paper, so row 106 (bitmap 0) stays black.
  screen[6144 + 13 * 32 + 7] = 1;

  const TWorkImage picture = DecodeScreen(screen);
  ASSERT_EQ(picture.Width(), 256);
  ASSERT_EQ(picture.Height(), 192);
  EXPECT_EQ(picture.Pixel(0, 0), Rgb(255, 255, 0));
  EXPECT_EQ(picture.Pixel(1, 0), Rgb(255, 0, 0));
  EXPECT_EQ(picture.Pixel(2, 0), Rgb(255, 255, 0));
  for (int x = 3; x < 8; ++x)
    EXPECT_EQ(picture.Pixel(x, 0), Rgb(255, 0, 0)) << x;
  EXPECT_EQ(picture.Pixel(0, 1), Rgb(255, 0, 0));
  for (int x = 8; x < 12; ++x)
    EXPECT_EQ(picture.Pixel(x, 0), Cyan216) << x;
  for (int x = 12; x < 16; ++x)
    EXPECT_EQ(picture.Pixel(x, 0), Green216) << x;
  for (int x = 56; x < 64; ++x) {
    EXPECT_EQ(picture.Pixel(x, 107), Blue216) << x;
    EXPECT_EQ(picture.Pixel(x, 106), Black) << x;
  }
  EXPECT_EQ(picture.Pixel(255, 191), Black);
}

TEST(DecodeScreen, RefusesAnythingButScreenMemorySize) {
  // Only exactly 6912 bytes are accepted; the tests check that 0 and 6913 both throw.
  EXPECT_THROW(DecodeScreen(TBytesEx{}), std::invalid_argument);
  TBytesEx longer;
  longer.SetLengthFill(6913, 0);
  EXPECT_THROW(DecodeScreen(longer), std::invalid_argument);
}

// Cells give the screen memory of the picture they draw: one colour (equal
// ink and paper, or a mask of none or all), the top-left pixel's colour
// against the rarer one, ties, inks of the other level, colours of alpha 128
// (left to the pixel rules), and random cells of Spectrum and other colours.
TEST(EncodeCells, GiveTheScreenOfThePictureTheyDraw) {
  const TColour grey128 = Rgb(128, 128, 128, 128);
  const std::vector<TCellColours> special{
      {Red216, Red216, 0x00FF00FF00FF00FFu}, {Red216, Blue216, 0},
      {Red216, Blue216, ~std::uint64_t(0)},  {Red216, Blue216, 1},
      {Red216, Blue216, ~std::uint64_t(1)},  {White255, Blue216, 0xFFFFFFFFu},
      {Blue216, White255, 0xFFFFFFFF0u},     {Green216, White255, 0x8000000000000001u},
      {White255, Black, 0x0F0F0F0F0F0F0F0Fu}};
  std::mt19937 random(21);
  const auto colour = [&random] {
    // Three times in four a Spectrum colour of either level, otherwise an Rgb colour that is not
    // drawn from the Spectrum colours.
    return random() % 4 ? SpectrumColour(int(random() % 8), random() % 2) : Rgb(std::uint8_t(random()), 99, 200);
  };
  for (int round = 0; round < 4; ++round) {
    std::array<TCellColours, 768> cells;
    for (std::size_t k = 0; k < cells.size(); ++k)
      cells[k] =
          k < special.size() ? special[k] : TCellColours{colour(), colour(), std::uint64_t(random()) << 32 | random()};
    // In the last round, cell 100 gets a paper whose alpha is 128.
    if (round == 3)
      cells[100].Paper = grey128;
    TWorkImage picture;
    for (std::size_t k = 0; k < cells.size(); ++k)
      for (int i = 0; i < 64; ++i)
        SetCellPixel(picture, int(k), i, cells[k].InkMask >> i & 1 ? cells[k].Ink : cells[k].Paper);
    EXPECT_EQ(EncodeCells(cells).Bytes, EncodeScreen(picture).Bytes) << "round " << round;
  }
}

// A second set of colours draws every pixel with the colour of its own
// number and level: random bytes, each colour a marker of its slot.
TEST(DecodeScreen, DrawsASecondViewInItsOwnColours) {
  std::mt19937 random(12);
  TBytesEx screen;
  screen.SetLengthFill(6912, 0);
  for (std::size_t i = 0; i < 6912; ++i)
    screen[i] = std::uint8_t(random());
  TScreenColours markers;
  for (std::size_t n = 0; n < 16; ++n)
    markers[n] = Rgb(std::uint8_t(n), std::uint8_t(100 + n), 7, 200);
  TWorkImage picture, other;
  DecodeScreen(screen, picture, markers, other);
  // The first view matches the one-view DecodeScreen.
  EXPECT_EQ(picture, DecodeScreen(screen));
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x) {
      const std::uint8_t attribute = screen[6144 + std::size_t(y / 8 * 32 + x / 8)];
      const bool ink = screen[BitmapOffset(y, x / 8)] >> (7 - x % 8) & 1;
      const int number = ink ? attribute & 7 : attribute >> 3 & 7;
      ASSERT_EQ(other.Pixel(x, y), markers[std::size_t((attribute & 64 ? 8 : 0) + number)]) << x << ", " << y;
    }
  TWorkImage small(255, 192);
  // The second view must be 256 by 192.
  EXPECT_THROW(DecodeScreen(screen, picture, markers, small), std::invalid_argument);
}

TEST(DecodeScreen, ShowsEveryScreenASpectrumCanShowAsItWasEncoded) {
  std::mt19937 random(9);
  for (int round = 0; round < 5; ++round) {
    // Per cell two colours of one level (black goes with either).
    TWorkImage picture;
    for (int k = 0; k < 768; ++k) {
      // Ink and paper share a level, since an attribute has only one bright bit.
      const bool bright = random() % 2;
      const TColour ink = SpectrumColour(int(random() % 8), bright);
      const TColour paper = SpectrumColour(int(random() % 8), bright);
      for (int i = 0; i < 64; ++i)
        SetCellPixel(picture, k, i, random() % 2 ? ink : paper);
    }
    // Cells 0 and 1 are one-colour cells, whose unset ink must not change the decoded picture.
    FillCell(picture, 0, White255);
    FillCell(picture, 1, White216);
    ASSERT_EQ(DecodeScreen(Encode(picture)), picture) << "round " << round;
  }
}

}  // namespace
