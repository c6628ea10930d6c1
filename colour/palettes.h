// Named colour lists with their nearest-entry lookups, and the hub that owns
// the guide palettes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "colour/common.h"

// Reading an index outside an owning list.
void RaiseListIndexError(std::ptrdiff_t index, std::size_t count);

// A colour with its two brightness measures; only SetColour writes them, so
// they always belong to the colour.
class TPaletteEntry {
public:
  explicit TPaletteEntry(TColour colour);
  void SetColour(TColour colour);

  TColour Colour() const { return FColour; }
  std::uint8_t Grey() const { return FGrey; }
  std::uint8_t Luma() const { return FLuma; }
  // Kept so that a CIEDE2000 lookup converts only the colour it is given.
  const TLab& Lab() const { return FLab; }

private:
  TColour FColour = 0;
  std::uint8_t FGrey = 0;
  std::uint8_t FLuma = 0;
  TLab FLab{0.0, 0.0, 0.0};
};

class TPalette {
public:
  explicit TPalette(std::string name);
  TPalette(const TPalette&) = delete;
  TPalette& operator=(const TPalette&) = delete;

  const std::string& Name() const { return FName; }
  TColour Lightest() const { return FLightest; }
  TColour Darkest() const { return FDarkest; }

  std::size_t Count() const { return FEntries.size(); }
  const TPaletteEntry& operator[](std::ptrdiff_t index) const;
  void Clear();

  TPaletteEntry& AddColour(TColour colour);
  void AddColours(std::span<const TColour> colours);

  // The first entry with the smallest distance; an exact match ends the
  // search; an empty palette gives 0.
  int NearestByRedmean(TColour colour) const;
  int NearestByDeltaE(TColour colour) const;
  int NearestByGrey(std::uint8_t grey) const;
  int NearestByLuma(std::uint8_t luma) const;

private:
  std::string FName;
  TColour FLightest;
  TColour FDarkest;
  std::vector<std::unique_ptr<TPaletteEntry>> FEntries;
};

class TPaletteHub {
public:
  TPaletteHub() = default;
  virtual ~TPaletteHub() = default;
  TPaletteHub(const TPaletteHub&) = delete;
  TPaletteHub& operator=(const TPaletteHub&) = delete;

  virtual TPalette& AddPalette(const std::string& name);

  std::size_t Count() const { return FPalettes.size(); }
  TPalette& operator[](std::ptrdiff_t index) const;
  void Clear() { FPalettes.clear(); }

private:
  std::vector<std::unique_ptr<TPalette>> FPalettes;
};

// Spectrum colour number 0-7 (bit 2 green, bit 1 red, bit 0 blue) at level
// 216, or 255 when bright; alpha 255.
constexpr TColour SpectrumColour(int number, bool bright) {
  const std::uint8_t level = bright ? 255 : 216;
  return TUtils::MakeColour(number & 1 ? level : 0, number & 4 ? level : 0, number & 2 ? level : 0, 255);
}

// The eight Spectrum colours of one level, in colour-number order.
constexpr std::array<TColour, 8> SpectrumColours(bool bright) {
  std::array<TColour, 8> colours{};
  for (int n = 0; n < 8; ++n)
    colours[std::size_t(n)] = SpectrumColour(n, bright);
  return colours;
}

// The six built-in guide palettes, in hub order.
struct TBuiltinPalette {
  std::string_view Name;
  std::span<const TColour> Colours;
};
std::span<const TBuiltinPalette> BuiltinPalettes();

// Adds every built-in palette through the hub's AddPalette, in order.
void AddBuiltinPalettes(TPaletteHub& hub);
