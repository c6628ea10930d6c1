// The shared export writer: PNG files that hold their pictures exactly, and
// formats refused before anything is written.
#include "picture/export_writer.h"
#include "io/file_stream.h"
#include "io/program_folder.h"
#include "picture/qt_picture.h"
#include "picture/sample_pictures.h"
#include "screen/zxconvert.h"
#include "tape/loader_tapes.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::size_t EntryCount(const fs::path& folder) {
  return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class ExportWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/tessellon-export-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    Dir = name;
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Path(const char* name) const { return (Dir / name).string(); }

  fs::path Dir;
};

TEST_F(ExportWriterTest, PngHoldsThePictureExactly) {
  TWorkImage few, many;
  for (int y = 0; y < TWorkImage::ScreenHeight; ++y)
    for (int x = 0; x < TWorkImage::ScreenWidth; ++x) {
      few.SetPixel(x, y, SpectrumColour((x / 8 + y / 8) % 8, y >= 96));
      many.SetPixel(x, y, TUtils::MakeColour(std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), 255));
    }
  const struct {
    const char* Name;
    const TWorkImage& Picture;
  } cases[] = {{"few.png", few}, {"many.png", many}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SavePicturePng(Path(c.Name), c.Picture);
    const QImage read(QString::fromStdString(Path(c.Name)));
    ASSERT_EQ(read.size(), QSize(256, 192));
    const QImage expected = ToQImage(c.Picture);
    int wrong = 0;
    for (int y = 0; y < 192; ++y)
      for (int x = 0; x < 256; ++x)
        wrong += read.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(wrong, 0);
  }
  // A Spectrum screen goes out as an indexed picture, a fraction of 24-bit.
  EXPECT_EQ(QImage(QString::fromStdString(Path("few.png"))).format(), QImage::Format_Indexed8);
}

// Each format is made from the conversion: the screen memory for all but
// the picture, the "ZX Spectrum" view for the picture.
TEST_F(ExportWriterTest, EveryFormatComesFromTheConversion) {
  const TConversion conversion = Convert(ToWorkImage(SamplePicture(1)), {});
  const TBytesEx& screen = conversion.Screen;
  const std::string loaders = LoaderFolder();
  EXPECT_EQ(ExportBytes(conversion, ".bin", loaders), screen);
  EXPECT_EQ(ExportBytes(conversion, ".SCR", loaders), screen);
  EXPECT_EQ(ExportBytes(conversion, ".asm", loaders), TBytesEx::FromString(AsmText(screen)));
  for (const char* tape : {".tap", ".tzx", ".wav"}) {
    const TBytesEx file = ExportBytes(conversion, tape, loaders);
    // The screen's bytes lie whole in the tape images; the sound holds them as pulses.
    const bool holdsScreen =
        std::search(file.Bytes.begin(), file.Bytes.end(), screen.Bytes.begin(), screen.Bytes.end()) != file.Bytes.end();
    EXPECT_EQ(holdsScreen, std::string(tape) == ".tap") << tape;
  }
  const TBytesEx png = ExportBytes(conversion, ".png", loaders);
  const QImage read = QImage::fromData(png.Bytes.data(), int(png.Length()), "png");
  EXPECT_EQ(ToWorkImage(read), conversion.Spectrum);

  WriteExport(Path("screen.scr"), conversion, ".scr", loaders, TOverwrite::Replace);
  std::ifstream file(Path("screen.scr"), std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(TBytesEx::FromString(written), screen);

  // A loader tape that is missing stops a tape before anything is written.
  EXPECT_THROW(WriteExport(Path("screen.tap"), conversion, ".tap", Path("none/"), TOverwrite::Replace), EFOpenError);
  EXPECT_FALSE(fs::exists(Path("screen.tap")));
}

TEST_F(ExportWriterTest, UnknownFormatWritesNothing) {
  const TConversion conversion = Convert(TWorkImage(), {});
  EXPECT_FALSE(IsExportExtension(".jpg"));
  EXPECT_TRUE(IsExportExtension(".TZX"));
  EXPECT_THROW(WriteExport(Path("screen.jpg"), conversion, ".jpg", LoaderFolder(), TOverwrite::Replace),
               std::invalid_argument);
  EXPECT_EQ(EntryCount(Dir), 0u);
}

}  // namespace
