// The snapshot export opens on a 48K straight into the picture and holds
// it: read back by libspectrum and by fuse-emulator-utils' tools, and run
// for a second on the emulated 48K.
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "spectrum48.h"
#include "tape/snapshot.h"
#include "tape_fixture.h"

extern "C" {
#include <libspectrum.h>
}

namespace tape_test {
namespace {

struct TFormat {
  const char* Extension;
  TSnapshotFormat Format;
};

const TFormat Formats[] = {{"z80", TSnapshotFormat::Z80}, {"sna", TSnapshotFormat::Sna}};

void PrintTo(const TFormat& f, std::ostream* out) { *out << f.Extension; }

// The screen memory, border and program counter of a snapshot file, as
// libspectrum reads it.
struct TRead {
  TBytes Screen;
  int Border = -1;
  int PC = -1;
  bool Interrupts = true;
};

// name's extension tells libspectrum the format (.sna has no signature).
TRead ReadSnapshot(const TBytes& file, const std::string& name) {
  libspectrum_snap* snap = libspectrum_snap_alloc();
  TRead read;
  if (libspectrum_snap_read(snap, file.data(), file.size(), LIBSPECTRUM_ID_UNKNOWN, name.c_str()) ==
          LIBSPECTRUM_ERROR_NONE &&
      libspectrum_snap_machine(snap) == LIBSPECTRUM_MACHINE_48) {
    const libspectrum_byte* page5 = libspectrum_snap_pages(snap, 5);
    read.Screen.assign(page5, page5 + ScreenLength);
    read.Border = libspectrum_snap_out_ula(snap) & 7;
    read.PC = libspectrum_snap_pc(snap);
    read.Interrupts = libspectrum_snap_iff1(snap);
  }
  libspectrum_snap_free(snap);
  return read;
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
      out += buffer;
    pclose(pipe);
  }
  return out;
}

bool Installed(const char* tool) { return Shell(std::string("command -v ") + tool).find(tool) != std::string::npos; }

class SnapshotTest : public TTapeTest, public ::testing::WithParamInterface<TFormat> {};

TEST_P(SnapshotTest, ReadBackHoldsTheScreen) {
  const TBytes screen = RandomScreen(5);
  const TBytesEx file = SnapshotBytes(screen, GetParam().Format);
  const TRead read = ReadSnapshot(file.Bytes, std::string("screen.") + GetParam().Extension);
  EXPECT_EQ(read.Screen, screen);
  EXPECT_EQ(read.Border, 0);
  EXPECT_EQ(read.PC, SnapshotProgramAddress);
  EXPECT_FALSE(read.Interrupts);
}

TEST_P(SnapshotTest, RunsASecondOnA48K) {
  const TBytes screen = RandomScreen(6);
  // An empty ROM: the program never leaves its loop, so nothing of it runs.
  const TBytes rom(16384, 0);
  TSpectrum48 machine(rom);
  machine.LoadSnapshot(SnapshotBytes(screen, GetParam().Format).Bytes, std::string("screen.") + GetParam().Extension);
  machine.RunFrames(50);
  const auto shown = machine.Memory(0x4000, ScreenLength);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), screen.begin()));
  EXPECT_GE(machine.PC(), SnapshotProgramAddress);
  EXPECT_LE(machine.PC(), SnapshotProgramAddress + 2) << "left the holding loop";
  EXPECT_EQ(machine.Border(), 0);
  EXPECT_FALSE(machine.Halted());
}

// snapconv reads the export and writes it in another format (.szx), which
// must still hold the screen; snapdump reads it and tells its machine.
TEST_P(SnapshotTest, FuseUtilitiesReadIt) {
  if (!Installed("snapconv") || !Installed("snapdump"))
    GTEST_SKIP() << "no snapconv/snapdump (Debian package fuse-emulator-utils)";
  const TBytes screen = RandomScreen(7);
  const std::string path = Path(std::string("screen.") + GetParam().Extension);
  WriteFile(path, SnapshotBytes(screen, GetParam().Format).Bytes);
  const std::string szx = Path("screen.szx");
  Shell("snapconv '" + path + "' '" + szx + "'");
  ASSERT_TRUE(std::filesystem::exists(szx)) << "snapconv refused the export";
  const TRead read = ReadSnapshot(ReadFile(szx), szx);
  EXPECT_EQ(read.Screen, screen);
  EXPECT_EQ(read.PC, SnapshotProgramAddress);
  const std::string dump = Shell("snapdump '" + path + "'");
  EXPECT_NE(dump.find("48K"), std::string::npos) << dump;
}

INSTANTIATE_TEST_SUITE_P(Formats, SnapshotTest, ::testing::ValuesIn(Formats),
                         [](const auto& info) { return std::string(info.param.Extension); });

TEST(Snapshot, RefusesAScreenOfAnotherSize) {
  EXPECT_THROW(SnapshotBytes(TBytes(6911), TSnapshotFormat::Z80), std::invalid_argument);
}

}  // namespace
}  // namespace tape_test
