/*
 * Lists the four methods and runs one of them. The palette is first reduced to the Spectrum ids it
 * allows, then the method chooses each cell's pair and pattern, and EncodeCells turns them into
 * screen bytes and the decoded picture.
 */
#include "screen/methods.h"

#include <algorithm>
#include <array>

#include "screen/method_cells.h"

namespace {

constexpr std::array<TMethodInfo, 4> Infos{{
    {TMethod::Undithered, "undithered", "each cell its best pair of colours, each pixel the nearer one", false, 0},
    {TMethod::FloydSteinberg, "floyd", "Floyd-Steinberg error diffusion within each cell's best pair", true, 80},
    {TMethod::Atkinson, "atkinson", "Atkinson error diffusion within each cell's best pair", true, 100},
    {TMethod::Optimised, "optimised",
     "the undithered screen improved cell by cell and pixel by pixel as the eye sees it", false, 0},
}};

}  // namespace

std::span<const TMethodInfo> MethodInfos() { return Infos; }

TMethodScreen ConvertByMethod(TMethod method, const TWorkImage& source, const TPalette& palette,
                              const TMethodSettings& settings) {
  // Throws for an empty palette before any planes are made.
  const TAllowed allowed = AllowedColours(palette);
  // The optimiser makes the planes itself, on its threads.
  if (method == TMethod::Optimised)
    return EncodeCells(OptimisedCells(source, allowed, settings.SamplesPerDegree));
  const TSourcePlanes planes(source);
  // MethodInfos is indexed by the enum's value, which relies on Infos being in enum order. For
  // example, Strength -1 with Atkinson gives 100, and 150 gives 100.
  const int strength =
      settings.Strength < 0 ? MethodInfos()[std::size_t(method)].DefaultStrength : std::min(settings.Strength, 100);
  switch (method) {
  case TMethod::FloydSteinberg:
  case TMethod::Atkinson: {
    const TDiffusion kind = method == TMethod::Atkinson ? TDiffusion::Atkinson : TDiffusion::FloydSteinberg;
    return EncodeCells(DiffusedCells(planes, allowed, kind, strength, BestErrorSpace(kind)));
  }
  case TMethod::Undithered:
  // The default case also takes any value outside the enum.
  default: return EncodeCells(UnditheredCells(planes, allowed));
  }
}
