// Shared helpers of the tape tests: a scratch folder per test, whole-file
// reads and writes, screens, and the loader tapes the build places beside
// the test executable.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "io/bytes_ex.h"
#include "tape/tzx.h"

namespace tape_test {

using TBytes = std::vector<std::uint8_t>;

inline TBytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return TBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const TBytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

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

// The screen header block as it lies in a .tap file.
inline const TBytes ScreenHeaderBlock = {0x13, 0x00, 0x00, 0x03, 0x53, 0x63, 0x72, 0x65, 0x65, 0x6E, 0x20,
                                         0x20, 0x20, 0x20, 0x00, 0x1B, 0x00, 0x40, 0x00, 0x80, 0xF4};

// A fresh folder for each test, removed afterwards.
class TTapeTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/')
        c = '_';
    FFolder = std::filesystem::temp_directory_path() / ("tessellon_tape_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(FFolder);
    std::filesystem::create_directories(FFolder);
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }

  std::string Path(const std::string& name) const { return (FFolder / name).string(); }
  // A loader folder of our own inside the scratch folder, ending in "/".
  std::string MakeLoaderFolder(const TBytes& basic, const TBytes& screenHeader) const {
    const auto folder = FFolder / "loader";
    std::filesystem::create_directories(folder);
    WriteFile((folder / "Basic.tap").string(), basic);
    WriteFile((folder / "ScreenHeader.tap").string(), screenHeader);
    return folder.string() + "/";
  }

  std::filesystem::path FFolder;
};

}  // namespace tape_test
