// A fresh folder for each test, removed afterwards, and whole-file reads
// and writes: the fixture of the io tests, and the base of the tape tests'.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace io_test {

using TBytes = std::vector<std::uint8_t>;

// The extra parentheses around the first iterator stop the line from being read as a function
// declaration. A file that cannot be opened gives an empty list.
inline TBytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return TBytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const TBytes& bytes) {
  // trunc drops any longer old contents, so the file holds exactly the given bytes.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class TScratchTest : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised test names contain '/', which would otherwise split the name into nested
    // folders.
    for (char& c : name)
      if (c == '/')
        c = '_';
    // The process id and the test's full name make a folder of its own for each test in each
    // process.
    FFolder = std::filesystem::temp_directory_path() / ("tessellon_" + std::to_string(::getpid()) + "_" + name);
    // Anything left over from an earlier run that stopped early is cleared first.
    std::filesystem::remove_all(FFolder);
    std::filesystem::create_directories(FFolder);
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }

  std::string Path(const std::string& name) const { return (FFolder / name).string(); }
  // Counts only the entries directly inside the folder, not those in subfolders.
  std::size_t EntryCount() const {
    return std::size_t(std::distance(std::filesystem::directory_iterator(FFolder), {}));
  }

  std::filesystem::path FFolder;
};

}  // namespace io_test
