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
#include "io/whole_file.h"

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

// WriteExport through WriteFileAtomically: the file is written completely or
// not at all. This is the form the exports use.
void WriteExportAtomically(const std::string& path, std::string_view extension, const TWorkImage& spectrum,
                           TZxConvert& converter, TOverwrite overwrite = TOverwrite::Replace,
                           const std::string& loaderFolder = ProgramFolder());
