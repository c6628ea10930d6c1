// Where the loader tapes are found: beside the executable in a build tree,
// in share/tessellon of the prefix once installed.
#include "io/program_folder.h"

#include <filesystem>

#include "tests/io/scratch_folder.h"

namespace io_test {
namespace {

namespace fs = std::filesystem;

class LoaderFolderTest : public TScratchTest {};

TEST_F(LoaderFolderTest, BesideTheExecutableElseInTheSharedDataOfItsPrefix) {
  // A build tree: the tapes lie beside the executable.
  fs::create_directories(Path("build/bin"));
  WriteFile(Path("build/bin/Basic.tap"), {1});
  // An installed tree: executables in bin, the tapes in share/tessellon.
  fs::create_directories(Path("usr/bin"));
  fs::create_directories(Path("usr/share/tessellon"));
  WriteFile(Path("usr/share/tessellon/Basic.tap"), {1});
  // A folder called Basic.tap is no loader tape.
  fs::create_directories(Path("odd/bin/Basic.tap"));

  EXPECT_EQ(LoaderFolderFor(Path("build/bin/")), Path("build/bin/"));
  EXPECT_EQ(LoaderFolderFor(Path("usr/bin/")), Path("usr/share/tessellon/"));
  EXPECT_EQ(LoaderFolderFor(Path("odd/bin/")), Path("odd/share/tessellon/"));
  // The tests run in the build tree, beside the tapes the build made.
  EXPECT_EQ(LoaderFolder(), ProgramFolder());
  EXPECT_EQ(ProgramFolder(), fs::canonical(TESSELLON_BINARY_DIR "/bin").string() + "/");
}

}  // namespace
}  // namespace io_test
