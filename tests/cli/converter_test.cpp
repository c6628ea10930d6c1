// tessellon-convert run as a process: its files against the conversion and
// the shared writer called directly, its messages and exit statuses.
#include "colour/palettes.h"
#include "io/program_folder.h"
#include "picture/export_writer.h"
#include "picture/picture_loader.h"
#include "picture/qt_picture.h"
#include "picture/sample_pictures.h"
#include "raster/adjust.h"
#include "screen/conversion.h"
#include "screen/method_choice.h"
#include "screen/methods.h"
#include "screen/zxconvert.h"

#include <QColor>
#include <QColorSpace>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string KConverter = TESSELLON_BINARY_DIR "/bin/tessellon-convert";

struct TRun {
  int Status = -1;  // the exit status; 128 + n when killed by signal n
  std::string Out, Err;
};

// Reads the whole file as raw bytes; a missing or unreadable file yields an empty string, which
// the tests treat as no output.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the bytes in binary mode, replacing any existing file; the stream is a temporary, so it
// is flushed and closed before the call returns.
void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Splits text at newlines without keeping them, so "x\ny\n" gives {"x", "y"} and an empty text
// gives no lines; this lets tests count stderr messages exactly.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // Each pass takes the text from `from` up to the next newline, then moves past it; for "x\ny\n"
  // the newlines at 1 and 3 leave `from` at 4, the text's size, so no empty last line is added.
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(text.substr(from, end - from));
  // Keeps a last line that has no closing newline.
  if (from < text.size())
    lines.push_back(text.substr(from));
  return lines;
}

// Lists the bare names of a folder's entries, sorted so they compare with a literal list whatever
// order the filesystem returns; directory_iterator throws if the folder does not exist.
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the converter in folder with stdout and stderr captured; fileLimit
// caps the size of any file it writes (RLIMIT_FSIZE).
TRun RunConverter(const std::vector<std::string>& args, const fs::path& folder, const std::string& program = KConverter,
                  std::optional<rlim_t> fileLimit = std::nullopt,
                  const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  // The capture files sit inside folder and are removed after reading, so they never show in the
  // folder listings the tests check; folder must be absolute, because the child opens them after
  // changing into it.
  const fs::path out = folder / ".run-out", err = folder / ".run-err";
  // The child sets itself up and execs the program; the parent only waits and collects.
  const pid_t pid = fork();
  if (pid == 0) {
    // Relative input and output arguments are resolved against folder; status 127 marks a child
    // that could not start.
    if (chdir(folder.c_str()) != 0)
      _exit(127);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child's stdout and stderr now go to the capture files, not the test's own output.
    dup2(o, STDOUT_FILENO);
    dup2(e, STDERR_FILENO);
    // No display of any kind: the converter must not need one.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
      unsetenv(name);
    // Applied after the display variables are cleared, so a caller's environment can still set one
    // of them again.
    for (const auto& [name, value] : environment)
      setenv(name.c_str(), value.c_str(), 1);
    // The limit is set in the child only, as both soft and hard value, so the test process itself
    // still writes freely.
    if (fileLimit) {
      const rlimit limit{*fileLimit, *fileLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // argv[0] is the program path; the list ends with the null pointer execv requires.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails, giving status 127.
    _exit(127);
  }
  int status = 0;
  // The capture files are complete only once the child has ended.
  waitpid(pid, &status, 0);
  TRun run;
  // A normal exit gives its own code; a death by signal n becomes 128 + n, which keeps it apart
  // from the statuses 0, 1 and 2 the tests expect.
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Out = ReadFile(out);
  run.Err = ReadFile(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

// The in-process source that the tests compare with what the converter makes of the argument
// "sample:n".
TWorkImage SampleSource(int n) { return ToWorkImage(SamplePicture(n)); }

// Loads a picture through the window's scaled reader; a failed load is recorded as a failure but
// the empty picture is still returned, so the test goes on and the comparison that follows fails
// too.
TWorkImage FileSource(const fs::path& path) {
  const TPictureLoad loaded = ReadScaledPicture(QString::fromStdString(path.string()));
  EXPECT_TRUE(loaded.Ok()) << path;
  return ToWorkImage(loaded.Picture);
}

// Options as a trace line.
std::string Shown(const std::vector<std::string>& options) {
  // Each option is followed by a space, so {"--tone", "2"} shows as "--tone 2 ".
  std::string shown;
  for (const auto& o : options)
    shown += o + " ";
  return shown;
}

// The bytes the window's export writes for this source and these settings.
std::string Expected(const TWorkImage& source, const TConversionSettings& settings, const std::string& extension,
                     const fs::path& scratch) {
  // Converts in process, then writes through the shared export path with Replace, so a leftover
  // expected file in scratch never blocks the write; the file is read back and deleted.
  const TConversion conversion = Convert(source, settings);
  const fs::path path = scratch / ("expected" + extension);
  WriteExport(path.string(), conversion, extension, LoaderFolder(), TOverwrite::Replace);
  std::string bytes = ReadFile(path);
  fs::remove(path);
  return bytes;
}

// A photograph-like 300 x 200 picture: gradients in every channel.
void WriteTestPicture(const fs::path& path) {
  // Each channel ramps in its own way, so scaling, cropping and adjustments all change the result:
  // red runs 0 to 255 across (x = 150 gives 150 * 255 / 299 = 127), green 0 to 255 down, blue
  // wraps every 256 steps of x + y.
  QImage picture(300, 200, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, qRgb(x * 255 / 299, y * 255 / 199, (x + y) % 256));
  // An ASSERT inside a void helper ends only the helper; the calling test carries on after the
  // failure is recorded.
  ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
}

// Each test gets a fresh folder of its own under /tmp, with a scratch folder inside for expected
// files and loader logs.
class ConverterTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place and creates the folder, so name then holds the real
    // path.
    char name[] = "/tmp/tessellon-cli-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    Dir = name;
    // Scratch lies inside Dir so TearDown removes it too; Files leaves it out of listings.
    Scratch = Dir / ".scratch";
    fs::create_directory(Scratch);
  }
  void TearDown() override {
    std::error_code error;
    // Owner permissions are restored first so remove_all can enter and empty the folder; errors go
    // into the error code, so cleanup never throws.
    fs::permissions(Dir, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(Dir, error);
  }
  // The folder's files, without the test's own scratch folder.
  std::vector<std::string> Files(const fs::path& folder) {
    auto names = FolderNames(folder);
    // std::erase removes every element equal to the scratch folder's name from the vector.
    std::erase(names, ".scratch");
    return names;
  }
  // A copy of the converter alone in Dir/lonely, without the loader tapes and
  // the module beside the built one; empty where it cannot be copied.
  fs::path LonelyConverter() {
    // The copy sits in a folder of its own, so nothing found beside the built converter is beside
    // it.
    const fs::path lonely = Dir / "lonely";
    fs::create_directory(lonely);
    std::error_code error;
    // A failed copy sets the error code instead of throwing, and the empty path returned tells the
    // caller to skip.
    fs::copy_file(KConverter, lonely / "tessellon-convert", error);
    return error ? fs::path() : lonely / "tessellon-convert";
  }

  fs::path Dir, Scratch;
};

TEST_F(ConverterTest, EveryFormatMatchesTheSharedWriter) {
  // The settings mirror the options below: luna is taken as palette 4, and the screen type stays
  // 0.
  const TConversionSettings settings{.Palette = 4, .ScreenType = 0, .Tone = 2, .Tune = 80, .Technique = 5};
  const std::vector<std::string> options{"--palette", "luna", "--tone", "2", "--tune", "80", "--technique", "5"};
  const TWorkImage source = SampleSource(3);
  // One run per export format, each output under its own name in Dir, so all of them remain for
  // the checks after the loop.
  for (const auto extension : ExportExtensions()) {
    SCOPED_TRACE(std::string(extension));
    const std::string output = "screen" + std::string(extension);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"sample:3", output});
    const TRun run = RunConverter(args, Dir);
    // The first failed run stops the whole test and prints what the converter wrote to stderr.
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::string written = ReadFile(Dir / output);
    EXPECT_FALSE(written.empty());
    // Comparing with == under EXPECT_TRUE reports only the message below, not the two binary
    // contents.
    EXPECT_TRUE(written == Expected(source, settings, std::string(extension), Scratch))
        << "differs from the shared writer";
  }
  // Both the .scr and the .bin outputs exist by now, and both must hold the same 6912 bytes, the
  // screen file size given in the converter's own error message.
  EXPECT_EQ(ReadFile(Dir / "screen.scr"), ReadFile(Dir / "screen.bin"));
  EXPECT_EQ(ReadFile(Dir / "screen.scr").size(), 6912u);
}

// A .scr INPUT is exported as it is in every format, whatever the options,
// until --convert-scr converts the picture it shows.
TEST_F(ConverterTest, AScreenFileKeepsItsBytesUnlessConverted) {
  // A full-size screen of varying bytes, so that a conversion of it can be told from the raw file,
  // as the last check requires.
  std::string screen(6912, '\0');
  for (std::size_t i = 0; i < screen.size(); ++i)
    screen[i] = char(i * 7919 % 251);
  WriteFile(Dir / "picture.scr", screen);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(screen.data()), screen.size());
  // The reference export is built from the raw bytes with KeptScreen, with no settings at all.
  const TConversion kept = KeptScreen(bytes, nullptr);
  for (const auto extension : ExportExtensions()) {
    SCOPED_TRACE(std::string(extension));
    const std::string output = "kept" + std::string(extension);
    // The palette and tone given here must have no effect, since the output is compared with the
    // KeptScreen export.
    const TRun run = RunConverter({"--palette", "luna", "--tone", "3", "picture.scr", output}, Dir);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const TBytesEx expected = ExportBytes(kept, extension, LoaderFolder());
    EXPECT_TRUE(ReadFile(Dir / output) == std::string(expected.Bytes.begin(), expected.Bytes.end()));
  }
  // The .bin export of a kept screen is the input file's bytes unchanged.
  EXPECT_EQ(ReadFile(Dir / "kept.bin"), screen);

  const TRun run = RunConverter({"--convert-scr", "--tone", "3", "picture.scr", "converted.bin"}, Dir);
  ASSERT_EQ(run.Status, 0) << run.Err;
  // With --convert-scr the screen is decoded to a picture and converted like any source; only the
  // tone is set, so the other settings stay at their defaults.
  const TConversion converted = Convert(DecodeScreen(bytes), {.Tone = 3});
  EXPECT_TRUE(ReadFile(Dir / "converted.bin") ==
              std::string(converted.Screen.Bytes.begin(), converted.Screen.Bytes.end()));
  EXPECT_NE(ReadFile(Dir / "converted.bin"), screen);
}

TEST_F(ConverterTest, OptionsReachTheConversion) {
  struct TCase {
    std::vector<std::string> Options;
    TConversionSettings Settings;
  };
  // Each case pairs options with the settings they must produce; names match in any letter case, a
  // value may follow "=" or come as the next argument, and when --target bw comes before
  // --screen-type 2 the result is screen type 2.
  const TCase cases[] = {
      {{}, {}},
      {{"--palette", "SPECTRUM", "--tone", "4", "--tune", "200"}, {.Palette = 3, .Tone = 4, .Tune = 200}},
      {{"--palette=Firelight", "--target", "bw", "--technique=3"}, {.Palette = 5, .ScreenType = 1, .Technique = 3}},
      {{"--palette", "mOnO", "--screen-type", "3", "--tone", "0"}, {.Palette = 0, .ScreenType = 3, .Tone = 0}},
      {{"--target", "bw", "--screen-type", "2", "--tone", "3", "--tune", "0"}, {.ScreenType = 2, .Tone = 3, .Tune = 0}},
  };
  const TWorkImage source = SampleSource(7);
  for (const TCase& c : cases) {
    SCOPED_TRACE(Shown(c.Options));
    std::vector<std::string> args = c.Options;
    // --force lets each case replace the out.bin left by the one before.
    args.insert(args.end(), {"--force", "sample:7", "out.bin"});
    const TRun run = RunConverter(args, Dir);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(ReadFile(Dir / "out.bin") == Expected(source, c.Settings, ".bin", Scratch));
  }
}

// Each method's screen, single and in a batch of two workers, is the
// method's own bytes for that source and palette.
TEST_F(ConverterTest, EachMethodWritesItsOwnScreen) {
  // hub[4] stands for luna below, matching the palette number 4 used for luna elsewhere in this
  // file.
  TPaletteHub hub;
  AddBuiltinPalettes(hub);
  struct TCase {
    std::vector<std::string> Options;
    TMethod Method;
    TMethodSettings Settings;
  };
  // Method names match in any case and may follow "="; Floyd takes --strength 40 and optimised
  // takes --view tv, which the expected settings give as {40} and {-1, ScielabTvView}.
  const TCase cases[] = {
      {{"--method", "undithered"}, TMethod::Undithered, {}},
      {{"--method", "Floyd", "--strength", "40"}, TMethod::FloydSteinberg, {40}},
      {{"--method=atkinson"}, TMethod::Atkinson, {}},
      {{"--method", "optimised"}, TMethod::Optimised, {}},
      {{"--method", "optimised", "--view", "tv"}, TMethod::Optimised, {-1, ScielabTvView}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Shown(c.Options));
    std::vector<std::string> args = c.Options;
    // --force because out.scr remains from the previous case.
    args.insert(args.end(), {"--palette", "luna", "--force", "sample:5", "out.scr"});
    TRun run = RunConverter(args, Dir);
    ASSERT_EQ(run.Status, 0) << run.Err;
    const TBytesEx expected = ConvertByMethod(c.Method, SampleSource(5), hub[4], c.Settings).Screen;
    EXPECT_TRUE(ReadFile(Dir / "out.scr") == std::string(expected.Bytes.begin(), expected.Bytes.end()));

    args = c.Options;
    // The batch folder persists across cases, so -f is needed here too; -j 2 runs two conversions
    // at once, and the bytes must not depend on that.
    args.insert(args.end(), {"--palette", "luna", "-f", "-j", "2", "--out-dir", "batch", "--format", "scr", "sample:5",
                             "sample:9", "sample:12"});
    run = RunConverter(args, Dir);
    ASSERT_EQ(run.Status, 0) << run.Err;
    for (const int sample : {5, 9, 12}) {
      const TBytesEx bytes = ConvertByMethod(c.Method, SampleSource(sample), hub[4], c.Settings).Screen;
      // Batch outputs are named after the sample with a two-digit number: sample:5 becomes
      // sample05.scr, sample:12 becomes sample12.scr.
      const std::string name = (sample < 10 ? "sample0" : "sample") + std::to_string(sample) + ".scr";
      EXPECT_TRUE(ReadFile(Dir / "batch" / name) == std::string(bytes.Bytes.begin(), bytes.Bytes.end())) << name;
    }
  }
  // The guide is the default.
  const TRun guide = RunConverter({"--method", "guide", "sample:5", "guide.bin"}, Dir);
  ASSERT_EQ(guide.Status, 0) << guide.Err;
  EXPECT_TRUE(ReadFile(Dir / "guide.bin") == Expected(SampleSource(5), {}, ".bin", Scratch));
}

TEST_F(ConverterTest, PictureFileIsScaledAsTheWindowLoadsIt) {
  // At 300 x 200 the picture must be scaled and framed to fit the screen, so this checks the
  // loader's scaling as well as the conversion.
  WriteTestPicture(Dir / "photo.png");
  const TRun run = RunConverter({"photo.png", "photo.scr"}, Dir);
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(ReadFile(Dir / "photo.scr") == Expected(FileSource(Dir / "photo.png"), {}, ".scr", Scratch));
}

TEST_F(ConverterTest, AdjustmentsAndFramingReachTheSource) {
  WriteTestPicture(Dir / "photo.png");
  const QString photo = QString::fromStdString((Dir / "photo.png").string());
  // Takes the source by value, so each case adjusts its own copy and plain stays untouched.
  const auto adjusted = [](TWorkImage source, const TAdjustments& adjustments) {
    Adjust(source, adjustments);
    return source;
  };
  // Reads the photo again with the given framing instead of the default.
  const auto framed = [&](const TFraming& framing) { return ToWorkImage(ReadScaledPicture(photo, framing).Picture); };
  const TWorkImage plain = FileSource(Dir / "photo.png");
  struct TCase {
    std::vector<std::string> Options;
    TWorkImage Source;
  };
  // The cases cover both "--gamma=2.5" and separate values, and a crop given as x,y,width,height
  // with a fractional width.
  const TCase cases[] = {
      // Neutral values are no change at all.
      {{"--brightness", "0", "--contrast", "0", "--saturation", "0", "--gamma", "1"}, plain},
      {{"--brightness", "-30", "--gamma=2.5"}, adjusted(plain, {.Brightness = -30, .Gamma = 2.5})},
      {{"--contrast", "40", "--saturation", "-100", "--auto-levels"},
       adjusted(plain, {.Contrast = 40, .Saturation = -100, .AutoLevels = true})},
      {{"--fit", "contain"}, framed({.Contain = true})},
      {{"--crop", "10,20,120.5,80"}, framed({.Crop = QRectF(10, 20, 120.5, 80)})},
  };
  for (const TCase& c : cases) {
    // The first option names each case in failure messages.
    SCOPED_TRACE(c.Options.front());
    std::vector<std::string> args = c.Options;
    args.insert(args.end(), {"--force", "photo.png", "out.scr"});
    const TRun run = RunConverter(args, Dir);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(ReadFile(Dir / "out.scr") == Expected(c.Source, {}, ".scr", Scratch));
  }
  // Guards the contain case: if contain gave the same source as the default cover framing, that
  // case would pass without showing the option has any effect.
  EXPECT_FALSE(framed({.Contain = true}) == plain) << "contain must differ from cover for a 3:2 picture";
}

TEST_F(ConverterTest, GuideAndBlackWhiteViewsAreSavedExactly) {
  // One run saves three views: the output as PNG, plus the guide and black-white TV views named by
  // their options.
  const TRun run = RunConverter(
      {"--palette", "spectrum", "sample:5", "screen.png", "--guide", "guide.png", "--bw-tv", "bw.png"}, Dir);
  ASSERT_EQ(run.Status, 0) << run.Err;
  // Palette 3 is what --palette spectrum maps to, as in the options test.
  const TConversion conversion = Convert(SampleSource(5), {.Palette = 3});
  // The struct holds references into conversion, which lives until the loop ends.
  const struct {
    const char* File;
    const TWorkImage& View;
  } views[] = {{"screen.png", conversion.Spectrum}, {"guide.png", conversion.Guide}, {"bw.png", conversion.BlackWhite}};
  for (const auto& v : views) {
    SCOPED_TRACE(v.File);
    const QImage read(QString::fromStdString((Dir / v.File).string()));
    // Every view is saved at the screen's 256 x 192 size.
    ASSERT_EQ(read.size(), QSize(256, 192));
    const QImage expected = ToQImage(v.View);
    // Counts every differing pixel instead of stopping at the first, so the failure shows how far
    // the file is from the view.
    int wrong = 0;
    for (int y = 0; y < 192; ++y)
      for (int x = 0; x < 256; ++x)
        wrong += read.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(wrong, 0) << "pixels that differ from the view";
  }
}

TEST_F(ConverterTest, UsageErrorsNameTheOptionAndWriteNothing) {
  struct TCase {
    std::vector<std::string> Args;
    std::string Named;  // what the one line must name
  };
  // Clashes count whatever the spelling (./o.png against o.png), a missing --format or OUTPUT is
  // named by what is missing, and --strength and --view are refused with the methods paired with
  // them here or with no method given.
  const TCase cases[] = {
      {{"--palette", "Sepia", "sample:1", "a.scr"}, "--palette"},
      {{"--tone", "5", "sample:1", "a.scr"}, "--tone"},
      {{"--tune", "256", "sample:1", "a.scr"}, "--tune"},
      {{"--tune", "12x", "sample:1", "a.scr"}, "--tune"},
      {{"--technique", "-1", "sample:1", "a.scr"}, "--technique"},
      {{"--target", "tv", "sample:1", "a.scr"}, "--target"},
      {{"--screen-type", "4", "sample:1", "a.scr"}, "--screen-type"},
      {{"--jobs", "0", "--out-dir", "out", "--format", "scr", "sample:1"}, "--jobs"},
      {{"--format", "jpg", "--out-dir", "out", "sample:1"}, "--format"},
      {{"--out-dir", "out", "sample:1"}, "--format"},
      {{"--guide", "guide.jpg", "sample:1", "a.scr"}, "--guide"},
      {{"--guide", "o.png", "sample:1", "o.png"}, "--guide"},
      {{"--bw-tv", "./o.png", "-f", "sample:1", "o.png"}, "--bw-tv"},
      {{"--guide", "g.png", "--bw-tv", "g.png", "sample:1", "o.scr"}, "--bw-tv"},
      {{"--frobnicate", "sample:1", "a.scr"}, "--frobnicate"},
      {{"--palette"}, "--palette"},
      {{"sample:1", "a.jpg"}, "a.jpg"},
      {{"sample:1"}, "OUTPUT"},
      {{"sample:1", "a.scr", "b.scr"}, "b.scr"},
      {{"--brightness", "101", "sample:1", "a.scr"}, "--brightness"},
      {{"--contrast", "-101", "sample:1", "a.scr"}, "--contrast"},
      {{"--saturation", "1.5", "sample:1", "a.scr"}, "--saturation"},
      {{"--gamma", "0.1", "sample:1", "a.scr"}, "--gamma"},
      {{"--gamma", "nan", "sample:1", "a.scr"}, "--gamma"},
      {{"--auto-levels=1", "sample:1", "a.scr"}, "--auto-levels"},
      {{"--fit", "stretch", "sample:1", "a.scr"}, "--fit"},
      {{"--crop", "0,0,10", "sample:1", "a.scr"}, "--crop"},
      {{"--crop", "0,0,10,0", "sample:1", "a.scr"}, "--crop"},
      {{"--crop", "0,0,10,10,4", "sample:1", "a.scr"}, "--crop"},
      {{"--method", "sharpest", "sample:1", "a.scr"}, "--method"},
      {{"--strength", "50", "sample:1", "a.scr"}, "--strength"},
      {{"--method", "optimised", "--strength", "50", "sample:1", "a.scr"}, "--strength"},
      {{"--method", "floyd", "--strength", "101", "sample:1", "a.scr"}, "--strength"},
      {{"--view", "tv", "--method", "atkinson", "sample:1", "a.scr"}, "--view"},
      {{"--method", "optimised", "--view", "cinema", "sample:1", "a.scr"}, "--view"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Named);
    const TRun run = RunConverter(c.Args, Dir);
    // Status 2 is kept for usage errors; the other tests expect 1 for failed inputs and writes.
    EXPECT_EQ(run.Status, 2);
    const auto lines = Lines(run.Err);
    ASSERT_EQ(lines.size(), 1u) << run.Err;
    EXPECT_TRUE(lines[0].starts_with("tessellon-convert: ")) << lines[0];
    EXPECT_NE(lines[0].find(c.Named), std::string::npos) << lines[0];
    // Since nothing is ever written, Dir is empty at the start of every case, and the capture
    // files are already gone by now.
    EXPECT_EQ(Files(Dir), std::vector<std::string>{}) << "a usage error wrote something";
  }
}

TEST_F(ConverterTest, HelpAndVersion) {
  const TRun help = RunConverter({"--help"}, Dir);
  EXPECT_EQ(help.Status, 0);
  // Help goes to stdout with status 0 and nothing on stderr.
  EXPECT_TRUE(help.Out.starts_with("Usage: tessellon-convert")) << help.Out;
  EXPECT_EQ(help.Err, "");
  // The option lines are laid out from the option table: names, values and
  // help text in their columns, continued lines under the help text.
  const auto lines = Lines(help.Out);
  // Names start at column 2 and help text at column 23: "  --palette NAME" is 16 characters,
  // padded with 7 spaces; a long option without a short form is indented 6.
  for (const std::string line : {
           "  --palette NAME       guide palette: Mono, Basic, Bright, Spectrum, Luna or",
           "                       Firelight, in any letter case (Basic)",
           "  --guide FILE.png     also save the guide image (single INPUT only)",
           "  -f, --force          replace existing files; without it they are kept and",
           "  -j, --jobs N         conversions at once in a batch (default: one per core)",
           "      --version        show the version",
       })
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "missing: " << line;
  // The last help line must close the output, with its newline.
  EXPECT_TRUE(help.Out.ends_with("signal's number when interrupted.\n"));
  // Every method is named, guide first, and --help says what each does.
  const TRun list = RunConverter({"--list-methods"}, Dir);
  EXPECT_EQ(list.Status, 0);
  // One name per line, in this exact order.
  EXPECT_EQ(Lines(list.Out), (std::vector<std::string>{"guide", "undithered", "floyd", "atkinson", "optimised"}));
  for (const std::string& name : Lines(list.Out)) {
    const TConversionMethod* method = FindConversionMethod(name);
    ASSERT_NE(method, nullptr) << name;
    // Takes the help text up to the first space at or after index 10; with no such space the whole
    // text is used.
    const std::string firstWords(method->Help.substr(0, method->Help.find(' ', 10)));
    // Method names are padded to the same column 23 as the options, so floyd gets 2 leading and 16
    // trailing spaces; this requires every name to be at most 21 characters.
    EXPECT_NE(help.Out.find("\n  " + name + std::string(21 - name.size(), ' ') + firstWords), std::string::npos)
        << name;
  }
  const TRun version = RunConverter({"--version"}, Dir);
  EXPECT_EQ(version.Status, 0);
  // The expected version is spliced in at compile time from the TESSELLON_VERSION macro.
  EXPECT_EQ(version.Out, "tessellon-convert " TESSELLON_VERSION "\n");
}

TEST_F(ConverterTest, BadInputsFailWithOneLineNamingThem) {
  // Each input fails a different check: content that is no picture behind a known extension, an
  // unknown extension, a screen one byte short, and a folder named like a picture.
  WriteFile(Dir / "notes.png", "not a picture at all");
  WriteFile(Dir / "picture.xyz", "whatever");
  WriteFile(Dir / "short.scr", std::string(6911, '\x47'));
  fs::create_directory(Dir / "folder.png");
  struct TCase {
    std::string Input;
    std::string Message;
  };
  const TCase cases[] = {
      {"missing.png", "missing.png: No such file"},
      {"folder.png", "folder.png: Not a file"},
      {"picture.xyz", "picture.xyz: Unknown picture format"},
      {"notes.png", "notes.png: Cannot read picture"},
      {"short.scr", "short.scr: Not a Spectrum screen: a .scr file holds exactly 6912 bytes, this one 6911"},
      {"sample:19", "sample:19: No such sample"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Input);
    const TRun run = RunConverter({c.Input, "out.scr"}, Dir);
    // Status 1 marks an input that fails, unlike the usage status 2.
    EXPECT_EQ(run.Status, 1);
    const auto lines = Lines(run.Err);
    ASSERT_EQ(lines.size(), 1u) << run.Err;
    // starts_with lets the converter add detail after the expected text.
    EXPECT_TRUE(lines[0].starts_with("tessellon-convert: " + c.Message)) << lines[0];
    // No output is left behind, not even an empty file.
    EXPECT_FALSE(fs::exists(Dir / "out.scr"));
  }
}

// Each family is read by its own reader, named up front: PNG, BMP and PNM
// need no plugin, a JPEG only the JPEG one. A plain PNG maps no Qt and no
// libspectrum at all; the other families and a PNG with a colour profile
// convert through the converter's Qt module.
TEST_F(ConverterTest, APictureLoadsOnlyWhatItsFamilyNeeds) {
  // A small flat picture saved in each format; the tagged copy carries a Display P3 colour space,
  // so its PNG holds a colour profile.
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(qRgb(20, 140, 160));
  QImage tagged = picture;
  tagged.setColorSpace(QColorSpace::DisplayP3);
  struct TCase {
    const char* Name;
    const QImage* Picture;
    const char* Format;
    std::vector<std::string> Plugins;
    bool Qt;  // the module and Qt are mapped
  };
  const TCase cases[] = {{"p.png", &picture, "PNG", {}, false},
                         {"tagged.png", &tagged, "PNG", {}, true},
                         {"p.bmp", &picture, "BMP", {}, true},
                         {"p.ppm", &picture, "PPM", {}, true},
                         {"p.jpg", &picture, "JPEG", {"libqjpeg.so"}, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(c.Picture->save(QString::fromStdString((Dir / c.Name).string()), c.Format));
    const fs::path log = Scratch / "ld";
    // LD_DEBUG=files makes the glibc dynamic loader log each library it opens, and LD_DEBUG_OUTPUT
    // sends that log to files in Scratch named from the given path and the process ID.
    const TRun run = RunConverter({"-f", c.Name, "out.scr"}, Dir, KConverter, std::nullopt,
                                  {{"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", log.string()}});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadFile(Dir / "out.scr").size(), 6912u);
    // The dynamic loader's log of the libraries opened while running.
    std::vector<std::string> plugins, qt;
    bool logged = false;
    // Every log file is read and then deleted, so each case sees only its own run's logs.
    for (const auto& entry : fs::directory_iterator(Scratch)) {
      logged = true;
      for (const std::string& line : Lines(ReadFile(entry.path()))) {
        // A plugin is recognised by its path under an imageformats folder, on lines that report a
        // dynamic load.
        const auto at = line.find("imageformats/");
        if (at != std::string::npos && line.find("dynamically loaded by") != std::string::npos) {
          // 13 is the length of "imageformats/"; the name runs to the next space, tab or "[".
          std::string name = line.substr(at + 13, line.find_first_of(" \t[", at) - at - 13);
          if (name.ends_with(".avx2"))  // the same plugin, built for newer processors
            name.resize(name.size() - 5);
          // Each plugin is counted once, however often it is reported.
          if (std::find(plugins.begin(), plugins.end(), name) == plugins.end())
            plugins.push_back(name);
        }
        // "file=NAME [0];  needed by ..." for every library mapped.
        const auto file = line.find("file="), end = line.find(" [", file);
        // A library counts as mapped when its name falls between "file=" and the following " [";
        // repeated hits are harmless, since only emptiness and the first entry are checked.
        for (const char* library : {"libQt6", "libspectrum", "libtessellon-qt"})
          if (file != std::string::npos && end != std::string::npos && line.find(library, file) < end)
            qt.push_back(library);
      }
      fs::remove(entry.path());
    }
    // With no log at all, the loader did not act on LD_DEBUG, and the rest of the test is skipped
    // rather than failed.
    if (!logged)
      GTEST_SKIP() << "the dynamic loader writes no log here";
    EXPECT_EQ(plugins, c.Plugins);
    EXPECT_EQ(!qt.empty(), c.Qt) << (qt.empty() ? "" : qt.front());
    // Removing the output keeps Dir down to the pictures for the next format.
    fs::remove(Dir / "out.scr");
  }
}

TEST_F(ConverterTest, DamagedPictureWarnsOrWithStrictFails) {
  // A detailed 320 x 240 picture saved at quality 90; cutting the file in half leaves a JPEG whose
  // data ends early.
  QImage noise(320, 240, QImage::Format_RGB32);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x)
      noise.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
  ASSERT_TRUE(noise.save(QString::fromStdString((Dir / "whole.jpg").string()), "JPEG", 90));
  const std::string jpeg = ReadFile(Dir / "whole.jpg");
  WriteFile(Dir / "cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  const std::string warning = "tessellon-convert: warning: cut.jpg: damaged picture, only part of it could be read";

  // Without --strict a damaged picture is converted as far as it could be read, with one warning
  // line and status 0.
  TRun run = RunConverter({"cut.jpg", "cut.scr"}, Dir);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(Lines(run.Err), std::vector<std::string>{warning});
  EXPECT_EQ(ReadFile(Dir / "cut.scr").size(), 6912u);

  // --strict turns the same problem into an error: the line loses its "warning: " prefix and no
  // output is written.
  run = RunConverter({"--strict", "cut.jpg", "strict.scr"}, Dir);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(Lines(run.Err),
            std::vector<std::string>{"tessellon-convert: cut.jpg: damaged picture, only part of it could be read"});
  EXPECT_FALSE(fs::exists(Dir / "strict.scr"));

  // An intact picture passes --strict with nothing reported.
  run = RunConverter({"--strict", "whole.jpg", "whole.scr"}, Dir);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "") << "an intact picture is reported";
  EXPECT_EQ(ReadFile(Dir / "whole.scr").size(), 6912u);

  // In a batch the others are still converted; with --strict the damaged
  // one writes nothing.
  run = RunConverter({"--strict", "--out-dir", "out", "--format", "scr", "cut.jpg", "whole.jpg"}, Dir);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(Lines(run.Err).size(), 1u) << run.Err;
  EXPECT_EQ(FolderNames(Dir / "out"), std::vector<std::string>{"whole.scr"});
  // Without --strict the batch writes both files and only warns.
  run = RunConverter({"--out-dir", "all", "--format", "scr", "cut.jpg", "whole.jpg"}, Dir);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(Lines(run.Err), std::vector<std::string>{warning});
  EXPECT_EQ(FolderNames(Dir / "all"), (std::vector<std::string>{"cut.scr", "whole.scr"}));
}

TEST_F(ConverterTest, BatchConvertsTheGoodInputsAroundABrokenOne) {
  WriteTestPicture(Dir / "photo.png");
  // A PNG signature followed by a few stray bytes, a PNG cut short.
  WriteFile(Dir / "broken.png", "\x89PNG\r\n\x1a\n cut short");
  const TRun run = RunConverter(
      {"--jobs", "2", "--out-dir", "tapes", "--format", "TAP", "sample:1", "broken.png", "sample:18", "photo.png"},
      Dir);
  // One bad input makes the run exit 1, but the other three are converted and only the broken one
  // is reported.
  EXPECT_EQ(run.Status, 1);
  const auto lines = Lines(run.Err);
  ASSERT_EQ(lines.size(), 1u) << run.Err;
  EXPECT_TRUE(lines[0].starts_with("tessellon-convert: broken.png: ")) << lines[0];
  EXPECT_EQ(FolderNames(Dir / "tapes"), (std::vector<std::string>{"photo.tap", "sample01.tap", "sample18.tap"}));
  // The batch tapes must still equal the shared writer's bytes for the same sources.
  EXPECT_TRUE(ReadFile(Dir / "tapes/sample18.tap") == Expected(SampleSource(18), {}, ".tap", Scratch));
  EXPECT_TRUE(ReadFile(Dir / "tapes/photo.tap") == Expected(FileSource(Dir / "photo.png"), {}, ".tap", Scratch));
}

TEST_F(ConverterTest, BatchRefusesASecondInputOfTheSameName) {
  fs::create_directories(Dir / "a");
  fs::create_directories(Dir / "b");
  WriteTestPicture(Dir / "a/x.png");
  WriteTestPicture(Dir / "b/x.png");
  // --format also accepts a leading dot; both inputs would become out/x.bin, so the second is
  // refused and the first is written.
  const TRun run = RunConverter({"--out-dir", "out", "--format", ".bin", "a/x.png", "b/x.png"}, Dir);
  EXPECT_EQ(run.Status, 1);
  const auto lines = Lines(run.Err);
  ASSERT_EQ(lines.size(), 1u) << run.Err;
  EXPECT_TRUE(lines[0].starts_with("tessellon-convert: b/x.png: ")) << lines[0];
  EXPECT_EQ(FolderNames(Dir / "out"), std::vector<std::string>{"x.bin"});
}

TEST_F(ConverterTest, ExistingFilesAreKeptWithoutForce) {
  // Without --force an existing output is an error with status 1, and its content is left as it
  // was.
  WriteFile(Dir / "out.scr", "keep me");
  TRun run = RunConverter({"sample:2", "out.scr"}, Dir);
  EXPECT_EQ(run.Status, 1);
  ASSERT_EQ(Lines(run.Err).size(), 1u) << run.Err;
  EXPECT_TRUE(run.Err.starts_with("tessellon-convert: out.scr: already exists")) << run.Err;
  EXPECT_EQ(ReadFile(Dir / "out.scr"), "keep me");

  // In a batch the others are still written.
  fs::create_directory(Dir / "batch");
  WriteFile(Dir / "batch/sample02.scr", "keep me");
  // Only sample02.scr clashes; sample01 and sample03 are still written.
  run = RunConverter({"--out-dir", "batch", "--format", "scr", "sample:1", "sample:2", "sample:3"}, Dir);
  EXPECT_EQ(run.Status, 1);
  ASSERT_EQ(Lines(run.Err).size(), 1u) << run.Err;
  EXPECT_NE(run.Err.find("sample02.scr: already exists"), std::string::npos) << run.Err;
  EXPECT_EQ(ReadFile(Dir / "batch/sample02.scr"), "keep me");
  EXPECT_EQ(FolderNames(Dir / "batch"), (std::vector<std::string>{"sample01.scr", "sample02.scr", "sample03.scr"}));

  // An extra view that exists keeps the whole input from being written.
  WriteFile(Dir / "guide.png", "keep me");
  // The existing guide file blocks the whole input, so new.scr is not created either.
  run = RunConverter({"sample:2", "new.scr", "--guide", "guide.png"}, Dir);
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("guide.png: already exists"), std::string::npos) << run.Err;
  EXPECT_FALSE(fs::exists(Dir / "new.scr"));

  // With --force the file is replaced, with and without --sync, by the shared writer's bytes.
  for (const bool sync : {false, true}) {
    WriteFile(Dir / "out.scr", "replace me");
    run = RunConverter(sync ? std::vector<std::string>{"--force", "--sync", "sample:2", "out.scr"}
                            : std::vector<std::string>{"--force", "sample:2", "out.scr"},
                       Dir);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(ReadFile(Dir / "out.scr") == Expected(SampleSource(2), {}, ".scr", Scratch)) << "sync " << sync;
  }
}

TEST_F(ConverterTest, AFailedWriteLeavesNoPartAndNoTemporaryFile) {
  // A tape too big for the file size limit fails half-way through.
  WriteFile(Dir / "tape.wav", "the old tape");
  // Every file the converter writes is capped at 64 KiB, which a WAV tape of sample 4 is expected
  // to exceed, so the write fails partway.
  TRun run = RunConverter({"--force", "sample:4", "tape.wav"}, Dir, KConverter, 64 * 1024);
  EXPECT_EQ(run.Status, 1);
  ASSERT_EQ(Lines(run.Err).size(), 1u) << run.Err;
  EXPECT_TRUE(run.Err.starts_with("tessellon-convert: tape.wav: ")) << run.Err;
  EXPECT_EQ(ReadFile(Dir / "tape.wav"), "the old tape");
  // Nothing else is left in Dir: no partial or temporary file beside the old tape.
  EXPECT_EQ(Files(Dir), std::vector<std::string>{"tape.wav"});
  // The same when each file is to wait for the disk.
  run = RunConverter({"--force", "--sync", "sample:4", "tape.wav"}, Dir, KConverter, 64 * 1024);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(ReadFile(Dir / "tape.wav"), "the old tape");
  EXPECT_EQ(Files(Dir), std::vector<std::string>{"tape.wav"});

  // A folder where the output's folder should be.
  WriteFile(Dir / "plain", "a file");
  // plain is a file, so the folder part of plain/screen.scr can neither exist nor be made.
  run = RunConverter({"sample:4", "plain/screen.scr"}, Dir);
  EXPECT_EQ(run.Status, 1);
  ASSERT_EQ(Lines(run.Err).size(), 1u) << run.Err;
  EXPECT_NE(run.Err.find("plain/screen.scr"), std::string::npos) << run.Err;
  EXPECT_EQ(Files(Dir), (std::vector<std::string>{"plain", "tape.wav"}));

  // A batch folder that cannot be made.
  run = RunConverter({"--out-dir", "plain", "--format", "scr", "sample:1", "sample:2"}, Dir);
  EXPECT_EQ(run.Status, 1);
  ASSERT_EQ(Lines(run.Err).size(), 1u) << run.Err;
  EXPECT_TRUE(run.Err.starts_with("tessellon-convert: plain: ")) << run.Err;

  // The output folder is the output itself.
  fs::create_directory(Dir / "taken.scr");
  // A folder holds the output's name; even with --force it is neither replaced nor written into.
  run = RunConverter({"--force", "sample:4", "taken.scr"}, Dir);
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(fs::is_empty(Dir / "taken.scr"));
  EXPECT_EQ(Files(Dir), (std::vector<std::string>{"plain", "taken.scr", "tape.wav"}));
}

TEST_F(ConverterTest, MissingLoaderTapeLeavesTheOldTape) {
  const fs::path converter = LonelyConverter();
  if (converter.empty())
    GTEST_SKIP() << "cannot copy the converter";
  const fs::path lonely = converter.parent_path();
  WriteFile(lonely / "old.tap", "the old tape");
  WriteTestPicture(Dir / "photo.png");
  // The copy runs in its own folder, and the input is reached through ../ because photo.png is in
  // Dir, one level up.
  const TRun run = RunConverter({"--force", "../photo.png", "old.tap"}, lonely, converter.string());
  EXPECT_EQ(run.Status, 1);
  ASSERT_EQ(Lines(run.Err).size(), 1u) << run.Err;
  // The error must name Basic.tap, the loader tape the lonely copy cannot find.
  EXPECT_NE(run.Err.find("Basic.tap"), std::string::npos) << run.Err;
  EXPECT_EQ(ReadFile(lonely / "old.tap"), "the old tape");
  // The old tape is untouched, and nothing new, temporary or captured is left beside the copy.
  EXPECT_EQ(FolderNames(lonely), (std::vector<std::string>{"old.tap", "tessellon-convert"}));
}

// Without its module beside it or in the library folder, the converter
// still converts plain PNG files to tapes and screens, and says which file
// is missing for everything else.
TEST_F(ConverterTest, WithoutItsModuleOnlyPlainPicturesConvert) {
  const fs::path converter = LonelyConverter();
  if (converter.empty())
    GTEST_SKIP() << "cannot copy the converter";
  const fs::path lonely = converter.parent_path();
  WriteTestPicture(lonely / "photo.png");
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(qRgb(200, 40, 60));
  ASSERT_TRUE(picture.save(QString::fromStdString((lonely / "photo.jpg").string()), "JPEG"));
  const std::string program = converter.string();
  // The message names the folder searched for the module: the copy's own folder followed by /../.
  const std::string missing = "the converter's Qt module is missing (" + lonely.string() + "/../";
  struct TCase {
    std::vector<std::string> Args;
    std::string Message;  // empty: converts
  };
  // A plain PNG converts to a screen; a JPEG input, a built-in sample and a .z80 output each fail
  // with the module message.
  const TCase cases[] = {
      {{"photo.png", "photo.scr"}, ""},
      {{"photo.jpg", "jpeg.scr"}, "photo.jpg: Cannot read picture: " + missing},
      {{"sample:3", "sample.scr"}, "sample:3: " + missing},
      {{"photo.png", "photo.z80"}, "photo.z80: " + missing},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
    const TRun run = RunConverter(c.Args, lonely, program);
    // Cases that convert exit 0 and write their output; the others exit 1 and write nothing.
    EXPECT_EQ(run.Status, c.Message.empty() ? 0 : 1);
    EXPECT_EQ(fs::exists(lonely / c.Args[1]), c.Message.empty());
    if (!c.Message.empty()) {
      EXPECT_TRUE(run.Err.starts_with("tessellon-convert: " + c.Message)) << run.Err;
    }
  }
}

TEST_F(ConverterTest, BatchShowsProgressOnATerminalOnly) {
  const std::vector<std::string> args{"--out-dir", "out", "--format", "bin", "sample:1", "sample:2"};
  // Captured to a file, stderr is no terminal, so no progress may appear there.
  TRun quiet = RunConverter(args, Dir);
  EXPECT_EQ(quiet.Status, 0);
  EXPECT_EQ(quiet.Err, "") << "progress on a stream that is not a terminal";

  int terminal = -1;
  // forkpty gives the child a new pseudo-terminal as its stdin, stdout and stderr; the parent
  // reads everything the child shows through terminal.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(Dir.c_str()) != 0)
      _exit(127);
    std::vector<std::string> all = args;
    // --force because the first run already wrote out/sample01.bin and out/sample02.bin.
    all.insert(all.begin(), "--force");
    std::vector<char*> argv{const_cast<char*>(KConverter.c_str())};
    // a.data() is writable here because all is not const.
    for (auto& a : all)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(KConverter.c_str(), argv.data());
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  // Reads until the child stops writing: 20 seconds of silence, a read error or the end of the
  // terminal's output ends the loop.
  for (;;) {
    pollfd p{terminal, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0)
      break;
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    // Zero, or an error such as the one returned once the child's side has closed, ends the loop.
    if (n <= 0)
      break;
    shown.append(buffer, std::size_t(n));
  }
  close(terminal);
  int status = 0;
  // The child is reaped only after its output has been drained, and its exit code must be 0.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Each progress line starts with a carriage return and the ANSI erase-to-end-of-line sequence,
  // so the next count overwrites it on the same line.
  EXPECT_NE(shown.find("\r\033[K[1/2] sample:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("[2/2] sample:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Converted 2 of 2 into out"), std::string::npos) << shown;
}

}  // namespace
