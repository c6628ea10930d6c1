#include "screen/scr.h"

#include "screen/cell_row.h"
#include "screen/zxconvert.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr TColour Black = TUtils::MakeColour(0, 0, 0, 255);
constexpr TColour White = TUtils::MakeColour(255, 255, 255, 255);
constexpr TColour Grey128 = TUtils::MakeColour(128, 128, 128, 255);

// The tie order of equal entries decides pairs, so this is one exact
// introspective quicksort (median-of-three pivot, Hoare partition, recursion
// on the smaller part, heap sort once the budget runs out) and no library
// sort, whose ties fall differently.
template <typename Compare>
void Sift(TColourEntry* a, std::ptrdiff_t start, TColourEntry v, std::ptrdiff_t size, Compare cmp) {
  std::ptrdiff_t hole = start;
  while (2 * hole + 1 < size) {
    std::ptrdiff_t c = 2 * hole + 1;
    if (c + 1 < size && cmp(a[c], a[c + 1]) < 0)
      ++c;
    a[hole] = a[c];
    hole = c;
  }
  while (hole > start) {
    const std::ptrdiff_t parent = (hole - 1) / 2;
    if (cmp(a[parent], v) >= 0)
      break;
    a[hole] = a[parent];
    hole = parent;
  }
  a[hole] = v;
}

template <typename Compare>
void IntroSort(TColourEntry* a, std::ptrdiff_t n, std::ptrdiff_t budget, Compare cmp) {
  while (n >= 2 && budget > 0) {
    budget = budget / 2 + budget / 4 + budget / 16;

    const TColourEntry* first = &a[0];
    const TColourEntry* middle = &a[n / 2];
    if (cmp(*middle, *first) < 0)
      std::swap(first, middle);
    const TColourEntry* last = &a[n - 1];
    if (cmp(*last, *middle) < 0)
      middle = last;
    // The pivot is a value: the partition moves entries around it.
    const TColourEntry pivot = cmp(*middle, *first) < 0 ? *first : *middle;

    std::ptrdiff_t i = 0;
    std::ptrdiff_t j = n - 1;
    do {
      while (cmp(a[i], pivot) < 0)
        ++i;
      while (cmp(pivot, a[j]) < 0)
        --j;
      if (i <= j) {
        std::swap(a[i], a[j]);
        ++i;
        --j;
      }
    } while (i <= j);

    if (n - i > j) {
      IntroSort(a, j + 1, budget, cmp);
      a += i;
      n -= i;
    } else {
      IntroSort(a + i, n - i, budget, cmp);
      n = j + 1;
    }
  }
  if (n < 2)
    return;
  for (std::ptrdiff_t k = (n - 2) / 2; k >= 0; --k)
    Sift(a, k, a[k], n, cmp);
  for (std::ptrdiff_t m = n - 1; m >= 1; --m) {
    const TColourEntry v = a[m];
    a[m] = a[0];
    Sift(a, 0, v, m, cmp);
  }
}

// Lambdas rather than functions, so the sort inlines its comparison.
constexpr auto ByCount = [](const TColourEntry& left, const TColourEntry& right) {
  if (left.Count() > right.Count())
    return -1;
  if (left.Count() < right.Count())
    return 1;
  return 0;
};

constexpr auto ByGrey = [](const TColourEntry& left, const TColourEntry& right) {
  if (left.Grey() < right.Grey())
    return -1;
  if (left.Grey() > right.Grey())
    return 1;
  return 0;
};

std::uint32_t Square(int v) { return std::uint32_t(v * v); }

void RequirePalette(const TPalette* palette, TTechnique technique) {
  if (!palette)
    throw std::logic_error("Mapping technique " + std::to_string(int(technique)) + " needs a palette");
}

}  // namespace

TColourEntry::TColourEntry(TColour colour) : FColour(colour), FGrey(TUtils::GreyLevel(colour)) {}

void TColourEntry::SetColour(TColour colour) {
  if (TUtils::SameColour(FColour, colour))
    return;
  FColour = colour;
  FGrey = TUtils::GreyLevel(colour);
}

const TColourEntry& TColourList::operator[](std::ptrdiff_t index) const {
  if (index < 0 || index >= std::ptrdiff_t(FCount))
    RaiseListIndexError(index, FCount);
  return FItems[std::size_t(index)];
}

TColourEntry& TColourList::CountPixel(TColour colour) {
  for (std::size_t i = 0; i < FCount; ++i) {
    TColourEntry& entry = FItems[i];
    if (TUtils::SameColour(entry.FColour, colour)) {
      entry.SetColour(colour);
      ++entry.FCount;
      return entry;
    }
  }
  if (FCount == Capacity)
    throw std::length_error("A cell census holds at most 64 colours");
  TColourEntry& entry = FItems[FCount++];
  entry = TColourEntry(colour);
  entry.FCount = 1;
  return entry;
}

void TColourList::AddPixel(TColour colour) { CountPixel(colour); }

void TColourList::AddPixelAt(TColour colour, int index) { CountPixel(colour).FPixelMask |= std::uint64_t(1) << index; }

const TColourEntry* TColourList::FindColour(TColour colour) const {
  for (const TColourEntry& entry : *this)
    if (TUtils::SameColour(entry.Colour(), colour))
      return &entry;
  return nullptr;
}

void TColourList::Assign(const TColourList& source) {
  if (&source == this)
    return;
  FCount = source.FCount;
  std::copy(source.begin(), source.end(), FItems.begin());
}

namespace {

// With no two keys equal there is one sorted order, whichever sort finds it:
// a list already strictly in order is left as it is.
template <typename Compare>
void Sort(TColourEntry* a, std::ptrdiff_t n, Compare cmp) {
  std::ptrdiff_t i = 1;
  while (i < n && cmp(a[i - 1], a[i]) < 0)
    ++i;
  if (i < n)
    IntroSort(a, n, n, cmp);
}

}  // namespace

void TColourList::SortByCount() { Sort(FItems.data(), FCount, ByCount); }

void TColourList::SortByGrey() { Sort(FItems.data(), FCount, ByGrey); }

TScrBlock::TScrBlock() : Paper(Black), Ink(White) { Pixels.fill(Grey128); }

void TScrBlock::Assign(const TScrBlock& source) {
  Error = source.Error;
  Paper = source.Paper;
  Ink = source.Ink;
  InkMask = source.InkMask;
  Pixels = source.Pixels;
  Colours.Assign(source.Colours);
}

void TScrBlock::TakeCensus() {
#if defined(__SSE2__)
  // An empty census is taken a colour at a time, in the order first met:
  // the first pixel not yet counted brings its colour, and one compare over
  // the cell finds all its pixels.
  if (Colours.Count() == 0) {
    std::uint64_t left = ~std::uint64_t(0);
    while (left) {
      const int first = std::countr_zero(left);
      const TColour colour = Pixels[std::size_t(first)];
      const __m128i value = _mm_set1_epi32(int(colour));
      std::uint64_t mask = 0;
      for (int i = 0; i < PixelCount; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&Pixels[std::size_t(i)]));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&Pixels[std::size_t(i) + 4]));
        const unsigned bits = unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, value)))) |
                              unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, value)))) << 4;
        mask |= std::uint64_t(bits) << i;
      }
      TColourEntry& entry = Colours.FItems[Colours.FCount++];
      entry = TColourEntry(colour);
      entry.FCount = std::uint8_t(CountBits(mask));
      entry.FPixelMask = mask;
      left &= ~mask;
    }
    return;
  }
#endif
  // Neighbours often share a colour: the entry of the last pixel is tried
  // first (entries are unique, so it is the one CountPixel would find).
  TColourEntry* last = nullptr;
  for (int i = 0; i < PixelCount; ++i) {
    const TColour pixel = Pixels[std::size_t(i)];
    if (!last || !TUtils::SameColour(last->FColour, pixel))
      last = &Colours.CountPixel(pixel);
    else
      ++last->FCount;
    last->FPixelMask |= std::uint64_t(1) << i;
  }
}

void TScrBlock::ApplyTechnique(int technique) {
  if (const auto known = TechniqueOf(technique))
    ApplyTechnique(*known);
}

void TScrBlock::ApplyTechnique(TTechnique technique) {
  switch (technique) {
  case TTechnique::FrequentPair: FrequentPair(); break;
  case TTechnique::PaletteExtremes:
    RequirePalette(Palette, technique);
    PaletteExtremes();
    break;
  case TTechnique::DarkAndLightByRedmean: DarkAndLight(TDistance::Redmean); break;
  case TTechnique::DarkAndLightByGrey: DarkAndLight(TDistance::Grey); break;
  case TTechnique::AllPairsByGrey: AllPairs(TDistance::Grey); break;
  case TTechnique::AllPairsByRedmean: AllPairs(TDistance::Redmean); break;
  case TTechnique::BestOfAll:
    RequirePalette(Palette, technique);
    BestOfAll();
    break;
  }
}

void TScrBlock::FrequentPair() {
  Colours.SortByCount();
  const TColour paper = Colours[0].Colour();
  TColour ink = Colours.Count() > 1 ? Colours[1].Colour() : paper;
  if (!TUtils::IsBlack(paper) && !TUtils::IsBlack(ink))
    ink = LevelledInk(paper, ink);
  AssignPixels(paper, ink, TDistance::Grey);
}

void TScrBlock::PaletteExtremes() {
  Colours.SortByCount();
  const auto inkAgainst = [this](TColour paper) {
    for (const TColourEntry& entry : Colours)
      if (!TUtils::SameColour(entry.Colour(), paper))
        return entry.Colour();
    return Colours[std::ptrdiff_t(Colours.Count()) - 1].Colour();
  };

  const TColour darkPaper = Palette->Darkest();
  const TColour darkInk = inkAgainst(darkPaper);
  AssignPixels(darkPaper, darkInk, TDistance::Redmean);
  const std::uint64_t darkMask = InkMask;
  const std::uint64_t darkError = Error;

  const TColour lightPaper = Palette->Lightest();
  AssignPixels(lightPaper, inkAgainst(lightPaper), TDistance::Redmean);
  // The light try stays on equal errors.
  if (Error > darkError) {
    InkMask = darkMask;
    Error = darkError;
    Paper = darkPaper;
    Ink = darkInk;
  }
}

void TScrBlock::DarkAndLight(TDistance distance) {
  Colours.SortByGrey();
  const TColour paper = Colours[0].Colour();
  AssignPixels(paper, LevelledInk(paper, Colours[std::ptrdiff_t(Colours.Count()) - 1].Colour()), distance);
}

void TScrBlock::AllPairs(TDistance distance) {
  DarkAndLight(distance);
  // Every pair is made of census colours, so the distances between census
  // colours are all the search needs: worked out once per cell instead of
  // once per pair. Only the winner's mask is drawn; the census order does
  // not change in the loop, so this equals trying every pair on the cell.
  const std::size_t n = Colours.Count();
  const TColourEntry* entries = Colours.begin();
  std::array<std::uint32_t, TColourList::Capacity * TColourList::Capacity> grey;
  std::array<std::uint32_t, TColourList::Capacity * TColourList::Capacity> redmean;
  // Both measures are symmetric: each pair is worked out once.
  for (std::size_t e = 0; e < n; ++e) {
    grey[e * n + e] = 0;
    for (std::size_t c = e + 1; c < n; ++c)
      grey[e * n + c] = grey[c * n + e] = Square(entries[e].Grey() - entries[c].Grey());
  }
  if (distance == TDistance::Redmean)
    for (std::size_t e = 0; e < n; ++e) {
      redmean[e * n + e] = 0;
      for (std::size_t c = e + 1; c < n; ++c)
        redmean[e * n + c] = redmean[c * n + e] = RedmeanDistance(entries[e].Colour(), entries[c].Colour());
    }
  const std::uint32_t* assign = distance == TDistance::Grey ? grey.data() : redmean.data();
  // A pair is tried only when it is displayable: two different colours of
  // one brightness level, or any colour with black. Census colours differ
  // from each other, so the test needs only these flags.
  std::array<bool, TColourList::Capacity> bright, black;
  for (std::size_t e = 0; e < n; ++e) {
    bright[e] = TUtils::IsBright(entries[e].Colour());
    black[e] = TUtils::IsBlack(entries[e].Colour());
  }

  std::uint64_t bestError = Error;
  std::size_t bestPaper = n;
  std::size_t bestInk = n;
  // By grey, a pixel goes to the nearer colour whichever is ink, so a pair
  // and its reverse have one error and the reverse, tried later, never wins.
  const bool symmetric = distance == TDistance::Grey;
  for (std::size_t first = 0; first < n; ++first) {
    for (std::size_t second = symmetric ? first + 1 : 0; second < n; ++second) {
      if (first == second || (bright[first] != bright[second] && !black[first] && !black[second]))
        continue;
      // Every term is non-negative: once the sum reaches the best, the pair
      // cannot win and the rest is not added.
      std::uint64_t error = 0;
      for (std::size_t e = 0; e < n && error < bestError; ++e) {
        // Equal distances go to ink; the error always counts grey distance.
        const bool isInk = assign[e * n + first] >= assign[e * n + second];
        error += std::uint64_t(entries[e].Count()) * grey[e * n + (isInk ? second : first)];
      }
      if (error < bestError) {
        bestError = error;
        bestPaper = first;
        bestInk = second;
      }
    }
  }
  if (bestPaper == n)
    return;
  AssignPixels(entries[bestPaper].Colour(), entries[bestInk].Colour(), distance);
}

void TScrBlock::BestOfAll() {
  // The techniques often score the same pair again (the repeated technique
  // 0, and the dark and light start of the all-pairs searches): the census
  // stays the same throughout, so a pair's score is worked out once.
  TScoredPairs scored;
  FScored = &scored;
  // Cleared however the techniques end: an empty census raises.
  struct TForget {
    TScoredPairs*& Scored;
    ~TForget() { Scored = nullptr; }
  } forget{FScored};
  FrequentPair();
  // The techniques change the choice and the census order, never the
  // pixels: only those are kept of the best try.
  struct {
    TColour Paper, Ink;
    std::uint64_t InkMask, Error;
    TColourList Colours;
  } best;
  const auto keep = [&] {
    best.Paper = Paper;
    best.Ink = Ink;
    best.InkMask = InkMask;
    best.Error = Error;
    best.Colours.Assign(Colours);
  };
  keep();
  // Technique 0 runs once more: its second sort may swap equal counts, and
  // every later technique starts from the order it leaves.
  for (const TTechnique technique :
       {TTechnique::FrequentPair, TTechnique::PaletteExtremes, TTechnique::DarkAndLightByRedmean,
        TTechnique::DarkAndLightByGrey, TTechnique::AllPairsByGrey}) {
    ApplyTechnique(technique);
    if (Error < best.Error)
      keep();
  }
  // The all-pairs search by redmean can win only with its dark and light
  // start: every census pair it tries errs at least as much as by grey
  // (the error always counts grey distance, which the grey search gives
  // each pixel at its least), and so no less than the grey search's best.
  DarkAndLight(TDistance::Redmean);
  if (Error < best.Error)
    keep();
  Paper = best.Paper;
  Ink = best.Ink;
  InkMask = best.InkMask;
  Error = best.Error;
  Colours.Assign(best.Colours);
}

TColour TScrBlock::LevelledInk(TColour paper, TColour ink) {
  if (TUtils::IsBright(paper))
    TUtils::RaiseToBright(ink);
  else
    TUtils::LowerToBasic(ink);
  return ink;
}

// The pair comes in as values, not read back from Paper and Ink just
// written: a pair read as one 8-byte value from two 4-byte stores stalls.
void TScrBlock::AssignPixels(TColour paper, TColour ink, TDistance distance) {
  Paper = paper;
  Ink = ink;
  if (FScored) {
    for (std::size_t i = 0; i < FScored->Count; ++i) {
      const TScored& known = FScored->Items[i];
      if (known.Paper == paper && known.Ink == ink && known.Distance == distance) {
        Error = known.Error;
        InkMask = known.InkMask;
        return;
      }
    }
  }
  Error = Score(paper, ink, distance, InkMask);
  if (FScored && FScored->Count < FScored->Items.size())
    FScored->Items[FScored->Count++] = {paper, ink, distance, Error, InkMask};
}

// Pixels of one colour fall alike, so each census entry is decided once and
// weighted by its count; the census must describe the current pixels. No
// branch on the choice per entry: it goes either way as often.
std::uint64_t TScrBlock::Score(TColour paper, TColour ink, TDistance distance, std::uint64_t& mask) const {
  const int paperGrey = TUtils::GreyLevel(paper);
  const int inkGrey = TUtils::GreyLevel(ink);
  const auto score = [&](auto toInkSide) {
    std::uint64_t error = 0;
    std::uint64_t inkPixels = 0;
    for (const TColourEntry& entry : Colours) {
      const std::uint32_t toPaper = Square(entry.Grey() - paperGrey);
      const std::uint32_t toInk = Square(entry.Grey() - inkGrey);
      // Equal distances go to ink; the error always counts grey distance.
      const bool isInk = toInkSide(entry, toPaper, toInk);
      error += std::uint64_t(entry.Count()) * (isInk ? toInk : toPaper);
      std::uint64_t pixels = entry.FPixelMask;
      if (!pixels) {  // a census counted without positions
        for (int i = 0; i < PixelCount; ++i)
          pixels |= std::uint64_t(Pixels[std::size_t(i)] == entry.Colour()) << i;
      }
      inkPixels |= pixels & (std::uint64_t(0) - std::uint64_t(isInk));
    }
    mask = inkPixels;
    return error;
  };
  if (distance == TDistance::Grey)
    return score([](const TColourEntry&, std::uint32_t toPaper, std::uint32_t toInk) { return toPaper >= toInk; });
  return score([paper, ink](const TColourEntry& entry, std::uint32_t, std::uint32_t) {
    return RedmeanDistance(entry.Colour(), paper) >= RedmeanDistance(entry.Colour(), ink);
  });
}

TZxMapper::TZxMapper() : FCells(CellCount) {}

TZxMapper::TZxMapper(int technique, const TPalette& palette) : TZxMapper() {
  FTechnique = technique;
  FPalette = &palette;
}

void TZxMapper::LoadSource(const TWorkImage& picture) {
  TUtils::CopyPicture(picture, FSource);
  FMapped = false;
}

const TWorkImage& TZxMapper::Render() {
  if (!FMapped)
    Map();
  if (!FDrawn)
    Draw();
  return FOutput;
}

TBytesEx TZxMapper::ScreenBytes() {
  if (!FMapped)
    Map();
  std::array<TCellColours, CellCount> cells;
  for (std::size_t k = 0; k < cells.size(); ++k)
    cells[k] = {FCells[k].Ink, FCells[k].Paper, FCells[k].InkMask};
  return EncodeCells(cells);
}

void TZxMapper::Map() {
  // Fresh cells: no census or choice of an earlier run survives.
  if (!FCellsFresh)
    std::fill(FCells.begin(), FCells.end(), TScrBlock());
  FCellsFresh = false;

  for (int k = 0; k < CellCount; ++k) {
    TScrBlock& cell = FCells[std::size_t(k)];
    const int x = (k % CellColumns) * 8;
    const int y = (k / CellColumns) * 8;
    for (int row = 0; row < 8; ++row) {
      // A fixed count: copied inline, not by a call per row.
      std::copy_n(FSource.Row(y + row).data() + x, 8, cell.Pixels.begin() + row * 8);
    }
  }
  for (TScrBlock& cell : FCells)
    cell.TakeCensus();
  // An unknown technique leaves every cell as created.
  const std::optional<TTechnique> technique = TechniqueOf(FTechnique);
  for (TScrBlock& cell : FCells) {
    cell.Palette = FPalette;
    if (technique)
      cell.ApplyTechnique(*technique);
  }
  FMapped = true;
  FDrawn = false;
}

void TZxMapper::Draw() {
  for (int k = 0; k < CellCount; ++k) {
    const TScrBlock& cell = FCells[std::size_t(k)];
    const int x = (k % CellColumns) * 8;
    const int y = (k / CellColumns) * 8;
    for (int row = 0; row < 8; ++row)
      DrawCellRow<0>(FOutput.Row(y + row).data() + x, unsigned(cell.InkMask >> (row * 8) & 0xFF), cell.Ink, cell.Paper);
  }
  FDrawn = true;
}

static_assert(TUtils::GreyLevel(TUtils::MakeColour(0, 128, 0, 255)) == 75);
