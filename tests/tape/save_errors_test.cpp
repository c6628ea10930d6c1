// What the three exports do with bad loader tapes and outputs that cannot be
// written: a clear error, and an existing output left as it was.
#include <filesystem>
#include <functional>

#include "io/file_stream.h"
#include "tape_fixture.h"

namespace tape_test {
namespace {

class SaveErrorsTest : public TTapeTest {};

using TSave = std::function<void(const std::string&, std::span<const std::uint8_t>, const std::string&)>;

// ReadsScreenHeader marks the exports that also read ScreenHeader.tap; the .tap export reads
// Basic.tap alone, so the cases about ScreenHeader.tap are skipped for it.
const struct {
  const char* Extension;
  TSave Save;
  bool ReadsScreenHeader;
} Exports[] = {
    {"tap", [](auto& p, auto s, auto& f) { SaveTap(p, s, f); }, false},
    {"tzx", [](auto& p, auto s, auto& f) { SaveTzx(p, s, f); }, true},
    {"wav", [](auto& p, auto s, auto& f) { SaveWav(p, s, f); }, true},
};

TEST_F(SaveErrorsTest, BadLoaderTapesLeaveTheOutputAsItWas) {
  const TBytes basic = BasicTap(), header = ScreenHeaderTap();
  struct TCase {
    const char* What;
    TBytes Basic, ScreenHeader;
    const char* Removed;  // a loader file that is missing
    bool AsFolder;        // ... with a folder in its place
    const char* BadFile;  // the loader the error is about
    std::string Message;  // how the message begins
    bool OnlyWithScreenHeader;
  };
  // Cuts are counted in .tap bytes. The first 21 bytes of Basic.tap are its header block: a 2-byte
  // length and 19 bytes. Dropping them leaves a file that starts with the data block, and keeping
  // only them leaves a header with no data. The added {0x05, 0x00, 0xFF, ...} bytes declare a
  // 5-byte block but supply fewer bytes. Cutting ScreenHeader.tap at 12 bytes ends the file inside
  // its 19-byte header.
  const TCase cases[] = {
      {"Basic.tap missing", basic, header, "Basic.tap", false, "Basic.tap", "Unable to open file \"", false},
      {"Basic.tap a folder", basic, header, "Basic.tap", true, "Basic.tap", "Unable to open file \"", false},
      {"Basic.tap empty",
       {},
       header,
       nullptr,
       false,
       "Basic.tap",
       "Tape file does not begin with a header block: ",
       false},
      {"Basic.tap starting with its data block", TBytes(basic.begin() + 21, basic.end()), header, nullptr, false,
       "Basic.tap", "Tape file does not begin with a header block: ", false},
      {"Basic.tap shorter than its header says", TBytes(basic.begin(), basic.end() - 5), header, nullptr, false,
       nullptr, "Stream read error", false},
      {"Basic.tap header alone", TBytes(basic.begin(), basic.begin() + 21), header, nullptr, false, nullptr,
       "Stream read error", false},
      {"Basic.tap with a cut-off trailing block", Cat(basic, {0x05, 0x00, 0xFF, 0x01}), header, nullptr, false, nullptr,
       "Stream read error", false},
      {"ScreenHeader.tap missing", basic, header, "ScreenHeader.tap", false, "ScreenHeader.tap",
       "Unable to open file \"", true},
      {"ScreenHeader.tap empty",
       basic,
       {},
       nullptr,
       false,
       "ScreenHeader.tap",
       "Tape file does not begin with a header block: ",
       true},
      {"ScreenHeader.tap cut inside its header", basic, TBytes(header.begin(), header.begin() + 12), nullptr, false,
       nullptr, "Stream read error", true},
      {"ScreenHeader.tap with a cut-off trailing block", basic, Cat(header, {0x05, 0x00, 0xFF}), nullptr, false,
       nullptr, "Stream read error", true},
  };
  for (const auto& e : Exports)
    for (const TCase& c : cases) {
      if (c.OnlyWithScreenHeader && !e.ReadsScreenHeader)
        continue;
      // Each case gets a fresh loader folder holding both tapes. The case then breaks one of them.
      const std::string folder = MakeLoaderFolder(c.Basic, c.ScreenHeader);
      if (c.Removed)
        std::filesystem::remove(folder + c.Removed);
      // A directory under the loader's name makes opening it fail, just as a missing file does.
      if (c.AsFolder)
        std::filesystem::create_directory(folder + c.Removed);
      const std::string out = Path(std::string("out.") + e.Extension);
      // The output exists before the export runs, so the check after the try can tell whether a
      // failed export touched it.
      const TBytes precious = {'k', 'e', 'e', 'p'};
      WriteFile(out, precious);
      try {
        e.Save(out, RandomScreen(), folder);
        // This is reached only when Save returned without throwing.
        ADD_FAILURE() << e.Extension << ", " << c.What << ": no error";
      } catch (const std::exception& error) {
        const std::string message = error.what();
        // Only the start of the message is compared, because the rest can name the file.
        EXPECT_EQ(message.substr(0, c.Message.size()), c.Message) << e.Extension << ", " << c.What;
        // For open and header errors, the message must carry the full path of the loader at fault.
        if (c.BadFile) {
          EXPECT_NE(message.find(folder + c.BadFile), std::string::npos)
              << e.Extension << ", " << c.What << ": " << message;
        }
      }
      // This runs whether or not an error was thrown, so an export that succeeded by mistake is
      // also caught overwriting.
      EXPECT_EQ(ReadFile(out), precious) << e.Extension << ", " << c.What << ": output changed";
      // This clears leftovers, such as a directory standing in for a tape, before the next case
      // rebuilds the folder.
      std::filesystem::remove_all(folder);
    }
}

// missing_folder is never created, so the output cannot be made. Only EFCreateError is caught, so
// any other exception fails the test. The path must appear both in what() and in Path().
TEST_F(SaveErrorsTest, AnOutputThatCannotBeCreatedIsNamed) {
  for (const auto& e : Exports) {
    const std::string out = Path(std::string("missing_folder/out.") + e.Extension);
    try {
      e.Save(out, RandomScreen(), LoaderFolder());
      ADD_FAILURE() << e.Extension << ": no error";
    } catch (const EFCreateError& error) {
      EXPECT_NE(std::string(error.what()).find(out), std::string::npos) << error.what();
      EXPECT_EQ(error.Path(), out);
    }
  }
}

}  // namespace
}  // namespace tape_test
