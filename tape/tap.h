// .tap tape images: blocks of a 16-bit length followed by flag, payload and
// checksum. The screen as the .tap export writes it: the BASIC loader, the
// screen's header block and its 6912 bytes as a data block.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "io/bytes_ex.h"
#include "tape/loader_tapes.h"
#include "tape/tape.h"

// One data block: flag, payload, checksum.
struct TZXTapeData {
  std::uint8_t Flag = 0;
  TBytesEx Bytes;
  std::uint8_t Checksum = 0;

  // Sets the flag to 255 and the checksum, then appends the block to the
  // tape.
  void AppendToTap(TTape& tape);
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
  // Appends the screen's code header (6912 bytes at 16384), then the screen
  // as its data block.
  void SaveToTap(TTape& tape, std::span<const std::uint8_t> screen);
  // The first half of SaveToTap: fills the screen's code header and appends
  // its block alone, as ScreenHeader.tap holds it.
  void SaveHeaderToTap(TTape& tape);
  // The 19 header bytes as stored on tape, flag to checksum.
  std::array<std::uint8_t, HeaderLength> HeaderBytes() const;
};

// The .tap file of a tape. Only standard data blocks have a place in it;
// any other block raises std::invalid_argument.
TBytesEx TapBytes(const TTape& tape);

// The .tap export: file becomes the blocks of Basic.tap, unchanged, then
// the screen's header and data blocks.
void SaveTapFile(TBytesEx& file, std::span<const std::uint8_t> screen, const TLoaderTape& basic);
