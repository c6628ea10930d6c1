// Colours for tests, written red, green, blue as people read them.
#pragma once

#include "colour/common.h"

// MakeColour takes blue, green, red, so the arguments are swapped here and callers can write red
// first.
constexpr TColour Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  return TUtils::MakeColour(b, g, r, a);
}

// Each name carries the channel value used, 216 or 255, and alpha is always 255.
constexpr TColour Black = Rgb(0, 0, 0);
constexpr TColour Blue216 = Rgb(0, 0, 216);
constexpr TColour Red216 = Rgb(216, 0, 0);
constexpr TColour Red255 = Rgb(255, 0, 0);
constexpr TColour Green216 = Rgb(0, 216, 0);
constexpr TColour Cyan216 = Rgb(0, 216, 216);
constexpr TColour Cyan255 = Rgb(0, 255, 255);
constexpr TColour Yellow216 = Rgb(216, 216, 0);
constexpr TColour Yellow255 = Rgb(255, 255, 0);
constexpr TColour White216 = Rgb(216, 216, 216);
constexpr TColour White255 = Rgb(255, 255, 255);
