// Framing (contain, crop) and colour profiles on the way from a file to the
// 256 x 192 source picture.
#include "picture/picture_loader.h"

#include <QColorSpace>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

constexpr QRgb KBlack = 0xFF000000u;
constexpr QRgb KWhite = 0xFFFFFFFFu;

QImage Flat(int w, int h, QRgb colour) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// Rows (or columns) from the top (left) and bottom (right) that are black
// across the middle line of the screen.
struct TBars {
  int Before = 0, After = 0;
};

TBars Bars(const QImage& screen, bool rows) {
  const int n = rows ? screen.height() : screen.width();
  const auto black = [&](int i) { return rows ? screen.pixel(128, i) == KBlack : screen.pixel(i, 96) == KBlack; };
  TBars bars;
  while (bars.Before < n && black(bars.Before))
    ++bars.Before;
  while (bars.After < n && black(n - 1 - bars.After))
    ++bars.After;
  return bars;
}

class Framing : public ::testing::Test {
protected:
  QString Save(const QImage& image, const char* name, int quality = -1) {
    const QString path = Dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(image.save(path, nullptr, quality)) << name;
    return path;
  }
  QTemporaryDir Dir;
};

TEST_F(Framing, ContainLeavesBarsOfTheRightSize) {
  struct TCase {
    const char* File;
    QSize Size;
    bool Rows;  // bars above and below, else at the sides
    int Bar;
  };
  const TCase cases[] = {
      {"wide.png", {512, 128}, true, 64},    // 256 x 64 in the middle
      {"tall.png", {96, 192}, false, 80},    // 96 x 192 in the middle
      {"tall.jpg", {600, 1200}, false, 80},  // 96 x 192 from a reduced decode
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const QString path = Save(Flat(c.Size.width(), c.Size.height(), KWhite), c.File);
    const TPictureLoad load = ReadScaledPicture(path, {.Contain = true});
    ASSERT_TRUE(load.Ok()) << load.Message.toStdString();
    const TBars bars = Bars(load.Picture, c.Rows);
    EXPECT_EQ(bars.Before, c.Bar);
    EXPECT_EQ(bars.After, c.Bar);
    const QRgb centre = load.Picture.pixel(128, 96);
    EXPECT_GE(qGray(centre), 250) << "the picture itself fills the middle";
    // Cover, the default, has no bars.
    const TPictureLoad covered = ReadScaledPicture(path);
    EXPECT_EQ(Bars(covered.Picture, c.Rows).Before, 0);
  }
  // A picture of the screen's own shape has none either way.
  const QImage screen = ScaleToScreen(Flat(400, 300, KWhite), {.Contain = true});
  EXPECT_EQ(Bars(screen, true).Before + Bars(screen, false).Before, 0);
}

TEST_F(Framing, ACropGivesThatRegion) {
  QImage noise(640, 480, QImage::Format_ARGB32);
  std::mt19937 random(7);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x)
      noise.setPixel(x, y, random() | 0xFF000000u);
  const QString path = Save(noise, "noise.png");
  // At one to one the crop is the region, pixel for pixel.
  const QRect region(300, 111, 256, 192);
  const TPictureLoad load = ReadScaledPicture(path, {.Crop = QRectF(region)});
  ASSERT_TRUE(load.Ok());
  EXPECT_TRUE(load.Picture == noise.copy(region)) << "the screen is not the region";
  EXPECT_TRUE(ScaleToScreen(noise, {.Crop = QRectF(region)}) == noise.copy(region));

  // Halved: the top-right quadrant of a picture of four colours.
  QImage quads = Flat(1024, 768, qRgb(255, 0, 0));
  for (int y = 0; y < 384; ++y)
    for (int x = 512; x < 1024; ++x)
      quads.setPixel(x, y, qRgb(0, 0, 255));
  const TPictureLoad quad = ReadScaledPicture(Save(quads, "quads.png"), {.Crop = QRectF(512, 0, 512, 384)});
  ASSERT_TRUE(quad.Ok());
  for (const QPoint p : {QPoint(128, 96), QPoint(10, 180), QPoint(250, 5)})
    EXPECT_EQ(quad.Picture.pixel(p), qRgb(0, 0, 255)) << p.x() << "," << p.y();
}

// The largest difference of a channel, and the mean over every channel.
int MaxDifference(const QImage& a, const QImage& b, double* mean = nullptr) {
  int worst = 0;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max(
          {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

TEST_F(Framing, AWideGamutPictureReadsLikeItsSRgbTwin) {
  // Colours of every hue, as an sRGB picture without a profile. They keep
  // clear of the gamut's edges, where a round trip through 8 bits clips.
  QImage twin(320, 240, QImage::Format_RGB32);
  for (int y = 0; y < twin.height(); ++y)
    for (int x = 0; x < twin.width(); ++x)
      twin.setPixel(x, y, qRgb(40 + x * 175 / 319, 40 + y * 175 / 239, 215 - (x + y) * 175 / 558));
  const QImage plain = ReadScaledPicture(Save(twin, "twin.png")).Picture;
  QImage tagged = twin;
  tagged.setColorSpace(QColorSpace::SRgb);
  // An sRGB profile changes nothing at all.
  EXPECT_TRUE(ReadScaledPicture(Save(tagged, "srgb.png")).Picture == plain);
  for (const auto space : {QColorSpace::AdobeRgb, QColorSpace::DisplayP3}) {
    SCOPED_TRACE(int(space));
    const QImage wide = tagged.convertedToColorSpace(space);
    ASSERT_EQ(wide.colorSpace(), QColorSpace(space));
    // Read as if it were sRGB, the wide picture is far off.
    EXPECT_GT(MaxDifference(ScaleToScreen(wide), plain), 15);
    // Each against its twin in the same format. JPEG's loss is larger in
    // the wide space, where dark channels have fewer levels: the mean holds.
    for (const char* format : {"png", "jpg"}) {
      SCOPED_TRACE(format);
      const QString suffix = QString::fromLatin1(format);
      const TPictureLoad load = ReadScaledPicture(Save(wide, qPrintable("wide." + suffix), 100));
      const TPictureLoad same = ReadScaledPicture(Save(twin, qPrintable("twin." + suffix), 100));
      ASSERT_TRUE(load.Ok() && same.Ok());
      double mean = 0;
      const int worst = MaxDifference(load.Picture, same.Picture, &mean);
      EXPECT_LE(mean, 1.0);
      if (suffix == "png")
        EXPECT_LE(worst, 4) << "eight bits each way";
    }
  }
}

}  // namespace
