#include "screen/zxconvert.h"

#include <stdexcept>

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

void TZxConvert::Build() {
  TakeCensus();
  BuildBitmap();
  BuildAttributes();
  FBuilt = true;
}

void TZxConvert::TakeCensus() {
  for (int k = 0; k < CellCount; ++k) {
    const int x = (k % CellColumns) * 8;
    const int y = (k / CellColumns) * 8;
    TColour first = Unset;
    TColour second = Unset;
    int firstCount = 0;
    int secondCount = 0;
    for (int row = 0; row < 8; ++row) {
      for (TColour pixel : FImage.Row(y + row).subspan(std::size_t(x), 8)) {
        if (IsUnset(first))
          first = pixel;
        else if (IsUnset(second) && pixel != first)
          second = pixel;
        // A third colour is counted nowhere.
        if (pixel == first)
          ++firstCount;
        else if (pixel == second)
          ++secondCount;
      }
    }
    // The rarer colour is the ink; on a tie the top-left pixel's colour.
    FPairs[std::size_t(k)] = firstCount > secondCount ? TColourPair{second, first} : TColourPair{first, second};
  }
}

void TZxConvert::BuildBitmap() {
  FScreen.fill(0);
  // Screen-memory order, so the offset simply counts up.
  std::size_t offset = 0;
  for (int third = 0; third < 3; ++third) {
    for (int line = 0; line < 8; ++line) {
      for (int characterRow = 0; characterRow < 8; ++characterRow) {
        const int y = 64 * third + 8 * characterRow + line;
        const auto row = FImage.Row(y);
        for (int column = 0; column < CellColumns; ++column) {
          const TColour ink = FPairs[std::size_t((y / 8) * CellColumns + column)].Ink;
          std::uint8_t byte = 0;
          for (int bit = 0; bit < 8; ++bit)
            byte = std::uint8_t(byte << 1 | (row[std::size_t(column * 8 + bit)] == ink ? 1 : 0));
          FScreen[offset++] = byte;
        }
      }
    }
  }
}

void TZxConvert::BuildAttributes() {
  for (int k = 0; k < CellCount; ++k) {
    TColour ink = FPairs[std::size_t(k)].Ink;
    const TColour paper = FPairs[std::size_t(k)].Paper;
    int attribute = (RedOf(paper) > 128 ? 16 : 0) + (GreenOf(paper) > 128 ? 32 : 0) + (BlueOf(paper) > 128 ? 8 : 0);
    bool bright = TUtils::IsBright(paper);
    // One brightness per cell: an ink of the other level moves to the
    // colour of the cell's level nearest in grey, unless black paper lets
    // the whole cell be bright.
    if (bright && !TUtils::IsBright(ink)) {
      ink = FBright8[FBright8.NearestByGrey(TUtils::GreyLevel(ink))].Colour();
    } else if (TUtils::IsBright(ink) && !bright) {
      if (TUtils::IsBlack(paper))
        bright = true;
      else
        ink = FBasic8[FBasic8.NearestByGrey(TUtils::GreyLevel(ink))].Colour();
    }
    attribute += (RedOf(ink) > 128 ? 2 : 0) + (GreenOf(ink) > 128 ? 4 : 0) + (BlueOf(ink) > 128 ? 1 : 0);
    if (bright)
      attribute += 64;
    FScreen[BitmapSize + std::size_t(k)] = std::uint8_t(attribute);
  }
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

TWorkImage DecodeScreen(std::span<const std::uint8_t> screen) {
  RequireScreenMemory(screen);
  TWorkImage picture;
  for (int y = 0; y < TWorkImage::ScreenHeight; ++y) {
    auto row = picture.Row(y);
    for (int column = 0; column < CellColumns; ++column) {
      const std::uint8_t attribute = screen[BitmapSize + std::size_t((y / 8) * CellColumns + column)];
      const bool bright = attribute & 64;
      const TColour ink = SpectrumColour(attribute & 7, bright);
      const TColour paper = SpectrumColour((attribute >> 3) & 7, bright);
      const std::uint8_t bits = screen[BitmapOffset(y, column)];
      for (int bit = 0; bit < 8; ++bit)
        row[std::size_t(column * 8 + bit)] = (bits >> (7 - bit)) & 1 ? ink : paper;
    }
  }
  return picture;
}
