// Reading .tap files, and the two loader tapes every tape export carries:
// Basic.tap (the BASIC loader) and ScreenHeader.tap (the header block ahead
// of the screen). Loader tapes are small: each is read whole in one go and
// taken apart in memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "io/bytes_ex.h"
#include "io/file_error.h"

constexpr std::string_view BasicTapName = "Basic.tap";
constexpr std::string_view ScreenHeaderTapName = "ScreenHeader.tap";

// "Tape file does not begin with a header block: path": a tape file whose
// blocks are not what the exports need.
class ETapeFormatError : public TRaisedFor<ETapeFormatError, EFileError> {
public:
  explicit ETapeFormatError(std::string path, std::string reason = "Tape file does not begin with a header block")
      : TRaisedFor(reason + ": " + path, path, reason) {}
};

// Every block of a .tap file, each from its flag byte to its checksum. A
// file that cannot be opened raises EFOpenError; one that ends inside a
// block, "Stream read error".
std::vector<TBytesEx> ReadTapBlocks(const std::string& path);

// The first block of a .tap file, which must be a 19-byte header (else
// ETapeFormatError naming the file): either that header as stored, or the
// payload of the block after it, as long as the header's data length says.
// result changes only when the read succeeds.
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

// Both loader tapes, as the .tzx and .wav exports read them.
struct TLoaderTapes {
  TLoaderTape Basic;         // with its data
  TLoaderTape ScreenHeader;  // its header
};

// Basic.tap, then ScreenHeader.tap, from folder (ending in "/").
TLoaderTapes ReadLoaderTapes(const std::string& folder);
