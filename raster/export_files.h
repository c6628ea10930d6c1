// The export formats, and the files among them made without Qt or the
// snapshot library: the screen's bytes, its assembler text and its tapes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/bytes_ex.h"
#include "screen/conversion.h"

// The formats, by extension with its dot, in lower case: ".asm", ".bin",
// ".scr" (the same 6912 bytes as ".bin"), ".png", ".tap", ".tzx", ".wav",
// and the 48K snapshots ".z80" and ".sna" (tape/snapshot.h).
std::span<const std::string_view> ExportExtensions();
// True for one of them, in any letter case.
bool IsExportExtension(std::string_view extension);
// The extension in lower case.
std::string LowerExtension(std::string_view extension);

// The file of one format (extension in any letter case) made from the
// conversion's Screen; nothing for ".png", ".z80" and ".sna", which
// picture/export_writer.h makes. The tapes read their loader tapes from
// loaderFolder (ending in "/"), raising their errors, which name the
// loader. An unknown extension raises std::invalid_argument.
std::optional<TBytesEx> PlainExportBytes(const TConversion& conversion, std::string_view extension,
                                         const std::string& loaderFolder);
// The same file written to path, the .wav streamed as it is rendered rather
// than held whole; false, creating nothing, for the formats it does not make.
bool WritePlainExport(const std::string& path, const TConversion& conversion, std::string_view extension,
                      const std::string& loaderFolder);
