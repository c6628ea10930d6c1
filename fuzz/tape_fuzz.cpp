// Loader tapes of any content: the readers agree with what the bytes say,
// refuse what they must with the errors the exports report, and an export
// refused for its loader leaves an existing output as it was.
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"

#include "io/file_stream.h"
#include "io/whole_file.h"
#include "tape/tap.h"
#include "tape/tzx.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

TBytes ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const TBytes& bytes) { fuzz::WriteBytes(path, bytes.data(), bytes.size()); }

// What an output holds before an export that must not touch it.
const TBytes KSentinel = {'n', 'o', 't', ' ', 't', 'o', 'u', 'c', 'h', 'e', 'd'};

// Runs an action that may raise one of the errors the tape module reports;
// any other exception escapes and ends the run as a crash.
template <typename TAction>
bool Succeeds(TAction action) {
  try {
    action();
    return true;
  } catch (const EStreamError&) {
  } catch (const ETapeFormatError&) {
  }
  return false;
}

// An export as the export writer makes it: the loaders read from folder,
// the file made in memory and written whole over path.
template <typename TSave>
void Export(const fs::path& path, TSave save) {
  TBytesEx file;
  save(file);
  WriteFileAtomically(path.string(), file);
}

// The blocks of a .tap file, from flag to checksum; nothing when the file
// ends inside one.
std::optional<std::vector<TBytes>> Blocks(const std::uint8_t* data, std::size_t size) {
  std::vector<TBytes> blocks;
  for (std::size_t at = 0; at < size;) {
    if (size - at < 2)
      return {};
    const std::size_t length = data[at] | data[at + 1] << 8;
    if (size - at - 2 < length)
      return {};
    blocks.emplace_back(data + at + 2, data + at + 2 + length);
    at += 2 + length;
  }
  return blocks;
}

}  // namespace

bool FuzzTape(const std::uint8_t* data, std::size_t size) {
  static const fs::path folder = [] {
    const fs::path tapes = fuzz::ScratchFolder() / "tapes";
    fs::create_directories(tapes);
    // The screen header the exports expect, as the build makes it.
    WriteBytes(tapes / ScreenHeaderTapName, {0x13, 0x00, 0x00, 0x03, 'S',  'c',  'r',  'e',  'e',  'n', ' ',
                                             ' ',  ' ',  ' ',  0x00, 0x1B, 0x00, 0x40, 0x00, 0x80, 0xF4});
    return tapes;
  }();
  static const TBytes screen = [] {
    TBytes bytes(ScreenLength);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = std::uint8_t(i * 7 + (i >> 8));
    return bytes;
  }();

  const fs::path loader = folder / BasicTapName;
  const std::string loaderPath = loader.string();
  fuzz::WriteBytes(loader, data, size);
  const TBytes input(data, data + size);

  // What the bytes themselves say.
  const auto blocks = Blocks(data, size);
  const bool header = size >= 2 + HeaderLength && (data[0] | data[1] << 8) == HeaderLength;
  const std::size_t dataLength = header ? data[2 + 12] | data[2 + 13] << 8 : 0;
  const std::size_t dataStart = 2 + HeaderLength + 3;  // past the next length word and flag
  const bool payload = header && size >= dataStart + dataLength;

  std::vector<TBytesEx> read;
  FUZZ_CHECK(Succeeds([&] { read = ReadTapBlocks(loaderPath); }) == blocks.has_value());
  if (blocks) {
    FUZZ_CHECK(read.size() == blocks->size());
    for (std::size_t i = 0; i < read.size(); ++i)
      FUZZ_CHECK(read[i].Bytes == (*blocks)[i]);
  }

  TBytesEx block;
  FUZZ_CHECK(Succeeds([&] { ReadTapBlock(loaderPath, block, true); }) == header);
  if (header)
    FUZZ_CHECK(block.Bytes == TBytes(data + 2, data + 2 + HeaderLength));
  FUZZ_CHECK(Succeeds([&] { ReadTapBlock(loaderPath, block, false); }) == payload);
  if (payload)
    FUZZ_CHECK(block.Bytes == TBytes(data + dataStart, data + dataStart + dataLength));

  const bool loaderOk = blocks && header && payload;
  FUZZ_CHECK(Succeeds([&] { CheckLoaderTape(loaderPath, false); }) == (blocks && header));
  FUZZ_CHECK(Succeeds([&] { CheckLoaderTape(loaderPath, true); }) == loaderOk);

  // The .tzx conversion of what was read.
  TBytes tzx = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
  if (blocks) {
    for (const TBytes& b : *blocks) {
      tzx.insert(tzx.end(), {0x10, 50, 0, std::uint8_t(b.size()), std::uint8_t(b.size() >> 8)});
      tzx.insert(tzx.end(), b.begin(), b.end());
    }
    TTape tape;
    TapToTzx(read, tape, false);
    FUZZ_CHECK(TzxBytes(tape).Bytes == tzx);
  }

  // The exports with this loader: whole, or refused with the output untouched.
  const fs::path tap = folder / "export.tap";
  WriteBytes(tap, KSentinel);
  const std::string loaders = folder.string() + "/";
  FUZZ_CHECK(Succeeds([&] {
               Export(tap, [&](TBytesEx& file) { SaveTapFile(file, screen, ReadLoaderTape(loaderPath, true)); });
             }) == loaderOk);
  const TBytes tapOut = ReadBytes(tap);
  if (loaderOk) {
    FUZZ_CHECK(tapOut.size() == size + 6937);
    FUZZ_CHECK(std::equal(input.begin(), input.end(), tapOut.begin()));
  } else {
    FUZZ_CHECK(tapOut == KSentinel);
  }

  const fs::path tzxExport = folder / "export.tzx";
  WriteBytes(tzxExport, KSentinel);
  FUZZ_CHECK(Succeeds([&] {
               Export(tzxExport, [&](TBytesEx& file) { SaveTzxFile(file, screen, ReadLoaderTapes(loaders)); });
             }) == loaderOk);
  const TBytes tzxOut = ReadBytes(tzxExport);
  if (loaderOk)
    FUZZ_CHECK(tzxOut.size() > tzx.size() && std::equal(tzx.begin(), tzx.end(), tzxOut.begin()));
  else
    FUZZ_CHECK(tzxOut == KSentinel);
  return loaderOk;
}

#ifdef TESSELLON_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzTape(data, size);
  return 0;
}
#endif
