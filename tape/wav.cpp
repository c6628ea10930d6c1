#include "tape/wav.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <variant>

namespace {

constexpr double ClockRate = 3500000.0;
constexpr const char* KPulsesOnly = "A .wav render plays pure tones and pulse sequences only";

// The samples of a pulse are written in whole chunks of one level, copied
// from a constant: the last chunk may run past the pulse, into room that the
// next pulse overwrites or that is cut off at the end.
constexpr int ChunkSamples = 32;
using TChunk = std::array<std::uint8_t, 2 * ChunkSamples>;

constexpr TChunk Chunk(std::int16_t sample) {
  TChunk chunk{};
  for (std::size_t i = 0; i < chunk.size(); i += 2) {
    chunk[i] = std::uint8_t(std::uint16_t(sample));
    chunk[i + 1] = std::uint8_t(std::uint16_t(sample) >> 8);
  }
  return chunk;
}

constexpr TChunk HighChunk = Chunk(TZXTapeWave::HighSample);
constexpr TChunk LowChunk = Chunk(TZXTapeWave::LowSample);

// Samples per pulse before carrying, worked out in the one order that gives
// every pulse the same samples: divide, multiply.
double Samples(std::int32_t length) { return length / ClockRate * double(TZXTapeWave::SampleRate); }

void PutLong(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = std::uint8_t(value >> 8 * i);
}

void PutWord(std::uint8_t* at, std::uint16_t value) {
  at[0] = std::uint8_t(value);
  at[1] = std::uint8_t(value >> 8);
}

void PutHeader(std::uint8_t* h, std::uint32_t fileSize) {
  std::copy_n("RIFF", 4, h);
  PutLong(&h[4], fileSize - 8);
  std::copy_n("WAVEfmt ", 8, h + 8);
  PutLong(&h[16], 16);
  PutWord(&h[20], 1);  // PCM
  PutWord(&h[22], 1);  // mono
  PutLong(&h[24], TZXTapeWave::SampleRate);
  PutLong(&h[28], TZXTapeWave::SampleRate * 2);
  PutWord(&h[32], 2);
  PutWord(&h[34], 16);
  std::copy_n("data", 4, h + 36);
  PutLong(&h[40], fileSize - std::uint32_t(WavHeaderSize));
}

// The bytes a run of pulses may write, from how many samples they take
// before carrying: their samples rounded down, at most one more sample from
// the carry they start with, a sample for rounding, and a chunk past the end.
std::size_t RoomFor(double samples) { return 2 * (std::size_t(samples) + 2) + sizeof(TChunk); }

double SamplesOf(std::int64_t tStates) { return double(tStates) / ClockRate * TZXTapeWave::SampleRate; }
double SamplesOf(const TPureTone& tone) { return SamplesOf(std::int64_t(tone.PulseLength) * tone.PulseCount); }
double SamplesOf(const TPulseSequence& sequence) {
  return SamplesOf(std::accumulate(sequence.Pulses.begin(), sequence.Pulses.end(), std::int64_t(0)));
}

}  // namespace

TZXTapeWave::TZXTapeWave(TSink sink, std::size_t pieceSize)
    : FSink(std::move(sink)), FPiece(pieceSize + sizeof(TChunk)), FPieceSize(pieceSize) {
  if (pieceSize == 0 || pieceSize % 2 != 0)
    throw std::invalid_argument("A piece of samples must hold a whole number of them");
}

void TZXTapeWave::Finish() {
  if (FSink && FFilled > 0)
    FSink({FPiece.data(), FFilled});
  FFilled = 0;
}

std::uint8_t* TZXTapeWave::Drain(std::uint8_t* at) {
  FSink({FPiece.data(), std::size_t(at - FPiece.data())});
  return FPiece.data();
}

template <class TLengthOf>
void TZXTapeWave::AddPulses(std::size_t count, TLengthOf lengthOf, double samples) {
  // Appending, the room made here holds every sample of these pulses, so
  // only a streamed piece ever fills up.
  std::uint8_t* at;
  std::uint8_t* end;
  std::size_t start = 0;
  if (FSamples) {
    std::vector<std::uint8_t>& out = FSamples->Bytes;
    start = out.size();
    out.resize(start + RoomFor(samples));
    at = out.data() + start;
    end = out.data() + out.size() - sizeof(TChunk);
  } else {
    at = FPiece.data() + FFilled;
    end = FPiece.data() + FPieceSize;
  }

  // Level and carry stay in registers through the loop.
  bool level = Level;
  double carry = Carry;
  std::int64_t rendered = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = Samples(lengthOf(i)) + carry;
    const auto n = std::int32_t(x);
    carry = x - n;
    rendered += n;
    const TChunk& chunk = level ? HighChunk : LowChunk;
    for (std::int32_t left = n; left > 0;) {
      if (at == end)
        at = Drain(at);
      const auto part = std::int32_t(std::min<std::ptrdiff_t>(left, (end - at) / 2));
      for (std::int32_t done = 0; done < part; done += ChunkSamples)
        std::memcpy(at + 2 * done, chunk.data(), chunk.size());
      at += 2 * part;
      left -= part;
    }
    level = !level;
  }
  Level = level;
  Carry = carry;
  FSampleCount += rendered;
  if (FSamples)
    FSamples->Bytes.resize(std::size_t(at - FSamples->Bytes.data()));
  else
    FFilled = std::size_t(at - FPiece.data());
}

void TZXTapeWave::AddPulse(std::int32_t length) {
  if (length < 0)
    throw std::invalid_argument("A pulse cannot last less than 0 T-states");
  AddPulses(
      1, [length](std::size_t) { return length; }, Samples(length));
}

void TZXTapeWave::AddTape(const TTape& tape) {
  for (const TTapeBlock& block : tape.Blocks) {
    if (const auto* tone = std::get_if<TPureTone>(&block)) {
      const std::int32_t length = tone->PulseLength;
      AddPulses(
          tone->PulseCount, [length](std::size_t) { return length; }, SamplesOf(*tone));
    } else if (const auto* sequence = std::get_if<TPulseSequence>(&block)) {
      const std::uint16_t* pulses = sequence->Pulses.data();
      AddPulses(
          sequence->Pulses.size(), [pulses](std::size_t i) { return std::int32_t(pulses[i]); }, SamplesOf(*sequence));
    } else {
      throw std::invalid_argument(KPulsesOnly);
    }
  }
}

namespace {

TTape ExportTape(std::span<const std::uint8_t> screen, const TLoaderTapes& loaders) {
  TTape tape;
  AddBlock(tape, loaders.Basic.Header());
  AddDataBlock(tape, loaders.Basic.Payload);
  tape.Blocks.emplace_back(TPulseSequence{{TZXTapeWave::GapPulse, TZXTapeWave::GapPulse}});
  AddBlock(tape, loaders.ScreenHeader.Header());
  AddDataBlock(tape, screen);
  return tape;
}

}  // namespace

TBytesEx WavBytes(const TTape& tape) {
  TBytesEx file;
  // Room for what every block may write, so the array never moves.
  std::size_t room = WavHeaderSize;
  for (const TTapeBlock& block : tape.Blocks) {
    if (const auto* tone = std::get_if<TPureTone>(&block))
      room += RoomFor(SamplesOf(*tone));
    else if (const auto* sequence = std::get_if<TPulseSequence>(&block))
      room += RoomFor(SamplesOf(*sequence));
  }
  file.Bytes.reserve(room);
  file.SetLengthFill(WavHeaderSize, 0);
  TZXTapeWave(file).AddTape(tape);
  PutHeader(file.Bytes.data(), std::uint32_t(file.Length()));
  return file;
}

TWavHeader StreamWav(const TTape& tape, const TZXTapeWave::TSink& sink, std::size_t pieceSize) {
  // Blocks the renderer refuses are refused before any byte is passed on.
  for (const TTapeBlock& block : tape.Blocks)
    if (!std::holds_alternative<TPureTone>(block) && !std::holds_alternative<TPulseSequence>(block))
      throw std::invalid_argument(KPulsesOnly);
  TWavHeader header{};
  sink(header);
  TZXTapeWave wave(sink, pieceSize);
  wave.AddTape(tape);
  wave.Finish();
  PutHeader(header.data(), std::uint32_t(WavHeaderSize + 2 * wave.SampleCount()));
  return header;
}

void SaveWavFile(TBytesEx& file, std::span<const std::uint8_t> screen, const TLoaderTapes& loaders) {
  file = WavBytes(ExportTape(screen, loaders));
}

TWavHeader StreamWavFile(std::span<const std::uint8_t> screen, const TLoaderTapes& loaders,
                         const TZXTapeWave::TSink& sink, std::size_t pieceSize) {
  return StreamWav(ExportTape(screen, loaders), sink, pieceSize);
}
