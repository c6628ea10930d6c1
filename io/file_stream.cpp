/*
 * Wraps a C FILE in the stream class. The constructor maps each mode to an fopen mode, refuses
 * folders, and raises a create or open error carrying strerror's text. Exact-count reads and
 * writes raise read or write errors that name the file. Close flushes and reports failure, while
 * the destructor closes without checking.
 */
#include "io/file_stream.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string Reason() { return std::strerror(errno); }

}  // namespace

TFileStream::TFileStream(const std::string& fileName, TMode mode) : FFileName(fileName) {
  const char* how = "rb";
  switch (mode) {
  // w+b creates or truncates. r+b needs an existing file, so OpenWrite fails on a missing file
  // instead of creating it.
  case TMode::Create: how = "w+b"; break;
  case TMode::OpenRead: how = "rb"; break;
  case TMode::OpenWrite:
  case TMode::OpenReadWrite: how = "r+b"; break;
  }
  FFile = std::fopen(fileName.c_str(), how);
  // fopen opens folders for reading on Linux; a folder is no file.
  if (FFile) {
    struct stat st {};
    if (fstat(fileno(FFile), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::fclose(FFile);
      FFile = nullptr;
      // Set by hand so the reason names the folder case rather than whatever fclose left in errno.
      errno = EISDIR;
    }
  }
  if (!FFile) {
    if (mode == TMode::Create)
      throw EFCreateError(fileName, Reason());
    throw EFOpenError(fileName, Reason());
  }
  // Large buffer: the tape writers emit many small values.
  std::setvbuf(FFile, nullptr, _IOFBF, 1 << 16);
}

TFileStream::~TFileStream() {
  if (FFile)
    std::fclose(FFile);
}

// The position found on entry is restored, so Size can be called mid-read without moving the
// stream.
std::int64_t TFileStream::Size() {
  const std::int64_t here = Position();
  SeekEnd();
  const std::int64_t size = Position();
  Seek(here);
  return size;
}

std::int64_t TFileStream::Position() { return std::int64_t(ftello(FFile)); }

void TFileStream::Seek(std::int64_t position) {
  if (fseeko(FFile, off_t(position), SEEK_SET) != 0)
    throw EStreamError(FFileName, "Stream seek error");
}

void TFileStream::SeekEnd() {
  if (fseeko(FFile, 0, SEEK_END) != 0)
    throw EStreamError(FFileName, "Stream seek error");
}

void TFileStream::ReadBuffer(void* buffer, std::size_t count) {
  if (Read(buffer, count) != count)
    throw EReadError(FFileName);
}

// fread may return fewer than count at end of file without any error; ReadBuffer is the caller
// that turns that into EReadError.
std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  if (count == 0)
    return 0;
  return std::fread(buffer, 1, count, FFile);
}

void TFileStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count == 0)
    return;
  if (std::fwrite(buffer, 1, count, FFile) != count)
    throw EWriteError(FFileName);
}

void TFileStream::WriteWord(std::uint16_t value) {
  const std::uint8_t bytes[2] = {std::uint8_t(value), std::uint8_t(value >> 8)};
  WriteBuffer(bytes, 2);
}

std::uint16_t TFileStream::ReadWord() {
  std::uint8_t bytes[2];
  ReadBuffer(bytes, 2);
  // Little-endian: bytes 0x34 0x12 give 0x1234, the order WriteWord writes.
  return std::uint16_t(bytes[0] | bytes[1] << 8);
}

std::int64_t TFileStream::CopyFrom(TFileStream& source, std::int64_t count) {
  // Count 0 means the whole source: it seeks to 0 and takes the size, so a 100-byte source copies
  // all 100 bytes wherever its position stood.
  if (count == 0) {
    source.Seek(0);
    count = source.Size();
  }
  // Copies in passes of up to 64 KB. For example, 150000 bytes go as 65536, 65536 and 18928.
  char buffer[1 << 16];
  for (std::int64_t left = count; left > 0;) {
    const std::size_t chunk = std::size_t(std::min<std::int64_t>(left, sizeof buffer));
    source.ReadBuffer(buffer, chunk);
    WriteBuffer(buffer, chunk);
    left -= std::int64_t(chunk);
  }
  return count;
}

void TFileStream::Close() {
  if (!FFile)
    return;
  const bool flushed = std::fflush(FFile) == 0;
  const bool closed = std::fclose(FFile) == 0;
  // Cleared before any throw, so the destructor does not close the handle again.
  FFile = nullptr;
  if (!flushed || !closed)
    throw EWriteError(FFileName);
}

void WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  TFileStream stream(path, TFileStream::TMode::Create);
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.Close();
}
