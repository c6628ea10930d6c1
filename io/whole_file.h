// Writing a file whole or not at all: the new bytes go to a temporary file
// beside the target, which replaces the target only once it is complete
// (and, when asked, on disk). POSIX.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "io/file_error.h"

// "The file "path" already exists": an existing file the write was told to keep.
class EFileExistsError : public TRaisedFor<EFileExistsError, EFileError> {
public:
  explicit EFileExistsError(std::string path, std::string reason = "already exists")
      : TRaisedFor("The file \"" + path + "\" " + reason, path, reason) {}
};

enum class TOverwrite { Replace, Keep };

// Whether the write waits for the disk. The rename alone keeps the file whole
// or absent for every reader and for a killed process; waiting for the disk
// also carries it through a power cut, at the price of the disk's time (a
// .wav is megabytes). The window waits, as saving a document does; the
// converter, like the build tools it runs beside, waits only when asked.
enum class TDurability { OnDisk, Written };

// The message as it names the file at path: unchanged when it already
// quotes the path, else with "path: " in front.
std::string NamingFile(const std::string& path, const std::string& message);

// Whether path names anything the writer would have to replace: a file, a
// folder, or a link, even one whose target is gone.
bool ExportTargetExists(const std::string& path);

// Runs write on a new temporary file beside path (same folder, hidden,
// unique) and renames it over path once write has returned and, with
// OnDisk, the data is on disk. On any failure the temporary file is removed and an existing
// file at path stays as it was; a file error about the temporary file is
// raised again about path (EFileError::RaiseFor), any other error passes
// unchanged. A replaced file keeps its permission bits; a link at path is
// followed, so its target is replaced. With Keep, an existing path raises
// EFileExistsError and is never replaced, even when it appears while write
// runs.
void WriteFileAtomically(const std::string& path, const std::function<void(const std::string& temporaryPath)>& write,
                         TOverwrite overwrite = TOverwrite::Replace, TDurability durability = TDurability::OnDisk);
// The same for bytes made beforehand.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         TOverwrite overwrite = TOverwrite::Replace, TDurability durability = TDurability::OnDisk);
