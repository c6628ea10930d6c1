/*
 * Turns a conversion's result into the bytes of one export file and writes them. PicturePng
 * encodes a picture through PngImage, which picks an indexed or a 32-bit layout; ExportBytes first
 * tries the plain formats, then makes PNG from the Spectrum view and a snapshot from the screen
 * memory. WriteExport runs inside WriteFileAtomically: a plain format writes itself to the
 * temporary file, and any other is made in memory first. SavePicturePng writes straight to its
 * path instead.
 */
#include "picture/export_writer.h"

#include "io/file_stream.h"
#include "picture/qt_picture.h"
#include "tape/snapshot.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <stdexcept>
#include <unordered_map>

namespace {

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
      // Each colour gets the index of its first appearance. Collecting stops once a 257th colour
      // is appended, so a table size above 256 means the picture cannot be indexed.
      if (table.size() <= 256 && index.emplace(row[x], int(table.size())).second)
        table.append(row[x]);
    }
  }
  // With more than 256 colours, a picture whose alphas are all 255 drops its alpha channel so the
  // PNG stores plain RGB; any transparency keeps ARGB.
  if (table.size() > 256)
    return opaque ? argb.convertToFormat(QImage::Format_RGB32) : argb;
  QImage indexed(argb.size(), QImage::Format_Indexed8);
  // A new image again takes the screen's resolution, so it is set here too.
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

}  // namespace

TBytesEx PicturePng(const TWorkImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(PngImage(picture)))
    throw std::runtime_error("The picture cannot be encoded as PNG: " + writer.errorString().toStdString());
  return TBytesEx(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

void SavePicturePng(const std::string& path, const TWorkImage& picture) {
  const TBytesEx png = PicturePng(picture);
  QFile file(QFile::decodeName(path.c_str()));
  // Truncate rewrites an existing file in place; a failure part way leaves it cut short.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EFCreateError(path, file.errorString().toStdString());
  if (file.write(reinterpret_cast<const char*>(png.Bytes.data()), qint64(png.Length())) != qint64(png.Length()) ||
      !file.flush())
    throw EWriteError(path);
  // Closing can still fail on buffered data, so the device error is checked afterwards.
  file.close();
  if (file.error() != QFileDevice::NoError)
    throw EWriteError(path);
}

TBytesEx ExportBytes(const TConversion& conversion, std::string_view extension, const std::string& loaderFolder) {
  if (auto plain = PlainExportBytes(conversion, extension, loaderFolder))
    return std::move(*plain);
  const std::string format = LowerExtension(extension);
  if (format == ".png")
    return PicturePng(conversion.Spectrum);
  // .z80 picks the Z80 snapshot layout; otherwise Sna.
  return SnapshotBytes(conversion.Screen.Bytes, format == ".z80" ? TSnapshotFormat::Z80 : TSnapshotFormat::Sna);
}

void WriteExport(const std::string& path, const TConversion& conversion, std::string_view extension,
                 const std::string& loaderFolder, TOverwrite overwrite) {
  WriteFileAtomically(
      path,
      [&](const std::string& temporary) {
        // False means the format is not a plain one. A throw from ExportBytes leaves the target
        // untouched.
        if (!WritePlainExport(temporary, conversion, extension, loaderFolder))
          WriteNewFile(temporary, ExportBytes(conversion, extension, loaderFolder).Bytes);
      },
      overwrite);
}
