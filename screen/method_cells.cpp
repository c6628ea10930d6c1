#include "screen/method_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#if defined(TESSELLON_TARGET_BUILDS)
// (The processor's features may be asked before libgcc's own constructor ran.)
const bool HasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
const bool HasAvx512 = __builtin_cpu_supports("avx512f");
#else
const bool HasAvx2 = false, HasAvx512 = false;
#endif

namespace {

double LinearLight(int channel) {
  const double v = channel / 255.0;
  return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
}

// Linear light of every 8-bit value.
struct TLinearTable {
  std::array<float, 256> Values;
  TLinearTable() {
    for (int v = 0; v < 256; ++v)
      Values[std::size_t(v)] = float(LinearLight(v));
  }
};
const TLinearTable LinearTable;

}  // namespace

TColour ColourOfId(int id) { return id < 8 ? SpectrumColour(id, false) : SpectrumColour(id - 7, true); }

TAllowed AllowedColours(const TPalette& palette) {
  if (palette.Count() == 0)
    throw std::invalid_argument("The palette " + palette.Name() + " has no colours");
  std::array<bool, SpectrumIdCount> used{};
  for (std::size_t i = 0; i < palette.Count(); ++i) {
    const TColour c = palette[std::ptrdiff_t(i)].Colour();
    int best = 0;
    std::uint32_t bestDistance = std::numeric_limits<std::uint32_t>::max();
    for (int id = 0; id < SpectrumIdCount; ++id) {
      const std::uint32_t d = RedmeanDistance(c, ColourOfId(id));
      if (d < bestDistance)
        bestDistance = d, best = id;
    }
    used[std::size_t(best)] = true;
  }
  TAllowed allowed;
  for (int id = 0; id < SpectrumIdCount; ++id)
    if (used[std::size_t(id)])
      allowed.Ids.push_back(id);
  for (std::size_t i = 0; i < allowed.Ids.size(); ++i)
    for (std::size_t j = i + 1; j < allowed.Ids.size(); ++j)
      if (CanShareCell(allowed.Ids[i], allowed.Ids[j]))
        allowed.Pairs.push_back({std::uint8_t(allowed.Ids[i]), std::uint8_t(allowed.Ids[j])});
  // Two colours that never share a cell (a basic and a bright one, neither
  // black) still give each its own single-colour cells.
  for (int id : allowed.Ids) {
    const bool paired = std::any_of(allowed.Pairs.begin(), allowed.Pairs.end(),
                                    [id](TPair p) { return p.First == id || p.Second == id; });
    if (!paired)
      allowed.Pairs.push_back({std::uint8_t(id), std::uint8_t(id)});
  }
  return allowed;
}

const TIdColours& IdColours() {
  static const TIdColours colours = [] {
    TIdColours c;
    for (int id = 0; id < SpectrumIdCount; ++id) {
      const TColour colour = ColourOfId(id);
      const TXyz xyz = ToXyz(colour);
      const TLab lab = XyzToLab(xyz);
      const TOpponent o = XyzToOpponent(xyz);
      c.Linear[std::size_t(id)] = {LinearTable.Values[RedOf(colour)], LinearTable.Values[GreenOf(colour)],
                                   LinearTable.Values[BlueOf(colour)]};
      c.Lab[std::size_t(id)] = {float(lab.L), float(lab.a), float(lab.b)};
      c.Opponent[std::size_t(id)] = {float(o[0]), float(o[1]), float(o[2])};
    }
    return c;
  }();
  return colours;
}

TSourcePlanes::TSourcePlanes(const TWorkImage& source) : TSourcePlanes() {
  Convert(source, 0, TWorkImage::ScreenHeight);
}

TSourcePlanes::TSourcePlanes() {
  for (auto& p : Linear)
    p.assign(PixelCount, 0.0f);
  for (auto& p : Lab)
    p.assign(PixelCount, 0.0f);
  ExactId.assign(PixelCount, -1);
}

void TSourcePlanes::Convert(const TWorkImage& source, int firstRow, int rows) {
  std::array<std::pair<TColour, int>, SpectrumIdCount> spectrum;
  for (int id = 0; id < SpectrumIdCount; ++id)
    spectrum[std::size_t(id)] = {ColourOfId(id) & 0xFFFFFFu, id};
  const std::uint32_t basicLevel = RedOf(SpectrumColour(2, false)), brightLevel = RedOf(SpectrumColour(2, true));
  const int w = std::min(source.Width(), TWorkImage::ScreenWidth);
  const int h = std::min(source.Height(), firstRow + rows);
  // A row at a time: light by table, then XYZ and CIELAB eight values at once.
  constexpr int Width = TWorkImage::ScreenWidth;
  float xyz[3][Width];
  for (int y = firstRow; y < firstRow + rows; ++y) {
    const std::size_t row = std::size_t(y) * Width;
    // Every value of the band is written, so planes can be filled again
    // from another picture; beyond the source they are black.
    const int inside = y < h ? w : 0;
    for (int c = 0; c < 3; ++c)
      std::fill(&Linear[std::size_t(c)][row + std::size_t(inside)], &Linear[std::size_t(c)][row + Width], 0.0f);
    std::fill(&ExactId[row], &ExactId[row + Width], std::int8_t(-1));
    for (int x = 0; x < inside; ++x) {
      const TColour c = source.Pixel(x, y);
      const std::size_t i = row + std::size_t(x);
      Linear[0][i] = LinearTable.Values[RedOf(c)];
      Linear[1][i] = LinearTable.Values[GreenOf(c)];
      Linear[2][i] = LinearTable.Values[BlueOf(c)];
      // Only pixels whose channels are all levels a Spectrum colour has
      // can be one.
      auto level = [&](std::uint32_t v) { return v == 0 || v == basicLevel || v == brightLevel; };
      if (level(RedOf(c)) && level(GreenOf(c)) && level(BlueOf(c)))
        for (const auto& [colour, id] : spectrum)
          if ((c & 0xFFFFFFu) == colour)
            ExactId[i] = std::int8_t(id);
    }
    const float* r = &Linear[0][row];
    const float* g = &Linear[1][row];
    const float* b = &Linear[2][row];
    for (int x = 0; x < Width; ++x) {
      const TXyzF v = LinearToXyzFast(r[x], g[x], b[x]);
      xyz[0][x] = v.X, xyz[1][x] = v.Y, xyz[2][x] = v.Z;
    }
    XyzToLabFast({xyz[0], xyz[1], xyz[2]}, {&Lab[0][row], &Lab[1][row], &Lab[2][row]}, Width);
  }
}

TMethodScreen EncodeCells(const TCellChoices& cells) {
  TWorkImage picture;
  // Row by row from one pointer: a write through Data() for each pixel,
  // worked out from the pixel's number, took six times as long.
  TColour* const pixels = picture.Data();
  for (int k = 0; k < TZxConvert::CellCount; ++k) {
    const TCellChoice& cell = cells[std::size_t(k)];
    const TColour colours[2] = {ColourOfId(cell.First), ColourOfId(cell.Second)};
    TColour* row = pixels + PixelOf(k, 0);
    for (int y = 0; y < 8; ++y, row += TWorkImage::ScreenWidth)
      for (int x = 0; x < 8; ++x)
        row[x] = colours[(cell.Mask >> (y * 8 + x)) & 1];
  }
  TZxConvert encoder;
  encoder.LoadImage(picture);
  TMethodScreen screen;
  screen.Screen = encoder.ScreenBytes();
  screen.Picture = DecodeScreen(screen.Screen);
  return screen;
}
