// .tap images: blocks of a 16-bit length followed by flag, payload and
// checksum.
#include <algorithm>

#include "io/file_stream.h"
#include "io/files_copy.h"
#include "tape/tzx.h"

namespace {

constexpr std::uint8_t CodeType = 3;
constexpr std::uint16_t ScreenParam2 = 32768;

// Loader tapes are small: each is read whole in one go and taken apart in
// memory, where a short read fails as the file stream's would.
TBytesEx ReadWhole(const std::string& path) {
  TFileStream stream(path, TFileStream::TMode::OpenRead);
  TBytesEx image;
  image.SetLengthFill(std::size_t(stream.Size()), 0);
  stream.ReadBuffer(image.Bytes.data(), image.Length());
  return image;
}

std::span<const std::uint8_t> Slice(std::span<const std::uint8_t> image, std::size_t at, std::size_t count) {
  if (at > image.size() || image.size() - at < count)
    throw EReadError();
  return image.subspan(at, count);
}

std::vector<TBytesEx> BlocksOf(std::span<const std::uint8_t> image) {
  std::vector<TBytesEx> blocks;
  for (std::size_t at = 0; at < image.size();) {
    const auto length = Slice(image, at, 2);
    const std::size_t count = std::size_t(length[0] | length[1] << 8);
    blocks.emplace_back(Slice(image, at + 2, count));
    at += 2 + count;
  }
  return blocks;
}

// The first block's 19 bytes; a file that does not begin with a header
// block is refused by name.
std::span<const std::uint8_t> HeaderOf(std::span<const std::uint8_t> image, const std::string& path) {
  if (image.size() < 2 || (image[0] | image[1] << 8) != HeaderLength)
    throw ETapeFormatError(path);
  return Slice(image, 2, HeaderLength);
}

// As many bytes as the header's data length says, past the next block's
// length word and flag byte.
std::span<const std::uint8_t> PayloadOf(std::span<const std::uint8_t> image, const std::string& path) {
  const auto header = HeaderOf(image, path);
  const std::uint16_t dataLength = std::uint16_t(header[12] | header[13] << 8);
  return Slice(image, 2 + HeaderLength + 3, dataLength);
}

}  // namespace

std::uint8_t TapeChecksum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t b : bytes)
    sum ^= b;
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

void TZXTapeScreen::SaveHeaderToTap(const std::string& path, bool append) {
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
  if (append)
    stream.SeekEnd();
  stream.WriteWord(HeaderLength);
  stream.WriteBuffer(header.data(), header.size());
  stream.Close();
}

void TZXTapeScreen::SaveToTap(const std::string& path, std::span<const std::uint8_t> screen, bool append) {
  SaveHeaderToTap(path, append);
  Data.Bytes.Assign(screen);
  Data.AppendToTap(path);
}

std::vector<TBytesEx> ReadTapBlocks(const std::string& path) { return BlocksOf(ReadWhole(path)); }

void ReadTapBlock(const std::string& path, TBytesEx& result, bool headerOnly) {
  const TBytesEx image = ReadWhole(path);
  result.Assign(headerOnly ? HeaderOf(image, path) : PayloadOf(image, path));
}

TLoaderTape ReadLoaderTape(const std::string& path, bool withData) {
  const TBytesEx image = ReadWhole(path);
  TLoaderTape tape;
  tape.Blocks = BlocksOf(image);
  HeaderOf(image, path);
  if (withData)
    tape.Payload.Assign(PayloadOf(image, path));
  return tape;
}

void CheckLoaderTape(const std::string& path, bool withData) { ReadLoaderTape(path, withData); }

void SaveTapFile(const std::string& path, std::span<const std::uint8_t> screen, const std::string& loaderFolder) {
  const std::string basic = loaderFolder + std::string(BasicTapName);
  CheckLoaderTape(basic, true);
  FileCopy(basic, path, true);
  TZXTapeScreen().SaveToTap(path, screen, true);
}
