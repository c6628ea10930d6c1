// .tzx images (version 1.20): the loader as standard speed data blocks, the
// screen's data block as pure tones and pulse sequences.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "io/file_stream.h"
#include "tape/tzx.h"

namespace {

constexpr std::uint8_t Signature[10] = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
constexpr std::uint8_t StandardSpeedId = 0x10;
constexpr std::uint8_t PureToneId = 0x12;
constexpr std::uint8_t PulseSequenceId = 0x13;
constexpr std::uint8_t PauseId = 0x20;
constexpr std::uint16_t BlockPause = 50;
constexpr std::size_t MaxPulsesPerBlock = 255;
constexpr std::uint16_t FinalPause = 1000;

void PutWord(TBytesEx& out, std::uint16_t value) {
  out.Bytes.push_back(std::uint8_t(value));
  out.Bytes.push_back(std::uint8_t(value >> 8));
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// Opens an existing .tzx file, appends the bytes, closes it.
void AppendToTzx(const std::string& tzxPath, const TBytesEx& bytes) {
  TFileStream stream(tzxPath, TFileStream::TMode::OpenReadWrite);
  stream.SeekEnd();
  bytes.SaveToStream(stream);
  stream.Close();
}

// The signature and a standard speed data block for each .tap block.
void WriteTzxBlocks(const std::vector<TBytesEx>& blocks, const std::string& tzxPath, bool append) {
  TBytesEx out;
  out.Append(Signature);
  for (const TBytesEx& block : blocks) {
    out.Bytes.push_back(StandardSpeedId);
    PutWord(out, BlockPause);
    PutWord(out, std::uint16_t(block.Length()));
    out.Append(block);
  }
  const bool appending = append && FileExists(tzxPath);
  TFileStream stream(tzxPath, appending ? TFileStream::TMode::OpenReadWrite : TFileStream::TMode::Create);
  if (appending)
    stream.SeekEnd();
  out.SaveToStream(stream);
  stream.Close();
}

}  // namespace

void TapToTzx(const std::string& tapPath, const std::string& tzxPath, bool append) {
  // All of the .tap first: a bad one leaves the .tzx as it was.
  WriteTzxBlocks(ReadTapBlocks(tapPath), tzxPath, append);
}

void AddPureTone(const std::string& tzxPath, std::uint16_t pulseLength, std::uint16_t pulseCount) {
  TBytesEx out{PureToneId};
  PutWord(out, pulseLength);
  PutWord(out, pulseCount);
  AppendToTzx(tzxPath, out);
}

void AddPulseData(const std::string& tzxPath, std::span<const std::uint8_t> bytes, std::uint16_t zeroLength,
                  std::uint16_t oneLength, bool addChecksum) {
  TBytesEx data(bytes);
  if (addChecksum)
    data.Bytes.push_back(TapeChecksum(bytes));

  TWordArray pulses;
  pulses.reserve(data.Length() * 16);
  for (const std::uint8_t b : data.Bytes)
    for (int bit = 7; bit >= 0; --bit) {
      const std::uint16_t length = (b >> bit & 1) ? oneLength : zeroLength;
      pulses.push_back(length);
      pulses.push_back(length);
    }

  TBytesEx out;
  out.Bytes.reserve(pulses.size() * 2 + pulses.size() / MaxPulsesPerBlock * 2 + 2);
  for (std::size_t next = 0; next < pulses.size();) {
    const std::size_t n = std::min(pulses.size() - next, MaxPulsesPerBlock);
    out.Bytes.push_back(PulseSequenceId);
    out.Bytes.push_back(std::uint8_t(n));
    for (std::size_t i = 0; i < n; ++i)
      PutWord(out, pulses[next + i]);
    next += n;
  }
  AppendToTzx(tzxPath, out);
}

void AddPause(const std::string& tzxPath, std::uint16_t milliseconds) {
  TBytesEx out{PauseId};
  PutWord(out, milliseconds);
  AppendToTzx(tzxPath, out);
}

void SaveTzxFile(const std::string& path, std::span<const std::uint8_t> screen, const std::string& loaderFolder) {
  const std::string basic = loaderFolder + std::string(BasicTapName);
  const std::string header = loaderFolder + std::string(ScreenHeaderTapName);
  const TLoaderTape loader = ReadLoaderTape(basic, true);
  const TLoaderTape screenHeader = ReadLoaderTape(header, false);

  WriteTzxBlocks(loader.Blocks, path, false);
  WriteTzxBlocks(screenHeader.Blocks, path, true);
  AddPureTone(path, PilotPulse, PilotPulses);
  AddPureTone(path, FirstSyncPulse, 1);
  AddPureTone(path, SecondSyncPulse, 1);
  TBytesEx data(screen);
  data.InsertByte(DataFlag, 0);
  AddPulseData(path, data, ZeroPulse, OnePulse, true);
  // A player ends a pulse only at the next edge; without a block after it
  // the last pulse never ends and the ROM misses the checksum's last bit.
  AddPause(path, FinalPause);
}
