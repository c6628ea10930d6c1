// Attribute cells (8 x 8 pixels reduced to an ink and a paper colour by one
// of seven mapping techniques) and the screen mapper that runs them over the
// whole 256 x 192 picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "colour/common.h"
#include "colour/palettes.h"
#include "io/bytes_ex.h"

// The seven mapping techniques, by the numbers the settings and the
// "Mapping Technique" tabs use.
enum class TTechnique {
  FrequentPair = 0,
  PaletteExtremes = 1,
  DarkAndLightByRedmean = 2,
  DarkAndLightByGrey = 3,
  AllPairsByGrey = 4,
  AllPairsByRedmean = 5,
  BestOfAll = 6,
};

// The technique of a number; none outside 0 to 6.
constexpr std::optional<TTechnique> TechniqueOf(int number) {
  if (number < 0 || number > 6)
    return std::nullopt;
  return TTechnique(number);
}

// One colour of a cell with the number of its pixels; the grey level always
// belongs to the colour.
class TColourEntry {
public:
  // Green 128 (grey level 75), the colour of an entry that has none yet.
  constexpr TColourEntry() : FColour(TUtils::MakeColour(0, 128, 0, 255)), FGrey(75) {}
  explicit TColourEntry(TColour colour);

  void SetColour(TColour colour);

  TColour Colour() const { return FColour; }
  std::uint8_t Grey() const { return FGrey; }
  std::uint8_t Count() const { return FCount; }

private:
  friend class TColourList;
  friend class TScrBlock;

  TColour FColour;
  std::uint8_t FGrey;
  std::uint8_t FCount = 0;
  // The cell's pixels of this colour, when the census was taken from them;
  // 0 when it was built pixel by pixel without positions.
  std::uint64_t FPixelMask = 0;
};

// The census of a cell: its colours in the order first met. A cell has 64
// pixels, so the census never needs more than 64 entries and lives inline.
class TColourList {
public:
  static constexpr std::size_t Capacity = 64;

  std::size_t Count() const { return FCount; }
  // Raises the list's out-of-range error outside 0 to Count - 1.
  const TColourEntry& operator[](std::ptrdiff_t index) const;
  const TColourEntry* begin() const { return FItems.data(); }
  const TColourEntry* end() const { return FItems.data() + FCount; }

  void Clear() { FCount = 0; }
  // Counts one more pixel of the colour, appending it when new; a 65th
  // colour raises std::length_error.
  void AddPixel(TColour colour);
  // The same for pixel `index` of the cell, remembering where it lies.
  void AddPixelAt(TColour colour, int index);
  // The first entry of the colour, or nullptr.
  const TColourEntry* FindColour(TColour colour) const;
  void Assign(const TColourList& source);

  // Both sorts are the one introspective quicksort whose tie order the
  // techniques depend on; they are not stable.
  void SortByCount();  // larger count first
  void SortByGrey();   // smaller grey level first

private:
  friend class TScrBlock;

  TColourEntry& CountPixel(TColour colour);

  // Left unset: only the first Count entries are ever read, and a mapper's
  // 768 cells would otherwise fill 48 K entries each time it is made.
  union {
    std::array<TColourEntry, Capacity> FItems;
  };
  std::uint8_t FCount = 0;

public:
  TColourList() {}
};

// One attribute cell. The mapper sets Pixels, calls TakeCensus once, sets
// Palette and applies a technique; the techniques rely on the census
// describing the current pixels.
class TScrBlock {
public:
  static constexpr int PixelCount = 64;
  static constexpr int TechniqueCount = 7;

  // Pixel i lies in cell row i div 8 and cell column i mod 8.
  std::array<TColour, PixelCount> Pixels;
  TColourList Colours;
  // Bit i set: pixel i shows Ink, clear: Paper.
  std::uint64_t InkMask = 0;
  TColour Paper;
  TColour Ink;
  // Not owned; techniques 1 and 6 read its darkest and lightest colours.
  const TPalette* Palette = nullptr;
  std::uint64_t Error = 0;

  TScrBlock();

  // Copies everything but the palette reference.
  void Assign(const TScrBlock& source);
  void TakeCensus();
  // Techniques 0 to 6; any other number leaves the cell unchanged.
  // Techniques 1 and 6 without a palette raise std::logic_error.
  void ApplyTechnique(int technique);
  void ApplyTechnique(TTechnique technique);
  bool IsInkPixel(int index) const { return (InkMask >> index) & 1u; }

private:
  enum class TDistance { Grey, Redmean };

  void FrequentPair();
  void PaletteExtremes();
  void DarkAndLight(TDistance distance);
  void AllPairs(TDistance distance);
  void BestOfAll();

  // The pairs scored on the current census while the best of all runs.
  struct TScored {
    TColour Paper, Ink;
    TDistance Distance;
    std::uint64_t Error, InkMask;
  };
  struct TScoredPairs {
    std::array<TScored, 12> Items;  // more than the techniques score in one go
    std::size_t Count = 0;
  };

  // The ink moved to the paper's brightness level.
  static TColour LevelledInk(TColour paper, TColour ink);
  // Sets the pair and its ink pixels and error.
  void AssignPixels(TColour paper, TColour ink, TDistance distance);
  // The error of a pair; mask receives its ink pixels.
  std::uint64_t Score(TColour paper, TColour ink, TDistance distance, std::uint64_t& mask) const;

  TScoredPairs* FScored = nullptr;
};

class TZxMapper {
public:
  static constexpr int CellColumns = 32;
  static constexpr int CellRows = 24;
  static constexpr int CellCount = CellColumns * CellRows;

  // Technique 6 and no palette.
  TZxMapper();
  // The palette is not owned and must outlive the mapper.
  TZxMapper(int technique, const TPalette& palette);

  // Copies the overlapping part of the picture, top-left aligned.
  void LoadSource(const TWorkImage& picture);
  // Maps the source unless already mapped; the rendering stays owned by
  // the mapper.
  const TWorkImage& Render();
  // EncodeScreen(Render()), worked out from the cells without drawing the
  // rendering.
  TBytesEx ScreenBytes();

  const TWorkImage& Source() const { return FSource; }
  const TWorkImage& Output() const { return FOutput; }
  const std::vector<TScrBlock>& Cells() const { return FCells; }
  int Technique() const { return FTechnique; }
  const TPalette* Palette() const { return FPalette; }
  bool Mapped() const { return FMapped; }

private:
  void Map();
  void Draw();

  TWorkImage FSource;
  TWorkImage FOutput;
  std::vector<TScrBlock> FCells;
  int FTechnique = int(TTechnique::BestOfAll);
  const TPalette* FPalette = nullptr;
  bool FMapped = false;
  // Output shows the cells as last mapped.
  bool FDrawn = false;
  // True while the cells are as created: the first mapping needs no new ones.
  bool FCellsFresh = true;
};
