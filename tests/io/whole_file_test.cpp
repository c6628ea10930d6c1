// Writing whole files or none: the kept and the replaced file, and errors
// about the temporary file raised again about the file the caller named.
#include "io/whole_file.h"

#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>

#include <sys/stat.h>

#include "io/file_stream.h"
#include "io/files_copy.h"
#include "tests/io/scratch_folder.h"

namespace io_test {
namespace {

namespace fs = std::filesystem;

// The helpers turn text into bytes through the fixture's file functions. WriteTo is static so that
// writer lambdas can call it without capturing this.
class WholeFileTest : public TScratchTest {
protected:
  void WriteText(const std::string& name, const std::string& text) {
    WriteFile(Path(name), TBytes(text.begin(), text.end()));
  }
  std::string ReadText(const std::string& name) const {
    const TBytes bytes = ReadFile(Path(name));
    return std::string(bytes.begin(), bytes.end());
  }
  static void WriteTo(const std::string& path, const std::string& text) {
    WriteFile(path, TBytes(text.begin(), text.end()));
  }
};

TEST_F(WholeFileTest, AWriterThatFailsHalfWayChangesNothing) {
  WriteText("screen.tap", "the old tape");
  std::string temporary;
  try {
    // The writer is handed the temporary path; it writes part of the file and then fails, as a
    // full disk would.
    WriteFileAtomically(Path("screen.tap"), [&](const std::string& path) {
      temporary = path;
      WriteTo(path, "half a new ");
      throw EFCreateError(path, "No space left on device");
    });
    // This line is reached only if WriteFileAtomically returned normally.
    FAIL() << "the writer's error was swallowed";
  } catch (const EFCreateError& e) {
    // The message names the file the caller knows, not the temporary one.
    EXPECT_EQ(std::string(e.what()), "Unable to create file \"" + Path("screen.tap") + "\": No space left on device");
    EXPECT_EQ(e.Path(), Path("screen.tap"));
  }
  // The test requires the temporary file to be made in the target's own folder and under another
  // name.
  EXPECT_EQ(fs::path(temporary).parent_path(), FFolder) << "written outside the target's folder";
  EXPECT_NE(temporary, Path("screen.tap"));
  EXPECT_EQ(ReadText("screen.tap"), "the old tape");
  // The one entry is the old screen.tap, so the temporary file must have been deleted.
  EXPECT_EQ(EntryCount(), 1u) << "the temporary file stayed";
}

// Every file error keeps its type and reason when it is raised again about
// the target; an error about another file, or no file error, passes as it is.
TEST_F(WholeFileTest, ErrorsAboutTheTemporaryFileNameTheTarget) {
  using TRaise = std::function<void(const std::string& temporary)>;
  // No writer in this table creates the target. Each case throws using the temporary path t, and
  // the caught error is expected to name the target instead.
  const std::string target = Path("out.bin");
  struct TCase {
    const char* What;
    TRaise Raise;
    const std::type_info& Type;
    std::string Message;
  };
  // The read, write and seek errors carry no path in their messages, so only their type is checked
  // there. The two last cases show that errors about other files, and errors that are not file
  // errors, pass through unchanged.
  const TCase cases[] = {
      {"open", [](auto& t) { throw EFOpenError(t, "Permission denied"); }, typeid(EFOpenError),
       "Unable to open file \"" + target + "\": Permission denied"},
      {"create", [](auto& t) { throw EFCreateError(t, "Read-only file system"); }, typeid(EFCreateError),
       "Unable to create file \"" + target + "\": Read-only file system"},
      {"read", [](auto& t) { throw EReadError(t); }, typeid(EReadError), "Stream read error"},
      {"write", [](auto& t) { throw EWriteError(t); }, typeid(EWriteError), "Stream write error"},
      {"seek", [](auto& t) { throw EStreamError(t, "Stream seek error"); }, typeid(EStreamError), "Stream seek error"},
      {"copy", [](auto& t) { throw EFileCopyError(EFileCopyError::TKind::CopyFailed, "/loader/Basic.tap", t); },
       typeid(EFileCopyError), "Failed to copy \"/loader/Basic.tap\" to \"" + target + "\""},
      {"exists", [](auto& t) { throw EFileExistsError(t); }, typeid(EFileExistsError),
       "The file \"" + target + "\" already exists"},
      {"a short read through the file stream", [](auto& t) { TFileStream(t, TFileStream::TMode::OpenRead).ReadWord(); },
       typeid(EReadError), "Stream read error"},
      {"another file", [](auto&) { throw EFOpenError("/loader/Basic.tap", "No such file or directory"); },
       typeid(EFOpenError), "Unable to open file \"/loader/Basic.tap\": No such file or directory"},
      {"no file error", [](auto&) { throw std::invalid_argument("no format"); }, typeid(std::invalid_argument),
       "no format"},
  };
  for (const TCase& c : cases) {
    try {
      WriteFileAtomically(target, c.Raise);
      ADD_FAILURE() << c.What << ": no error";
    } catch (const std::exception& e) {
      // typeid compares the exact dynamic type, so an error raised again as a base class would
      // fail here.
      EXPECT_EQ(typeid(e), c.Type) << c.What;
      EXPECT_EQ(std::string(e.what()), c.Message) << c.What;
      const auto* file = dynamic_cast<const EFileError*>(&e);
      // The cases naming /loader/ are about another file, so their path stays as it was and is not
      // compared with the target.
      if (file && c.Message.find("/loader/") == std::string::npos) {
        EXPECT_EQ(file->Path(), target) << c.What;
      }
    }
    // After every failure the folder is empty: neither the temporary file nor the target is left
    // behind.
    EXPECT_EQ(EntryCount(), 0u) << c.What;
  }
}

TEST_F(WholeFileTest, KeepNeverReplacesAFile) {
  WriteText("a.bin", "old");
  // With Keep, an existing target is refused before the writer is called, which ran shows.
  bool ran = false;
  EXPECT_THROW(WriteFileAtomically(
                   Path("a.bin"), [&](const std::string&) { ran = true; }, TOverwrite::Keep),
               EFileExistsError);
  EXPECT_FALSE(ran) << "written although the file exists";

  // A file that appears while the writer runs is kept as well.
  EXPECT_THROW(WriteFileAtomically(
                   Path("b.bin"),
                   [&](const std::string& temporary) {
                     // The temporary file is complete, but b.bin appears before the rename. Keep
                     // then raises EFileExistsError and leaves the newcomer in place.
                     WriteTo(temporary, "new");
                     WriteText("b.bin", "arrived meanwhile");
                   },
                   TOverwrite::Keep),
               EFileExistsError);
  EXPECT_EQ(ReadText("b.bin"), "arrived meanwhile");
  // The two entries are a.bin and b.bin; the temporary file is gone.
  EXPECT_EQ(EntryCount(), 2u);

  const TBytes bytes = {'n', 'e', 'w'};
  // This overload takes the bytes directly instead of a writer.
  WriteFileAtomically(Path("c.bin"), bytes, TOverwrite::Keep);
  EXPECT_EQ(ReadText("c.bin"), "new");
}

TEST_F(WholeFileTest, ReplacingKeepsPermissionsAndFollowsLinks) {
  WriteText("screen.scr", "old");
  // Replacing is expected to carry the old file's 0640 mode over to the new one.
  fs::permissions(Path("screen.scr"), fs::perms(0640));
  WriteFileAtomically(Path("screen.scr"), [](const std::string& t) { WriteTo(t, "new"); });
  EXPECT_EQ(ReadText("screen.scr"), "new");
  EXPECT_EQ(fs::status(Path("screen.scr")).permissions() & fs::perms::all, fs::perms(0640));

  // A new file gets what the umask leaves, not a temporary file's 0600.
  const mode_t mask = umask(022);
  WriteFileAtomically(Path("fresh.scr"), [](const std::string& t) { WriteTo(t, "new"); });
  umask(mask);
  EXPECT_EQ(fs::status(Path("fresh.scr")).permissions() & fs::perms::all, fs::perms(0644));

  fs::create_directory(Path("real"));
  WriteText("real/target.scr", "old");
  // The relative link target is resolved from the link's own folder, which is the scratch folder.
  fs::create_symlink("real/target.scr", Path("link.scr"));
  WriteFileAtomically(Path("link.scr"), [](const std::string& t) { WriteTo(t, "through the link"); });
  // The link stays a link, and the write goes through it to the file it points at.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("link.scr"))));
  EXPECT_EQ(ReadText("real/target.scr"), "through the link");
  // The real folder holds only target.scr, so no temporary file was left next to it.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("real")), {}), 1);
}

}  // namespace
}  // namespace io_test
