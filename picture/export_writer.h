// Writing one export file, shared by the window's export and the
// command-line converter so both give the same bytes for the same screen.
#pragma once

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "colour/common.h"
#include "io/program_folder.h"

class TZxConvert;

// The formats, by extension with its dot, in lower case: ".asm", ".bin",
// ".scr" (the same 6912 bytes as ".bin"), ".png", ".tap", ".tzx", ".wav".
std::span<const std::string_view> ExportExtensions();
// True for one of them, in any letter case.
bool IsExportExtension(std::string_view extension);

// The picture as a PNG file that holds its pixels exactly: indexed when it
// has at most 256 colours (a Spectrum screen has at most 15), else 24-bit.
// Failure raises EFCreateError naming the file.
void SavePicturePng(const std::string& path, const TWorkImage& picture);

// Writes one format straight to path, created or replaced: ".png" saves the
// spectrum view; every other format is made from the converter, which must
// hold that view (TZxConvert::LoadImage(spectrum)). Tapes read their loaders
// from loaderFolder. An unknown extension raises std::invalid_argument; the
// writers raise their own errors, and what they wrote before stays.
void WriteExport(const std::string& path, std::string_view extension, const TWorkImage& spectrum, TZxConvert& converter,
                 const std::string& loaderFolder = ProgramFolder());

// An existing file that the write was told to keep.
class EFileExistsError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class TOverwrite { Replace, Keep };

// The message as it names the file at path: unchanged when it already
// quotes the path, else with "path: " in front.
std::string NamingFile(const std::string& path, const std::string& message);

// Whether path names anything the writer would have to replace: a file, a
// folder, or a link, even one whose target is gone.
bool ExportTargetExists(const std::string& path);

// Runs write on a new temporary file beside path (same folder, hidden,
// unique) and renames it over path once write has returned and the data is
// on disk. On any failure the temporary file is removed, an existing file at
// path stays as it was, and the error is raised again naming path (the
// temporary file's name replaced by path's, or path put in front). A replaced file keeps its permission bits;
// a link at path is followed, so its target is replaced. With Keep, an
// existing path raises EFileExistsError and is never replaced, even when it
// appears while write runs.
void WriteFileAtomically(const std::string& path, const std::function<void(const std::string& temporaryPath)>& write,
                         TOverwrite overwrite = TOverwrite::Replace);

// WriteExport through WriteFileAtomically: the file is written completely or
// not at all. This is the form the exports use.
void WriteExportAtomically(const std::string& path, std::string_view extension, const TWorkImage& spectrum,
                           TZxConvert& converter, TOverwrite overwrite = TOverwrite::Replace,
                           const std::string& loaderFolder = ProgramFolder());
