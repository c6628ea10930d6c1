/*
 * Builds the .tap export and turns a tape into .tap bytes. SaveTapFile copies the BASIC loader's
 * blocks into a TTape as standard data. TZXTapeScreen::SaveToTap then fills in a code header,
 * works out its checksum and appends it, and its TZXTapeData appends the screen with flag 255 and
 * its own checksum. TapBytes finally writes each block behind its 16-bit little-endian length,
 * refusing any block that is not standard data.
 */
#include "tape/tap.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::uint8_t CodeType = 3;
constexpr std::uint16_t ScreenParam2 = 32768;

void AddStandardData(TTape& tape, TBytesEx bytes) { tape.Blocks.emplace_back(TStandardData{std::move(bytes)}); }

}  // namespace

void TZXTapeData::AppendToTap(TTape& tape) {
  Flag = DataFlag;
  // XOR can be taken in any order, so folding the flag into the payload's sum gives the sum of the
  // whole block: flag 255 with a payload XOR of 0x0F gives 0xF0.
  Checksum = std::uint8_t(Flag ^ TapeChecksum(Bytes));
  TBytesEx block;
  block.Bytes.reserve(Bytes.Length() + 2);
  block.Bytes.push_back(Flag);
  block.Append(Bytes);
  block.Bytes.push_back(Checksum);
  AddStandardData(tape, std::move(block));
}

void TZXTapeScreen::SetName(std::string_view name) {
  FileName.fill(' ');
  // The fill leaves spaces in every slot the copy does not reach, so "Screen" becomes "Screen"
  // plus four spaces, and an 11-character name loses its last character.
  std::copy_n(name.begin(), std::min(name.size(), FileName.size()), FileName.begin());
}

std::array<std::uint8_t, HeaderLength> TZXTapeScreen::HeaderBytes() const {
  std::array<std::uint8_t, HeaderLength> bytes{};
  bytes[0] = Flag;
  bytes[1] = DataType;
  std::copy(FileName.begin(), FileName.end(), bytes.begin() + 2);
  // Words are stored low byte first at bytes 12 to 17, DataLength first: 6912 (0x1B00) becomes
  // 0x00, 0x1B.
  const std::uint16_t words[3] = {DataLength, Param1, Param2};
  for (int i = 0; i < 3; ++i) {
    bytes[12 + 2 * i] = std::uint8_t(words[i]);
    bytes[13 + 2 * i] = std::uint8_t(words[i] >> 8);
  }
  bytes[18] = Checksum;
  return bytes;
}

void TZXTapeScreen::SaveHeaderToTap(TTape& tape) {
  SetName("Screen");
  Param1 = ScreenAddress;
  // The header always announces a whole screen.
  DataLength = ScreenLength;
  DataType = CodeType;
  Flag = HeaderFlag;
  Param2 = ScreenParam2;
  auto header = HeaderBytes();
  // The checksum covers the flag through the last parameter byte, 18 bytes. HeaderBytes copied the
  // old Checksum field into the last slot, so the fresh value has to be written there afterwards.
  Checksum = TapeChecksum(std::span(header).first(HeaderLength - 1));
  header.back() = Checksum;
  AddStandardData(tape, TBytesEx(header));
}

void TZXTapeScreen::SaveToTap(TTape& tape, std::span<const std::uint8_t> screen) {
  SaveHeaderToTap(tape);
  // Assign replaces the previous bytes, so a second SaveToTap on the same object does not grow the
  // data block.
  Data.Bytes.Assign(screen);
  Data.AppendToTap(tape);
}

TBytesEx TapBytes(const TTape& tape) {
  TBytesEx file;
  for (const TTapeBlock& block : tape.Blocks) {
    const auto* data = std::get_if<TStandardData>(&block);
    if (!data)
      throw std::invalid_argument("A .tap file holds standard data blocks only");
    // The stored length counts the flag and the checksum: the screen's 6912 bytes make 6914
    // (0x1B02), written as 0x02, 0x1B.
    const auto length = std::uint16_t(data->Bytes.Length());
    file.Bytes.push_back(std::uint8_t(length));
    file.Bytes.push_back(std::uint8_t(length >> 8));
    file.Append(data->Bytes);
  }
  return file;
}

void SaveTapFile(TBytesEx& file, std::span<const std::uint8_t> screen, const TLoaderTape& basic) {
  TTape tape;
  // The loader's blocks go in as stored, checksums included, with no recomputation.
  for (const TBytesEx& block : basic.Blocks)
    AddStandardData(tape, block);
  TZXTapeScreen().SaveToTap(tape, screen);
  file = TapBytes(tape);
}
