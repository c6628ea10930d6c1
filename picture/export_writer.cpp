#include "picture/export_writer.h"

#include "io/bytes_ex.h"
#include "io/file_stream.h"
#include "io/files_copy.h"
#include "picture/qt_picture.h"
#include "screen/zxconvert.h"
#include "tape/tap.h"
#include "tape/tzx.h"
#include "tape/wav.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

namespace {

constexpr std::array<std::string_view, 7> KExtensions = {".asm", ".bin", ".scr", ".png", ".tap", ".tzx", ".wav"};

std::string Lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return result;
}

// 72 dpi. A new QImage takes the primary screen's resolution, which would
// make the file's bytes depend on the display of the process that writes it.
constexpr int PngDotsPerMeter = 2835;

QImage PngImage(const TWorkImage& picture) {
  QImage argb = ToQImage(picture);
  argb.setDotsPerMeterX(PngDotsPerMeter);
  argb.setDotsPerMeterY(PngDotsPerMeter);
  std::unordered_map<QRgb, int> index;
  QList<QRgb> table;
  bool opaque = true;
  for (int y = 0; y < argb.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      opaque = opaque && qAlpha(row[x]) == 255;
      if (table.size() <= 256 && index.emplace(row[x], int(table.size())).second)
        table.append(row[x]);
    }
  }
  if (table.size() > 256)
    return opaque ? argb.convertToFormat(QImage::Format_RGB32) : argb;
  QImage indexed(argb.size(), QImage::Format_Indexed8);
  indexed.setDotsPerMeterX(PngDotsPerMeter);
  indexed.setDotsPerMeterY(PngDotsPerMeter);
  indexed.setColorTable(table);
  for (int y = 0; y < argb.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uchar* out = indexed.scanLine(y);
    for (int x = 0; x < argb.width(); ++x)
      out[x] = uchar(index.at(row[x]));
  }
  return indexed;
}

template <typename TSave>
void SaveTape(const std::string& path, TSave save) {
  TBytesEx file;
  save(file);
  file.SaveToFile(path);
}

}  // namespace

std::span<const std::string_view> ExportExtensions() { return KExtensions; }

bool IsExportExtension(std::string_view extension) {
  const std::string lower = Lower(extension);
  return std::find(KExtensions.begin(), KExtensions.end(), lower) != KExtensions.end();
}

void SavePicturePng(const std::string& path, const TWorkImage& picture) {
  QFile file(QFile::decodeName(path.c_str()));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EFCreateError(path, file.errorString().toStdString());
  QImageWriter writer(&file, "png");
  if (!writer.write(PngImage(picture)) || !file.flush() || file.error() != QFileDevice::NoError)
    throw EWriteError(path);
  file.close();
  if (file.error() != QFileDevice::NoError)
    throw EWriteError(path);
}

void WriteExport(const std::string& path, std::string_view extension, const TWorkImage& spectrum, TZxConvert& converter,
                 const std::string& loaderFolder) {
  const std::string format = Lower(extension);
  if (format == ".png")
    SavePicturePng(path, spectrum);
  else if (format == ".asm")
    TBytesEx::FromString(converter.AsmText()).SaveToFile(path);
  else if (format == ".bin" || format == ".scr")
    converter.ScreenBytes().SaveToFile(path);
  else if (format == ".tap")
    SaveTape(path, [&](TBytesEx& file) {
      SaveTapFile(file, converter.ScreenBytes(), ReadLoaderTape(loaderFolder + std::string(BasicTapName), true));
    });
  else if (format == ".tzx")
    SaveTape(path, [&](TBytesEx& file) { SaveTzxFile(file, converter.ScreenBytes(), ReadLoaderTapes(loaderFolder)); });
  else if (format == ".wav")
    SaveTape(path, [&](TBytesEx& file) { SaveWavFile(file, converter.ScreenBytes(), ReadLoaderTapes(loaderFolder)); });
  else
    throw std::invalid_argument("Unknown export format \"" + std::string(extension) + "\"");
}

void WriteExportAtomically(const std::string& path, std::string_view extension, const TWorkImage& spectrum,
                           TZxConvert& converter, TOverwrite overwrite, const std::string& loaderFolder) {
  // Refused before anything is created.
  if (!IsExportExtension(extension))
    throw std::invalid_argument("Unknown export format \"" + std::string(extension) + "\"");
  WriteFileAtomically(
      path, [&](const std::string& temporary) { WriteExport(temporary, extension, spectrum, converter, loaderFolder); },
      overwrite);
}
