// The shared export writer: whole files or none, the kept and the replaced
// file, and PNG files that hold their pictures exactly.
#include "picture/export_writer.h"
#include "io/file_stream.h"
#include "picture/qt_picture.h"
#include "screen/zxconvert.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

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

TEST_F(ExportWriterTest, AWriterThatFailsHalfWayChangesNothing) {
  WriteFile(Dir / "screen.tap", "the old tape");
  std::string temporary;
  try {
    WriteFileAtomically(Path("screen.tap"), [&](const std::string& path) {
      temporary = path;
      WriteFile(path, "half a new ");
      throw EWriteError("Unable to write \"" + path + "\"");
    });
    FAIL() << "the writer's error was swallowed";
  } catch (const EWriteError& e) {
    // The message names the file the caller knows, not the temporary one.
    EXPECT_EQ(std::string(e.what()), "Unable to write \"" + Path("screen.tap") + "\"");
  }
  EXPECT_EQ(fs::path(temporary).parent_path(), Dir) << "written outside the target's folder";
  EXPECT_NE(temporary, Path("screen.tap"));
  EXPECT_EQ(ReadFile(Dir / "screen.tap"), "the old tape");
  EXPECT_EQ(EntryCount(Dir), 1u) << "the temporary file stayed";
}

TEST_F(ExportWriterTest, KeepNeverReplacesAFile) {
  WriteFile(Dir / "a.bin", "old");
  bool ran = false;
  EXPECT_THROW(WriteFileAtomically(
                   Path("a.bin"), [&](const std::string&) { ran = true; }, TOverwrite::Keep),
               EFileExistsError);
  EXPECT_FALSE(ran) << "written although the file exists";

  // A file that appears while the writer runs is kept as well.
  EXPECT_THROW(WriteFileAtomically(
                   Path("b.bin"),
                   [&](const std::string& temporary) {
                     WriteFile(temporary, "new");
                     WriteFile(Dir / "b.bin", "arrived meanwhile");
                   },
                   TOverwrite::Keep),
               EFileExistsError);
  EXPECT_EQ(ReadFile(Dir / "b.bin"), "arrived meanwhile");
  EXPECT_EQ(EntryCount(Dir), 2u);

  WriteFileAtomically(
      Path("c.bin"), [&](const std::string& t) { WriteFile(t, "new"); }, TOverwrite::Keep);
  EXPECT_EQ(ReadFile(Dir / "c.bin"), "new");
}

TEST_F(ExportWriterTest, ReplacingKeepsPermissionsAndFollowsLinks) {
  WriteFile(Dir / "screen.scr", "old");
  fs::permissions(Dir / "screen.scr", fs::perms(0640));
  WriteFileAtomically(Path("screen.scr"), [](const std::string& t) { WriteFile(t, "new"); });
  EXPECT_EQ(ReadFile(Dir / "screen.scr"), "new");
  EXPECT_EQ(fs::status(Dir / "screen.scr").permissions() & fs::perms::all, fs::perms(0640));

  // A new file gets what the umask leaves, not a temporary file's 0600.
  const mode_t mask = umask(022);
  WriteFileAtomically(Path("fresh.scr"), [](const std::string& t) { WriteFile(t, "new"); });
  umask(mask);
  EXPECT_EQ(fs::status(Dir / "fresh.scr").permissions() & fs::perms::all, fs::perms(0644));

  fs::create_directory(Dir / "real");
  WriteFile(Dir / "real/target.scr", "old");
  fs::create_symlink("real/target.scr", Dir / "link.scr");
  WriteFileAtomically(Path("link.scr"), [](const std::string& t) { WriteFile(t, "through the link"); });
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Dir / "link.scr")));
  EXPECT_EQ(ReadFile(Dir / "real/target.scr"), "through the link");
  EXPECT_EQ(EntryCount(Dir / "real"), 1u);
}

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

TEST_F(ExportWriterTest, UnknownFormatWritesNothing) {
  TWorkImage picture;
  TZxConvert converter;
  converter.LoadImage(picture);
  EXPECT_FALSE(IsExportExtension(".jpg"));
  EXPECT_TRUE(IsExportExtension(".TZX"));
  EXPECT_THROW(WriteExportAtomically(Path("screen.jpg"), ".jpg", picture, converter), std::invalid_argument);
  EXPECT_EQ(EntryCount(Dir), 0u);
}

}  // namespace
