// Tools of the Fuse emulator (fuse-emulator-utils), which read tapes with
// libspectrum, agree with our exports. Skipped where the tools are missing.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "tape_fixture.h"

namespace tape_test {
namespace {

// Looks for an executable named tool in each PATH directory, skipping empty entries. An unset PATH
// finds nothing.
bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((folder + "/" + tool).c_str(), X_OK) == 0)
      return true;
  return false;
}

struct TOutput {
  int Status;
  std::string Text;  // stdout and stderr
};

TOutput RunTool(const std::string& command) {
  // A Status of -1 means popen failed. Otherwise Status is pclose's wait status, which is 0 when
  // the tool exited with 0.
  TOutput out{-1, {}};
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.Text.append(buffer, n);
  out.Status = ::pclose(pipe);
  return out;
}

// One block as tzxlist lists it.
struct TListedBlock {
  // The type stays -1 until a "Block type 0x..." line is seen.
  int Type = -1;
  std::string Text;
};

// A block starts at each "--= Block #" line, and lines before the first one are dropped. Every
// later line, the opening line included, goes into the current block's text, and the type is
// parsed as hex.
std::vector<TListedBlock> ListedBlocks(const std::string& listing) {
  std::vector<TListedBlock> blocks;
  std::istringstream lines(listing);
  const std::regex type(R"(Block type 0x([0-9a-fA-F]+))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (line.starts_with("--= Block #"))
      blocks.emplace_back();
    else if (!blocks.empty() && std::regex_search(line, m, type))
      blocks.back().Type = std::stoi(m[1], nullptr, 16);
    if (!blocks.empty())
      blocks.back().Text += line + "\n";
  }
  return blocks;
}

// Spaces are removed so that listings compare regardless of how they are spaced.
std::string WithoutSpaces(std::string text) {
  std::erase_if(text, [](char c) { return c == ' '; });
  return text;
}

class ToolsTest : public TTapeTest {
protected:
  void SetUp() override {
    TTapeTest::SetUp();
    // Skipping in SetUp keeps the test body from running at all.
    for (const char* tool : {"tzxlist", "listbasic"})
      if (!OnPath(tool))
        GTEST_SKIP() << tool << " is not installed (Debian package fuse-emulator-utils)";
  }
};

TEST_F(ToolsTest, TzxlistReadsTheTapExport) {
  SaveTap(Path("out.tap"), RandomScreen());
  const TOutput out = RunTool("tzxlist '" + Path("out.tap") + "'");
  ASSERT_EQ(out.Status, 0) << out.Text;
  const auto blocks = ListedBlocks(out.Text);
  ASSERT_EQ(blocks.size(), 4u) << out.Text;
  // There are four standard blocks: the Basic header, the Basic data, the screen header and the
  // screen data. The Basic data length is the length word of Basic.tap's second block, at offset
  // 21.
  const std::string lengths[] = {"19", std::to_string(Word(BasicTap(), 21)), "19", "6914"};
  for (std::size_t b = 0; b < 4; ++b) {
    EXPECT_EQ(blocks[b].Type, 0x10) << blocks[b].Text;
    EXPECT_NE(blocks[b].Text.find("Block length: " + lengths[b] + " bytes"), std::string::npos) << blocks[b].Text;
    EXPECT_NE(blocks[b].Text.find("(PASS)"), std::string::npos) << "checksum\n" << blocks[b].Text;
  }
  EXPECT_NE(blocks[0].Text.find("Program: \"Tessellon \" LINE 10"), std::string::npos) << blocks[0].Text;
  EXPECT_NE(blocks[2].Text.find("Bytes: \"Screen    \""), std::string::npos) << blocks[2].Text;
  EXPECT_NE(blocks[2].Text.find("16384, 6912"), std::string::npos) << blocks[2].Text;
  EXPECT_NE(blocks[2].Text.find("Checksum: 0xf4 (PASS)"), std::string::npos) << blocks[2].Text;
}

TEST_F(ToolsTest, TzxlistReadsTheTzxExportPulseByPulse) {
  const TBytes screen = RandomScreen(7);
  SaveTzx(Path("out.tzx"), screen);
  const TOutput out = RunTool("tzxlist '" + Path("out.tzx") + "'");
  ASSERT_EQ(out.Status, 0) << out.Text.substr(0, 2000);
  const auto blocks = ListedBlocks(out.Text);
  // The glue block is read and passed over without a listing of its own.
  ASSERT_EQ(blocks.size(), 3u + 3 + 434 + 1);
  for (std::size_t b = 0; b < 3; ++b) {
    EXPECT_EQ(blocks[b].Type, 0x10) << blocks[b].Text;
    EXPECT_NE(blocks[b].Text.find("(PASS)"), std::string::npos) << blocks[b].Text;
    EXPECT_NE(blocks[b].Text.find("Pause length: 50 ms"), std::string::npos) << blocks[b].Text;
  }
  EXPECT_NE(blocks[2].Text.find("Bytes: \"Screen    \""), std::string::npos) << blocks[2].Text;
  const char* tones[] = {"2500 pulses of 2168 tstates", "1 pulses of 667 tstates", "1 pulses of 735 tstates"};
  for (std::size_t b = 3; b < 6; ++b) {
    EXPECT_EQ(blocks[b].Type, 0x12);
    EXPECT_NE(blocks[b].Text.find(tones[b - 3]), std::string::npos) << blocks[b].Text;
  }
  // The pulses as listed, decoded two to a bit.
  const std::regex pulse(R"(Pulse +\d+: length (\d+) tstates)");
  std::vector<int> pulses;
  for (std::size_t b = 6; b < 6 + 434; ++b) {
    EXPECT_EQ(blocks[b].Type, 0x13);
    for (std::sregex_iterator m(blocks[b].Text.begin(), blocks[b].Text.end(), pulse), end; m != end; ++m)
      pulses.push_back(std::stoi((*m)[1]));
  }
  ASSERT_EQ(pulses.size(), 6914u * 16);
  TBytes data;
  // Each bit is two equal pulses, so a byte is 16 pulses, read most significant bit first.
  // 1710-T-state pulses are 1s and all others are 0s. The decoded bytes must be the flag, the
  // screen and the checksum.
  for (std::size_t i = 0; i < pulses.size(); i += 16) {
    std::uint8_t byte = 0;
    for (std::size_t bit = 0; bit < 8; ++bit) {
      ASSERT_EQ(pulses[i + 2 * bit], pulses[i + 2 * bit + 1]);
      byte = std::uint8_t(byte << 1 | (pulses[i + 2 * bit] == 1710));
    }
    data.push_back(byte);
  }
  EXPECT_EQ(data, Cat(Cat({0xFF}, screen), {std::uint8_t(0xFF ^ TapeChecksum(screen))}));
  EXPECT_EQ(blocks.back().Type, 0x20);
  EXPECT_NE(blocks.back().Text.find("Length: 1000 ms"), std::string::npos) << blocks.back().Text;
}

TEST_F(ToolsTest, ListbasicShowsTheLoaderProgram) {
  // The listing source without its comment lines.
  const TBytes bas = ReadFile(TESSELLON_SOURCE_DIR "/resources/loader/loader.bas");
  std::istringstream source(std::string(bas.begin(), bas.end()));
  std::string expected;
  for (std::string line; std::getline(source, line);)
    if (!line.empty() && line[0] != '#')
      expected += WithoutSpaces(line) + "\n";
  // This guards that the source still holds the line that loads the screen.
  ASSERT_NE(expected.find("LOAD\"\"SCREEN$"), std::string::npos);

  SaveTap(Path("out.tap"), RandomScreen());
  // Both the loader tape and the whole .tap export must list as that same program.
  for (const std::string& file : {LoaderFolder() + "Basic.tap", Path("out.tap")}) {
    const TOutput out = RunTool("listbasic '" + file + "'");
    ASSERT_EQ(out.Status, 0) << out.Text;
    std::istringstream lines(out.Text);
    std::string listed;
    for (std::string line; std::getline(lines, line);)
      listed += WithoutSpaces(line) + "\n";
    EXPECT_EQ(listed, expected) << file;
  }
}

}  // namespace
}  // namespace tape_test
