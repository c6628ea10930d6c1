// Reads tape audio back without our writer: samples, runs of equal samples
// (pulses), and blocks decoded from pulse lengths the way the ROM times
// them. Also writes samples as a .wav, for tapes damaged on purpose.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tape_fixture.h"

namespace tape_test {

struct TWav {
  TBytes Header;  // the first 44 bytes
  std::vector<std::int16_t> Samples;
};

inline TWav ReadWav(const std::string& path) {
  const TBytes bytes = ReadFile(path);
  if (bytes.size() < 44)
    throw std::runtime_error("no WAV header in " + path);
  TWav wav{TBytes(bytes.begin(), bytes.begin() + 44), {}};
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
    wav.Samples.push_back(std::int16_t(Word(bytes, at)));
  return wav;
}

inline void WriteWav(const std::string& path, const std::vector<std::int16_t>& samples) {
  const auto dataSize = std::uint32_t(samples.size() * 2);
  TBytes bytes;
  auto text = [&](const char* s) { bytes.insert(bytes.end(), s, s + 4); };
  auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      bytes.push_back(std::uint8_t(value >> 8 * i));
  };
  text("RIFF"), put(36 + dataSize, 4), text("WAVE"), text("fmt "), put(16, 4), put(1, 2), put(1, 2);
  put(96000, 4), put(192000, 4), put(2, 2), put(16, 2), text("data"), put(dataSize, 4);
  for (const std::int16_t s : samples)
    put(std::uint16_t(s), 2);
  WriteFile(path, bytes);
}

// One pulse: a run of samples on one side of zero.
struct TRun {
  bool High;
  std::size_t Start;
  std::size_t Length;
};

inline std::vector<TRun> Runs(const std::vector<std::int16_t>& samples) {
  std::vector<TRun> runs;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool high = samples[i] > 0;
    if (runs.empty() || runs.back().High != high)
      runs.push_back({high, i, 1});
    else
      ++runs.back().Length;
  }
  return runs;
}

inline std::vector<std::int16_t> Render(const std::vector<TRun>& runs) {
  std::vector<std::int16_t> samples;
  for (const TRun& run : runs)
    samples.insert(samples.end(), run.Length, run.High ? 28000 : -28000);
  return samples;
}

// Pulse lengths in samples at 96 kHz: T-states / 3500000 * 96000.
inline double Samples(double tStates) { return tStates / 3500000.0 * 96000.0; }
// A pulse carries a length rounded down or up to whole samples.
inline bool Near(const TRun& run, double tStates) { return std::abs(double(run.Length) - Samples(tStates)) < 1.0; }

struct TDecodedBlock {
  std::size_t FirstRun;  // its first pilot pulse
  std::size_t EndRun;    // one past its last bit pulse
  int PilotPulses;
  TBytes Bytes;
};

// Every block: a pilot of at least 256 pulses, the two sync pulses, then
// pairs of equal bit pulses, bit 7 first, up to the first pulse that is no
// bit. Throws for a pilot without syncs or a block that ends inside a byte.
inline std::vector<TDecodedBlock> DecodeBlocks(const std::vector<TRun>& runs) {
  std::vector<TDecodedBlock> blocks;
  std::size_t i = 0;
  while (i < runs.size()) {
    if (!Near(runs[i], 2168)) {
      ++i;
      continue;
    }
    TDecodedBlock block{i, 0, 0, {}};
    while (i < runs.size() && Near(runs[i], 2168))
      ++i;
    block.PilotPulses = int(i - block.FirstRun);
    if (block.PilotPulses < 256)
      continue;
    if (i + 1 >= runs.size() || !Near(runs[i], 667) || !Near(runs[i + 1], 735))
      throw std::runtime_error("pilot without sync pulses at sample " + std::to_string(runs[i - 1].Start));
    i += 2;
    int bits = 0;
    std::uint8_t byte = 0;
    for (; i + 1 < runs.size(); i += 2) {
      int bit;
      if (Near(runs[i], 855) && Near(runs[i + 1], 855))
        bit = 0;
      else if (Near(runs[i], 1710) && Near(runs[i + 1], 1710))
        bit = 1;
      else
        break;
      byte = std::uint8_t(byte << 1 | bit);
      if (++bits % 8 == 0)
        block.Bytes.push_back(byte);
    }
    // The very last pulse of a file has no pair partner only if it is odd.
    if (i + 1 == runs.size() && (Near(runs[i], 855) || Near(runs[i], 1710)))
      throw std::runtime_error("odd number of bit pulses at the end");
    if (bits % 8 != 0)
      throw std::runtime_error("block ends inside a byte after " + std::to_string(bits) + " bits");
    block.EndRun = i;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace tape_test
