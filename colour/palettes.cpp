/*
 * Keeps named palettes whose entries store each colour's grey level, luma and Lab coordinates, so
 * lookups read them instead of converting every entry on every query. As colours are added, a
 * palette tracks its darkest and lightest colours by grey level. Its four nearest-entry queries
 * all share one linear search, which returns the first index with the smallest distance. A hub
 * owns palettes through unique pointers, so a reference it hands out stays valid as more palettes
 * are added, until Clear. The built-in palettes are constant colour arrays that are added to a hub
 * in a fixed order.
 */
#include "colour/palettes.h"

#include <limits>
#include <stdexcept>

void RaiseListIndexError(std::ptrdiff_t index, std::size_t count) {
  throw std::out_of_range("List index (" + std::to_string(index) + ") out of bounds (count " + std::to_string(count) +
                          ")");
}

TPaletteEntry::TPaletteEntry(TColour colour) { SetColour(colour); }

void TPaletteEntry::SetColour(TColour colour) {
  if (TUtils::SameColour(FColour, colour))
    return;
  FColour = colour;
  FGrey = TUtils::GreyLevel(colour);
  FLuma = ::Luma(colour);
  FLab = ToLab(colour);
}

// Lightest starts black and darkest starts white, so the first colour added replaces both unless
// its grey level ties the starting one. An empty palette reports the two inverted.
TPalette::TPalette(std::string name)
    : FName(std::move(name)),
      FLightest(TUtils::MakeColour(0, 0, 0, 255)),
      FDarkest(TUtils::MakeColour(255, 255, 255, 255)) {}

const TPaletteEntry& TPalette::operator[](std::ptrdiff_t index) const {
  // The sign is tested before the cast, so a negative index is reported as given.
  if (index < 0 || std::size_t(index) >= FEntries.size())
    RaiseListIndexError(index, FEntries.size());
  return *FEntries[std::size_t(index)];
}

void TPalette::Clear() { FEntries.clear(); }

TPaletteEntry& TPalette::AddColour(TColour colour) {
  // The entry is stored before the bounds are compared, so an entry is added even when it sets
  // neither bound.
  auto& entry = *FEntries.emplace_back(std::make_unique<TPaletteEntry>(colour));
  // Strict comparisons: among equal grey levels the first colour stays.
  if (entry.Grey() < TUtils::GreyLevel(FDarkest))
    FDarkest = colour;
  if (entry.Grey() > TUtils::GreyLevel(FLightest))
    FLightest = colour;
  return entry;
}

void TPalette::AddColours(std::span<const TColour> colours) {
  for (TColour c : colours)
    AddColour(c);
}

namespace {

// The one search loop of all four lookups.
template <typename Distance, typename Measure>
int Nearest(const std::vector<std::unique_ptr<TPaletteEntry>>& entries, Distance worst, Measure measure) {
  // Starting at 0 makes an empty palette, or one whose distances are all NaN or never below worst,
  // answer index 0.
  int best = 0;
  Distance bestDistance = worst;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Distance d = measure(*entries[i]);
    if (d < bestDistance) {  // a NaN never counts as smaller
      bestDistance = d;
      best = int(i);
      // Nothing beats a distance of 0, and the strict test above already keeps the first such
      // entry, so stopping here changes no result.
      if (d == 0)
        break;
    }
  }
  return best;
}

constexpr std::int64_t WorstInteger = std::numeric_limits<std::int64_t>::max();
constexpr double WorstDouble = 9223372036854775808.0;  // 2^63

// The difference lies in -255..255, so its square is at most 65025.
std::int64_t Square(int v) { return std::int64_t(v) * v; }

}  // namespace

int TPalette::NearestByRedmean(TColour colour) const {
  return Nearest(FEntries, WorstInteger,
                 [colour](const TPaletteEntry& e) { return std::int64_t(RedmeanDistance(colour, e.Colour())); });
}

int TPalette::NearestByDeltaE(TColour colour) const {
  // The query is converted once; each entry's Lab was stored when its colour was set.
  const TLab lab = ToLab(colour);
  return Nearest(FEntries, WorstDouble, [&lab](const TPaletteEntry& e) { return DeltaE2000(lab, e.Lab()); });
}

int TPalette::NearestByGrey(std::uint8_t grey) const {
  // For grey 100 with entries of grey 90 and 110, both distances are 100 and the first entry wins.
  return Nearest(FEntries, WorstInteger, [grey](const TPaletteEntry& e) { return Square(grey - e.Grey()); });
}

int TPalette::NearestByLuma(std::uint8_t luma) const {
  return Nearest(FEntries, WorstInteger, [luma](const TPaletteEntry& e) { return Square(luma - e.Luma()); });
}

TPalette& TPaletteHub::AddPalette(const std::string& name) {
  return *FPalettes.emplace_back(std::make_unique<TPalette>(name));
}

TPalette& TPaletteHub::operator[](std::ptrdiff_t index) const {
  if (index < 0 || std::size_t(index) >= FPalettes.size())
    RaiseListIndexError(index, FPalettes.size());
  return *FPalettes[std::size_t(index)];
}

namespace {

constexpr TColour Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // MakeColour takes blue, green and red in that order, so Rgb reorders its arguments.
  return TUtils::MakeColour(blue, green, red, 255);
}

constexpr TColour Black = Rgb(0, 0, 0);

constexpr std::array MonoColours{Black, Rgb(255, 255, 255)};

constexpr auto BasicColours = SpectrumColours(false);
constexpr auto BrightColours = SpectrumColours(true);

constexpr auto BothLevels = [] {
  std::array<TColour, 16> colours{};
  // Basic colour n goes to slot n and its bright form to n + 8.
  for (int n = 0; n < 8; ++n) {
    colours[n] = BasicColours[n];
    colours[n + 8] = BrightColours[n];
  }
  return colours;
}();

constexpr std::array LunaColours{
    Black,          Rgb(0, 0, 216),   Rgb(216, 0, 216), Rgb(0, 216, 216),  Rgb(216, 216, 216),
    Rgb(0, 0, 255), Rgb(255, 0, 255), Rgb(0, 255, 255), Rgb(255, 255, 255)};

constexpr std::array FirelightColours{Black,          Rgb(216, 0, 0),   Rgb(216, 216, 0),  Rgb(216, 216, 216),
                                      Rgb(255, 0, 0), Rgb(255, 255, 0), Rgb(255, 255, 255)};

// Each span points into a constant array with static storage, so BuiltinPalettes can return views
// that never dangle.
constexpr std::array<TBuiltinPalette, 6> Builtins{{
    {"Mono", MonoColours},
    {"Basic", BasicColours},
    {"Bright", BrightColours},
    {"Spectrum", BothLevels},
    {"Luna", LunaColours},
    {"Firelight", FirelightColours},
}};

}  // namespace

std::span<const TBuiltinPalette> BuiltinPalettes() { return Builtins; }

void AddBuiltinPalettes(TPaletteHub& hub) {
  for (const auto& builtin : Builtins)
    hub.AddPalette(std::string(builtin.Name)).AddColours(builtin.Colours);
}
