// .tap images: blocks of a 16-bit length followed by flag, payload and
// checksum.
#include <algorithm>

#include "screen/file_stream.h"
#include "tape/files_copy.h"
#include "tape/tzx.h"

namespace {

constexpr std::uint8_t CodeType = 3;
constexpr std::uint16_t ScreenParam2 = 32768;

}  // namespace

std::uint8_t TapeChecksum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t b : bytes) sum ^= b;
  return sum;
}

void TZXTapeData::AppendToTap(const std::string& path) {
  Flag = DataFlag;
  Checksum = std::uint8_t(Flag ^ TapeChecksum(Bytes));
  TFileStream stream(path, TFileStream::TMode::OpenWrite);
  stream.SeekEnd();
  stream.WriteWord(std::uint16_t(Bytes.Length() + 2));
  stream.WriteByte(Flag);
  Bytes.SaveToStream(stream);
  stream.WriteByte(Checksum);
  stream.Close();
}

void TZXTapeScreen::SetName(std::string_view name) {
  FileName.fill(' ');
  std::copy_n(name.begin(), std::min(name.size(), FileName.size()), FileName.begin());
}

std::array<std::uint8_t, HeaderLength> TZXTapeScreen::HeaderBytes() const {
  std::array<std::uint8_t, HeaderLength> bytes{};
  bytes[0] = Flag;
  bytes[1] = DataType;
  std::copy(FileName.begin(), FileName.end(), bytes.begin() + 2);
  const std::uint16_t words[3] = {DataLength, Param1, Param2};
  for (int i = 0; i < 3; ++i) {
    bytes[12 + 2 * i] = std::uint8_t(words[i]);
    bytes[13 + 2 * i] = std::uint8_t(words[i] >> 8);
  }
  bytes[18] = Checksum;
  return bytes;
}

void TZXTapeScreen::SaveToTap(const std::string& path, std::span<const std::uint8_t> screen, bool append) {
  SetName("Screen");
  Param1 = ScreenAddress;
  // The header always announces a whole screen.
  DataLength = ScreenLength;
  DataType = CodeType;
  Flag = HeaderFlag;
  Param2 = ScreenParam2;
  auto header = HeaderBytes();
  Checksum = TapeChecksum(std::span(header).first(HeaderLength - 1));
  header.back() = Checksum;

  TFileStream stream(path, append ? TFileStream::TMode::OpenWrite : TFileStream::TMode::Create);
  if (append) stream.SeekEnd();
  stream.WriteWord(HeaderLength);
  stream.WriteBuffer(header.data(), header.size());
  stream.Close();

  Data.Bytes.Assign(screen);
  Data.AppendToTap(path);
}

std::vector<TBytesEx> ReadTapBlocks(const std::string& path) {
  TFileStream stream(path, TFileStream::TMode::OpenRead);
  const std::int64_t size = stream.Size();
  std::vector<TBytesEx> blocks;
  while (stream.Position() < size) {
    TBytesEx& block = blocks.emplace_back();
    block.SetLengthFill(stream.ReadWord(), 0);
    stream.ReadBuffer(block.Bytes.data(), block.Length());
  }
  return blocks;
}

void ReadTapBlock(const std::string& path, TBytesEx& result, bool headerOnly) {
  TFileStream stream(path, TFileStream::TMode::OpenRead);
  std::uint8_t length[2] = {};
  if (stream.Read(length, 2) != 2 || (length[0] | length[1] << 8) != HeaderLength)
    throw ETapeFormatError("Tape file does not begin with a header block: " + path);
  std::array<std::uint8_t, HeaderLength> header;
  stream.ReadBuffer(header.data(), header.size());
  if (headerOnly) {
    result.Assign(header);
    return;
  }
  const std::uint16_t dataLength = std::uint16_t(header[12] | header[13] << 8);
  // The next block's length word and flag byte.
  std::uint8_t skipped[3];
  stream.ReadBuffer(skipped, 3);
  TBytesEx payload;
  payload.SetLengthFill(dataLength, 0);
  stream.ReadBuffer(payload.Bytes.data(), payload.Length());
  result = std::move(payload);
}

void CheckLoaderTape(const std::string& path, bool withData) {
  ReadTapBlocks(path);
  TBytesEx block;
  ReadTapBlock(path, block, true);
  if (withData) ReadTapBlock(path, block, false);
}

void SaveTapFile(const std::string& path, std::span<const std::uint8_t> screen, const std::string& loaderFolder) {
  const std::string basic = loaderFolder + std::string(BasicTapName);
  CheckLoaderTape(basic, true);
  FileCopy(basic, path, true);
  TZXTapeScreen().SaveToTap(path, screen, true);
}
