// Spectrum screen memory: the encoder that lays a mapped picture out as the
// 6912 bytes of the display file and attribute file (and the .asm listing of
// them), and the decoder that shows what a Spectrum displays for such bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "colour/common.h"
#include "colour/palettes.h"
#include "io/bytes_ex.h"

constexpr std::size_t ScreenMemorySize = 6912;
constexpr std::size_t BitmapSize = 6144;

// Offset of the bitmap byte that holds pixels x = 8 * column to + 7 of
// pixel row y: the display file is cut into thirds of 64 rows, and a third
// holds the first pixel lines of its eight character rows, then the second...
constexpr std::size_t BitmapOffset(int y, int column) {
  return std::size_t(2048 * (y / 64) + 256 * (y % 8) + 32 * ((y / 8) % 8) + column);
}

struct TColourPair {
  TColour Ink;
  TColour Paper;
};

class TZxConvert {
public:
  static constexpr int CellCount = 768;

  TZxConvert();
  TZxConvert(const TZxConvert&) = delete;
  TZxConvert& operator=(const TZxConvert&) = delete;

  // Copies the overlapping part of the picture, top-left aligned.
  void LoadImage(const TWorkImage& picture);
  // 6912 bytes of screen memory, built once per loaded picture.
  TBytesEx ScreenBytes();
  // The listing of ScreenBytes (the free AsmText).
  std::string AsmText();

  const std::array<TColourPair, CellCount>& Pairs() const { return FPairs; }
  const TWorkImage& Image() const { return FImage; }
  bool Built() const { return FBuilt; }
  const TPalette& Basic8() const { return FBasic8; }
  const TPalette& Bright8() const { return FBright8; }

private:
  void Build();

  std::array<TColourPair, CellCount> FPairs{};
  std::array<std::uint8_t, ScreenMemorySize> FScreen{};
  TWorkImage FImage;
  bool FBuilt = false;
  TPalette FBasic8{"basic8"};
  TPalette FBright8{"bright8"};
};

// The screen memory TZxConvert gives for the picture, without copying it.
TBytesEx EncodeScreen(const TWorkImage& picture);

// A cell drawn in two colours: pixel i (row i div 8) is Ink when bit i of
// InkMask is set, else Paper.
struct TCellColours {
  TColour Ink;
  TColour Paper;
  std::uint64_t InkMask;
};
// EncodeScreen of the picture the cells draw (768 of them, in rows of 32),
// worked out from the cells without drawing it.
TBytesEx EncodeCells(std::span<const TCellColours, TZxConvert::CellCount> cells);

// The .asm listing of screen memory: "bitmap:" and 216 defb lines of 32
// bytes, each line preceded by CR LF. Anything but 6912 bytes raises
// std::invalid_argument.
std::string AsmText(std::span<const std::uint8_t> screen);

// The 256 x 192 picture a Spectrum displays for screen memory (flash
// ignored). Anything but 6912 bytes raises std::invalid_argument.
TWorkImage DecodeScreen(std::span<const std::uint8_t> screen);
// The same drawn over a 256 x 192 picture; another size raises
// std::invalid_argument.
void DecodeScreen(std::span<const std::uint8_t> screen, TWorkImage& picture);
// Colours in place of the Spectrum's, by bright * 8 + colour number.
using TScreenColours = std::array<TColour, 16>;
// Also draws the screen into other (256 x 192 as well) with otherColours: a
// view of the screen, such as its grey rendering, with the screen read once.
void DecodeScreen(std::span<const std::uint8_t> screen, TWorkImage& picture, const TScreenColours& otherColours,
                  TWorkImage& other);
