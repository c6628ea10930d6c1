/*
 * Builds the list of conversions the user chooses from and looks its entries and the viewing
 * geometries up by name. The list is made once: the guide pipeline comes first, with no method,
 * then one entry per TMethodInfo in MethodInfos order. ConversionMethods hands out a span over a
 * function-local static, so the pointers FindConversionMethod returns stay valid for the rest of
 * the program.
 */
#include "screen/method_choice.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

std::string_view CaptionOf(TMethod method) {
  switch (method) {
  case TMethod::Undithered: return "Undithered";
  case TMethod::FloydSteinberg: return "Floyd-Steinberg";
  case TMethod::Atkinson: return "Atkinson";
  case TMethod::Optimised: return "Optimised";
  }
  // Reached only for a value outside the enum's four; the caption is then empty.
  return {};
}

std::vector<TConversionMethod> MakeTable() {
  std::vector<TConversionMethod> table{{std::nullopt, "guide", "Guide",
                                        "the guide palette's dither (tone, tune), then the best attributes for it",
                                        false, 0, false}};
  for (const TMethodInfo& info : MethodInfos())
    table.push_back({info.Method, info.Name, CaptionOf(info.Method), info.Help, info.HasStrength, info.DefaultStrength,
                     info.Method == TMethod::Optimised});
  return table;
}

bool SameLetters(std::string_view a, std::string_view b) {
  // Two-range equal also compares lengths, so "floyd" does not match "floyds"; the chars go
  // through unsigned char because tolower is undefined for negative values other than EOF.
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::span<const TConversionMethod> ConversionMethods() {
  static const std::vector<TConversionMethod> table = MakeTable();
  return table;
}

const TConversionMethod* FindConversionMethod(std::string_view name) {
  for (const TConversionMethod& method : ConversionMethods())
    if (SameLetters(method.Name, name))
      return &method;
  return nullptr;
}

double SamplesPerDegree(TMethodView view) { return view == TMethodView::Tv ? ScielabTvView : ScielabSmallView; }

std::string_view ViewName(TMethodView view) { return view == TMethodView::Tv ? "tv" : "small"; }

std::optional<TMethodView> FindView(std::string_view name) {
  for (const TMethodView view : {TMethodView::Small, TMethodView::Tv})
    if (SameLetters(ViewName(view), name))
      return view;
  return std::nullopt;
}
