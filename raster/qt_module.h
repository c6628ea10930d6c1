// The converter's readers and writers that need Qt or the snapshot library,
// in a module (a shared library) the converter opens only for a picture or
// an export that needs them: a plain PNG to a .scr maps no Qt at all. The
// module is built with the converter, from the same sources, so the table
// below is its whole interface.
#pragma once

#include <string>
#include <string_view>

#include "colour/common.h"
#include "io/bytes_ex.h"
#include "raster/picture_read.h"
#include "screen/conversion.h"

struct TQtModule {
  // Any readable picture on the screen (picture/picture_loader.h).
  TSourceLoad (*ReadPicture)(const std::string& path, const TFrame& frame);
  // Built-in sample n, 1 to SampleCount, on the screen.
  TWorkImage (*Sample)(int n, const TFrame& frame);
  // Every export format (picture/export_writer.h).
  TBytesEx (*ExportBytes)(const TConversion& conversion, std::string_view extension, const std::string& loaderFolder);
  void (*SavePicturePng)(const std::string& path, const TWorkImage& picture);
};

// The module's file, and the one function it exports.
constexpr const char* QtModuleFile = "libtessellon-qt.so";
constexpr const char* QtModuleEntry = "TessellonQtModule";
extern "C" const TQtModule* TessellonQtModule();
