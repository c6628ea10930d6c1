/*
 * Turns a converted screen into export file contents chosen by extension, compared
 * case-insensitively. PlainExportBytes builds the whole file in memory, while WritePlainExport
 * streams WAV output to disk and writes the other formats in one piece.
 */
#include "raster/export_files.h"

#include "io/file_stream.h"
#include "screen/zxconvert.h"
#include "tape/tap.h"
#include "tape/tzx.h"
#include "tape/wav.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace {

// The set IsExportExtension accepts; png, z80 and sna are handled outside this file.
constexpr std::array<std::string_view, 9> KExtensions = {".asm", ".bin", ".scr", ".png", ".tap",
                                                         ".tzx", ".wav", ".z80", ".sna"};

}  // namespace

std::string LowerExtension(std::string_view extension) {
  std::string result(extension);
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return result;
}

std::span<const std::string_view> ExportExtensions() { return KExtensions; }

bool IsExportExtension(std::string_view extension) {
  const std::string lower = LowerExtension(extension);
  return std::find(KExtensions.begin(), KExtensions.end(), lower) != KExtensions.end();
}

std::optional<TBytesEx> PlainExportBytes(const TConversion& conversion, std::string_view extension,
                                         const std::string& loaderFolder) {
  const std::string format = LowerExtension(extension);
  const TBytesEx& screen = conversion.Screen;
  TBytesEx file;
  // These formats return no bytes, while an extension outside every branch throws.
  if (format == ".png" || format == ".z80" || format == ".sna")
    return std::nullopt;
  if (format == ".asm")
    file = TBytesEx::FromString(AsmText(screen));
  else if (format == ".bin" || format == ".scr")
    file = screen;
  else if (format == ".tap")
    SaveTapFile(file, screen, ReadLoaderTape(loaderFolder + std::string(BasicTapName), true));
  else if (format == ".tzx")
    SaveTzxFile(file, screen, ReadLoaderTapes(loaderFolder));
  else if (format == ".wav")
    SaveWavFile(file, screen, ReadLoaderTapes(loaderFolder));
  else
    throw std::invalid_argument("Unknown export format \"" + std::string(extension) + "\"");
  // For .bin and .scr this is the screen's bytes unchanged.
  return file;
}

bool WritePlainExport(const std::string& path, const TConversion& conversion, std::string_view extension,
                      const std::string& loaderFolder) {
  // WAV is streamed piece by piece rather than built in memory. The header returned once streaming
  // ends is written at offset 0.
  if (LowerExtension(extension) == ".wav") {
    const TLoaderTapes loaders = ReadLoaderTapes(loaderFolder);
    TFileStream stream(path, TFileStream::TMode::Create);
    const TWavHeader header = StreamWavFile(conversion.Screen, loaders, [&stream](std::span<const std::uint8_t> piece) {
      stream.WriteBuffer(piece.data(), piece.size());
    });
    stream.Seek(0);
    stream.WriteBuffer(header.data(), header.size());
    stream.Close();
    return true;
  }
  const std::optional<TBytesEx> file = PlainExportBytes(conversion, extension, loaderFolder);
  // False only for png, z80 and sna, since unknown extensions throw in PlainExportBytes.
  if (!file)
    return false;
  WriteNewFile(path, file->Bytes);
  return true;
}
