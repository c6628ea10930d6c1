#include "colour/remap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "colour/blue_noise.h"

namespace {

// Ordered dither tables, one run per column x: indexed [x mod size][y mod size].
constexpr std::array<std::array<int, 2>, 2> Bayer2{{{0, 2}, {3, 1}}};
constexpr std::array<std::array<int, 4>, 4> Bayer4{{{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}};
constexpr std::array<std::array<int, 8>, 8> Bayer8{{
    {0, 48, 12, 60, 3, 51, 15, 63},
    {32, 16, 44, 28, 35, 19, 47, 31},
    {8, 56, 4, 52, 11, 59, 7, 55},
    {40, 24, 36, 20, 43, 27, 39, 23},
    {2, 50, 14, 62, 1, 49, 13, 61},
    {34, 18, 46, 30, 33, 17, 45, 29},
    {10, 58, 6, 54, 9, 57, 5, 53},
    {42, 26, 38, 22, 41, 25, 37, 21},
}};

// Every table's size divides 64, so one 64 x 64 tile serves all tones.
constexpr int TileSize = 64;
static_assert(BlueNoiseSize == TileSize);

// The measure of a screen type: unknown types work as colour by redmean.
TScreenType Measure(int screenType) { return ScreenTypeOf(screenType).value_or(TScreenType::ColourByRedmean); }

// Rounds to the nearest integer, halves to even, whatever the FPU mode is.
double RoundHalfEven(double v) {
  const double floor = std::floor(v);
  const double fraction = v - floor;  // exact for every finite double
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
    return floor + 1.0;
  return floor;
}

// floor((tune x (t - cells / 2) + cells / 2) / cells) for an ordered table of
// 4, 16 or 64 cells: a 64-bit product and an arithmetic shift right.
std::int64_t OrderedOffset(std::int64_t tune, int t, int cells, int shift) {
  const int half = cells / 2;
  return (tune * (t - half) + half) >> shift;
}

std::int64_t Offset(int tone, int tune, int x, int y) {
  switch (tone) {
  case 1: return OrderedOffset(tune, Bayer2[x % 2][y % 2], 4, 2);
  case 2: return OrderedOffset(tune, Bayer4[x % 4][y % 4], 16, 4);
  case 3: return OrderedOffset(tune, Bayer8[x % 8][y % 8], 64, 6);
  case 4: return std::int64_t(RoundHalfEven((BlueNoise[x % 64][y % 64] / 255.0 - 0.5) * tune));
  default: return 0;
  }
}

bool Dithers(int tone) { return tone >= 1 && tone <= 4; }

// The size of a tone's table; no dithering repeats every pixel.
int Period(int tone) {
  switch (tone) {
  case 1: return 2;
  case 2: return 4;
  case 3: return 8;
  default: return TileSize;
  }
}

// An offset as two byte-wise steps over red, green and blue: one of them
// is 0, the other |d| in each of the three bytes.
struct TStep {
  std::uint32_t Up;
  std::uint32_t Down;
};

TStep StepOf(int d) { return {std::uint32_t(std::max(d, 0)) * 0x010101u, std::uint32_t(std::max(-d, 0)) * 0x010101u}; }

// The candidate colour: red, green and blue each plus the offset, clamped to
// 0-255 on its own (saturating byte arithmetic); alpha kept.
inline TColour Shift(TColour p, TStep step) {
#if defined(__SSE2__)
  const __m128i up = _mm_adds_epu8(_mm_cvtsi32_si128(int(p)), _mm_cvtsi32_si128(int(step.Up)));
  return TColour(_mm_cvtsi128_si32(_mm_subs_epu8(up, _mm_cvtsi32_si128(int(step.Down)))));
#else
  const int d = int(step.Up & 0xFF) - int(step.Down & 0xFF);
  auto channel = [d](std::uint32_t v) { return std::uint32_t(std::clamp(int(v) + d, 0, 255)); };
  return (p & 0xFF000000u) | channel(RedOf(p)) << 16 | channel(GreenOf(p)) << 8 | channel(BlueOf(p));
#endif
}

// The entry colours that are exact matches of themselves, with their index.
// Only an entry colour can be an exact match, so this set answers the exact
// test of a colour measure completely. A bit filter turns most colours away
// at once; the rest look in a small open-addressed table.
class TExactColours {
public:
  void Add(TColour colour, int index) {
    if (Find(colour, index))
      return;
    if (++FCount * 4 > FSlots.size())
      Grow();
    Insert(colour, index);
    const std::uint32_t bit = Hash(colour, FilterShift);
    FFilter[bit >> 6] |= std::uint64_t(1) << (bit & 63);
  }
  bool Find(TColour colour, int& index) const { return MayHold(colour) && Look(colour, index); }
  // False when the colour is surely not in the set; no branch.
  bool MayHold(TColour colour) const { return MayHoldBit(Hash(colour, FilterShift)); }
  // The same by the colour's filter bit.
  bool MayHoldBit(std::uint32_t bit) const { return FFilter[bit >> 6] >> (bit & 63) & 1; }
#if defined(__SSE2__)
  // The filter bits of four colours.
  static __m128i FilterBits(__m128i colours) {
    const __m128i factor = _mm_set1_epi32(int(HashFactor));
    const __m128i even = _mm_mul_epu32(colours, factor);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(colours, 32), factor);
    const __m128i low = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                           _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    return _mm_srli_epi32(low, FilterShift);
  }
#endif

private:
  struct TSlot {
    TColour Colour = 0;
    int Index = -1;  // -1: empty
  };

  static constexpr std::uint32_t HashFactor = 0x9E3779B1u;
  static constexpr int FilterShift = 22;  // 1024 bits
  // The top bits of a multiplicative hash: they depend on every channel.
  static std::uint32_t Hash(TColour c, int shift) { return (c * HashFactor) >> shift; }

  bool Look(TColour colour, int& index) const {
    for (std::size_t h = Hash(colour, FShift);; h = (h + 1) & (FSlots.size() - 1)) {
      const TSlot& slot = FSlots[h];
      if (slot.Index < 0)
        return false;
      if (slot.Colour == colour) {
        index = slot.Index;
        return true;
      }
    }
  }
  void Insert(TColour colour, int index) {
    std::size_t h = Hash(colour, FShift);
    while (FSlots[h].Index >= 0)
      h = (h + 1) & (FSlots.size() - 1);
    FSlots[h] = {colour, index};
  }
  // At most a quarter full, so a search ends within a slot or two.
  void Grow() {
    std::vector<TSlot> old(FSlots.size() * 2);
    old.swap(FSlots);
    --FShift;
    for (const TSlot& slot : old)
      if (slot.Index >= 0)
        Insert(slot.Colour, slot.Index);
  }

  std::array<std::uint64_t, 16> FFilter{};  // 1024 bits
  std::vector<TSlot> FSlots = std::vector<TSlot>(64);
  int FShift = 32 - 6;
  std::size_t FCount = 0;
};

// Nearest by redmean distance, through an index of colour space built on
// first use, in two levels: regions of 16 x 16 x 16 colours, and within a
// region cubes of 4 x 4 x 4. For a region or cube, the entries that can be
// nearest anywhere in it are found from bounds: an entry whose smallest
// possible distance there exceeds another's largest possible distance is
// beaten at every colour of it, so dropping it changes no result (and no
// tie). Bounds over a cube are tighter than over its region, so a cube only
// looks at the entries its region kept. Most regions and cubes keep one
// entry and answer at once; a cube that keeps several remembers the answer
// for each of its 64 colours the first time it is searched.
class TRedmeanMatcher {
public:
  explicit TRedmeanMatcher(const TPalette& palette) {
    const int count = int(palette.Count());
    for (int i = 0; i < count; ++i) {
      const TColour c = palette[i].Colour();
      FRed.push_back(RedOf(c));
      FGreen.push_back(GreenOf(c));
      FBlue.push_back(BlueOf(c));
      // A later entry with the red, green and blue of an earlier one never wins.
      bool shadowed = false;
      for (int j = 0; j < i; ++j)
        shadowed |= (palette[j].Colour() & 0xFFFFFFu) == (c & 0xFFFFFFu);
      if (!shadowed)
        FLeaders.push_back(i);
      const int nearest = palette.NearestByRedmean(c);
      if (TUtils::SameColour(palette[nearest].Colour(), c))
        FExact.Add(c, nearest);
    }
    FRegionTerms = Terms(RegionSize);
    FCubeTerms = Terms(CubeSize);
    FSubTerms = Terms(2);
    AddList(FLeaders);
    FListIndexes.emplace(FLeaders, 0);
    // Block 0 stands for every region not yet built: its cubes are unknown.
    FBlocks.emplace_back();
    FRegions.fill(0);
    if (count > MaxSingle) {
      // An index beyond MaxSingle has no code: then every colour searches.
      FBlocks.emplace_back().Codes.fill(SearchList);
      FRegions.fill(1);
    }
    FUniform.assign(std::size_t(count), 0);
  }

  bool Exact(TColour p, int& index) const { return FExact.Find(p, index); }
  bool MayBeExact(TColour p) const { return FExact.MayHold(p); }
  const TExactColours& ExactColours() const { return FExact; }

  // The code of the cube of a colour: every region has a block, so this
  // takes two loads and no branch.
  std::uint16_t CubeCode(TColour c) const { return CodeAt(PlaceOf(c)); }
  std::uint16_t CodeAt(std::uint32_t place) const { return FBlocks[FRegions[place >> 6]].Codes[place & 63]; }
#if defined(__SSE2__)
  // PlaceOf for four colours, by shifts and masks.
  static __m128i Places(__m128i c) {
    const auto part = [](__m128i bits, int mask) { return _mm_and_si128(bits, _mm_set1_epi32(mask)); };
    // Red's top four bits to bits 14-17, green's to 10-13, blue's to 6-9;
    // bits 2-3 of red to 4-5, of green to 2-3, of blue to 0-1.
    const __m128i region =
        _mm_or_si128(_mm_or_si128(part(_mm_srli_epi32(c, 6), 0x3C000), part(_mm_slli_epi32(c, 2), 0x3C0)),
                     part(_mm_srli_epi32(c, 2), 0x3C00 | 3));
    return _mm_or_si128(region, _mm_or_si128(part(_mm_srli_epi32(c, 14), 0x30), part(_mm_srli_epi32(c, 8), 0xC)));
  }
#endif
  // The entry of a cube where one entry wins, else 0; no branch.
  static int SingleEntry(std::uint16_t cube) { return cube & MaxSingle & -(cube >> 15); }
  static bool IsSingle(std::uint16_t cube) { return cube & Single; }

  int Nearest(TColour c) {
    const std::uint16_t cube = CubeCode(c);
    if (cube & Single)
      return cube & MaxSingle;
    if (cube > SearchList)
      return Within(c, cube);
    return Resolve(c);
  }

private:
  // Codes of cubes: 0 not yet known; Single + the index of the entry that
  // wins there; SearchList: search the entries of the region's list every
  // time; otherwise 2 + the index of the list the cube searches. Build gives
  // the same codes for regions.
  static constexpr std::uint16_t Single = 0x8000;
  static constexpr int MaxSingle = 0x7FFF;
  static constexpr std::uint16_t SearchList = 1;
  static constexpr int RegionSize = 16;
  static constexpr int CubeSize = 4;

  // The cubes of a region, by bits 2-3 of red, green and blue; List holds
  // the region's entries. Regions where one entry wins share a block.
  struct TBlock {
    std::array<std::uint16_t, 64> Codes{};
    std::size_t List = 0;
  };
  // The region of a colour (by the top 4 bits of red, green and blue) times
  // 64 plus its cube there (by bits 2-3): a sum of one term per channel,
  // looked up in a small table.
  std::uint32_t PlaceOf(TColour c) const {
    return PlaceTerms[0][RedOf(c)] + PlaceTerms[1][GreenOf(c)] + PlaceTerms[2][BlueOf(c)];
  }
  static constexpr std::array<std::array<std::uint32_t, 256>, 3> PlaceTerms = [] {
    std::array<std::array<std::uint32_t, 256>, 3> terms{};
    for (std::uint32_t v = 0; v < 256; ++v)
      for (std::uint32_t channel = 0; channel < 3; ++channel) {
        const std::uint32_t shift = 2 * (2 - channel);  // red first
        terms[channel][v] = (v >> 4) << (2 * shift + 6) | (v >> 2 & 3) << shift;
      }
    return terms;
  }();

  // An entry of a list as a search reads it, all in one place.
  struct TCandidate {
    std::int32_t Red, Green, Blue, Index;
  };

  // The first entry, in palette order, with the smallest distance (an exact
  // match is the smallest, so the lookup's early stop changes nothing).
  static int Search(TColour c, const std::vector<TCandidate>& entries) {
    const int r = RedOf(c), g = GreenOf(c), b = BlueOf(c);
    int best = 0;
    std::int32_t bestDistance = std::numeric_limits<std::int32_t>::max();
    for (const TCandidate& e : entries) {
      // RedmeanDistance, inlined; every term is non-negative, so a shift is
      // the floor, with no sign fix.
      const int m = (r + e.Red) >> 1;
      const int dR = r - e.Red, dG = g - e.Green, dB = b - e.Blue;
      const std::int32_t d = ((m + 512) * dR * dR >> 8) + 4 * dG * dG + ((767 - m) * dB * dB >> 8);
      if (d < bestDistance) {
        bestDistance = d;
        best = e.Index;
      }
    }
    return best;
  }

  // Off the hot path, so that Nearest stays small enough to inline.
  [[gnu::noinline]] int Resolve(TColour c) {
    const std::uint32_t place = PlaceOf(c);
    std::uint16_t& region = FRegions[place >> 6];
    if (region == 0)
      region = BuildRegion(c);
    TBlock& block = FBlocks[region];
    std::uint16_t& cube = block.Codes[place & 63];
    if (cube == 0)
      cube = BuildCube(c, block.List);
    if (cube & Single)
      return cube & MaxSingle;
    if (cube == SearchList)
      return Search(c, FCandidates[block.List]);
    return Within(c, cube);
  }

  // A cube that keeps several entries, by its code: cubes of 2 x 2 x 2
  // within, most of which keep one entry. A search of the few kept costs
  // less than a table of answers for every colour, which would mostly miss
  // the cache. Reached from Nearest with the code it already read.
  [[gnu::noinline]] int Within(TColour c, std::uint16_t cube) {
    TSub& sub = FSubs[cube - 2u];
    std::uint16_t& code = sub.Codes[(c >> 15 & 4u) | (c >> 8 & 2u) | (c >> 1 & 1u)];
    if (code == 0)
      code = Build(FSubTerms, c >> 17 & 127, c >> 9 & 127, c >> 1 & 127, FLists[sub.List]);
    if (code & Single)
      return code & MaxSingle;
    return Search(c, FCandidates[code == SearchList ? sub.List : code - 2u]);
  }

  // The code of the cube of a colour in a block of the list: several entries
  // kept give 2 + the index of its sub-cubes.
  std::uint16_t BuildCube(TColour c, std::size_t list) {
    const std::uint16_t code = Build(FCubeTerms, c >> 18 & 63, c >> 10 & 63, c >> 2 & 63, FLists[list]);
    if ((code & Single) || code == SearchList)
      return code;
    if (FSubs.size() + 2 >= Single)
      return SearchList;  // out of codes: the next would be Single
    FSubs.emplace_back().List = code - 2u;
    return std::uint16_t(FSubs.size() + 1);
  }

  // The block of the region of a colour.
  std::uint16_t BuildRegion(TColour c) {
    const std::uint16_t code = Build(FRegionTerms, c >> 20 & 15, c >> 12 & 15, c >> 4 & 15, FLeaders);
    if (code & Single) {
      std::uint16_t& shared = FUniform[code & MaxSingle];
      if (shared == 0) {
        shared = std::uint16_t(FBlocks.size());
        FBlocks.emplace_back().Codes.fill(code);
      }
      return shared;
    }
    FBlocks.emplace_back().List = code == SearchList ? 0 : code - 2u;
    return std::uint16_t(FBlocks.size() - 1);
  }

  struct TRange {
    std::uint32_t Lo, Hi;
  };
  // Smallest and largest |v - e| for v in the size values from lo.
  static TRange Difference(int lo, int size, int e) {
    const int hi = lo + size - 1;
    const int near = e < lo ? lo - e : e > hi ? e - hi : 0;
    const int far = std::max(std::abs(lo - e), std::abs(hi - e));
    return {std::uint32_t(near), std::uint32_t(far)};
  }

  // The bounds over a region or cube are sums of terms that each depend on
  // one coordinate (blue's factor on red's too), so the terms are worked out
  // once per coordinate and entry, and a region or cube only adds them up.
  struct TBounds {
    std::uint32_t Lo, Hi;
  };
  struct TTerms {
    // By coordinate, then palette index.
    std::vector<TBounds> Red, Green, BlueFactor, BlueSquare;
  };
  TTerms Terms(int size) const {
    const std::size_t count = FRed.size();
    const int steps = 256 / size;
    TTerms terms;
    for (auto* table : {&terms.Red, &terms.Green, &terms.BlueFactor, &terms.BlueSquare})
      table->resize(std::size_t(steps) * count);
    for (int k = 0; k < steps; ++k) {
      const int lo = k * size;
      for (int i : FLeaders) {
        const std::size_t at = std::size_t(k) * count + std::size_t(i);
        // Each term of the distance is bounded on its own: m grows with red,
        // both factors of each product are non-negative, and floor is
        // monotonic. No term exceeds 767 x 255 x 255, so 32 bits hold every
        // sum. A smaller range never widens a bound.
        const TRange dR = Difference(lo, size, FRed[i]), dG = Difference(lo, size, FGreen[i]),
                     dB = Difference(lo, size, FBlue[i]);
        const std::uint32_t mLo = std::uint32_t(lo + FRed[i]) >> 1;
        const std::uint32_t mHi = std::uint32_t(lo + size - 1 + FRed[i]) >> 1;
        terms.Red[at] = {(mLo + 512) * dR.Lo * dR.Lo >> 8, (mHi + 512) * dR.Hi * dR.Hi >> 8};
        terms.Green[at] = {4 * dG.Lo * dG.Lo, 4 * dG.Hi * dG.Hi};
        terms.BlueFactor[at] = {767 - mHi, 767 - mLo};
        terms.BlueSquare[at] = {dB.Lo * dB.Lo, dB.Hi * dB.Hi};
      }
    }
    return terms;
  }

  void AddList(const std::vector<int>& entries) {
    FLists.push_back(entries);
    std::vector<TCandidate>& candidates = FCandidates.emplace_back();
    for (int i : entries)
      candidates.push_back({FRed[std::size_t(i)], FGreen[std::size_t(i)], FBlue[std::size_t(i)], i});
  }

  // The region or cube at coordinates (kr, kg, kb) of the terms: the
  // candidates that can win there are kept, and the code is Single + the one
  // kept, or 2 + the index of the list of those kept.
  std::uint16_t Build(const TTerms& terms, std::uint32_t kr, std::uint32_t kg, std::uint32_t kb,
                      const std::vector<int>& candidates) {
    const std::size_t count = FRed.size();
    const TBounds* red = &terms.Red[kr * count];
    const TBounds* green = &terms.Green[kg * count];
    const TBounds* factor = &terms.BlueFactor[kr * count];
    const TBounds* blue = &terms.BlueSquare[kb * count];
    FLower.resize(candidates.size());
    std::uint32_t bestUpper = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t j = 0; j < candidates.size(); ++j) {
      const std::size_t i = std::size_t(candidates[j]);
      FLower[j] = red[i].Lo + green[i].Lo + (factor[i].Lo * blue[i].Lo >> 8);
      bestUpper = std::min(bestUpper, red[i].Hi + green[i].Hi + (factor[i].Hi * blue[i].Hi >> 8));
    }
    FKept.clear();
    for (std::size_t j = 0; j < candidates.size(); ++j)
      if (FLower[j] <= bestUpper)
        FKept.push_back(candidates[j]);
    if (FKept.size() == 1)
      return std::uint16_t(Single | FKept[0]);
    // Lists are shared: each is kept once.
    const auto known = FListIndexes.find(FKept);
    if (known != FListIndexes.end())
      return std::uint16_t(known->second + 2);
    if (FLists.size() + 2 >= Single)
      return SearchList;  // out of codes: the next would be Single
    FListIndexes.emplace(FKept, FLists.size());
    AddList(FKept);
    return std::uint16_t(FLists.size() + 1);
  }

  std::vector<int> FRed, FGreen, FBlue;
  std::vector<int> FLeaders;                         // entries not shadowed by an earlier equal colour
  std::array<std::uint16_t, 4096> FRegions;          // blocks by top 4 bits of red, green and blue
  std::vector<TBlock> FBlocks;                       // at most 2 + 4096
  std::vector<std::uint16_t> FUniform;               // by entry: its shared block, or 0
  std::vector<std::vector<int>> FLists;              // entries that can win somewhere, in palette order
  std::vector<std::vector<TCandidate>> FCandidates;  // the same lists for searches
  std::map<std::vector<int>, std::size_t> FListIndexes;
  TTerms FRegionTerms, FCubeTerms, FSubTerms;
  // The sub-cubes of the cubes that keep several entries, and their list.
  struct TSub {
    std::array<std::uint16_t, 8> Codes{};
    std::size_t List = 0;
  };
  std::vector<TSub> FSubs;
  std::vector<std::uint32_t> FLower;  // scratch of Build, by candidate
  std::vector<int> FKept;             // scratch of Build
  TExactColours FExact;
};

// Nearest by CIEDE2000: the palette's own search on entry coordinates worked
// out once, behind a direct-mapped cache of results by red, green and blue.
class TDeltaEMatcher {
public:
  explicit TDeltaEMatcher(const TPalette& palette) : FPalette(palette), FCache(std::size_t(1) << CacheBits, 0) {
    for (std::size_t i = 0; i < palette.Count(); ++i) {
      const TColour c = palette[std::ptrdiff_t(i)].Colour();
      const int nearest = palette.NearestByDeltaE(c);
      if (TUtils::SameColour(palette[nearest].Colour(), c))
        FExact.Add(c, nearest);
    }
  }

  bool Exact(TColour p, int& index) const { return FExact.Find(p, index); }

  // The palette's own lookup, remembered per colour: the measure ignores alpha.
  int Nearest(TColour c) {
    const std::uint32_t key = 0x80000000u | (c & 0xFFFFFFu);
    std::uint64_t& slot = FCache[(key * 0x9E3779B1u) >> (32 - CacheBits)];
    if (std::uint32_t(slot >> 32) == key)
      return int(std::uint32_t(slot));
    const int index = FPalette.NearestByDeltaE(c);
    slot = std::uint64_t(key) << 32 | std::uint32_t(index);
    return index;
  }

private:
  static constexpr int CacheBits = 16;

  const TPalette& FPalette;
  std::vector<std::uint64_t> FCache;  // key in the high half (top bit set when used), index in the low
  TExactColours FExact;
};

// Grey types: the match depends on one byte only, so it is a table of 256.
class TLevelMatcher {
public:
  TLevelMatcher(const TPalette& palette, bool luma) : FLuma(luma) {
    for (int v = 0; v < 256; ++v) {
      const int i = luma ? palette.NearestByLuma(std::uint8_t(v)) : palette.NearestByGrey(std::uint8_t(v));
      FIndex[v] = i;
      FExact[v] = (luma ? palette[i].Luma() : palette[i].Grey()) == v;
    }
  }

  bool Exact(TColour p, int& index) const {
    const std::uint8_t v = Level(p);
    index = FIndex[v];
    return FExact[v];
  }
  int Nearest(TColour c) const { return FIndex[Level(c)]; }

private:
  std::uint8_t Level(TColour c) const { return FLuma ? ::Luma(c) : TUtils::GreyLevel(c); }

  bool FLuma;
  std::array<int, 256> FIndex{};
  std::array<bool, 256> FExact{};
};

enum class TWrite { Colour, Grey, Luma };

}  // namespace

// The dither offsets of one tone and tune, stored by row so that a pass
// reads them in pixel order. Offsets repeat with the table's size: only its
// rows are kept (a pass then reads a few hundred bytes, not the whole tile),
// each copied across the 64 columns.
class TRemapper::TDither {
public:
  TDither(int tone, int tune) : Tone(tone), Tune(tune), Rows(Period(tone)) {
    for (int y = 0; y < Rows; ++y) {
      for (int x = 0; x < Rows; ++x)
        // Beyond +-255 every channel clamps the same way, so a step fits a byte.
        Steps[y][x] = StepOf(int(std::clamp<std::int64_t>(Offset(tone, tune, x, y), -255, 255)));
      for (int x = Rows; x < TileSize; ++x)
        Steps[y][x] = Steps[y][x % Rows];
    }
  }

  // The steps of picture row y.
  const std::array<TStep, TileSize>& Row(int y) const { return Steps[y % Rows]; }

  const int Tone, Tune;

private:
  const int Rows;
  // Rows from Rows on are left unset.
  std::array<std::array<TStep, TileSize>, TileSize> Steps;
};

// What a pass needs from the palette for one screen type, built once and kept
// while neither changes.
class TRemapper::TLookup {
public:
  TLookup(const TPalette& palette, int screenType) : FPalette(&palette), FMeasure(Measure(screenType)) {
    for (std::size_t i = 0; i < palette.Count(); ++i) {
      const TPaletteEntry& e = palette[std::ptrdiff_t(i)];
      FColours.push_back(e.Colour());
      FGreys.push_back(e.Grey());
      FLumas.push_back(e.Luma());
    }
    switch (FMeasure) {
    case TScreenType::ColourByRedmean: FRedmean = std::make_unique<TRedmeanMatcher>(palette); break;
    case TScreenType::BlackWhiteByGrey: FLevel = std::make_unique<TLevelMatcher>(palette, false); break;
    case TScreenType::ColourByDeltaE: FDeltaE = std::make_unique<TDeltaEMatcher>(palette); break;
    case TScreenType::BlackWhiteByLuma: FLevel = std::make_unique<TLevelMatcher>(palette, true); break;
    }
  }

  // Palettes are not changed once built, but a changed one must not be
  // served from an old lookup.
  bool Serves(const TPalette& palette, int screenType) const {
    if (&palette != FPalette || Measure(screenType) != FMeasure || palette.Count() != FColours.size())
      return false;
    for (std::size_t i = 0; i < FColours.size(); ++i)
      if (palette[std::ptrdiff_t(i)].Colour() != FColours[i])
        return false;
    return true;
  }

  // The undithered answer for one colour, as a pass writes it.
  TColour Answer(TColour p, TWrite write) {
    if (FRedmean)
      return Answer(*FRedmean, p, write);
    if (FDeltaE)
      return Answer(*FDeltaE, p, write);
    return Answer(*FLevel, p, write);
  }

  // Rewrites each pixel of work from the same pixel of from; from may be
  // work itself, and must be at least as large.
  void Run(const TWorkImage& from, TWorkImage& work, TWrite write, const TDither* dither) {
    if (FRedmean)
      return Run(*FRedmean, from, work, write, dither);
    if (FDeltaE)
      return Run(*FDeltaE, from, work, write, dither);
    Run(*FLevel, from, work, write, dither);
  }

private:
  template <typename TMatcher>
  TColour Answer(TMatcher& matcher, TColour p, TWrite write) {
    const int index = matcher.Nearest(p);
    switch (write) {
    case TWrite::Colour: break;
    case TWrite::Grey: return Written<TWrite::Grey>(p, index);
    case TWrite::Luma: return Written<TWrite::Luma>(p, index);
    }
    return Written<TWrite::Colour>(p, index);
  }

  template <typename TMatcher>
  void Run(TMatcher& matcher, const TWorkImage& from, TWorkImage& work, TWrite write, const TDither* dither) {
    switch (write) {
    case TWrite::Colour: return Run<TWrite::Colour>(matcher, from, work, dither);
    case TWrite::Grey: return Run<TWrite::Grey>(matcher, from, work, dither);
    case TWrite::Luma: return Run<TWrite::Luma>(matcher, from, work, dither);
    }
  }

  template <TWrite Write, typename TMatcher>
  void Run(TMatcher& matcher, const TWorkImage& from, TWorkImage& work, const TDither* dither) {
    struct TKnown {
      TColour Colour, Result;
    };
    constexpr int CacheBits = 6;
    std::array<TKnown, std::size_t(1) << CacheBits> cache;
    bool cacheReady = false;
    for (int y = 0; y < work.Height(); ++y) {
      const TColour* in = from.Row(y).data();
      const auto row = work.Row(y);
      const int width = int(row.size());
      if (dither) {
        const auto& steps = dither->Row(y);
        if constexpr (std::is_same_v<TMatcher, TRedmeanMatcher>) {
          DitherRow<Write>(matcher, in, row.data(), width, steps);
          continue;
        }
        for (int x = 0; x < width; ++x) {
          const TColour p = in[x];
          int index;
          if (!matcher.Exact(p, index))
            index = matcher.Nearest(Shift(p, steps[x % TileSize]));
          row[x] = Written<Write>(p, index);
        }
      } else {
        // Undithered pictures here are mostly screens: a few colours, in
        // short runs. A pixel's result depends on its value alone, so results
        // are kept in a small table by value; every slot starts with the
        // first pixel's.
        if (width == 0)
          continue;
        if (!cacheReady) {
          cache.fill({in[0], Written<Write>(in[0], matcher.Nearest(in[0]))});
          cacheReady = true;
        }
        for (int x = 0; x < width; ++x) {
          const TColour p = in[x];
          TKnown& slot = cache[(p * 0x9E3779B1u) >> (32 - CacheBits)];
          if (slot.Colour != p)
            slot = {p, Written<Write>(p, matcher.Nearest(p))};
          row[x] = slot.Result;
        }
      }
    }
  }

  // A dithered row by redmean in two sweeps. The first has no branch: most
  // pixels' cubes keep one entry and their colour is surely not exact, so
  // the answer is the cube's; the other pixels (a cube with several entries
  // or not yet built, or a colour that may be exact) are noted and then
  // answered in full. A branch per pixel would mispredict on those few.
  template <TWrite Write>
  void DitherRow(TRedmeanMatcher& matcher, const TColour* in, TColour* out, int width,
                 const std::array<TStep, TileSize>& steps) {
    FLater.resize(std::size_t(width));
    int* later = FLater.data();
    int count = 0;
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time up to the cube codes: steps, places and filter
    // bits in vectors. A row of steps is 64 long, so four from a multiple
    // of four never wrap.
    const TExactColours& exact = matcher.ExactColours();
    alignas(16) std::array<std::uint32_t, 4> places, bits;
    for (; x + 4 <= width; x += 4) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      const float* s = reinterpret_cast<const float*>(&steps[x % TileSize]);
      const __m128 first = _mm_loadu_ps(s), second = _mm_loadu_ps(s + 4);
      const __m128i up = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i down = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m128i q = _mm_subs_epu8(_mm_adds_epu8(p, up), down);
      _mm_store_si128(reinterpret_cast<__m128i*>(places.data()), TRedmeanMatcher::Places(q));
      _mm_store_si128(reinterpret_cast<__m128i*>(bits.data()), TExactColours::FilterBits(p));
      for (int i = 0; i < 4; ++i) {
        const std::uint16_t cube = matcher.CodeAt(places[std::size_t(i)]);
        out[x + i] = Written<Write>(in[x + i], TRedmeanMatcher::SingleEntry(cube));
        later[count] = x + i;
        count += !TRedmeanMatcher::IsSingle(cube) | exact.MayHoldBit(bits[std::size_t(i)]);
      }
    }
#endif
    for (; x < width; ++x) {
      const TColour p = in[x];
      const std::uint16_t cube = matcher.CubeCode(Shift(p, steps[x % TileSize]));
      out[x] = Written<Write>(p, TRedmeanMatcher::SingleEntry(cube));
      later[count] = x;
      count += !TRedmeanMatcher::IsSingle(cube) | matcher.MayBeExact(p);
    }
    for (int i = 0; i < count; ++i) {
      const int x = later[i];
      const TColour p = in[x];
      int index;
      if (!matcher.Exact(p, index))
        index = matcher.Nearest(Shift(p, steps[x % TileSize]));
      out[x] = Written<Write>(p, index);
    }
  }

  template <TWrite Write>
  TColour Written(TColour p, int index) const {
    if constexpr (Write == TWrite::Colour) {
      return FColours[std::size_t(index)];
    } else {
      const TColour level = Write == TWrite::Grey ? FGreys[std::size_t(index)] : FLumas[std::size_t(index)];
      return (p & 0xFF000000u) | level * 0x010101u;
    }
  }

  const TPalette* FPalette;
  TScreenType FMeasure;
  std::vector<TColour> FColours;
  std::vector<TColour> FGreys;
  std::vector<TColour> FLumas;
  std::unique_ptr<TRedmeanMatcher> FRedmean;
  std::unique_ptr<TDeltaEMatcher> FDeltaE;
  std::unique_ptr<TLevelMatcher> FLevel;
  std::vector<int> FLater;  // scratch of DitherRow: the pixels answered in full
};

TRemapper::TRemapper() = default;
TRemapper::~TRemapper() = default;

void TRemapper::SetScreenType(int value) {
  if (value == FScreenType)
    return;
  FScreenType = value;
  Changed();
}

void TRemapper::SetPalette(const TPalette* value) {
  if (value == FPalette)
    return;
  FPalette = value;
  Changed();
}

void TRemapper::SetTone(int value) {
  if (value == FTone)
    return;
  FTone = value;
  Changed();
}

void TRemapper::SetTune(int value) {
  if (value == FTune)
    return;
  FTune = value;
  Changed();
}

const TPalette& TRemapper::RequirePalette() const {
  if (!FPalette)
    throw std::logic_error("The remapper has no palette");
  return *FPalette;
}

TMatch TRemapper::MatchColour(TColour colour) const {
  const TPalette& palette = RequirePalette();
  switch (Measure(FScreenType)) {
  case TScreenType::ColourByRedmean: break;
  case TScreenType::BlackWhiteByGrey: {
    const std::uint8_t grey = TUtils::GreyLevel(colour);
    const int index = palette.NearestByGrey(grey);
    return {index, palette[index].Grey() == grey};
  }
  case TScreenType::ColourByDeltaE: {
    const int index = palette.NearestByDeltaE(colour);
    return {index, TUtils::SameColour(palette[index].Colour(), colour)};
  }
  case TScreenType::BlackWhiteByLuma: {
    const std::uint8_t luma = ::Luma(colour);
    const int index = palette.NearestByLuma(luma);
    return {index, palette[index].Luma() == luma};
  }
  }
  const int index = palette.NearestByRedmean(colour);
  return {index, TUtils::SameColour(palette[index].Colour(), colour)};
}

void TRemapper::Remap(const TWorkImage& picture) { RunPass(picture, TPass::Remap); }
void TRemapper::RenderGrey(const TWorkImage& picture) { RunPass(picture, TPass::Grey); }
void TRemapper::RenderColour(const TWorkImage& picture) { RunPass(picture, TPass::Colour); }

TRemapper::TLookup& TRemapper::RequireLookup() {
  const TPalette& palette = RequirePalette();
  if (palette.Count() == 0)
    RaiseListIndexError(0, 0);  // as the first entry read would
  if (!FLookup || !FLookup->Serves(palette, FScreenType))
    FLookup = std::make_unique<TLookup>(palette, FScreenType);
  return *FLookup;
}

// The grey pass's write for the screen type.
static TWrite GreyWrite(int screenType) {
  return Measure(screenType) == TScreenType::BlackWhiteByLuma ? TWrite::Luma : TWrite::Grey;
}

TColour TRemapper::GreyOf(TColour colour) { return RequireLookup().Answer(colour, GreyWrite(FScreenType)); }

void TRemapper::RunPass(const TWorkImage& picture, TPass pass) {
  TLookup& lookup = RequireLookup();

  const TDither* dither = nullptr;
  if (pass == TPass::Remap && Dithers(FTone)) {
    if (!FDither || FDither->Tone != FTone || FDither->Tune != FTune)
      FDither = std::make_unique<TDither>(FTone, FTune);
    dither = FDither.get();
  }

  // The remap pass writes what the screen type aims at, the grey pass the
  // screen type's grey.
  const TWrite grey = GreyWrite(FScreenType);
  TWrite write = TWrite::Colour;
  if (pass == TPass::Remap && ForBlackWhiteTv(Measure(FScreenType)))
    write = grey;
  if (pass == TPass::Grey)
    write = grey;

  // A picture that covers Work is read in place of a copy.
  const bool covers = picture.Width() >= FWork.Width() && picture.Height() >= FWork.Height();
  if (!covers)
    TUtils::CopyPicture(picture, FWork);
  lookup.Run(covers ? picture : FWork, FWork, write, dither);
  FPassed = true;
}
