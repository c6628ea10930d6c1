/*
 * Copies a file through two file streams after checking that the source is a file and, unless
 * overwriting, that the destination is absent. Any stream error from opening, reading, writing or
 * closing becomes one copy error. That error's Path is the source when the source is missing, and
 * the destination otherwise.
 */
#include "io/files_copy.h"

#include <filesystem>
#include <system_error>

#include "io/file_stream.h"

namespace {

// Symbolic links followed; a folder is no file.
bool FileExists(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // A status error, such as a dangling link, counts as not existing.
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

using TKind = EFileCopyError::TKind;

std::string KindReason(TKind kind) {
  switch (kind) {
  case TKind::SourceMissing: return "Source file does not exist";
  case TKind::DestinationExists: return "Destination file already exists";
  case TKind::CopyFailed: break;
  }
  return "Failed to copy";
}

std::string Message(TKind kind, const std::string& source, const std::string& destination) {
  switch (kind) {
  case TKind::SourceMissing: return KindReason(kind) + ": " + source;
  case TKind::DestinationExists: return KindReason(kind) + ": " + destination;
  case TKind::CopyFailed: break;
  }
  return KindReason(kind) + " \"" + source + "\" to \"" + destination + "\"";
}

}  // namespace

// The message and Path are built from the arguments before they are moved into the fields, because
// the base is initialised first.
EFileCopyError::EFileCopyError(TKind kind, std::string source, std::string destination)
    : EFileError(Message(kind, source, destination), kind == TKind::SourceMissing ? source : destination,
                 KindReason(kind)),
      FKind(kind),
      FSource(std::move(source)),
      FDestination(std::move(destination)) {}

void EFileCopyError::RaiseFor(const std::string& path) const {
  if (FKind == TKind::SourceMissing)
    throw EFileCopyError(FKind, path, FDestination);
  throw EFileCopyError(FKind, FSource, path);
}

bool FileCopy(const std::string& source, const std::string& destination, bool overwrite) {
  if (!FileExists(source))
    throw EFileCopyError(TKind::SourceMissing, source, destination);
  if (!overwrite && FileExists(destination))
    throw EFileCopyError(TKind::DestinationExists, source, destination);
  try {
    TFileStream input(source, TFileStream::TMode::OpenRead);
    TFileStream output(destination, TFileStream::TMode::Create);
    output.CopyFrom(input, 0);
    output.Close();
  } catch (const EStreamError&) {
    throw EFileCopyError(TKind::CopyFailed, source, destination);
  }
  return true;
}
