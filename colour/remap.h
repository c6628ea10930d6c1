// The guide remapper: pulls a picture onto the guide palette, optionally
// dithered, and renders the grey and colour TV previews through the same
// palette.
#pragma once

#include <memory>
#include <optional>

#include "colour/common.h"
#include "colour/palettes.h"

// The screen types, by the numbers the settings use: the measure a match
// uses, and the TV the screen is aimed at.
enum class TScreenType {
  ColourByRedmean = 0,
  BlackWhiteByGrey = 1,
  ColourByDeltaE = 2,
  BlackWhiteByLuma = 3,
};

// The type of a setting's number; none outside 0 to 3.
constexpr std::optional<TScreenType> ScreenTypeOf(int value) {
  if (value < 0 || value > 3)
    return std::nullopt;
  return TScreenType(value);
}

constexpr bool ForBlackWhiteTv(TScreenType type) {
  return type == TScreenType::BlackWhiteByGrey || type == TScreenType::BlackWhiteByLuma;
}

// The palette entry found for a colour, and whether the colour already is
// that entry by the measure of the screen type.
struct TMatch {
  int Index;
  bool Exact;
  bool operator==(const TMatch&) const = default;
};

class TRemapper {
public:
  TRemapper();
  virtual ~TRemapper();
  TRemapper(const TRemapper&) = delete;
  TRemapper& operator=(const TRemapper&) = delete;

  // Called after a setter changed its value, before the setter returns.
  virtual void Changed() = 0;

  const TWorkImage& Work() const { return FWork; }
  // The result of the last pass; empty before the first.
  const TWorkImage& Output() const { return FPassed ? FWork : FNone; }
  // A TScreenType by number; any other value works as 0.
  int ScreenType() const { return FScreenType; }
  // Not owned: the palette hub keeps it.
  const TPalette* Palette() const { return FPalette; }
  // 1 ordered 2 x 2, 2 ordered 4 x 4, 3 ordered 8 x 8, 4 blue noise; any
  // other value means no dithering.
  int Tone() const { return FTone; }
  // Dither strength: the offsets span about minus to plus half of it.
  int Tune() const { return FTune; }

  void SetScreenType(int value);
  void SetPalette(const TPalette* value);
  void SetTone(int value);
  void SetTune(int value);

  // The passes copy the picture's top-left 256 x 192 into Work, rewrite Work
  // pixel by pixel and leave the result in Output. They need a palette; none
  // raises std::logic_error, an empty one the list's out-of-range error.
  void Remap(const TWorkImage& picture);
  void RenderGrey(const TWorkImage& picture);
  void RenderColour(const TWorkImage& picture);

  TMatch MatchColour(TColour colour) const;
  // What RenderGrey gives for a pixel of this colour; it needs a palette
  // as the passes do.
  TColour GreyOf(TColour colour);

private:
  enum class TPass { Remap, Grey, Colour };
  class TLookup;
  class TDither;

  const TPalette& RequirePalette() const;
  // The lookup of the palette and screen type, built when they changed.
  TLookup& RequireLookup();
  void RunPass(const TWorkImage& picture, TPass pass);

  TWorkImage FWork;
  // A pass leaves its result in Work, so Output is Work once one has run.
  bool FPassed = false;
  TWorkImage FNone{0, 0};
  int FScreenType = 0;
  const TPalette* FPalette = nullptr;
  int FTone = 1;
  int FTune = 100;
  // Built from the palette and screen type, kept while both stay the same.
  std::unique_ptr<TLookup> FLookup;
  // The offsets of the last tone and tune.
  std::unique_ptr<TDither> FDither;
};
