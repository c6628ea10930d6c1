/*
 * Copies pixels row by row between QImage and TWorkImage, converting a QImage to ARGB32 first when
 * needed.
 */
#include "picture/qt_picture.h"

#include <cstring>

TWorkImage ToWorkImage(const QImage& image) {
  const QImage argb = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
  TWorkImage work(argb.width(), argb.height());
  // Only width * 4 bytes are copied per row, so any padding at the end of a scanline is never
  // read.
  const std::size_t rowBytes = std::size_t(work.Width()) * sizeof(TColour);
  for (int y = 0; y < work.Height(); ++y)
    std::memcpy(work.Row(y).data(), argb.constScanLine(y), rowBytes);
  return work;
}

QImage ToQImage(const TWorkImage& image) {
  QImage picture(image.Width(), image.Height(), QImage::Format_ARGB32);
  const std::size_t rowBytes = std::size_t(image.Width()) * sizeof(TColour);
  // A failed allocation leaves a null picture; there is nothing to copy into.
  if (picture.isNull())
    return picture;
  for (int y = 0; y < image.Height(); ++y)
    std::memcpy(picture.scanLine(y), image.Row(y).data(), rowBytes);
  return picture;
}
