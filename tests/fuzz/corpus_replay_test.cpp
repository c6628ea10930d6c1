// Every committed fuzz input, seeds and the crashes found so far, replayed
// through the fuzz targets' entry points, so the regular build (g++, with or
// without the sanitizers) keeps them fixed without libFuzzer.
#include "fuzz/fuzz_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct TReplay {
  int Inputs = 0;
  int Accepted = 0;
};

// Runs each file of the target's corpus folder, in name order; an input
// that breaks an invariant aborts the test executable, naming the check.
TReplay Replay(const std::string& target, bool (*entry)(const std::uint8_t*, std::size_t)) {
  const fs::path folder = fs::path(TESSELLON_SOURCE_DIR) / "fuzz" / "corpus" / target;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file())
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  TReplay replay;
  for (const fs::path& file : files) {
    std::ifstream stream(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(stream), {});
    SCOPED_TRACE(file.filename().string());
    ++replay.Inputs;
    if (entry(bytes.data(), bytes.size()))
      ++replay.Accepted;
  }
  return replay;
}

TEST(FuzzCorpus, TapeInputsReplay) {
  const TReplay replay = Replay("tape", FuzzTape);
  EXPECT_GT(replay.Inputs, 0);
  // The real loader tape at least passes every check and exports.
  EXPECT_GT(replay.Accepted, 0);
  EXPECT_LT(replay.Accepted, replay.Inputs);
}

#ifdef TESSELLON_FUZZ_PICTURES
TEST(FuzzCorpus, PictureFileInputsReplay) {
  const TReplay replay = Replay("picture_file", FuzzPictureFile);
  EXPECT_GT(replay.Inputs, 0);
  EXPECT_GT(replay.Accepted, 0);
}

TEST(FuzzCorpus, PngRowsInputsReplay) {
  const TReplay replay = Replay("png_rows", FuzzPngRows);
  EXPECT_GT(replay.Inputs, 0);
  // The seeds of valid rows at least are decoded in memory.
  EXPECT_GT(replay.Accepted, 0);
}

TEST(FuzzCorpus, PictureScaleInputsReplay) {
  const TReplay replay = Replay("picture_scale", FuzzPictureScale);
  EXPECT_GT(replay.Inputs, 0);
  EXPECT_EQ(replay.Accepted, replay.Inputs);  // each seed is long enough to describe a picture
}
#endif

}  // namespace
