#include "colour/blue_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int Size = BlueNoiseSize;

using TTable = std::vector<double>;  // index x * 64 + y

TTable Values(const TBlueNoise& table) {
  TTable values;
  for (const auto& run : table)
    for (std::uint8_t v : run)
      values.push_back(v);
  return values;
}

// Energy of the mean-free table at spatial frequencies below a quarter of
// the sampling frequency (radius 16 of 64), by a separable 2-D DFT on the
// torus, so a seam between tiles would count too.
double LowFrequencyEnergy(const TTable& values) {
  double mean = 0;
  for (double v : values)
    mean += v;
  mean /= double(values.size());
  std::array<double, Size> cosine{}, sine{};
  for (int k = 0; k < Size; ++k) {
    cosine[k] = std::cos(2 * std::numbers::pi * k / Size);
    sine[k] = std::sin(2 * std::numbers::pi * k / Size);
  }
  // Along y for every x, then along x.
  std::vector<double> re(values.size()), im(values.size());
  for (int x = 0; x < Size; ++x)
    for (int v = 0; v < Size; ++v)
      for (int y = 0; y < Size; ++y) {
        const double s = values[x * Size + y] - mean;
        re[x * Size + v] += s * cosine[v * y % Size];
        im[x * Size + v] -= s * sine[v * y % Size];
      }
  double low = 0;
  for (int u = 0; u < Size; ++u)
    for (int v = 0; v < Size; ++v) {
      const int fu = u < Size / 2 ? u : u - Size, fv = v < Size / 2 ? v : v - Size;
      if (fu * fu + fv * fv >= (Size / 4) * (Size / 4))
        continue;
      double sr = 0, si = 0;
      for (int x = 0; x < Size; ++x) {
        const double c = cosine[u * x % Size], s = sine[u * x % Size];
        sr += re[x * Size + v] * c + im[x * Size + v] * s;
        si += im[x * Size + v] * c - re[x * Size + v] * s;
      }
      low += sr * sr + si * si;
    }
  return low;
}

TEST(BlueNoise, UsesEveryValueSixteenTimes) {
  std::array<int, 256> count{};
  for (const auto& run : BlueNoise)
    for (std::uint8_t v : run)
      ++count[v];
  for (int v = 0; v < 256; ++v)
    EXPECT_EQ(count[v], 16) << "value " << v;
}

TEST(BlueNoise, RunForColumnZeroBeginsAsGiven) {
  const std::array<int, 16> expected{16, 46, 114, 160, 27, 73, 137, 228, 83, 43, 183, 238, 201, 85, 154, 137};
  for (int y = 0; y < 16; ++y)
    EXPECT_EQ(BlueNoise[0][y], expected[y]) << "y " << y;
}

TEST(BlueNoise, HoldsAlmostNoLowFrequencyEnergy) {
  const TTable values = Values(BlueNoise);
  const double energy = LowFrequencyEnergy(values);
  // White noise with the same values: the same table shuffled, averaged.
  std::mt19937 random(2024);
  double white = 0;
  constexpr int Shuffles = 4;
  for (int i = 0; i < Shuffles; ++i) {
    TTable shuffled = values;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    white += LowFrequencyEnergy(shuffled) / Shuffles;
  }
  const double ratio = energy / white;
  RecordProperty("LowFrequencyRatio", std::to_string(ratio));
  EXPECT_LT(ratio, 0.2) << "blue " << energy << ", shuffled " << white;
}

}  // namespace
