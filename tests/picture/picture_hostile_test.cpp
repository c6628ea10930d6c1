// Hostile picture files: enormous declared sizes, truncated and corrupted
// files of every format, odd names and link tricks. Each must be refused
// quietly or load as a proper screen, and the process must stay small.
#include "picture/picture_loader.h"
#include "tests/picture/crafted_files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int KWidth = 256;
constexpr int KHeight = 192;

// Far below what a decoder would touch for any of the declared sizes here
// (100000 x 100000 is 40 GB as ARGB), far above what a refusal needs.
constexpr long KPeakMemoryBoundMB = 1536;

long PeakMemoryMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

// ---- Byte builders -----------------------------------------------------------

// File header and BITMAPINFOHEADER, then a few pixel bytes.
QByteArray BmpHeader(qint64 width, qint64 height, int bitsPerPixel) {
  QByteArray info = Le32(40) + Le32(width) + Le32(height) + Le16(1) + Le16(bitsPerPixel) + Le32(0) + Le32(0) +
                    Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
  QByteArray palette;
  if (bitsPerPixel <= 8)
    for (int i = 0; i < (1 << bitsPerPixel); ++i)
      palette += Le32(i * 0x010101);
  const int offset = 14 + info.size() + palette.size();
  const QByteArray pixels(64, '\x55');
  return "BM" + Le32(offset + pixels.size()) + Le32(0) + Le32(offset) + info + palette + pixels;
}

// A two-colour GIF: logical screen, one frame of its own size at (0, 0)
// holding a few codes of LZW data, and the trailer.
QByteArray Gif(int screenWidth, int screenHeight, int frameWidth, int frameHeight, int frameLeft = 0,
               int frameTop = 0) {
  QByteArray gif = "GIF89a" + Le16(screenWidth) + Le16(screenHeight) + QByteArray("\x80\x00\x00", 3);
  gif += QByteArray("\xC8\x3C\x1E\x00\x00\xFF", 6);  // colours 0 and 1
  gif += ',' + Le16(frameLeft) + Le16(frameTop) + Le16(frameWidth) + Le16(frameHeight) + '\0';
  gif += QByteArray("\x02\x02\x44\x01\x00", 5);  // clear, 0, end of information
  return gif + ';';
}

// Little-endian baseline TIFF: one strip of 8-bit grey.
QByteArray Tiff(qint64 width, qint64 height) {
  struct TEntry {
    int Tag, Type;
    qint64 Value;
  };
  const int dataOffset = 8 + 2 + 9 * 12 + 4;
  const TEntry entries[] = {
      {256, 4, width},      {257, 4, height}, {258, 3, 8},      {259, 3, 1},  {262, 3, 1},
      {273, 4, dataOffset}, {277, 3, 1},      {278, 4, height}, {279, 4, 64},
  };
  QByteArray tiff = QByteArray("II*\0", 4) + Le32(8) + Le16(9);
  for (const auto& e : entries)
    tiff += Le16(e.Tag) + Le16(e.Type) + Le32(1) + (e.Type == 3 ? Le16(int(e.Value)) + Le16(0) : Le32(e.Value));
  return tiff + Le32(0) + QByteArray(64, '\x80');
}

// What Qt writes for picture in format, optionally progressive for JPEG.
QByteArray Encoded(const QImage& picture, const char* format, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  if (!writer.write(picture))
    ADD_FAILURE() << "cannot write " << format << ": " << writer.errorString().toStdString();
  return bytes;
}

// The JPEG with its frame header (SOFn) claiming another size.
QByteArray WithJpegSize(QByteArray jpeg, int width, int height) {
  for (qsizetype i = 2; i + 9 < jpeg.size();) {
    const uchar marker = uchar(jpeg[i + 1]);
    if (marker >= 0xC0 && marker <= 0xC2) {
      jpeg[i + 5] = char(height >> 8);
      jpeg[i + 6] = char(height);
      jpeg[i + 7] = char(width >> 8);
      jpeg[i + 8] = char(width);
      return jpeg;
    }
    i += 2 + (uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]));
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

QImage Gradient(int w, int h) {
  QImage picture(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      picture.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x + y) * 127 / (w + h)));
  return picture;
}

// ---- The fixture ---------------------------------------------------------------

struct TOutcome {
  bool Ok = false;
  std::string Text;
};

class HostilePictures : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

  QString Write(const QString& name, const QByteArray& bytes) const {
    const QString path = FDir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << name.toStdString();
    return path;
  }

  // Loads path and checks what every outcome owes: a proper screen, or a
  // reason with no picture and the target untouched.
  static TPictureLoad Load(const QString& path, const std::string& label) {
    const TPictureLoad loaded = ReadScaledPicture(path);
    if (loaded.Ok()) {
      EXPECT_TRUE(loaded.Message.isEmpty()) << label;
      EXPECT_EQ(loaded.Picture.size(), QSize(KWidth, KHeight)) << label;
      EXPECT_EQ(loaded.Picture.format(), QImage::Format_ARGB32) << label;
    } else {
      EXPECT_FALSE(loaded.Message.isEmpty()) << label;
      EXPECT_TRUE(loaded.Picture.isNull()) << label;
      QImage target(3, 2, QImage::Format_ARGB32);
      target.fill(qRgb(18, 52, 86));
      const QImage before = target.copy();
      LoadScaledPicture(path, target);
      EXPECT_EQ(target, before) << label;
    }
    return loaded;
  }

  QTemporaryDir FDir;
};

// One small valid file of every readable family, as Qt writes them (GIF by hand).
struct TSample {
  const char* Suffix;
  QByteArray Bytes;
};

std::vector<TSample> Samples() {
  const QImage picture = Gradient(48, 32);
  const QByteArray gif = BandedGif(
      48, 32, {qRgb(0x40, 0x00, 0x80), qRgb(0x40, 0x50, 0x80), qRgb(0x40, 0xA0, 0x80), qRgb(0x40, 0xF0, 0x80)});
  return {
      {"png", Encoded(picture, "png")},
      {"jpg", Encoded(picture, "jpeg")},
      {"jpeg", Encoded(picture, "jpeg", true)},
      {"bmp", Encoded(picture, "bmp")},
      {"gif", gif},
      {"tif", Encoded(picture, "tiff")},
      {"ppm", Encoded(picture, "ppm")},
      {"pgm", Encoded(picture.convertToFormat(QImage::Format_Grayscale8), "pgm")},
      {"pbm", Encoded(picture.convertToFormat(QImage::Format_Mono), "pbm")},
  };
}

// Leaves freed heap blocks full of 0xCD, so that pixels a reader never
// writes show as such instead of as the zeros of fresh memory.
void PoisonFreedHeap() {
  for (std::size_t size = 64; size <= 1 << 16; size += size / 4) {
    auto* block = static_cast<char*>(std::malloc(size));
    std::memset(block, 0xCD, size);
    std::free(block);
  }
}

QRgb ScreenPixel(const TPictureLoad& loaded, int x, int y) {
  return loaded.Picture.isNull() ? 0 : loaded.Picture.pixel(x, y);
}

// Mean green of the top or bottom 24 rows of the screen.
int BandGreen(const TPictureLoad& loaded, bool top) {
  if (loaded.Picture.isNull())
    return -1;
  int sum = 0;
  for (int y = top ? 0 : KHeight - 24; y < (top ? 24 : KHeight); ++y)
    for (int x = 0; x < KWidth; ++x)
      sum += qGreen(loaded.Picture.pixel(x, y));
  return sum / (24 * KWidth);
}

TEST_F(HostilePictures, SamplesOfEveryFamilyLoad) {
  for (const auto& sample : Samples()) {
    const TPictureLoad loaded = Load(Write(QStringLiteral("sample.") + sample.Suffix, sample.Bytes), sample.Suffix);
    EXPECT_TRUE(loaded.Ok()) << sample.Suffix << ": " << loaded.Message.toStdString();
    // Green rises down the gradient: the picture, not a flat fill.
    EXPECT_LT(BandGreen(loaded, true) + 100, BandGreen(loaded, false)) << sample.Suffix;
  }
}

// ---- Enormous declared sizes ---------------------------------------------------

TEST_F(HostilePictures, EnormousDeclaredSizesAreRefused) {
  const QImage small = Gradient(64, 48);
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    // The exact fault where the loader itself judges the size; none where
    // the format's reader already refuses such a header.
    std::optional<TPictureFault> Fault;
  };
  const TCase cases[] = {
      {"huge.png", PngHeader(100000, 100000), TPictureFault::TooLarge},
      {"tall.png", PngHeader(1, 0x7FFFFFFF), {}},
      {"huge24.bmp", BmpHeader(100000, 100000, 24), {}},
      {"huge1.bmp", BmpHeader(100000, 100000, 1), {}},
      {"topdown.bmp", BmpHeader(100000, -100000, 32), {}},
      {"widest.bmp", BmpHeader(0x7FFFFFFF, 0x7FFFFFFF, 32), {}},
      {"huge.gif", Gif(65535, 65535, 65535, 65535), TPictureFault::TooLarge},
      // No screen size: the frames make it.
      {"hugeframe.gif", Gif(0, 0, 65535, 65535), TPictureFault::TooLarge},
      {"farframe.gif", Gif(0, 0, 100, 100, 60000, 60000), TPictureFault::TooLarge},
      {"huge.tif", Tiff(100000, 100000), TPictureFault::TooLarge},
      {"widest.tif", Tiff(0xFFFFFFFF, 0xFFFFFFFF), {}},
      {"huge.ppm", "P6\n100000 100000\n255\n" + QByteArray(64, 'x'), {}},
      {"huge.pgm", "P5 100000 100000 65535 " + QByteArray(64, 'x'), {}},
      {"huge.pbm", "P4\n100000 100000\n" + QByteArray(64, 'x'), {}},
      {"hugeascii.pbm", "P1\n100000 100000\n0 1 0 1\n", {}},
      {"widest.ppm", "P6 2147483647 2147483647 255 " + QByteArray(64, 'x'), {}},
      {"overflow.ppm", "P6 99999999999 99999999999 255 " + QByteArray(64, 'x'), {}},
      // JPEG sides stop at 65535. Decoded at 1/8 this one would fit, but
      // its few bytes cannot hold 65000 x 65000 pixels.
      {"huge.jpg", WithJpegSize(Encoded(small, "jpeg"), 65000, 65000), TPictureFault::Unreadable},
      // Progressive files keep every coefficient at full size: gigabytes.
      {"huge-progressive.jpg", WithJpegSize(Encoded(small, "jpeg", true), 65000, 65000), TPictureFault::TooLarge},
      {"large-progressive.jpg", WithJpegSize(Encoded(small, "jpeg", true), 20000, 20000), TPictureFault::TooLarge},
  };
  for (const auto& c : cases) {
    const TPictureLoad loaded = Load(Write(c.Name, c.Bytes), c.Name);
    if (c.Fault) {
      EXPECT_EQ(loaded.Fault, *c.Fault) << c.Name << ": " << loaded.Message.toStdString();
    } else {
      EXPECT_FALSE(loaded.Ok()) << c.Name;
    }
  }
  EXPECT_LT(PeakMemoryMB(), KPeakMemoryBoundMB);
}

// A progressive picture of ordinary size still loads through the check above.
TEST_F(HostilePictures, ProgressiveJpegOfOrdinarySizeLoads) {
  const TPictureLoad loaded = Load(Write("photo.jpg", Encoded(Gradient(2400, 1800), "jpeg", true)), "photo.jpg");
  ASSERT_TRUE(loaded.Ok()) << loaded.Message.toStdString();
  EXPECT_LT(BandGreen(loaded, true) + 100, BandGreen(loaded, false));
}

// ---- Truncation and corruption -------------------------------------------------

// JPEG and GIF readers show what they read of a cut-off file; the others
// must refuse one that lost any pixel data (PNG keeps its pixels when only
// the 12-byte end chunk is cut).
bool ShowsPartialFiles(const char* suffix) {
  return std::string(suffix) == "jpg" || std::string(suffix) == "jpeg" || std::string(suffix) == "gif";
}

TEST_F(HostilePictures, TruncatedFilesAreRefused) {
  for (const auto& sample : Samples()) {
    const qsizetype size = sample.Bytes.size();
    for (const qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(8), qsizetype(16), qsizetype(30), size / 4,
                                size / 2, 3 * size / 4, size - 13, size - 1}) {
      const std::string label = std::string(sample.Suffix) + " cut at " + std::to_string(cut);
      PoisonFreedHeap();
      const TPictureLoad loaded = Load(Write(QStringLiteral("cut.") + sample.Suffix, sample.Bytes.left(cut)), label);
      if (!ShowsPartialFiles(sample.Suffix) && cut < size - 12) {
        EXPECT_FALSE(loaded.Ok()) << label;
      }
    }
  }
  EXPECT_LT(PeakMemoryMB(), KPeakMemoryBoundMB);
}

TEST_F(HostilePictures, CorruptedFilesAreRefusedOrLoadWhole) {
  std::mt19937 random(20240611);
  for (const auto& sample : Samples()) {
    for (int variant = 0; variant < 60; ++variant) {
      QByteArray bytes = sample.Bytes;
      const int flips = 1 + int(random() % 8);
      for (int f = 0; f < flips; ++f)
        bytes[qsizetype(random() % bytes.size())] ^= char(1 + random() % 255);
      Load(Write(QStringLiteral("flipped.") + sample.Suffix, bytes),
           std::string(sample.Suffix) + " variant " + std::to_string(variant));
    }
  }
  EXPECT_LT(PeakMemoryMB(), KPeakMemoryBoundMB);
}

// A run-length BMP may stop early or skip pixels; those pixels must not show
// whatever memory the decoder was given.
TEST_F(HostilePictures, RunLengthBmpGapsShowTheFirstColour) {
  // 16 x 16, colours green (0) and red (1); the eight bottom rows red, then
  // the end-of-bitmap marker.
  QByteArray rle;
  for (int row = 0; row < 8; ++row)
    rle += QByteArray("\x10\x01\x00\x00", 4);
  rle += QByteArray("\x00\x01", 2);
  const QByteArray palette = Le32(0x00FF00) + Le32(0xFF0000);
  const QByteArray info = Le32(40) + Le32(16) + Le32(16) + Le16(1) + Le16(8) + Le32(1) + Le32(rle.size()) + Le32(2835) +
                          Le32(2835) + Le32(2) + Le32(0);
  const int offset = 14 + info.size() + palette.size();
  const QByteArray bmp = "BM" + Le32(offset + rle.size()) + Le32(0) + Le32(offset) + info + palette + rle;
  for (const bool cut : {false, true}) {
    const char* label = cut ? "cut in the runs" : "ended early";
    PoisonFreedHeap();
    const TPictureLoad loaded = Load(Write("rle.bmp", cut ? bmp.left(offset + 10) : bmp), label);
    ASSERT_TRUE(loaded.Ok()) << label << ": " << loaded.Message.toStdString();
    EXPECT_EQ(ScreenPixel(loaded, 128, 20), qRgb(0, 255, 0)) << label;
    EXPECT_EQ(ScreenPixel(loaded, 128, 40), qRgb(0, 255, 0)) << label;
    if (!cut) {
      EXPECT_EQ(ScreenPixel(loaded, 128, 170), qRgb(255, 0, 0)) << label;
    }
  }
}

// ---- Frames ----------------------------------------------------------------------

TEST_F(HostilePictures, GifFramesCostOnlyTheirScreen) {
  // A frame far larger than its 1 x 1 screen is cut to the screen.
  const TPictureLoad wide = Load(Write("frame.gif", Gif(1, 1, 65535, 65535)), "frame larger than the screen");
  EXPECT_TRUE(wide.Ok()) << wide.Message.toStdString();
  EXPECT_EQ(ScreenPixel(wide, 128, 96), qRgb(0xC8, 0x3C, 0x1E));
  // Only the first of 100000 frames is decoded.
  QByteArray many = Gif(1, 1, 1, 1);
  many.chop(1);
  for (int i = 0; i < 100000; ++i)
    many += ',' + Le16(0) + Le16(0) + Le16(1) + Le16(1) + QByteArray("\0\x02\x02\x4C\x01\0", 6);
  const TPictureLoad first = Load(Write("many.gif", many + ';'), "100000 frames");
  EXPECT_TRUE(first.Ok()) << first.Message.toStdString();
  EXPECT_EQ(ScreenPixel(first, 128, 96), qRgb(0xC8, 0x3C, 0x1E));
  EXPECT_LT(PeakMemoryMB(), KPeakMemoryBoundMB);
}

// ---- Names and links -------------------------------------------------------------

TEST_F(HostilePictures, OddNamesLoadNormally) {
  const QByteArray png = Encoded(Gradient(48, 32), "png");
  const QByteArray jpeg = Encoded(Gradient(48, 32), "jpeg");
  const QString names[] = {
      QStringLiteral("with spaces  and  more.png"),
      QStringLiteral("quotes 'single' \"double\" `back`.png"),
      QStringLiteral("ñandú – größe – 日本語 – 🎨.png"),
      QStringLiteral("-starts with a dash.png"),
      QStringLiteral("line\nbreak.png"),
      QStringLiteral("semi;colon & $dollar * star ? mark.png"),
      QStringLiteral("back\\slash.png"),
      QStringLiteral(".png"),
      QStringLiteral("Mixed.JpEg"),
      QStringLiteral("two.dots.jpg"),
      QStringLiteral("trailing dot."),  // no extension: read by content
  };
  for (const QString& name : names) {
    const bool isJpeg = name.endsWith("g", Qt::CaseInsensitive) && !name.endsWith("png");
    const TPictureLoad loaded = Load(Write(name, isJpeg ? jpeg : png), name.toStdString());
    EXPECT_TRUE(loaded.Ok()) << name.toStdString() << ": " << loaded.Message.toStdString();
    EXPECT_LT(BandGreen(loaded, true) + 100, BandGreen(loaded, false)) << name.toStdString();
  }
}

TEST_F(HostilePictures, LinksCountByTheirTarget) {
  namespace fs = std::filesystem;
  const QString picture = Write("picture.png", Encoded(Gradient(48, 32), "png"));
  const auto native = [](const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); };
  const fs::path dir = native(FDir.path());
  fs::create_symlink("picture.png", dir / "link.png");
  fs::create_directory_symlink("loop", dir / "loop");
  // Longer than the 40 links the kernel follows.
  fs::create_symlink("picture.png", dir / "chain0.png");
  for (int i = 1; i <= 45; ++i)
    fs::create_symlink("chain" + std::to_string(i - 1) + ".png", dir / ("chain" + std::to_string(i) + ".png"));
  struct TCase {
    QString Path;
    TPictureFault Fault;
  };
  const TCase cases[] = {
      {FDir.filePath("link.png"), TPictureFault::None},
      {FDir.filePath("chain30.png"), TPictureFault::None},
      {FDir.filePath("chain45.png"), TPictureFault::NotFound},
      {FDir.filePath("loop/loop/picture.png"), TPictureFault::NotFound},
  };
  for (const auto& c : cases) {
    const TPictureLoad loaded = Load(c.Path, c.Path.toStdString());
    EXPECT_EQ(loaded.Fault, c.Fault) << c.Path.toStdString() << ": " << loaded.Message.toStdString();
  }
  EXPECT_TRUE(QFile::exists(picture));
}

}  // namespace
