// Copies a file, turning every way the copy can fail into one error that
// names the paths involved.
#pragma once

#include <string>

#include "io/file_error.h"

class EFileCopyError : public EFileError {
public:
  enum class TKind {
    SourceMissing,      // "Source file does not exist: source"
    DestinationExists,  // "Destination file already exists: destination"
    CopyFailed,         // "Failed to copy "source" to "destination""
  };

  EFileCopyError(TKind kind, std::string source, std::string destination);

  TKind Kind() const noexcept { return FKind; }
  const std::string& Source() const noexcept { return FSource; }
  const std::string& Destination() const noexcept { return FDestination; }

  // Path() is the source when it is missing, else the destination; this
  // raises the same error with that one replaced.
  [[noreturn]] void RaiseFor(const std::string& path) const override;

private:
  TKind FKind;
  std::string FSource;
  std::string FDestination;
};

// Replaces an existing destination only with overwrite set. Returns true;
// every failure raises EFileCopyError. Creates no folders.
bool FileCopy(const std::string& source, const std::string& destination, bool overwrite);
