#include "io/files_copy.h"

#include <filesystem>
#include <system_error>

#include "io/file_stream.h"

namespace {

// Symbolic links followed; a folder is no file.
bool FileExists(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

bool FileCopy(const std::string& source, const std::string& destination, bool overwrite) {
  if (!FileExists(source))
    throw EFileCopyError("Source file does not exist: " + source);
  if (!overwrite && FileExists(destination))
    throw EFileCopyError("Destination file already exists: " + destination);
  try {
    TFileStream input(source, TFileStream::TMode::OpenRead);
    TFileStream output(destination, TFileStream::TMode::Create);
    output.CopyFrom(input, 0);
    output.Close();
  } catch (const EStreamError&) {
    throw EFileCopyError("Failed to copy \"" + source + "\" to \"" + destination + "\"");
  }
  return true;
}
