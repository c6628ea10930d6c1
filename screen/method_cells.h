// What the screen methods share: the Spectrum colours a palette allows and
// the pairs a cell can show, the source picture in the spaces the methods
// work in, and the cells' choices laid out as screen memory.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "colour/fast_lab.h"
#include "screen/methods.h"

// Marks a function with long runs of float operations to be built again
// for AVX2 and for AVX-512, the widest the processor has chosen at load
// time: the same operations per lane (no fused multiply-add), so the same
// results. Avx2Build and Avx512Build build a function for one of them
// alone, to be called only where the processor has it.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define TESSELLON_TARGET_BUILDS 1
#define WideClones [[gnu::target_clones("avx512f", "avx2", "default")]]
#define Avx2Build [[gnu::target("avx2")]]
#define Avx512Build [[gnu::target("avx512f")]]
#else
#define WideClones
#define Avx2Build
#define Avx512Build
#endif
// Whether the processor runs the AVX2 and the AVX-512 builds (never where
// the compiler makes none), read once as the program loads.
extern const bool HasAvx2, HasAvx512;

// Spectrum colour ids: 0 black, 1-7 basic colours 1-7, 8-14 bright 1-7.
constexpr int SpectrumIdCount = 15;
constexpr int PixelCount = TWorkImage::ScreenWidth * TWorkImage::ScreenHeight;
constexpr int CellColumns = 32;

TColour ColourOfId(int id);
// Both of one brightness level, or one of them black.
constexpr bool CanShareCell(int a, int b) { return a == 0 || b == 0 || (a < 8) == (b < 8); }

struct TPair {
  std::uint8_t First;
  std::uint8_t Second;
};

// The ids the palette allows (each entry's nearest Spectrum colour by
// redmean, in id order) and every pair of two of them a cell can show; a
// palette of one colour gives the one pair of that colour twice. Raises
// std::invalid_argument for an empty palette.
struct TAllowed {
  std::vector<int> Ids;
  std::vector<TPair> Pairs;
};
TAllowed AllowedColours(const TPalette& palette);

// Per id: linear-light red, green, blue; CIELAB; opponent channels.
struct TIdColours {
  std::array<std::array<float, 3>, SpectrumIdCount> Linear, Lab, Opponent;
};
const TIdColours& IdColours();

// The source's top-left 256 x 192 as planes of PixelCount values, rows top
// to bottom.
struct TSourcePlanes {
  std::array<std::vector<float>, 3> Linear, Lab;
  // The Spectrum id of each pixel that is exactly a Spectrum colour (red,
  // green and blue), else -1.
  std::vector<std::int8_t> ExactId;
  explicit TSourcePlanes(const TWorkImage& source);
  // Black everywhere until Convert fills bands of rows.
  TSourcePlanes();
  // Rows first to first + rows - 1 from the source, every value of them
  // (so the planes can take another picture).
  void Convert(const TWorkImage& source, int firstRow, int rows);
  TConstPlanes3 LabPlanes() const { return {Lab[0].data(), Lab[1].data(), Lab[2].data()}; }
};

// One cell: pixel i (row i / 8, column i % 8) shows Second where bit i of
// Mask is set, First elsewhere.
struct TCellChoice {
  std::uint8_t First = 0;
  std::uint8_t Second = 0;
  std::uint64_t Mask = 0;
};
using TCellChoices = std::array<TCellChoice, TZxConvert::CellCount>;

// The choices drawn and encoded by TZxConvert, and the decoded picture.
TMethodScreen EncodeCells(const TCellChoices& cells);

// The pixel index of pixel i of cell k.
constexpr int PixelOf(int cell, int i) {
  return ((cell / CellColumns) * 8 + i / 8) * TWorkImage::ScreenWidth + (cell % CellColumns) * 8 + i % 8;
}

// A band of rows of cells.
constexpr int CellRows = TWorkImage::ScreenHeight / 8;
struct TCellRows {
  int First = 0;
  int Count = CellRows;
};

// The methods themselves (one file per family). Only the cells of rows are
// made (the others stay default).
TCellChoices UnditheredCells(const TSourcePlanes& source, const TAllowed& allowed, TCellRows rows = {});

enum class TDiffusion { FloydSteinberg, Atkinson };
// Where the error is measured and carried: linear light, linear light to
// the power 3/4 (distances weighing green most and blue least), or CIELAB.
enum class TErrorSpace { Linear, Compressed, Lab };
// The space each diffusion scored best in (at its best strength).
constexpr TErrorSpace BestErrorSpace(TDiffusion) { return TErrorSpace::Compressed; }
// Strength 0 to 100. Only the cells of rows are dithered (the others stay
// default), the first of them with no error carried in.
TCellChoices DiffusedCells(const TSourcePlanes& source, const TAllowed& allowed, TDiffusion kind, int strength,
                           TErrorSpace space = TErrorSpace::Linear, TCellRows rows = {});
// Two runs of rows, each diffused on its own as above: side by side where
// the processor has AVX2, in about three quarters of the time of the two
// one after the other.
TCellChoices DiffusedCells(const TSourcePlanes& source, const TAllowed& allowed, TDiffusion kind, int strength,
                           TErrorSpace space, TCellRows first, TCellRows second);
// Whether the processor takes the two runs above side by side.
bool DiffusesSideBySide();

// Raises as ScielabFilter. Threads: 1 to MaxOptimiserThreads, the same
// result however many; 0 for one a core, up to that many. The passes run in
// four streams of rows, so more threads would wait.
constexpr int MaxOptimiserThreads = 4;
TCellChoices OptimisedCells(const TSourcePlanes& source, const TAllowed& allowed, double samplesPerDegree,
                            int threads = 0);
// The same from the picture, whose planes are made by the threads too.
TCellChoices OptimisedCells(const TWorkImage& source, const TAllowed& allowed, double samplesPerDegree,
                            int threads = 0);
