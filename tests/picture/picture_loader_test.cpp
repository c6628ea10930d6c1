/*
 * Tests for the picture loader: the FitSize arithmetic, Spectrum .scr files, how ScaleToScreen
 * crops and filters, compositing over black, every supported format, EXIF orientation, reduced
 * JPEG decoding, refusals, and damaged or partial files. Every file is made inside the test, by
 * Qt's writers, by libpng, or as crafted bytes, and written to a fresh QTemporaryDir per test.
 * ReadScaledPicture returns a TPictureLoad whose Ok, Fault, Message, Picture, Screen and Damaged
 * fields are checked. LoadScaledPicture writes into a caller's QImage and must leave it unchanged
 * on failure. Reference results come from Qt's own readers passed through ScaleToScreen.
 */
#include "picture/picture_loader.h"
#include "picture/qt_picture.h"
#include "screen/zxconvert.h"
#include "tests/picture/crafted_files.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <png.h>

#include <sys/stat.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace {

// Every successful load is a screen of exactly this size, 256 x 192.
constexpr int KWidth = 256;
constexpr int KHeight = 192;

// ---- FitSize ----------------------------------------------------------------

TEST(FitSize, CoversOrFitsTheBoxRoundingHalfToEven) {
  // One FitSize case: the source size, whether the box is covered (crop afterwards) or fitted
  // inside, and the expected size.
  struct TCase {
    int W, H;
    bool Cover;
    int OutW, OutH;
  };
  // Cover takes the larger of the two scales and fit the smaller. For 301 x 200 with cover,
  // max(256/301, 192/200) = 0.96, so 301 x 0.96 = 288.96 gives 289 and 200 gives 192. For 100 x
  // 1000 with fit, min(2.56, 0.192) = 0.192 gives 19.2, so 19. For 10000 x 1 with fit, 0.0256
  // rounds to 0, but the expected side is at least 1.
  const TCase cases[] =
      {
          {1024, 768, true, 256, 192}, {512, 512, true, 256, 256},
          {100, 50, true, 384, 192},   {301, 200, true, 289, 192},
          {1, 1, true, 256, 256},      {100, 1000, true, 256, 2560},
          {171, 128, true, 256, 192},  // 256.5 goes down to the even 256
          {173, 128, true, 260, 192},  // 259.5 goes up to the even 260
          {512, 512, false, 192, 192}, {100, 1000, false, 19, 192},
          {10000, 1, false, 256, 1},  // 0.0256 rows is still one row
      };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    // FitSize writes its result into w and h. The box it scales to is always the screen size here.
    FitSize(c.W, c.H, KWidth, KHeight, c.Cover, w, h);
    EXPECT_EQ(w, c.OutW) << c.W << "x" << c.H << " cover " << c.Cover;
    EXPECT_EQ(h, c.OutH) << c.W << "x" << c.H << " cover " << c.Cover;
  }
}

// ---- Helpers ----------------------------------------------------------------

QImage Flat(int w, int h, QColor colour, QImage::Format format = QImage::Format_ARGB32) {
  // A picture of one flat colour. The format can be changed so that grey and one-bit files can be
  // made.
  QImage picture(w, h, format);
  picture.fill(colour);
  return picture;
}

// The same seed gives the same pixels. Alpha is forced to opaque so that a screen-sized copy can
// be compared for exact equality, with no compositing over black.
QImage Noise(int w, int h, quint32 seed) {
  QRandomGenerator random(seed);
  QImage picture(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      picture.setPixel(x, y, random.generate() | 0xFF000000u);
  return picture;
}

// An empty array means the file could not be opened. Callers then write or splice an empty array
// instead of failing here.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The largest absolute difference over red, green, blue and alpha. For example, qRgb(101, 50, 25)
// against qRgb(100, 50, 25) gives 1.
int MaxChannelDifference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                   std::abs(qAlpha(a) - qAlpha(b))});
}

// Each test gets its own temporary directory, which is removed when the fixture is destroyed.
// SetUp stops the test if it could not be created.
class PictureFiles : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  QString Path(const QString& name) const { return FDir.filePath(name); }
  // With a null format Qt chooses the writer from the file name's suffix. A quality of -1 keeps
  // the writer's default.
  QString Save(const QImage& picture, const QString& name, int quality = -1) const {
    const QString path = Path(name);
    EXPECT_TRUE(picture.save(path, nullptr, quality)) << name.toStdString();
    return path;
  }

  QTemporaryDir FDir;
};

// ---- Spectrum screens -----------------------------------------------------------

// A .scr (any letter case) is screen memory: exactly 6912 bytes, kept, and
// shown as a Spectrum shows them; any other size is refused.
TEST_F(PictureFiles, ScreenFilesAreKeptAsTheyAreOrRefused) {
  // Each byte is i x 31 mod 256, so neighbouring bytes differ and any shift or reordering would
  // show.
  QByteArray screen(6912, 0);
  for (int i = 0; i < screen.size(); ++i)
    screen[i] = char(i * 31 % 256);
  // These sizes are the exact size, one byte short, one byte over, and an empty file.
  for (const qsizetype size : {6912, 6911, 6913, 0}) {
    SCOPED_TRACE(size);
    // The ".Scr" suffix in mixed case checks that the extension is matched regardless of case.
    const QString path = Path(QStringLiteral("screen%1.Scr").arg(size));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A file longer than a screen is the whole screen followed by bytes of 1.
    file.write(size <= 6912 ? screen.left(size) : screen + QByteArray(size - 6912, 1));
    file.close();
    const TPictureLoad load = ReadScaledPicture(path);
    if (size == 6912) {
      ASSERT_TRUE(load.Ok()) << load.Message.toStdString();
      // The file's bytes are kept verbatim in Screen.Bytes, beside the picture made from them.
      EXPECT_TRUE(load.Screen.Bytes == std::vector<std::uint8_t>(screen.begin(), screen.end()));
      EXPECT_EQ(load.Picture.format(), QImage::Format_ARGB32);
      // The picture must be exactly DecodeScreen's reading of the same 6912 bytes, once converted
      // by ToWorkImage.
      EXPECT_TRUE(ToWorkImage(load.Picture) ==
                  DecodeScreen(std::span(reinterpret_cast<const std::uint8_t*>(screen.constData()), 6912)));
    } else {
      EXPECT_EQ(load.Fault, TPictureFault::Unreadable);
      EXPECT_TRUE(load.Picture.isNull());
      EXPECT_TRUE(load.Screen.Bytes.empty());
      // The refusal message reports the file's actual size.
      EXPECT_EQ(load.Message,
                QStringLiteral("Not a Spectrum screen: a .scr file holds exactly 6912 bytes, this one %1").arg(size));
    }
  }
}

// ---- Scaling and cropping -----------------------------------------------------

TEST_F(PictureFiles, ScreenSizedFileIsCopiedPixelForPixel) {
  // A source already of screen size needs no scaling or cropping, so the result must match the
  // source exactly.
  const QImage source = Noise(KWidth, KHeight, 7);
  QImage target;
  LoadScaledPicture(Save(source, "screen.png"), target);
  EXPECT_EQ(target.format(), QImage::Format_ARGB32);
  EXPECT_EQ(target, source);
}

TEST_F(PictureFiles, SinglePixelFillsTheScreenWithItsColour) {
  // The target starts null and LoadScaledPicture replaces it with a full screen.
  QImage target;
  LoadScaledPicture(Save(Flat(1, 1, QColor(12, 200, 99)), "dot.png"), target);
  ASSERT_EQ(target.size(), QSize(KWidth, KHeight));
  for (int y = 0; y < KHeight; ++y)
    for (int x = 0; x < KWidth; ++x)
      ASSERT_EQ(target.pixel(x, y), qRgb(12, 200, 99)) << x << "," << y;
}

// Bands of flat colour across one axis: wherever the filter reaches only one
// band, the screen must show exactly that band, which pins the crop offset.
TEST(ScaleToScreen, CropsTheMiddleOfTheScaledPicture) {
  // ScaledSize and Offset along the banded axis are the expected cover size and crop start, with
  // Offset = (ScaledSize - screen side) / 2, rounded down. For 301 wide, (289 - 256) / 2 = 16.5
  // gives 16. For 1000 high scaled to 2560, (2560 - 192) / 2 = 1184.
  struct TCase {
    int W, H;
    bool Columns;            // bands across x, else across y
    int Band;                // band width in source pixels
    int ScaledSize, Offset;  // along the banded axis
  };
  const TCase cases[] = {
      {301, 200, true, 10, 289, 16},
      {100, 50, true, 10, 384, 64},
      {512, 512, false, 32, 256, 32},
      {100, 1000, false, 10, 2560, 1184},
  };
  // The band index taken mod 4 picks the colour, so neighbouring bands always differ.
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
  for (const auto& c : cases) {
    QImage source(c.W, c.H, QImage::Format_ARGB32);
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x)
        source.setPixel(x, y, colours[((c.Columns ? x : y) / c.Band) % 4]);
    const QImage screen = ScaleToScreen(source);
    ASSERT_EQ(screen.size(), QSize(KWidth, KHeight));

    const int sourceSize = c.Columns ? c.W : c.H;
    // Source pixels per scaled pixel. For example, 301 / 289 is about 1.04, and 100 / 384 is about
    // 0.26 when enlarging.
    const double ratio = double(sourceSize) / c.ScaledSize;
    // The filter is taken to reach 3 source pixels, widened by the ratio when shrinking, plus a
    // small margin. Lines whose source position is that close to a band edge mix two bands and are
    // skipped.
    const double reach = 3.0 * std::max(1.0, ratio) + 0.01;
    int checked = 0;
    for (int s = 0; s < (c.Columns ? KWidth : KHeight); ++s) {
      // Screen line s is scaled line s + Offset. Its centre is mapped back to a source pixel
      // coordinate. For 100 x 50, s = 0 gives 64.5 x 0.26 - 0.5, about 16.3, which lies inside
      // band 1.
      const double u = (s + c.Offset + 0.5) * ratio - 0.5;  // source position of this screen line
      // Adding 0.5 turns the pixel-centre coordinate into an edge coordinate. std::remainder then
      // gives the signed distance to the nearest multiple of Band, which is the nearest band edge.
      const double toEdge = std::abs(std::remainder(u + 0.5, double(c.Band)));
      if (toEdge <= reach)
        continue;
      const QRgb expected = colours[int((u + 0.5) / c.Band) % 4];
      const QRgb got = c.Columns ? screen.pixel(s, KHeight / 2) : screen.pixel(KWidth / 2, s);
      EXPECT_EQ(got, expected) << c.W << "x" << c.H << " at screen line " << s;
      ++checked;
    }
    // Requiring more than 40 checked lines keeps the edge skipping from leaving the test with
    // nothing to check.
    EXPECT_GT(checked, 40) << c.W << "x" << c.H;
  }
}

// One white line in three: a filter that samples without widening its kernel
// when shrinking sees only the black lines.
TEST(ScaleToScreen, ShrinkingAveragesEverySourcePixel) {
  // Lines are checked both as columns and as rows, so both axes of the filter are covered.
  for (const bool columns : {true, false}) {
    // At exactly three times the screen size the scale is 1/3 on both axes, with no crop. Each
    // screen pixel then covers one white and two black source lines.
    QImage source(3 * KWidth, 3 * KHeight, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
      for (int x = 0; x < source.width(); ++x)
        source.setPixel(x, y, (columns ? x : y) % 3 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage screen = ScaleToScreen(source);
    // The expected level is 255 / 3 = 85, and 6 allows for filter ripple. A point-sampling filter
    // would give 0 or 255 instead.
    for (const QPoint p : {QPoint(128, 96), QPoint(10, 20), QPoint(250, 180)})
      EXPECT_NEAR(qGreen(screen.pixel(p)), 85, 6) << (columns ? "columns" : "rows") << " at " << p.x() << "," << p.y();
  }
}

TEST_F(PictureFiles, PartlyTransparentPixelsAreCompositedOverBlack) {
  // The left half is half-transparent orange and the right half is white with zero alpha. This
  // checks that a fully transparent colour contributes nothing.
  QImage source(32, 24, QImage::Format_ARGB32);
  source.fill(Qt::transparent);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 16; ++x)
      source.setPixel(x, y, qRgba(200, 100, 50, 128));
  for (int y = 0; y < 24; ++y)
    for (int x = 16; x < 32; ++x)
      source.setPixel(x, y, qRgba(255, 255, 255, 0));
  QImage target;
  LoadScaledPicture(Save(source, "glass.png"), target);
  ASSERT_EQ(target.size(), QSize(KWidth, KHeight));
  // Screen x 64 falls in the left half. Compositing 200, 100, 50 at alpha 128 over black gives
  // about 100.4, 50.2 and 25.1, so a tolerance of 1 allows for rounding.
  EXPECT_LE(MaxChannelDifference(target.pixel(64, 96), qRgb(100, 50, 25)), 1);
  // The white under zero alpha must come out black.
  EXPECT_EQ(target.pixel(192, 96), qRgb(0, 0, 0));
  // After compositing every pixel must be fully opaque.
  for (int y = 0; y < KHeight; ++y)
    for (int x = 0; x < KWidth; ++x)
      ASSERT_EQ(qAlpha(target.pixel(x, y)), 255) << x << "," << y;
}

// ---- Formats ----------------------------------------------------------------

// A 1 x 1 GIF of colour index 0 followed by many frames of index 1.
QByteArray AnimatedGif(QRgb first, QRgb other, int frames) {
  // The header is a 1 x 1 logical screen whose flags declare a two-entry global colour table,
  // filled from first and other below.
  QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
  // The two palette entries are written as RGB triples: first is index 0 and other is index 1.
  for (const QRgb c : {first, other}) {
    gif += char(qRed(c));
    gif += char(qGreen(c));
    gif += char(qBlue(c));
  }
  for (int i = 0; i < frames; ++i) {
    // Each frame is a 1 x 1 image at (0, 0) with no local table and a two-byte block of LZW data.
    // Only the data byte that selects the colour index differs between the first frame and the
    // rest.
    gif += QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02", 12);
    gif += i == 0 ? QByteArray("\x44\x01\x00", 3) : QByteArray("\x4C\x01\x00", 3);
  }
  return gif + ';';
}

TEST_F(PictureFiles, EveryPictureFormatLoads) {
  // TIFF support comes from a Qt plugin, so its absence stops the test with a hint instead of
  // failing a TIFF case later.
  ASSERT_TRUE(QImageReader::supportedImageFormats().contains("tiff")) << "TIFF needs qt6-image-formats-plugins";
  const QColor colour(200, 60, 30);
  const QImage picture = Flat(32, 24, colour);
  const QImage grey = Flat(32, 24, QColor(90, 90, 90), QImage::Format_Grayscale8);
  // A white picture can be written to PBM as one bit per pixel, and white must come back exactly.
  const QImage white = Flat(32, 24, Qt::white);  // written as one bit a pixel
  // With 3000 frames and only the first in the expected colour, the result checks that the first
  // frame is what gets shown.
  ASSERT_TRUE(WriteAll(Path("anim.gif"), AnimatedGif(colour.rgb(), qRgb(0, 0, 255), 3000)));
  const QString ppm = Save(picture, "p.ppm");
  // A copy of the PPM under .pnm checks that extension too.
  ASSERT_TRUE(QFile::copy(ppm, Path("p.pnm")));
  // A PNG copied to a name without an extension must be recognised by its content.
  ASSERT_TRUE(QFile::copy(Save(picture, "noname.png"), Path("noname")));

  struct TCase {
    QString Path;
    QRgb Expected;
    int Tolerance;
  };
  // JPEG is lossy, so its cases allow 8 per channel; every other format must match exactly.
  const TCase cases[] = {
      {Save(picture, "p.png"), colour.rgb(), 0},
      {Save(picture, "p.PNG"), colour.rgb(), 0},
      {Save(picture, "p.jpg", 95), colour.rgb(), 8},
      {Save(picture, "p.jpeg", 95), colour.rgb(), 8},
      {Save(picture, "p.bmp"), colour.rgb(), 0},
      {Path("anim.gif"), colour.rgb(), 0},
      {Save(picture, "p.tif"), colour.rgb(), 0},
      {Save(picture, "p.tiff"), colour.rgb(), 0},
      {ppm, colour.rgb(), 0},
      {Path("p.pnm"), colour.rgb(), 0},
      {Save(grey, "p.pgm"), qRgb(90, 90, 90), 0},
      {Save(white, "p.pbm"), qRgb(255, 255, 255), 0},
      {Path("noname"), colour.rgb(), 0},  // no extension: known by its content
  };
  for (const auto& c : cases) {
    const TPictureLoad loaded = ReadScaledPicture(c.Path);
    ASSERT_TRUE(loaded.Ok()) << c.Path.toStdString() << ": " << loaded.Message.toStdString();
    ASSERT_EQ(loaded.Picture.size(), QSize(KWidth, KHeight));
    // Both corners and the centre are checked, so a flat fill in the wrong colour anywhere would
    // show.
    for (const QPoint p : {QPoint(0, 0), QPoint(128, 96), QPoint(255, 191)})
      EXPECT_LE(MaxChannelDifference(loaded.Picture.pixel(p), c.Expected), c.Tolerance)
          << c.Path.toStdString() << " at " << p.x() << "," << p.y();
  }
  // The dialog filter lists every accepted extension, .scr included, in this exact order.
  EXPECT_EQ(PictureFileFilter(),
            "Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.pbm *.pgm *.ppm *.pnm *.scr)");
}

// JPEG with an EXIF orientation tag, inserted right after the start marker.
QByteArray WithOrientation(const QByteArray& jpeg, int orientation) {
  // A big-endian TIFF block holding one IFD entry. Byte 19 is the low byte of that entry's value,
  // which is enough for orientations 1 to 8.
  QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00",
                  26);
  tiff[19] = char(orientation);
  // The APP1 body is the "Exif" identifier with two zero bytes, followed by the TIFF block.
  const QByteArray body = QByteArray("Exif\x00\x00", 6) + tiff;
  QByteArray segment("\xFF\xE1", 2);
  // The big-endian segment length counts its own two length bytes, hence the + 2.
  segment += char((body.size() + 2) >> 8);
  segment += char((body.size() + 2) & 0xFF);
  // The segment goes right after the two-byte start-of-image marker, before every other segment.
  return jpeg.left(2) + segment + body + jpeg.mid(2);
}

TEST_F(PictureFiles, PhotosTaggedAsTurnedAreShownUpright) {
  // Stored red left, blue right; tag 6 turns it a quarter clockwise: red on top.
  QImage stored(64, 48, QImage::Format_RGB32);
  stored.fill(qRgb(0, 0, 255));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 32; ++x)
      stored.setPixel(x, y, qRgb(255, 0, 0));
  const QString plain = Save(stored, "plain.jpg", 95);
  ASSERT_TRUE(WriteAll(Path("turned.jpg"), WithOrientation(ReadAll(plain), 6)));
  const TPictureLoad loaded = ReadScaledPicture(Path("turned.jpg"));
  ASSERT_TRUE(loaded.Ok()) << loaded.Message.toStdString();
  // Upright, the picture is 48 x 64 and scales by cover to 256 x about 341, cropped from scaled
  // row 74. Screen row 10 is source row 84 / 5.33, about 15.7, in the red half. Screen row 180 is
  // about 47.6, in the blue half.
  EXPECT_LE(MaxChannelDifference(loaded.Picture.pixel(128, 10), qRgb(255, 0, 0)), 8);
  EXPECT_LE(MaxChannelDifference(loaded.Picture.pixel(128, 180), qRgb(0, 0, 255)), 8);
}

// Large JPEGs decode at 1/2, 1/4 or 1/8 with their odd edge pixels cut; the
// screen must match the one scaled from the full decode, crop and
// orientation included. Waves show any shift of a decoded pixel.
TEST_F(PictureFiles, ReducedJpegDecodeKeepsThePicture) {
  struct TCase {
    QSize Size;
    int Orientation;  // EXIF tag, 1 = as stored
  };
  // The cases are one exact 4:3 size, one wide odd size, and an odd size under every orientation
  // from 2 to 8 except 4. Odd sides test the edge pixels that a reduced decode drops.
  const TCase cases[] = {
      {{2048, 1536}, 1}, {{3001, 1001}, 1}, {{1203, 1027}, 2}, {{1203, 1027}, 3},
      {{1203, 1027}, 5}, {{1203, 1027}, 6}, {{1203, 1027}, 7}, {{1203, 1027}, 8},
  };
  for (const auto& c : cases) {
    const int w = c.Size.width(), h = c.Size.height();
    // The table holds w + 2h values, so the largest index used, (w - 1) + 2(h - 1), is always
    // inside it.
    std::vector<int> wave(w + 2 * h);
    for (std::size_t i = 0; i < wave.size(); ++i)
      wave[i] = int(128 + 100 * std::sin(i / 13.0));
    QImage source(c.Size, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
      auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
      for (int x = 0; x < w; ++x)
        line[x] = qRgb(wave[x], wave[y], wave[x + 2 * y]);
    }
    const QString name = QStringLiteral("wave%1x%2_%3.jpg").arg(c.Size.width()).arg(c.Size.height()).arg(c.Orientation);
    ASSERT_TRUE(WriteAll(Path(name), WithOrientation(ReadAll(Save(source, "wave.jpg", 95)), c.Orientation)));
    const TPictureLoad loaded = ReadScaledPicture(Path(name));
    ASSERT_TRUE(loaded.Ok()) << loaded.Message.toStdString();
    // The reference is Qt's full-size decode with the EXIF orientation applied, scaled by the same
    // ScaleToScreen.
    QImageReader full(Path(name));
    full.setAutoTransform(true);
    const QImage reference = ScaleToScreen(full.read());
    double total = 0;
    for (int y = 0; y < KHeight; ++y)
      for (int x = 0; x < KWidth; ++x)
        total += MaxChannelDifference(loaded.Picture.pixel(x, y), reference.pixel(x, y));
    // The limit is on the mean of each pixel's largest channel difference, so small decode
    // differences pass but a misplaced crop or a wrong turn does not.
    EXPECT_LT(total / (KWidth * KHeight), 1.5) << name.toStdString();
  }
}

// ---- Refusals ---------------------------------------------------------------

TEST_F(PictureFiles, UnusableFilesLeaveTheTargetAsItWas) {
  // A valid PNG whose bytes are reused for the unknown extension, the wrong extension and the
  // header-only cases.
  const QByteArray png = ReadAll(Save(Noise(40, 30, 3), "good.png"));
  struct TCase {
    const char* Name;
    // Make creates the case's file, or other entry, only when its case runs and returns the path
    // to load.
    std::function<QString()> Make;
    TPictureFault Fault;
  };
  const TCase cases[] = {
      {"missing file", [&] { return Path("missing.png"); }, TPictureFault::NotFound},
      {"empty path", [&] { return QString(); }, TPictureFault::NotFound},
      {"folder",
       [&] {
         // A directory named like a picture must be refused as NotAFile, not read as an unknown
         // format.
         QDir(FDir.path()).mkdir("folder.png");
         return Path("folder.png");
       },
       TPictureFault::NotAFile},
      {"pipe",
       [&] {
         ::mkfifo(QFile::encodeName(Path("pipe.png")).constData(), 0600);
         return Path("pipe.png");
       },
       TPictureFault::NotAFile},
      {"link loop",
       [&] {
         // Two links pointing at each other never resolve, and the test expects NotFound for them.
         std::filesystem::create_symlink("b.png", QFile::encodeName(Path("a.png")).toStdString());
         std::filesystem::create_symlink("a.png", QFile::encodeName(Path("b.png")).toStdString());
         return Path("a.png");
       },
       TPictureFault::NotFound},
      {"text named .png",
       [&] {
         // Text with a .png suffix is refused as Unreadable. The same text with no suffix, in the
         // next case, is expected as UnknownFormat.
         WriteAll(Path("text.png"), "not a picture\n");
         return Path("text.png");
       },
       TPictureFault::Unreadable},
      {"text without extension",
       [&] {
         WriteAll(Path("text"), "not a picture\n");
         return Path("text");
       },
       TPictureFault::UnknownFormat},
      {"unknown extension",
       [&] {
         // A real PNG under an unknown suffix is still refused as UnknownFormat.
         WriteAll(Path("good.xyz"), png);
         return Path("good.xyz");
       },
       TPictureFault::UnknownFormat},
      {"43 bytes named .gif that are no GIF",
       [&] {
         // They declare an 8000 x 8000 screen: Qt's GIF reader does not
         // check the signature and would decode it.
         static const char head[] = "NOTGIF\x40\x1F\x40\x1F\0\0\0,\0\0\0\0\x40\x1F\x40\x1F\0\x02\x02\x44\x01\0;";
         // Subtracting 1 drops the literal's terminating NUL. The explicit length keeps the NULs
         // embedded in the data.
         const QByteArray bytes(head, sizeof head - 1);
         // The bytes are padded with zeros to exactly 43 bytes.
         WriteAll(Path("fake.gif"), bytes + QByteArray(43 - bytes.size(), '\0'));
         return Path("fake.gif");
       },
       TPictureFault::Unreadable},
      {"PNG named .jpg",
       [&] {
         // PNG bytes with a .jpg suffix are expected as Unreadable, not loaded, so the suffix is
         // not overridden by the content.
         WriteAll(Path("png.jpg"), png);
         return Path("png.jpg");
       },
       TPictureFault::Unreadable},
      {"zero bytes",
       [&] {
         WriteAll(Path("zero.png"), {});
         return Path("zero.png");
       },
       TPictureFault::Unreadable},
      {"header only",
       [&] {
         // The first 40 bytes keep the start of the file but none of the compressed pixel data.
         WriteAll(Path("cut.png"), png.left(40));
         return Path("cut.png");
       },
       TPictureFault::Unreadable},
      {"declares 100000 x 100000",
       [&] {
         WriteAll(Path("huge.png"), PngHeader(100000, 100000));
         return Path("huge.png");
       },
       TPictureFault::TooLarge},
  };
  // The target is copied from the same 7 x 5 picture for each case, so an earlier case cannot hide
  // a change made by a later one.
  const QImage before = Flat(7, 5, QColor(18, 52, 86));
  for (const auto& c : cases) {
    const QString path = c.Make();
    const TPictureLoad loaded = ReadScaledPicture(path);
    EXPECT_EQ(loaded.Fault, c.Fault) << c.Name << ": " << loaded.Message.toStdString();
    EXPECT_FALSE(loaded.Message.isEmpty()) << c.Name;
    EXPECT_TRUE(loaded.Picture.isNull()) << c.Name;
    QImage target = before;
    // A failed load must leave the caller's picture exactly as it was.
    LoadScaledPicture(path, target);
    EXPECT_EQ(target, before) << c.Name;
  }
}

// ---- Damaged files -------------------------------------------------------------

// The entropy-coded data of a JPEG ends at its first marker; one inside a
// comment segment (here an end marker) must not end the walk.
QByteArray WithComment(const QByteArray& jpeg, const QByteArray& text) {
  // The comment segment has the same layout as the APP1 segment above, with a big-endian length
  // that includes its two length bytes.
  QByteArray segment("\xFF\xFE", 2);
  segment += char((text.size() + 2) >> 8);
  segment += char((text.size() + 2) & 0xFF);
  return jpeg.left(2) + segment + text + jpeg.mid(2);
}

TEST_F(PictureFiles, CutOffJpegAndGifLoadWhatArrivedAndSaySo) {
  // Noise compresses poorly, so a cut at half or two thirds lands inside the scan data and not in
  // the headers.
  const QImage noise = Noise(320, 240, 5);
  const QByteArray jpeg = ReadAll(Save(noise, "noise.jpg", 90));
  QByteArray progressive;
  {
    QImageWriter writer(Path("progressive.jpg"), "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(noise));
    progressive = ReadAll(Path("progressive.jpg"));
  }
  // The comment text begins with a start marker and an end marker. A walk that stops at the first
  // end marker it sees would end inside this segment.
  const QByteArray commented = WithComment(jpeg, QByteArray("\xFF\xD8\xFF\xD9 not the end", 16));
  const QByteArray gif = BandedGif(64, 48, {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(200, 200, 0)});
  QByteArray twoFrames = gif;
  twoFrames.chop(1);  // the trailer
  // The copy leaves out the first 13 + 12 bytes and the trailer, and is appended after the first
  // copy without its trailer, so the file holds the frame twice.
  twoFrames += gif.mid(13 + 12, gif.size() - 13 - 12 - 1);
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    const char* Suffix;
    bool Damaged;
  };
  // Damaged is expected exactly when scan data was cut off. Bytes after the end marker, or a
  // marker inside a comment, do not count as damage.
  const TCase cases[] = {
      {"whole JPEG", jpeg, "jpg", false},
      {"JPEG with bytes after its end", jpeg + QByteArray(300, 'x'), "jpg", false},
      {"JPEG cut in half", jpeg.left(jpeg.size() / 2), "jpg", true},
      {"JPEG without its end marker", jpeg.left(jpeg.size() - 2), "jpg", true},
      {"whole progressive JPEG", progressive, "jpg", false},
      {"progressive JPEG cut in half", progressive.left(progressive.size() / 2), "jpg", true},
      {"JPEG with an end marker in a comment", commented, "jpg", false},
      {"cut JPEG with an end marker in a comment", commented.left(commented.size() * 2 / 3), "jpg", true},
      {"whole GIF", gif, "gif", false},
      {"GIF cut in its first frame", gif.left(gif.size() / 2), "gif", true},
      {"GIF cut in its second frame", twoFrames.left(gif.size() + 40), "gif", false},
      {"whole PNG", ReadAll(Save(noise, "noise.png")), "png", false},
  };
  for (const auto& c : cases) {
    const QString path = Path(QStringLiteral("case.") + c.Suffix);
    ASSERT_TRUE(WriteAll(path, c.Bytes)) << c.Name;
    const TPictureLoad loaded = ReadScaledPicture(path);
    ASSERT_TRUE(loaded.Ok()) << c.Name << ": " << loaded.Message.toStdString();
    EXPECT_EQ(loaded.Damaged, c.Damaged) << c.Name;
    EXPECT_EQ(loaded.Picture.size(), QSize(KWidth, KHeight)) << c.Name;
  }
  // What arrived of the GIF is shown: its top band.
  ASSERT_TRUE(WriteAll(Path("cut.gif"), gif.left(gif.size() / 2)));
  // The cut GIF still shows its first band, red at the top, and not a fill.
  EXPECT_EQ(ReadScaledPicture(Path("cut.gif")).Picture.pixel(128, 10), qRgb(200, 0, 0));
}

// ---- PNG files read in rows ------------------------------------------------------

struct TPngKind {
  // One PNG layout: a libpng colour type and bit depth, plus the optional chunks that WritePng
  // adds for it.
  const char* Name;
  int ColourType;
  int BitDepth;
  int PaletteSize = 0;                               // palette pictures; indexes past it still occur
  std::optional<png_color_16> Trans = std::nullopt;  // grey or RGB: the transparent colour
  int TransCount = 0;                                // palette: entries with an alpha value
  bool Gamma = false;                                // gAMA and cHRM chunks
};

// Writes width x height of seeded random rows in the kind's layout. With
// spellOutAlpha an RGB 16 picture with a transparent colour is written as
// the same RGBA picture, its alpha 0 exactly where that colour is.
bool WritePng(const QString& path, const TPngKind& kind, int width, int height, bool interlaced, unsigned seed,
              bool spellOutAlpha = false) {
  // The draws for palette, alphas and pixels always happen in the same order. Writing again with
  // the same seed therefore gives the same pixels, which is how the RGBA twin matches.
  std::mt19937 random(seed);
  // At least one entry, so data() is valid even for kinds without a palette or alphas.
  std::vector<png_color> palette(std::size_t(std::max(kind.PaletteSize, 1)));
  for (auto& c : palette)
    c = {png_byte(random()), png_byte(random()), png_byte(random())};
  std::vector<png_byte> alphas(std::size_t(std::max(kind.TransCount, 1)));
  for (auto& a : alphas)
    a = png_byte(random());
  const int channels = kind.ColourType == PNG_COLOR_TYPE_RGBA         ? 4
                       : kind.ColourType == PNG_COLOR_TYPE_RGB        ? 3
                       : kind.ColourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                      : 1;
  // Bits per row rounded up to whole bytes. A 37-pixel one-bit grey row is 37 bits, so 5 bytes. A
  // 37-pixel RGB 16 row is 1776 bits, so 222 bytes.
  const std::size_t rowBytes = (std::size_t(width) * channels * kind.BitDepth + 7) / 8;
  std::vector<png_byte> pixels(rowBytes * std::size_t(height));
  for (auto& b : pixels)
    b = png_byte(random());
  // Some rows of the transparent colour (all zero), so that it occurs.
  for (int y = 0; kind.Trans && y < height; y += 7)
    std::fill_n(pixels.begin() + std::ptrdiff_t(std::size_t(y) * rowBytes), rowBytes, png_byte(0));
  png_color_16 trans = kind.Trans.value_or(png_color_16{});
  std::size_t stride = rowBytes;
  int colourType = kind.ColourType;
  if (spellOutAlpha && kind.ColourType == PNG_COLOR_TYPE_RGB && kind.BitDepth == 16 && kind.Trans) {
    std::vector<png_byte> spelled;
    // Each six-byte RGB 16 pixel is followed by a 16-bit alpha: 0 where all six bytes are zero,
    // else 0xFFFF.
    for (std::size_t at = 0; at < pixels.size(); at += 6) {
      const bool clear = std::all_of(pixels.begin() + std::ptrdiff_t(at), pixels.begin() + std::ptrdiff_t(at + 6),
                                     [](png_byte b) { return b == 0; });  // the transparent colour is black
      spelled.insert(spelled.end(), pixels.begin() + std::ptrdiff_t(at), pixels.begin() + std::ptrdiff_t(at + 6));
      spelled.insert(spelled.end(), 2, clear ? 0 : 0xFF);
    }
    pixels.swap(spelled);
    // The stride grows by 8/6 for the added alpha. For example, 222 bytes become 296.
    stride = rowBytes / 6 * 8;
    colourType = PNG_COLOR_TYPE_RGBA;
  }
  // The transparent colour is written only when the layout is unchanged. The RGBA twin carries the
  // same transparency as alpha.
  const bool transColour = kind.Trans && colourType == kind.ColourType;
  std::vector<png_bytep> rows(std::size_t(height), nullptr);
  for (int y = 0; y < height; ++y)
    rows[std::size_t(y)] = pixels.data() + std::size_t(y) * stride;

  std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!file)
    return false;
  // If libpng raises an error it jumps back to the setjmp below, skipping ok = true, so the
  // function returns false after the cleanup.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    // Indexes past the palette are written too: readers must cope with them.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), kind.BitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (kind.PaletteSize > 0)
      png_set_PLTE(png, info, palette.data(), kind.PaletteSize);
    if (kind.TransCount > 0)
      png_set_tRNS(png, info, alphas.data(), kind.TransCount, nullptr);
    if (transColour)
      png_set_tRNS(png, info, nullptr, 0, &trans);
    if (kind.Gamma) {
      // A gamma and chromaticities far from sRGB make any colour correction that one reader
      // applies and the other does not show in the pixels.
      png_set_gAMA(png, info, 0.6);
      png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
    }
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    ok = true;
  }
  // The cleanup runs on both the success and the error path: first the libpng structures, then the
  // file.
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return ok;
}

// The row reader must give exactly what Qt's reader and a scale of its whole
// picture give, for every pixel layout, whole or cut off.
TEST_F(PictureFiles, PngRowsDecodeAsQtDoes) {
  const png_color_16 black{}, grey{.gray = 3};
  const TPngKind kinds[] = {
      {.Name = "grey 1", .ColourType = PNG_COLOR_TYPE_GRAY, .BitDepth = 1},
      {.Name = "grey 1 with a transparent level", .ColourType = PNG_COLOR_TYPE_GRAY, .BitDepth = 1, .Trans = black},
      {.Name = "grey 2", .ColourType = PNG_COLOR_TYPE_GRAY, .BitDepth = 2},
      {.Name = "grey 4 with a transparent level", .ColourType = PNG_COLOR_TYPE_GRAY, .BitDepth = 4, .Trans = grey},
      {.Name = "grey 8", .ColourType = PNG_COLOR_TYPE_GRAY, .BitDepth = 8},
      {.Name = "grey 8 with a transparent level", .ColourType = PNG_COLOR_TYPE_GRAY, .BitDepth = 8, .Trans = grey},
      {.Name = "grey 8 with gamma", .ColourType = PNG_COLOR_TYPE_GRAY, .BitDepth = 8, .Gamma = true},
      {.Name = "grey 16", .ColourType = PNG_COLOR_TYPE_GRAY, .BitDepth = 16},
      {.Name = "grey 16 with a transparent level", .ColourType = PNG_COLOR_TYPE_GRAY, .BitDepth = 16, .Trans = black},
      {.Name = "grey and alpha 8", .ColourType = PNG_COLOR_TYPE_GRAY_ALPHA, .BitDepth = 8},
      {.Name = "grey and alpha 16", .ColourType = PNG_COLOR_TYPE_GRAY_ALPHA, .BitDepth = 16},
      {.Name = "RGB 8", .ColourType = PNG_COLOR_TYPE_RGB, .BitDepth = 8},
      {.Name = "RGB 8 with gamma", .ColourType = PNG_COLOR_TYPE_RGB, .BitDepth = 8, .Gamma = true},
      {.Name = "RGB 8 with a transparent colour", .ColourType = PNG_COLOR_TYPE_RGB, .BitDepth = 8, .Trans = black},
      {.Name = "RGB 16", .ColourType = PNG_COLOR_TYPE_RGB, .BitDepth = 16},
      {.Name = "RGB 16 with a transparent colour", .ColourType = PNG_COLOR_TYPE_RGB, .BitDepth = 16, .Trans = black},
      {.Name = "RGBA 8", .ColourType = PNG_COLOR_TYPE_RGBA, .BitDepth = 8},
      {.Name = "RGBA 16", .ColourType = PNG_COLOR_TYPE_RGBA, .BitDepth = 16},
      {.Name = "palette 1", .ColourType = PNG_COLOR_TYPE_PALETTE, .BitDepth = 1, .PaletteSize = 2},
      {.Name = "palette 1 of one colour", .ColourType = PNG_COLOR_TYPE_PALETTE, .BitDepth = 1, .PaletteSize = 1},
      {.Name = "palette 2", .ColourType = PNG_COLOR_TYPE_PALETTE, .BitDepth = 2, .PaletteSize = 4},
      {.Name = "palette 4 with alphas",
       .ColourType = PNG_COLOR_TYPE_PALETTE,
       .BitDepth = 4,
       .PaletteSize = 16,
       .TransCount = 5},
      {.Name = "palette 8 of 200 colours with alphas",
       .ColourType = PNG_COLOR_TYPE_PALETTE,
       .BitDepth = 8,
       .PaletteSize = 200,
       .TransCount = 100},
  };

  // The seed rises for each file so every file differs. The twin reuses seed - 1 to get the same
  // pixels.
  unsigned seed = 1;
  for (const auto& kind : kinds) {
    std::vector<QSize> sizes = {QSize(37, 23), QSize(700, 300), QSize(90, 1500)};
    // Rows of colour pictures past 4 MB are decoded on a thread of their own.
    if (kind.ColourType == PNG_COLOR_TYPE_RGB || kind.ColourType == PNG_COLOR_TYPE_RGBA)
      sizes.push_back(QSize(1100, 1000));
    for (const QSize size : sizes) {
      const std::string label =
          std::string(kind.Name) + " " + std::to_string(size.width()) + "x" + std::to_string(size.height());
      const QString path = Path("kind.png");
      ASSERT_TRUE(WritePng(path, kind, size.width(), size.height(), false, seed++)) << label;
      const QByteArray whole = ReadAll(path);
      // The cuts are the whole file, the last 4 or 8 bytes of the 12-byte IEND chunk removed, and
      // half the file, which cuts into the pixel data.
      for (const qsizetype cut : {whole.size(), whole.size() - 4, whole.size() - 8, whole.size() / 2}) {
        const std::string where = label + " of " + std::to_string(cut) + " bytes";
        ASSERT_TRUE(WriteAll(path, whole.left(cut)));
        const TPictureLoad loaded = ReadScaledPicture(path);
        // The format is named explicitly, so Qt's PNG reader is used even on a cut file.
        QImageReader reader(path, "png");
        QImage decoded = reader.read();
        // Qt 6.4 reads an RGB 16 picture with a transparent colour without
        // expanding it (three channels into four, the rest of each row
        // unwritten): it is checked against its RGBA twin instead.
        if (!decoded.isNull() && kind.ColourType == PNG_COLOR_TYPE_RGB && kind.BitDepth == 16 && kind.Trans) {
          ASSERT_TRUE(WritePng(Path("twin.png"), kind, size.width(), size.height(), false, seed - 1, true));
          decoded = QImage(Path("twin.png"));
        }
        // The loader must succeed exactly when Qt's reader does.
        ASSERT_EQ(loaded.Ok(), !decoded.isNull()) << where << ": " << loaded.Message.toStdString();
        if (loaded.Ok()) {
          // When both succeed, the screen must equal ScaleToScreen of Qt's picture exactly. A PNG
          // that Qt accepts is never marked Damaged.
          EXPECT_TRUE(loaded.Picture == ScaleToScreen(decoded)) << where;
          EXPECT_FALSE(loaded.Damaged) << where;
        } else {
          // A refusal must carry Qt's own error text after the loader's prefix.
          EXPECT_EQ(loaded.Message, "Cannot read picture: Unable to read image data") << where;
        }
      }
    }
  }
  // Interlaced files go through Qt's reader.
  ASSERT_TRUE(WritePng(Path("interlaced.png"), {.Name = "RGB 8", .ColourType = PNG_COLOR_TYPE_RGB, .BitDepth = 8}, 300,
                       200, true, seed));
  const TPictureLoad loaded = ReadScaledPicture(Path("interlaced.png"));
  ASSERT_TRUE(loaded.Ok()) << loaded.Message.toStdString();
  EXPECT_TRUE(loaded.Picture == ScaleToScreen(QImage(Path("interlaced.png"))));
}

}  // namespace
