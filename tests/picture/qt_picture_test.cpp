/*
 * Checks that ToWorkImage and ToQImage carry pixels between QImage and TWorkImage: unchanged both
 * ways for ARGB32, converted first for other formats.
 */
#include "picture/qt_picture.h"

#include <gtest/gtest.h>

namespace {

TEST(QtPicture, PixelsCrossBothWaysUnchanged) {
  QImage picture(5, 3, QImage::Format_ARGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      picture.setPixel(x, y, qRgba(10 * x, 20 * y, x + y, 50 + 40 * x));
  const TWorkImage work = ToWorkImage(picture);
  ASSERT_EQ(work.Width(), 5);
  ASSERT_EQ(work.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(work.Pixel(x, y), TUtils::MakeColour(x + y, 20 * y, 10 * x, 50 + 40 * x)) << x << "," << y;
  const QImage back = ToQImage(work);
  EXPECT_EQ(back.format(), QImage::Format_ARGB32);
  EXPECT_EQ(back, picture);
}

TEST(QtPicture, OtherFormatsAreConvertedFirst) {
  QImage rgb(2, 2, QImage::Format_RGB888);
  rgb.fill(QColor(200, 100, 50));
  EXPECT_EQ(ToWorkImage(rgb), TWorkImage(2, 2, TUtils::MakeColour(50, 100, 200, 255)));
  // Premultiplied pixels come back with their true colour.
  QImage pre(1, 1, QImage::Format_ARGB32_Premultiplied);
  pre.fill(QColor(200, 100, 50, 128));
  const TColour c = ToWorkImage(pre).Pixel(0, 0);
  EXPECT_EQ(AlphaOf(c), 128);
  // Premultiplying 200 by 128/255 and dividing back rounds, so red may drift by 2.
  EXPECT_NEAR(RedOf(c), 200, 2);
  EXPECT_EQ(ToWorkImage(QImage()).Width(), 0);
}

}  // namespace
