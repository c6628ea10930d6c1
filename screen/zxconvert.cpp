#include "screen/zxconvert.h"

#include "screen/cell_row.h"

#include <bit>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int CellColumns = 32;
constexpr int BytesPerLine = 32;

// An empty census slot; it stays empty while its alpha is 128.
constexpr TColour Unset = TUtils::MakeColour(128, 128, 128, 128);
constexpr bool IsUnset(TColour slot) { return AlphaOf(slot) == 128; }

constexpr auto BasicColours = SpectrumColours(false);
constexpr auto BrightColours = SpectrumColours(true);

void RequireScreenMemory(std::span<const std::uint8_t> screen) {
  if (screen.size() != ScreenMemorySize)
    throw std::invalid_argument("Screen memory holds 6912 bytes, not " + std::to_string(screen.size()));
}

}  // namespace

TZxConvert::TZxConvert() {
  FBasic8.AddColours(BasicColours);
  FBright8.AddColours(BrightColours);
}

void TZxConvert::LoadImage(const TWorkImage& picture) {
  TUtils::CopyPicture(picture, FImage);
  FBuilt = false;
}

TBytesEx TZxConvert::ScreenBytes() {
  if (!FBuilt)
    Build();
  return TBytesEx(FScreen);
}

std::string TZxConvert::AsmText() {
  if (!FBuilt)
    Build();
  return ::AsmText(FScreen);
}

namespace {

using TPairs = std::array<TColourPair, TZxConvert::CellCount>;

// The colours of cell k as the encoder counts them: the top-left pixel's
// colour first, the first other colour second, a third counted nowhere. A
// slot stays open while it holds a colour of alpha 128, so such pixels are
// left to the pixel-by-pixel rules.
TColourPair CellPair(const TWorkImage& image, int k) {
  const int x = (k % CellColumns) * 8;
  const int y = (k / CellColumns) * 8;
  const TColour first = image.Row(y)[std::size_t(x)];
  TColour second = Unset;
  int firstCount = 0;
  int secondCount = 0;
#if defined(__SSE2__)
  // Bit i set: pixel i of the cell (row i div 8) equals the colour.
  const auto matches = [&](TColour colour, bool& plain) {
    const __m128i value = _mm_set1_epi32(int(colour));
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i open = _mm_set1_epi32(int(0x80000000u));
    __m128i unset = _mm_setzero_si128();
    std::uint64_t mask = 0;
    for (int row = 0; row < 8; ++row) {
      const TColour* pixels = image.Row(y + row).data() + x;
      const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
      const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4));
      const unsigned bits = unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(left, value)))) |
                            unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(right, value)))) << 4;
      mask |= std::uint64_t(bits) << (row * 8);
      unset = _mm_or_si128(unset, _mm_cmpeq_epi32(_mm_and_si128(left, alpha), open));
      unset = _mm_or_si128(unset, _mm_cmpeq_epi32(_mm_and_si128(right, alpha), open));
    }
    plain = _mm_movemask_epi8(unset) == 0;
    return mask;
  };
  bool plain = true;
  const std::uint64_t same = matches(first, plain);
  if (plain) {
    firstCount = CountBits(same);
    if (~same) {
      const int at = std::countr_zero(~same);
      second = image.Row(y + at / 8)[std::size_t(x + at % 8)];
      bool unused;
      secondCount = CountBits(matches(second, unused));
    }
  }
#else
  bool plain = !IsUnset(first);
  for (int row = 0; row < 8 && plain; ++row) {
    for (TColour pixel : image.Row(y + row).subspan(std::size_t(x), 8)) {
      plain &= !IsUnset(pixel);
      if (pixel == first) {
        ++firstCount;
      } else if (pixel == second || IsUnset(second)) {
        second = pixel;
        ++secondCount;
      }
    }
  }
#endif
  if (!plain) {
    TColour slot = Unset;
    second = Unset;
    firstCount = secondCount = 0;
    for (int row = 0; row < 8; ++row) {
      for (TColour pixel : image.Row(y + row).subspan(std::size_t(x), 8)) {
        if (IsUnset(slot))
          slot = pixel;
        else if (IsUnset(second) && pixel != slot)
          second = pixel;
        if (pixel == slot)
          ++firstCount;
        else if (pixel == second)
          ++secondCount;
      }
    }
    return firstCount > secondCount ? TColourPair{second, slot} : TColourPair{slot, second};
  }
  // The rarer colour is the ink; on a tie the top-left pixel's colour.
  return firstCount > secondCount ? TColourPair{second, first} : TColourPair{first, second};
}

constexpr auto Reversed = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v)
    for (unsigned bit = 0; bit < 8; ++bit)
      table[v] |= std::uint8_t((v >> bit & 1) << (7 - bit));
  return table;
}();

void BuildBitmap(const TWorkImage& image, const TPairs& pairs, std::span<std::uint8_t, ScreenMemorySize> screen) {
  // Screen-memory order, so the offset simply counts up.
  std::size_t offset = 0;
  for (int third = 0; third < 3; ++third) {
    for (int line = 0; line < 8; ++line) {
      for (int characterRow = 0; characterRow < 8; ++characterRow) {
        const int y = 64 * third + 8 * characterRow + line;
        const TColour* row = image.Row(y).data();
        for (int column = 0; column < CellColumns; ++column) {
          const TColour ink = pairs[std::size_t((y / 8) * CellColumns + column)].Ink;
          const TColour* pixels = row + column * 8;
#if defined(__SSE2__)
          const __m128i value = _mm_set1_epi32(int(ink));
          const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
          const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4));
          const unsigned bits = unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(left, value)))) |
                                unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(right, value)))) << 4;
          screen[offset++] = Reversed[bits];  // the leftmost pixel is the top bit
#else
          unsigned byte = 0;
          for (int bit = 0; bit < 8; ++bit)
            byte = byte << 1 | unsigned(pixels[bit] == ink);
          screen[offset++] = std::uint8_t(byte);
#endif
        }
      }
    }
  }
}

// The colour of the cell's level nearest in grey to each grey level, as the
// level's eight-colour palette finds it.
struct TLevelTables {
  std::array<TColour, 256> Basic, Bright;
};

const TLevelTables& LevelTables() {
  static const TLevelTables tables = [] {
    TLevelTables t;
    TPalette basic("basic8"), bright("bright8");
    basic.AddColours(BasicColours);
    bright.AddColours(BrightColours);
    for (int grey = 0; grey < 256; ++grey) {
      t.Basic[std::size_t(grey)] = basic[basic.NearestByGrey(std::uint8_t(grey))].Colour();
      t.Bright[std::size_t(grey)] = bright[bright.NearestByGrey(std::uint8_t(grey))].Colour();
    }
    return t;
  }();
  return tables;
}

void BuildAttributes(const TPairs& pairs, std::span<std::uint8_t, ScreenMemorySize> screen) {
  const TLevelTables& levels = LevelTables();
  for (int k = 0; k < TZxConvert::CellCount; ++k) {
    TColour ink = pairs[std::size_t(k)].Ink;
    const TColour paper = pairs[std::size_t(k)].Paper;
    int attribute = (RedOf(paper) > 128 ? 16 : 0) + (GreenOf(paper) > 128 ? 32 : 0) + (BlueOf(paper) > 128 ? 8 : 0);
    bool bright = TUtils::IsBright(paper);
    // One brightness per cell: an ink of the other level moves to the
    // colour of the cell's level nearest in grey, unless black paper lets
    // the whole cell be bright.
    if (bright && !TUtils::IsBright(ink)) {
      ink = levels.Bright[TUtils::GreyLevel(ink)];
    } else if (TUtils::IsBright(ink) && !bright) {
      if (TUtils::IsBlack(paper))
        bright = true;
      else
        ink = levels.Basic[TUtils::GreyLevel(ink)];
    }
    attribute += (RedOf(ink) > 128 ? 2 : 0) + (GreenOf(ink) > 128 ? 4 : 0) + (BlueOf(ink) > 128 ? 1 : 0);
    if (bright)
      attribute += 64;
    screen[BitmapSize + std::size_t(k)] = std::uint8_t(attribute);
  }
}

// A 256 x 192 image to its cells' colours and screen memory.
void Encode(const TWorkImage& image, TPairs& pairs, std::span<std::uint8_t, ScreenMemorySize> screen) {
  for (int k = 0; k < TZxConvert::CellCount; ++k)
    pairs[std::size_t(k)] = CellPair(image, k);
  BuildBitmap(image, pairs, screen);
  BuildAttributes(pairs, screen);
}

}  // namespace

void TZxConvert::Build() {
  Encode(FImage, FPairs, FScreen);
  FBuilt = true;
}

TBytesEx EncodeCells(std::span<const TCellColours, TZxConvert::CellCount> cells) {
  TPairs pairs;
  std::array<std::uint8_t, ScreenMemorySize> screen;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const TCellColours& cell = cells[k];
    // The encoder leaves colours of alpha 128 to its pixel-by-pixel rules:
    // such a screen is drawn and encoded as a picture.
    if (IsUnset(cell.Ink) || IsUnset(cell.Paper)) {
      TWorkImage picture;
      for (std::size_t j = 0; j < cells.size(); ++j)
        for (int i = 0; i < 64; ++i)
          picture.SetPixel(int(j % CellColumns) * 8 + i % 8, int(j / CellColumns) * 8 + i / 8,
                           cells[j].InkMask >> i & 1 ? cells[j].Ink : cells[j].Paper);
      return EncodeScreen(picture);
    }
    // As CellPair counts the drawn cell: the top-left pixel's colour first.
    const bool inkFirst = cell.InkMask & 1;
    const TColour first = inkFirst ? cell.Ink : cell.Paper;
    const int inkCount = CountBits(cell.InkMask);
    if (cell.Ink == cell.Paper || inkCount == 0 || inkCount == 64) {
      pairs[k] = {Unset, first};
      continue;
    }
    const TColour second = inkFirst ? cell.Paper : cell.Ink;
    const int firstCount = inkFirst ? inkCount : 64 - inkCount;
    pairs[k] = firstCount > 64 - firstCount ? TColourPair{second, first} : TColourPair{first, second};
  }
  // A row's bits are the cell's ink pixels, or its paper pixels when the
  // encoder took the paper colour for ink; none for a cell of one colour.
  std::size_t offset = 0;
  for (int third = 0; third < 3; ++third)
    for (int line = 0; line < 8; ++line)
      for (int characterRow = 0; characterRow < 8; ++characterRow)
        for (int column = 0; column < CellColumns; ++column) {
          const std::size_t k = std::size_t((third * 8 + characterRow) * CellColumns + column);
          const TCellColours& cell = cells[k];
          std::uint64_t ink = 0;
          if (pairs[k].Ink == cell.Ink)
            ink = cell.InkMask;
          else if (pairs[k].Ink == cell.Paper)
            ink = ~cell.InkMask;
          screen[offset++] = Reversed[ink >> (line * 8) & 0xFF];
        }
  BuildAttributes(pairs, screen);
  return TBytesEx(screen);
}

TBytesEx EncodeScreen(const TWorkImage& picture) {
  std::array<TColourPair, TZxConvert::CellCount> pairs;
  std::array<std::uint8_t, ScreenMemorySize> screen;
  if (picture.Width() == TWorkImage::ScreenWidth && picture.Height() == TWorkImage::ScreenHeight) {
    Encode(picture, pairs, screen);
  } else {
    TWorkImage image;
    TUtils::CopyPicture(picture, image);
    Encode(image, pairs, screen);
  }
  return TBytesEx(screen);
}

std::string AsmText(std::span<const std::uint8_t> screen) {
  RequireScreenMemory(screen);
  std::string text = "bitmap:";
  text.reserve(7 + ScreenMemorySize / BytesPerLine * 10 + ScreenMemorySize * 5);
  for (std::size_t line = 0; line < ScreenMemorySize / BytesPerLine; ++line) {
    text += "\r\n   defb ";
    for (std::size_t i = 0; i < BytesPerLine; ++i) {
      if (i > 0)
        text += ", ";
      text += std::to_string(screen[line * BytesPerLine + i]);
    }
  }
  return text;
}

namespace {

// The Spectrum's colours by bright * 8 + colour number.
constexpr TScreenColours DisplayedColours = [] {
  TScreenColours colours{};
  for (int n = 0; n < 8; ++n) {
    colours[std::size_t(n)] = SpectrumColour(n, false);
    colours[std::size_t(n + 8)] = SpectrumColour(n, true);
  }
  return colours;
}();

struct TDrawing {
  TWorkImage& Picture;
  const TScreenColours& Colours;
};

void RequireScreenPicture(const TWorkImage& picture) {
  if (picture.Width() != TWorkImage::ScreenWidth || picture.Height() != TWorkImage::ScreenHeight)
    throw std::invalid_argument("A screen decodes into a 256 x 192 picture");
}

// Each drawing gets every pixel of the screen in its own colours; the
// screen is read once for them all.
template <std::size_t Count>
void Draw(std::span<const std::uint8_t> screen, const std::array<TDrawing, Count>& drawings) {
  RequireScreenMemory(screen);
  for (const TDrawing& drawing : drawings)
    RequireScreenPicture(drawing.Picture);
  for (int y = 0; y < TWorkImage::ScreenHeight; ++y) {
    for (int column = 0; column < CellColumns; ++column) {
      const std::uint8_t attribute = screen[BitmapSize + std::size_t((y / 8) * CellColumns + column)];
      const std::size_t level = attribute & 64 ? 8 : 0;
      const std::size_t inkAt = level + (attribute & 7);
      const std::size_t paperAt = level + (attribute >> 3 & 7);
      const unsigned bits = screen[BitmapOffset(y, column)];
      for (const TDrawing& drawing : drawings) {
        TColour* pixels = drawing.Picture.Row(y).data() + column * 8;
        const TColour ink = drawing.Colours[inkAt];
        const TColour paper = drawing.Colours[paperAt];
        DrawCellRow<7>(pixels, bits, ink, paper);
      }
    }
  }
}

}  // namespace

void DecodeScreen(std::span<const std::uint8_t> screen, TWorkImage& picture) {
  Draw(screen, std::array{TDrawing{picture, DisplayedColours}});
}

void DecodeScreen(std::span<const std::uint8_t> screen, TWorkImage& picture, const TScreenColours& otherColours,
                  TWorkImage& other) {
  const std::array<TDrawing, 2> drawings{TDrawing{picture, DisplayedColours}, TDrawing{other, otherColours}};
  Draw(screen, drawings);
}

TWorkImage DecodeScreen(std::span<const std::uint8_t> screen) {
  TWorkImage picture;
  DecodeScreen(screen, picture);
  return picture;
}
