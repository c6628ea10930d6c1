// Shared helpers of the tape tests: a scratch folder per test, screens, and
// the loader tapes the build places beside the test executable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "io/bytes_ex.h"
#include "io/whole_file.h"
#include "tape/tap.h"
#include "tape/tzx.h"
#include "tape/wav.h"
#include "tests/io/scratch_folder.h"

namespace tape_test {

using io_test::ReadFile;
using io_test::TBytes;
using io_test::WriteFile;

inline TBytes Cat(TBytes a, const TBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::uint16_t Word(const TBytes& bytes, std::size_t at) {
  return std::uint16_t(bytes.at(at) | bytes.at(at + 1) << 8);
}

inline std::uint32_t Long(const TBytes& bytes, std::size_t at) {
  return std::uint32_t(Word(bytes, at) | std::uint32_t(Word(bytes, at + 2)) << 16);
}

// A screen no mapping would give, so that every byte and bit counts.
inline TBytes RandomScreen(unsigned seed = 1) {
  std::mt19937 random(seed);
  TBytes screen(ScreenLength);
  for (auto& b : screen)
    b = std::uint8_t(random());
  return screen;
}

inline std::string LoaderFolder() { return TESSELLON_BINARY_DIR "/bin/"; }
inline TBytes BasicTap() { return ReadFile(LoaderFolder() + "Basic.tap"); }
inline TBytes ScreenHeaderTap() { return ReadFile(LoaderFolder() + "ScreenHeader.tap"); }

// The three exports as the export writer makes them: the loader tapes read
// from folder, the file made in memory and written whole.
inline void SaveTap(const std::string& path, std::span<const std::uint8_t> screen,
                    const std::string& folder = LoaderFolder()) {
  TBytesEx file;
  SaveTapFile(file, screen, ReadLoaderTape(folder + std::string(BasicTapName), true));
  WriteFileAtomically(path, file);
}
inline void SaveTzx(const std::string& path, std::span<const std::uint8_t> screen,
                    const std::string& folder = LoaderFolder()) {
  TBytesEx file;
  SaveTzxFile(file, screen, ReadLoaderTapes(folder));
  WriteFileAtomically(path, file);
}
inline void SaveWav(const std::string& path, std::span<const std::uint8_t> screen,
                    const std::string& folder = LoaderFolder()) {
  TBytesEx file;
  SaveWavFile(file, screen, ReadLoaderTapes(folder));
  WriteFileAtomically(path, file);
}

// The screen header block as it lies in a .tap file.
inline const TBytes ScreenHeaderBlock = {0x13, 0x00, 0x00, 0x03, 0x53, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20,
                                         0x20, 0x20, 0x20, 0x00, 0x1B, 0x00, 0x40, 0x00, 0x80, 0xF4};

class TTapeTest : public io_test::TScratchTest {
protected:
  // A loader folder of our own inside the scratch folder, ending in "/".
  std::string MakeLoaderFolder(const TBytes& basic, const TBytes& screenHeader) const {
    const auto folder = FFolder / "loader";
    std::filesystem::create_directories(folder);
    WriteFile((folder / "Basic.tap").string(), basic);
    WriteFile((folder / "ScreenHeader.tap").string(), screenHeader);
    return folder.string() + "/";
  }
};

}  // namespace tape_test
