// .wav tape audio: 16-bit mono PCM at 96 kHz, a square wave of the ROM's
// pulse timings. The screen as the .wav export plays it: the loader's two
// blocks, a gap, the screen's header and its data block, each block after
// its own leader.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "io/bytes_ex.h"
#include "tape/loader_tapes.h"
#include "tape/tape.h"

// Renders pulses as samples, little-endian: appended to a byte array, or
// streamed in pieces so that megabytes of audio need not be held at once.
class TZXTapeWave {
public:
  // Takes each piece of samples as it fills.
  using TSink = std::function<void(std::span<const std::uint8_t>)>;
  static constexpr std::size_t PieceSize = 256 * 1024;

  static constexpr int SampleRate = 96000;
  static constexpr std::int16_t HighSample = 28000;
  static constexpr std::int16_t LowSample = -28000;
  static constexpr std::uint16_t GapPulse = 65535;

  // True when the next pulse is high.
  bool Level = true;
  // The fraction of a sample that the pulses so far have left over.
  double Carry = 0;

  // The array must outlive the renderer.
  explicit TZXTapeWave(TBytesEx& samples) : FSamples(&samples) {}
  // Streams to sink in pieces of at most pieceSize bytes (even, above 0);
  // Finish passes on the last one.
  explicit TZXTapeWave(TSink sink, std::size_t pieceSize = PieceSize);
  void Finish();

  // A pulse of 0 T-states or more; a negative length raises
  // std::invalid_argument.
  void AddPulse(std::int32_t length);
  // Every pulse of the tape in order. Pure tones and pulse sequences are
  // what it plays; any other block raises std::invalid_argument.
  void AddTape(const TTape& tape);
  std::int64_t SampleCount() const { return FSampleCount; }

private:
  // Renders count pulses, pulse i lengthOf(i) T-states long, straight into
  // the array, which grows once for all of them (samples is how many their
  // lengths make before carrying), or into the piece being filled.
  template <class TLengthOf>
  void AddPulses(std::size_t count, TLengthOf lengthOf, double samples);
  // Passes on the full piece; the next one starts at the returned place.
  std::uint8_t* Drain(std::uint8_t* at);

  TBytesEx* FSamples = nullptr;
  TSink FSink;
  std::vector<std::uint8_t> FPiece;
  std::size_t FPieceSize = 0;
  std::size_t FFilled = 0;
  std::int64_t FSampleCount = 0;
};

// The .wav file of a tape: the 44-byte header, then the samples of every
// pulse, rendered from a high first pulse and no carry.
TBytesEx WavBytes(const TTape& tape);
// The same bytes streamed to sink in pieces of at most pieceSize bytes,
// except the header: its sizes are known only once every sample is made,
// so zeros stand in for it and it is returned at the end, to be put over
// them (the file's first bytes).
constexpr std::size_t WavHeaderSize = 44;
using TWavHeader = std::array<std::uint8_t, WavHeaderSize>;
TWavHeader StreamWav(const TTape& tape, const TZXTapeWave::TSink& sink, std::size_t pieceSize = TZXTapeWave::PieceSize);

// The .wav export. The checksums stored in the loader tapes play no part:
// a data block is summed as it is played.
void SaveWavFile(TBytesEx& file, std::span<const std::uint8_t> screen, const TLoaderTapes& loaders);
// The same file streamed to sink, header last as StreamWav.
TWavHeader StreamWavFile(std::span<const std::uint8_t> screen, const TLoaderTapes& loaders,
                         const TZXTapeWave::TSink& sink, std::size_t pieceSize = TZXTapeWave::PieceSize);
