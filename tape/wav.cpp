// .wav tape audio: 16-bit mono PCM at 96 kHz, a square wave of the ROM's
// pulse timings.
#include <algorithm>
#include <bit>

#include "io/file_stream.h"
#include "tape/tzx.h"

namespace {

constexpr double ClockRate = 3500000.0;
constexpr std::size_t BufferSamples = 1 << 16;
constexpr std::size_t WavHeaderSize = 44;

constexpr std::uint16_t LittleEndian(std::int16_t sample) {
  const auto value = std::uint16_t(sample);
  if constexpr (std::endian::native == std::endian::big)
    return std::uint16_t(value << 8 | value >> 8);
  return value;
}

void PutLong(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = std::uint8_t(value >> 8 * i);
}

void PutWord(std::uint8_t* at, std::uint16_t value) {
  at[0] = std::uint8_t(value);
  at[1] = std::uint8_t(value >> 8);
}

std::array<std::uint8_t, WavHeaderSize> WavHeader(std::uint32_t fileSize) {
  std::array<std::uint8_t, WavHeaderSize> h{};
  std::copy_n("RIFF", 4, h.begin());
  PutLong(&h[4], fileSize - 8);
  std::copy_n("WAVEfmt ", 8, h.begin() + 8);
  PutLong(&h[16], 16);
  PutWord(&h[20], 1);  // PCM
  PutWord(&h[22], 1);  // mono
  PutLong(&h[24], TZXTapeWave::SampleRate);
  PutLong(&h[28], TZXTapeWave::SampleRate * 2);
  PutWord(&h[32], 2);
  PutWord(&h[34], 16);
  std::copy_n("data", 4, h.begin() + 36);
  PutLong(&h[40], fileSize - std::uint32_t(WavHeaderSize));
  return h;
}

// Flag, payload, and a checksum computed afresh.
TBytesEx DataBlock(std::span<const std::uint8_t> payload) {
  TBytesEx block;
  block.SetLengthFill(1, DataFlag);
  block = TBytesEx::Concat(block, payload);
  block.Bytes.push_back(TapeChecksum(block));
  return block;
}

}  // namespace

TZXTapeWave::TZXTapeWave(TFileStream& stream) : FStream(stream), FBuffer(BufferSamples) {}

void TZXTapeWave::AddPulse(std::int32_t length) {
  const double x = length / ClockRate * double(SampleRate) + Carry;
  auto n = std::int32_t(x);
  Carry = x - n;
  const std::uint16_t sample = LittleEndian(Level ? HighSample : LowSample);
  FSampleCount += n;
  while (n > 0) {
    if (FUsed == FBuffer.size())
      Flush();
    const std::size_t run = std::min(std::size_t(n), FBuffer.size() - FUsed);
    std::fill_n(FBuffer.begin() + std::ptrdiff_t(FUsed), run, sample);
    FUsed += run;
    n -= std::int32_t(run);
  }
  Level = !Level;
}

void TZXTapeWave::AddLeader() {
  for (int i = 0; i < PilotPulses; ++i)
    AddPulse(PilotPulse);
  AddPulse(FirstSyncPulse);
  AddPulse(SecondSyncPulse);
}

void TZXTapeWave::AddBlock(std::span<const std::uint8_t> bytes) {
  AddLeader();
  for (const std::uint8_t b : bytes)
    for (int bit = 7; bit >= 0; --bit) {
      const std::int32_t length = (b >> bit & 1) ? OnePulse : ZeroPulse;
      AddPulse(length);
      AddPulse(length);
    }
}

void TZXTapeWave::Flush() {
  FStream.WriteBuffer(FBuffer.data(), FUsed * sizeof(FBuffer[0]));
  FUsed = 0;
}

void SaveWavFile(const std::string& path, std::span<const std::uint8_t> screen, const std::string& loaderFolder) {
  // The loaders first: a bad one leaves an existing output as it was.
  const std::string basic = loaderFolder + std::string(BasicTapName);
  const std::string header = loaderFolder + std::string(ScreenHeaderTapName);
  const TLoaderTape loader = ReadLoaderTape(basic, true);
  const TLoaderTape screenHeader = ReadLoaderTape(header, false);
  // The stored checksum plays no part: the audio sums what it plays.
  const TBytesEx loaderData = DataBlock(loader.Payload);
  const TBytesEx screenData = DataBlock(screen);

  TFileStream stream(path, TFileStream::TMode::Create);
  stream.Seek(WavHeaderSize);
  TZXTapeWave wave(stream);
  wave.AddBlock(loader.Header());
  wave.AddBlock(loaderData);
  wave.AddPulse(TZXTapeWave::GapPulse);
  wave.AddPulse(TZXTapeWave::GapPulse);
  wave.AddBlock(screenHeader.Header());
  wave.AddBlock(screenData);
  wave.Flush();

  const auto fileSize = std::uint32_t(stream.Position());
  stream.Seek(0);
  const auto h = WavHeader(fileSize);
  stream.WriteBuffer(h.data(), h.size());
  stream.Close();
}
