// A file stream with the failure messages the exports report: errors that
// name the file for opening and creating, "Stream read error" and
// "Stream write error" for short reads and refused writes; every error
// carries the stream's file (io/file_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "io/file_error.h"

class TFileStream {
public:
  enum class TMode {
    Create,  // create, or cut an existing file to zero length
    OpenRead,
    OpenWrite,  // an existing file, for writing
    OpenReadWrite,
  };

  TFileStream(const std::string& fileName, TMode mode);
  ~TFileStream();
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  const std::string& FileName() const { return FFileName; }
  std::int64_t Size();
  std::int64_t Position();
  void Seek(std::int64_t position);
  void SeekEnd();

  // Exactly count bytes, or EReadError.
  void ReadBuffer(void* buffer, std::size_t count);
  // Up to count bytes; the number read.
  std::size_t Read(void* buffer, std::size_t count);
  void WriteBuffer(const void* buffer, std::size_t count);
  void WriteByte(std::uint8_t value) { WriteBuffer(&value, 1); }
  void WriteWord(std::uint16_t value);
  std::uint16_t ReadWord();
  // Copies count bytes from the source's position; count 0 copies the whole
  // source from its start. A short source raises EReadError. Returns the
  // number of bytes copied.
  std::int64_t CopyFrom(TFileStream& source, std::int64_t count);

  // Flushes and closes; a write the file system refuses on the way raises
  // EWriteError. The destructor closes quietly.
  void Close();

private:
  std::string FFileName;
  std::FILE* FFile = nullptr;
};

// Creates the file at path (or cuts it to zero length), writes bytes to it
// and closes it, raising the stream's errors.
void WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes);
