// Adjustments of the source picture before it meets the palette:
// brightness, contrast, saturation, gamma and automatic levels. Qt-free, on
// the 256 x 192 working picture; neutral settings leave it untouched.
#pragma once

#include "colour/common.h"

struct TAdjustments {
  static constexpr int Min = -100;  // brightness, contrast, saturation
  static constexpr int Max = 100;
  static constexpr double MinGamma = 0.2;
  static constexpr double MaxGamma = 5.0;

  int Brightness = 0;
  int Contrast = 0;
  int Saturation = 0;
  double Gamma = 1.0;  // above 1 lightens the mid-tones
  bool AutoLevels = false;

  bool Neutral() const { return *this == TAdjustments{}; }
  bool operator==(const TAdjustments&) const = default;
};

// The darkest and lightest channel values that auto levels stretches to 0
// and 255: a small share of the channel values clips at each end.
void LevelsRange(const TWorkImage& image, int& low, int& high);

// Applies the adjustments in the order levels, gamma, brightness, contrast,
// saturation. Alpha is kept. Neutral settings change nothing.
void Adjust(TWorkImage& image, const TAdjustments& adjustments);
