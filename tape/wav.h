// .wav tape audio: 16-bit mono PCM at 96 kHz, a square wave of the ROM's
// pulse timings. The screen as the .wav export plays it: the loader's two
// blocks, a gap, the screen's header and its data block, each block after
// its own leader.
#pragma once

#include <cstdint>
#include <span>

#include "io/bytes_ex.h"
#include "tape/loader_tapes.h"
#include "tape/tape.h"

// Renders pulses as samples, appended little-endian to a byte array.
class TZXTapeWave {
public:
  static constexpr int SampleRate = 96000;
  static constexpr std::int16_t HighSample = 28000;
  static constexpr std::int16_t LowSample = -28000;
  static constexpr std::uint16_t GapPulse = 65535;

  // True when the next pulse is high.
  bool Level = true;
  // The fraction of a sample that the pulses so far have left over.
  double Carry = 0;

  // The array must outlive the renderer.
  explicit TZXTapeWave(TBytesEx& samples) : FSamples(samples) {}

  // A pulse of 0 T-states or more; a negative length raises
  // std::invalid_argument.
  void AddPulse(std::int32_t length);
  // Every pulse of the tape in order. Pure tones and pulse sequences are
  // what it plays; any other block raises std::invalid_argument.
  void AddTape(const TTape& tape);
  std::int64_t SampleCount() const { return FSampleCount; }

private:
  // Renders count pulses, pulse i lengthOf(i) T-states long, straight into
  // the array, which grows once for all of them: samples is how many their
  // lengths make before carrying.
  template <class TLengthOf>
  void AddPulses(std::size_t count, TLengthOf lengthOf, double samples);

  TBytesEx& FSamples;
  std::int64_t FSampleCount = 0;
};

// The .wav file of a tape: the 44-byte header, then the samples of every
// pulse, rendered from a high first pulse and no carry.
TBytesEx WavBytes(const TTape& tape);

// The .wav export. The checksums stored in the loader tapes play no part:
// a data block is summed as it is played.
void SaveWavFile(TBytesEx& file, std::span<const std::uint8_t> screen, const TLoaderTapes& loaders);
