// S-CIELAB (X. Zhang and B. A. Wandell, "A spatial extension of CIELAB for
// digital color image reproduction", 1996/1997): the colour difference of two
// pictures as the eye sees them at a given viewing distance. Both pictures go
// to three opponent channels, each channel is blurred by the eye's contrast
// sensitivity for it, and CIEDE2000 compares the blurred colours pixel by
// pixel. See docs/quality-measure.md.
#pragma once

#include <array>
#include <vector>

#include "colour/common.h"

// Viewing geometries, in pixels per degree of visual angle.
constexpr double ScielabSmallView = 25.0;  // a small picture, or one seen from afar
constexpr double ScielabTvView = 11.0;     // a 14-inch TV seen from 45 cm

// Luminance, red-green, blue-yellow (Poirson and Wandell, 2-degree observer).
using TOpponent = std::array<double, 3>;
TOpponent XyzToOpponent(const TXyz& xyz);
TXyz OpponentToXyz(const TOpponent& opponent);

// One Gaussian of a channel's filter: its weight and its 1-D taps, which sum
// to 1 (the 2-D Gaussian is their outer product).
struct TScielabGaussian {
  double Weight;
  std::vector<double> Taps;  // 2 * Radius + 1
};

// The three channels' filters at one viewing geometry. The filters span one
// degree of visual angle (Radius = floor(pixels per degree / 2)); each
// channel's weights sum to 1, so a flat area keeps its colour.
struct TScielabFilter {
  int Radius = 0;
  std::array<std::vector<TScielabGaussian>, 3> Channels;
};

// Raises std::invalid_argument unless samplesPerDegree is finite and above 0.
TScielabFilter ScielabFilter(double samplesPerDegree);

// The index a reflected edge reads for i, any i, in a line of n samples:
// the blur's edge rule, shared by every blur of the measure.
int Reflect(int i, int n);

// A source picture blurred once, for comparing many screens with it.
class TScielabSource {
public:
  // Raises std::invalid_argument for an empty picture, and as ScielabFilter.
  TScielabSource(const TWorkImage& source, double samplesPerDegree);
  // As ScielabMean of the source and screen.
  double Mean(const TWorkImage& screen) const;

private:
  int FWidth, FHeight;
  TScielabFilter FFilter;
  std::vector<TLab> FLab;
};

// The mean CIEDE2000 between the blurred pictures; edges are reflected (the
// pixel beyond the edge repeats the edge pixel). Raises std::invalid_argument
// when the sizes differ or a picture is empty, and as ScielabFilter.
double ScielabMean(const TWorkImage& source, const TWorkImage& screen, double samplesPerDegree);
