// Colour values, the working image and the colour measures shared by every
// stage of the conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Blue in bits 0-7, green 8-15, red 16-23, alpha 24-31: held little-endian,
// one value is exactly one pixel of a working image (and of a Qt ARGB32 image).
using TColour = std::uint32_t;

constexpr std::uint8_t BlueOf(TColour c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t GreenOf(TColour c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t RedOf(TColour c) { return static_cast<std::uint8_t>(c >> 16); }
constexpr std::uint8_t AlphaOf(TColour c) { return static_cast<std::uint8_t>(c >> 24); }

// A raster of colour values, rows top to bottom, each row left to right.
class TWorkImage {
public:
  static constexpr int ScreenWidth = 256;
  static constexpr int ScreenHeight = 192;

  TWorkImage() : TWorkImage(ScreenWidth, ScreenHeight) {}
  TWorkImage(int width, int height, TColour fill = 0);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  std::span<TColour> Row(int y) { return {FPixels.data() + std::size_t(y) * FWidth, std::size_t(FWidth)}; }
  std::span<const TColour> Row(int y) const { return {FPixels.data() + std::size_t(y) * FWidth, std::size_t(FWidth)}; }
  TColour Pixel(int x, int y) const { return FPixels[std::size_t(y) * FWidth + x]; }
  void SetPixel(int x, int y, TColour c) { FPixels[std::size_t(y) * FWidth + x] = c; }
  TColour* Data() { return FPixels.data(); }
  const TColour* Data() const { return FPixels.data(); }
  void Fill(TColour c);

  bool operator==(const TWorkImage&) const = default;

private:
  int FWidth;
  int FHeight;
  std::vector<TColour> FPixels;
};

// CIE XYZ from sRGB through linear light; Y of white is 1.
struct TXyz {
  double X;
  double Y;
  double Z;
};

// CIELAB coordinates.
struct TLab {
  double L;
  double a;
  double b;
};

class TUtils {
public:
  TUtils() = delete;

  // Blue first, red third: the order of the bytes in memory.
  static constexpr TColour MakeColour(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha) {
    return TColour(blue) | TColour(green) << 8 | TColour(red) << 16 | TColour(alpha) << 24;
  }
  static constexpr bool SameColour(TColour a, TColour b) { return a == b; }
  static constexpr bool IsBlack(TColour c) { return RedOf(c) + GreenOf(c) + BlueOf(c) == 0; }
  static constexpr bool IsBright(TColour c) { return RedOf(c) > 224 || GreenOf(c) > 224 || BlueOf(c) > 224; }
  static void RaiseToBright(TColour& c) { SnapChannels(c, 255); }
  static void LowerToBasic(TColour& c) { SnapChannels(c, 216); }
  static constexpr std::uint8_t GreyLevel(TColour c) {
    return static_cast<std::uint8_t>((RedOf(c) * 306u + GreenOf(c) * 601u + BlueOf(c) * 117u) >> 10);
  }
  // Copies the whole source onto the same rectangle of the target; the
  // target keeps its size, so only the part that fits changes.
  static void CopyPicture(const TWorkImage& source, TWorkImage& target);

private:
  // Inline: the cells snap an ink per technique.
  static void SnapChannels(TColour& c, std::uint8_t level) {
    auto snap = [level](std::uint8_t v) { return v > 128 ? level : std::uint8_t(0); };
    c = MakeColour(snap(BlueOf(c)), snap(GreenOf(c)), snap(RedOf(c)), AlphaOf(c));
  }
};

std::uint8_t Luma(TColour c);
// Integer redmean distance: no square root; 0 only for equal red, green
// and blue. Inline: the cells and the palette lookups call it per pixel.
constexpr std::uint32_t RedmeanDistance(TColour a, TColour b) {
  const int m = (RedOf(a) + RedOf(b)) >> 1;
  const int dR = RedOf(a) - RedOf(b);
  const int dG = GreenOf(a) - GreenOf(b);
  const int dB = BlueOf(a) - BlueOf(b);
  // All terms are non-negative, so a shift is the floor (and needs no sign fix).
  return std::uint32_t(((m + 512) * dR * dR >> 8) + 4 * dG * dG + ((767 - m) * dB * dB >> 8));
}
// The set bits of a value. Inline arithmetic: without a CPU-specific build
// std::popcount is a library call, and the cells count bits per colour.
constexpr int CountBits(std::uint64_t v) {
  v -= v >> 1 & 0x5555555555555555u;
  v = (v & 0x3333333333333333u) + (v >> 2 & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return int(v * 0x0101010101010101u >> 56);
}
static_assert(CountBits(0) == 0 && CountBits(~std::uint64_t(0)) == 64 && CountBits(0x8000000000000101u) == 3);

TXyz ToXyz(TColour c);
// D65 white; ToLab(c) is XyzToLab(ToXyz(c)).
TLab XyzToLab(const TXyz& xyz);
TLab ToLab(TColour c);
double DeltaE2000(const TLab& lab1, const TLab& lab2);
double DeltaE2000(TColour a, TColour b);
