// Pictures of any shape and pixel format scaled to the screen, and the
// sizes FitSize gives for any two sides.
//
// Input: width - 1 and height - 1 (16 bits each, little-endian), a pixel
// format, a mode byte, then the bytes the pixels (and a colour table) are
// filled with, repeated.
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/qt_once.h"

#include "picture/picture_loader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

namespace {

constexpr QImage::Format KFormats[] = {
    QImage::Format_ARGB32,
    QImage::Format_RGB32,
    QImage::Format_ARGB32_Premultiplied,
    QImage::Format_RGB888,
    QImage::Format_Grayscale8,
    QImage::Format_Grayscale16,
    QImage::Format_Indexed8,
    QImage::Format_Mono,
    QImage::Format_MonoLSB,
    QImage::Format_RGB16,
    QImage::Format_RGBA8888,
    QImage::Format_RGBX64,
    QImage::Format_RGBA64,
    QImage::Format_A2RGB30_Premultiplied,
    QImage::Format_Alpha8,
    QImage::Format_RGBA32FPx4,
};

// Keeps a run quick; a side may still reach 65536 with the other at 1.
constexpr qint64 KMaxPixels = 1 << 16;

std::uint32_t Word32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void CheckFitSize(int width, int height) {
  for (const bool cover : {true, false}) {
    int w = 0, h = 0;
    FitSize(width, height, 256, 192, cover, w, h);
    FUZZ_CHECK(w >= 1 && h >= 1);
    if (cover)
      FUZZ_CHECK(w >= 256 && h >= 192 && (w == 256 || h == 192));
    else
      FUZZ_CHECK(w <= 256 && h <= 192 && (w == 256 || h == 192));
  }
}

}  // namespace

bool FuzzPictureScale(const std::uint8_t* data, std::size_t size) {
  if (size < 6)
    return false;
  fuzz::EnsureQtApplication();
  if (size >= 14)
    CheckFitSize(int(std::max<std::uint32_t>(1, Word32(data + 6) & INT_MAX)),
                 int(std::max<std::uint32_t>(1, Word32(data + 10) & INT_MAX)));

  const int width = 1 + (data[0] | data[1] << 8);
  const int height = int(std::min<qint64>(1 + (data[2] | data[3] << 8), std::max<qint64>(1, KMaxPixels / width)));
  const QImage::Format format = KFormats[data[4] % std::size(KFormats)];
  const std::uint8_t mode = data[5];
  const std::uint8_t* fill = data + 6;
  const std::size_t fillSize = size - 6;

  // One opaque colour must come out exactly as it went in.
  if (mode & 1) {
    QImage flat(width, height, QImage::Format_ARGB32);
    const QRgb colour = qRgb(fillSize > 0 ? fill[0] : 0, fillSize > 1 ? fill[1] : 0, fillSize > 2 ? fill[2] : 0);
    flat.fill(colour);
    const QImage screen = ScaleToScreen(flat);
    FUZZ_CHECK(screen.width() == 256 && screen.height() == 192);
    for (int y = 0; y < 192; ++y)
      for (int x = 0; x < 256; ++x)
        FUZZ_CHECK(screen.pixel(x, y) == colour);
    return true;
  }

  QImage picture(width, height, format);
  FUZZ_CHECK(!picture.isNull());
  if (fillSize == 0)
    picture.fill(0);
  uchar* const bits = picture.bits();
  for (qsizetype at = 0; fillSize > 0 && at < picture.sizeInBytes(); at += qsizetype(fillSize))
    std::memcpy(bits + at, fill, std::min<std::size_t>(fillSize, std::size_t(picture.sizeInBytes() - at)));
  if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono || format == QImage::Format_MonoLSB) {
    // Fewer colours than the pixels use, at times.
    QList<QRgb> table(mode >> 1);
    for (qsizetype i = 0; i < table.size(); ++i)
      table[i] = fillSize >= 4 ? Word32(fill + (4 * i) % (fillSize - 3)) : 0xFF000000u;
    picture.setColorTable(table);
  }
  const QImage screen = ScaleToScreen(picture);
  FUZZ_CHECK(screen.width() == 256 && screen.height() == 192);
  FUZZ_CHECK(screen.format() == QImage::Format_ARGB32);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x)
      FUZZ_CHECK(qAlpha(screen.pixel(x, y)) == 255);
  return true;
}

#ifdef TESSELLON_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzPictureScale(data, size);
  return 0;
}
#endif
