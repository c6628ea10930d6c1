/*
 * Tests FileCopy(source, destination, overwrite) on real files in a fresh TScratchTest folder. It
 * covers a plain copy, a replace that cuts a longer file to the source's size, and the exact
 * what() text of EFileCopyError for each refused or failed copy. It also shows that symbolic links
 * are followed. The table test also checks that no refused copy touches an existing destination.
 */
#include "io/files_copy.h"

#include <filesystem>

#include "tests/io/scratch_folder.h"

namespace io_test {
namespace {

// The fixture adds nothing to TScratchTest; it only gives these tests their own suite name and so
// their own folder.
class FileCopyTest : public TScratchTest {};

TEST_F(FileCopyTest, CopiesAndReplacesOnlyWhenAllowed) {
  WriteFile(Path("source"), {1, 2, 3});
  // The copy does not exist yet, so overwrite false is enough, and success is reported as true.
  EXPECT_TRUE(FileCopy(Path("source"), Path("copy"), false));
  EXPECT_EQ(ReadFile(Path("copy")), (TBytes{1, 2, 3}));

  // A longer destination is cut to the source, not overlaid.
  WriteFile(Path("longer"), TBytes(1000, 9));
  EXPECT_TRUE(FileCopy(Path("source"), Path("longer"), true));
  EXPECT_EQ(ReadFile(Path("longer")), (TBytes{1, 2, 3}));
}

TEST_F(FileCopyTest, EachFailureRaisesItsMessageInOrder) {
  WriteFile(Path("source"), {1, 2, 3});
  WriteFile(Path("existing"), {7});
  std::filesystem::create_directory(Path("folder"));
  struct TCase {
    const char* What;
    std::string Source, Destination;
    bool Overwrite;
    std::string Message;
  };
  // The expected messages show the order of checks: a missing source or a folder given as source,
  // then an existing destination when overwrite is false, then the copy itself failing.
  const TCase cases[] = {
      {"missing source", Path("none"), Path("new"), false, "Source file does not exist: " + Path("none")},
      // The source is checked first, even when the destination is in the way too.
      {"missing source and existing destination", Path("none"), Path("existing"), false,
       "Source file does not exist: " + Path("none")},
      {"source is a folder", Path("folder"), Path("new"), true, "Source file does not exist: " + Path("folder")},
      {"destination exists", Path("source"), Path("existing"), false,
       "Destination file already exists: " + Path("existing")},
      {"destination in a missing folder", Path("source"), Path("nowhere/new"), true,
       "Failed to copy \"" + Path("source") + "\" to \"" + Path("nowhere/new") + "\""},
      {"destination is a folder", Path("source"), Path("folder"), true,
       "Failed to copy \"" + Path("source") + "\" to \"" + Path("folder") + "\""},
  };
  // When no error is raised, ADD_FAILURE marks the case. Only EFileCopyError is caught, so any
  // other exception type fails the whole test.
  for (const TCase& c : cases) {
    try {
      FileCopy(c.Source, c.Destination, c.Overwrite);
      ADD_FAILURE() << c.What << ": no error";
    } catch (const EFileCopyError& e) {
      EXPECT_EQ(std::string(e.what()), c.Message) << c.What;
    }
  }
  // This holds only if neither the refused case nor the failing ones wrote anything to the
  // existing file.
  EXPECT_EQ(ReadFile(Path("existing")), TBytes{7}) << "a refused copy changed the destination";
}

TEST_F(FileCopyTest, FollowsSymbolicLinks) {
  WriteFile(Path("source"), {4, 5});
  std::filesystem::create_symlink(Path("source"), Path("link"));
  // The dangling link points at a file that was never made.
  std::filesystem::create_symlink(Path("none"), Path("dangling"));
  EXPECT_TRUE(FileCopy(Path("link"), Path("copy"), false));
  EXPECT_EQ(ReadFile(Path("copy")), (TBytes{4, 5}));
  // Following the dangling link finds no file, so it fails like a missing source.
  EXPECT_THROW(FileCopy(Path("dangling"), Path("copy2"), false), EFileCopyError);
}

}  // namespace
}  // namespace io_test
