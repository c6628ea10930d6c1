// Tape output: .tap and .tzx tape images and .wav tape audio of a screen,
// each carrying the BASIC loader, the screen's header and its 6912 bytes.
//
// Every routine opens, uses and closes its files within the call and
// reports failure by raising the file stream's errors; loader tapes that are
// not laid out as a header followed by its data raise ETapeFormatError.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "io/bytes_ex.h"
#include "io/file_error.h"
#include "io/program_folder.h"

class TFileStream;

// Pulse lengths in T-states of a 3.5 MHz Z80.
using TWordArray = std::vector<std::uint16_t>;

// The ROM's standard timings, in T-states.
constexpr std::uint16_t PilotPulse = 2168;
constexpr std::uint16_t PilotPulses = 2500;
constexpr std::uint16_t FirstSyncPulse = 667;
constexpr std::uint16_t SecondSyncPulse = 735;
constexpr std::uint16_t ZeroPulse = 855;
constexpr std::uint16_t OnePulse = 1710;

constexpr std::uint8_t HeaderFlag = 0;
constexpr std::uint8_t DataFlag = 255;
constexpr std::size_t HeaderLength = 19;  // flag, 17 bytes, checksum
constexpr std::uint16_t ScreenLength = 6912;
constexpr std::uint16_t ScreenAddress = 16384;

// The loader tapes, read from the program folder.
constexpr std::string_view BasicTapName = "Basic.tap";
constexpr std::string_view ScreenHeaderTapName = "ScreenHeader.tap";

// "Tape file does not begin with a header block: path": a tape file whose
// blocks are not what the exports need.
class ETapeFormatError : public TRaisedFor<ETapeFormatError, EFileError> {
public:
  explicit ETapeFormatError(std::string path, std::string reason = "Tape file does not begin with a header block")
      : TRaisedFor(reason + ": " + path, path, reason) {}
};

// One data block: flag, payload, checksum.
struct TZXTapeData {
  std::uint8_t Flag = 0;
  TBytesEx Bytes;
  std::uint8_t Checksum = 0;

  // Sets the flag to 255 and the checksum, then appends the block to the end
  // of an existing .tap file.
  void AppendToTap(const std::string& path);
};

// A header block, its fields in file order, with the data block it announces.
struct TZXTapeScreen {
  std::uint8_t Flag = 0;
  std::uint8_t DataType = 0;
  std::array<char, 10> FileName{};
  std::uint16_t DataLength = 0;
  std::uint16_t Param1 = 0;
  std::uint16_t Param2 = 0;
  std::uint8_t Checksum = 0;
  TZXTapeData Data;

  // Cut to 10 characters, or padded with spaces to 10.
  void SetName(std::string_view name);
  // Writes the screen's code header (6912 bytes at 16384) and then the
  // screen as its data block; appends to an existing file, or creates or
  // replaces the file.
  void SaveToTap(const std::string& path, std::span<const std::uint8_t> screen, bool append);
  // The first half of SaveToTap: fills the screen's code header and writes
  // its block alone, as ScreenHeader.tap holds it.
  void SaveHeaderToTap(const std::string& path, bool append);
  // The 19 header bytes as stored on tape, flag to checksum.
  std::array<std::uint8_t, HeaderLength> HeaderBytes() const;
};

// XOR of every byte.
std::uint8_t TapeChecksum(std::span<const std::uint8_t> bytes);

// Every block of a .tap file, each from its flag byte to its checksum. A
// file that ends inside a block raises "Stream read error".
std::vector<TBytesEx> ReadTapBlocks(const std::string& path);

// The first block of a .tap file, which must be a 19-byte header (else
// ETapeFormatError naming the file): either that header as stored, or the
// payload of the block after it, as long as the header's data length says.
void ReadTapBlock(const std::string& path, TBytesEx& result, bool headerOnly);

// A loader tape, read once and checked whole.
struct TLoaderTape {
  // Every block, each from its flag byte to its checksum; the first is the
  // 19-byte header.
  std::vector<TBytesEx> Blocks;
  // With data: what ReadTapBlock gives without headerOnly.
  TBytesEx Payload;

  const TBytesEx& Header() const { return Blocks.front(); }
};

// Reads a loader tape, or raises the error it deserves: the file cannot be
// read, ends inside a block, does not begin with a header, or (withData)
// lacks the data block its header announces. Every export reads its loaders
// through here, so all of them accept and refuse the same files.
TLoaderTape ReadLoaderTape(const std::string& path, bool withData);
// ReadLoaderTape for its errors alone.
void CheckLoaderTape(const std::string& path, bool withData);

// Writes the TZX signature and a standard speed data block (pause 50 ms) for
// every block of the .tap file. The .tap file is read whole before the .tzx
// file is touched. With append the signature lands in the middle of an
// existing file, where it reads as a glue block.
void TapToTzx(const std::string& tapPath, const std::string& tzxPath, bool append);
// The following append one block to an existing .tzx file.
void AddPureTone(const std::string& tzxPath, std::uint16_t pulseLength, std::uint16_t pulseCount);
// Two pulses per bit, bit 7 first, in pulse-sequence blocks of at most 255
// pulses; addChecksum appends the XOR of the bytes first.
void AddPulseData(const std::string& tzxPath, std::span<const std::uint8_t> bytes, std::uint16_t zeroLength,
                  std::uint16_t oneLength, bool addChecksum);
// A pause block; a non-zero pause ends the pulse before it with an edge.
void AddPause(const std::string& tzxPath, std::uint16_t milliseconds);

// The exports. Both loader tapes are read from loaderFolder (ending in "/")
// and checked before the output is touched, so bad loaders leave an existing
// output as it was.
void SaveTapFile(const std::string& path, std::span<const std::uint8_t> screen,
                 const std::string& loaderFolder = ProgramFolder());
void SaveTzxFile(const std::string& path, std::span<const std::uint8_t> screen,
                 const std::string& loaderFolder = ProgramFolder());

// Renders pulses as 16-bit mono samples at 96 kHz into a stream, buffered;
// Flush writes out what is buffered.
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

  explicit TZXTapeWave(TFileStream& stream);

  void AddPulse(std::int32_t length);
  // Pilot tone and the two sync pulses.
  void AddLeader();
  // A whole block, leader included, from its flag byte to its checksum.
  void AddBlock(std::span<const std::uint8_t> bytes);
  void Flush();
  std::int64_t SampleCount() const { return FSampleCount; }

private:
  TFileStream& FStream;
  std::vector<std::uint16_t> FBuffer;  // little-endian samples
  std::size_t FUsed = 0;
  std::int64_t FSampleCount = 0;
};

void SaveWavFile(const std::string& path, std::span<const std::uint8_t> screen,
                 const std::string& loaderFolder = ProgramFolder());
