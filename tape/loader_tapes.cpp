#include "tape/loader_tapes.h"

#include <span>

#include "io/file_stream.h"
#include "tape/tape.h"

namespace {

// A whole .tap file, with the path its errors name.
struct TTapImage {
  std::string Path;
  TBytesEx Bytes;

  // count bytes from at, or the file stream's error for a short read.
  std::span<const std::uint8_t> Slice(std::size_t at, std::size_t count) const {
    const std::span<const std::uint8_t> all = Bytes;
    if (at > all.size() || all.size() - at < count)
      throw EReadError(Path);
    return all.subspan(at, count);
  }

  std::vector<TBytesEx> Blocks() const {
    std::vector<TBytesEx> blocks;
    for (std::size_t at = 0; at < Bytes.Length();) {
      const auto length = Slice(at, 2);
      const std::size_t count = std::size_t(length[0] | length[1] << 8);
      blocks.emplace_back(Slice(at + 2, count));
      at += 2 + count;
    }
    return blocks;
  }

  // The first block's 19 bytes; a file that does not begin with a header
  // block is refused by name.
  std::span<const std::uint8_t> Header() const {
    if (Bytes.Length() < 2 || (Bytes[0] | Bytes[1] << 8) != HeaderLength)
      throw ETapeFormatError(Path);
    return Slice(2, HeaderLength);
  }

  // As many bytes as the header's data length says, past the next block's
  // length word and flag byte.
  std::span<const std::uint8_t> Payload() const {
    const auto header = Header();
    const std::uint16_t dataLength = std::uint16_t(header[12] | header[13] << 8);
    return Slice(2 + HeaderLength + 3, dataLength);
  }
};

TTapImage ReadWhole(const std::string& path) {
  TFileStream stream(path, TFileStream::TMode::OpenRead);
  TTapImage image{path, {}};
  image.Bytes.SetLengthFill(std::size_t(stream.Size()), 0);
  stream.ReadBuffer(image.Bytes.Bytes.data(), image.Bytes.Length());
  return image;
}

std::string Path(const std::string& folder, std::string_view name) { return folder + std::string(name); }

}  // namespace

std::vector<TBytesEx> ReadTapBlocks(const std::string& path) { return ReadWhole(path).Blocks(); }

void ReadTapBlock(const std::string& path, TBytesEx& result, bool headerOnly) {
  const TTapImage image = ReadWhole(path);
  result.Assign(headerOnly ? image.Header() : image.Payload());
}

TLoaderTape ReadLoaderTape(const std::string& path, bool withData) {
  const TTapImage image = ReadWhole(path);
  TLoaderTape tape;
  tape.Blocks = image.Blocks();
  image.Header();
  if (withData)
    tape.Payload.Assign(image.Payload());
  return tape;
}

void CheckLoaderTape(const std::string& path, bool withData) { ReadLoaderTape(path, withData); }

TLoaderTapes ReadLoaderTapes(const std::string& folder) {
  TLoaderTapes tapes;
  tapes.Basic = ReadLoaderTape(Path(folder, BasicTapName), true);
  tapes.ScreenHeader = ReadLoaderTape(Path(folder, ScreenHeaderTapName), false);
  return tapes;
}
