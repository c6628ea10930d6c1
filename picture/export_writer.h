// Writing one export file, shared by the window's export and the
// command-line converter so both give the same bytes for the same screen.
// An export is made from a conversion's result: its screen memory and its
// "ZX Spectrum" view (screen/conversion.h), never from an encoder that has
// to be kept in step with a view.
#pragma once

#include <string>
#include <string_view>

#include "colour/common.h"
#include "io/bytes_ex.h"
#include "io/whole_file.h"
#include "raster/export_files.h"
#include "screen/conversion.h"

// The picture as a PNG file that holds its pixels exactly: indexed when it
// has at most 256 colours (a Spectrum screen has at most 15), else 24-bit.
TBytesEx PicturePng(const TWorkImage& picture);
// PicturePng written to path. Failure raises EFCreateError naming the file.
void SavePicturePng(const std::string& path, const TWorkImage& picture);

// The file of one format (extension in any letter case), made in memory:
// ".png" from the conversion's Spectrum view, every other format from its
// Screen. The tapes read their loader tapes from loaderFolder (ending in
// "/"), raising their errors, which name the loader. An unknown extension
// raises std::invalid_argument.
TBytesEx ExportBytes(const TConversion& conversion, std::string_view extension, const std::string& loaderFolder);

// ExportBytes written to path whole or not at all (WriteFileAtomically):
// nothing is created when the bytes cannot be made.
void WriteExport(const std::string& path, const TConversion& conversion, std::string_view extension,
                 const std::string& loaderFolder, TOverwrite overwrite);
