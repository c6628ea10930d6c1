// Conversion methods beyond the guide pipeline: each turns the 256 x 192
// source picture straight into a Spectrum screen, using only the guide
// palette's colours, for the least difference as the eye sees it (S-CIELAB,
// colour/scielab.h). See docs/quality-measure.md.
#pragma once

#include <span>
#include <string_view>

#include "colour/common.h"
#include "colour/palettes.h"
#include "colour/scielab.h"
#include "screen/zxconvert.h"

enum class TMethod {
  Undithered,      // each cell its best pair, each pixel the nearer colour
  FloydSteinberg,  // error diffusion that respects the cells
  Atkinson,        // the same with Atkinson's weights
  Optimised,       // the undithered screen improved by changes that lower S-CIELAB
};

struct TMethodInfo {
  TMethod Method;
  std::string_view Name;  // one word, for the command line
  std::string_view Help;  // one line
  bool HasStrength;
  int DefaultStrength;  // the strength that scored best in the quality table; 0 without strength
};

// Every method, in the order above.
std::span<const TMethodInfo> MethodInfos();

struct TMethodSettings {
  // Error diffusion: the share of each pixel's error passed on, 0 to 100;
  // below 0 the method's default.
  int Strength = -1;
  double SamplesPerDegree = ScielabSmallView;  // the optimiser's viewing geometry
};

struct TMethodScreen {
  TBytesEx Screen;     // the 6912 bytes of screen memory
  TWorkImage Picture;  // DecodeScreen of Screen: what the Spectrum shows
};

// Converts the top-left 256 x 192 of source. The palette's colours are the
// only ones used, each standing for the Spectrum colour nearest to it
// (built-in palettes hold Spectrum colours only); every cell's pair is one
// an attribute can show. A strength above 100 counts as 100. The same input gives
// the same bytes. Raises std::invalid_argument for an empty palette, and as
// ScielabFilter for the optimiser's geometry.
TMethodScreen ConvertByMethod(TMethod method, const TWorkImage& source, const TPalette& palette,
                              const TMethodSettings& settings = {});
