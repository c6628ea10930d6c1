// The conversions a user chooses from, in the window and on the command
// line: the guide pipeline (screen/conversion.h) first, then every method
// of screen/methods.h in its order.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "screen/methods.h"

struct TConversionMethod {
  std::optional<TMethod> Method;  // none: the guide pipeline
  std::string_view Name;          // one word, for the command line and the settings store
  std::string_view Caption;       // for the window
  std::string_view Help;          // one line
  bool HasStrength;
  int DefaultStrength;  // 0 without strength
  bool HasView;         // the viewing geometry changes the screen
};

std::span<const TConversionMethod> ConversionMethods();

// The entry of that name in any letter case, or null.
const TConversionMethod* FindConversionMethod(std::string_view name);

// The viewing geometries the optimiser can aim at, in this order.
enum class TMethodView { Small, Tv };
double SamplesPerDegree(TMethodView view);
// "small" and "tv", for the command line and the settings store.
std::string_view ViewName(TMethodView view);
// By name in any letter case.
std::optional<TMethodView> FindView(std::string_view name);
