/*
 * Checks the .tap side of the exports byte by byte: how TZXTapeScreen names a screen and writes
 * its header and data blocks, TapBytes and what it refuses, and the loader tapes the build places
 * beside the tests. It also checks ReadTapBlock's reads and its failures, which leave the result
 * unchanged, and the layout of SaveTapFile's output. The expected bytes come from
 * ScreenHeaderBlock, from the DataBlock helper, and from the loader tapes themselves.
 */
#include <filesystem>
#include <stdexcept>

#include "io/file_stream.h"
#include "io/program_folder.h"
#include "tape_fixture.h"

namespace tape_test {
namespace {

class TapTest : public TTapeTest {};

// The screen's data block as a .tap holds it.
TBytes DataBlock(const TBytes& screen) {
  // 0x1B02 is 6914, that is, the 6912 screen bytes, the flag and the checksum. The checksum byte
  // is the flag 0xFF XORed with TapeChecksum of the screen.
  TBytes block = {0x02, 0x1B, 0xFF};
  block.insert(block.end(), screen.begin(), screen.end());
  block.push_back(std::uint8_t(0xFF ^ TapeChecksum(screen)));
  return block;
}

TEST(TZXTapeScreen, SetNamePadsOrCutsToTenCharacters) {
  const struct {
    const char* Name;
    const char* FileName;
  } cases[] = {
      {"Screen", "Screen    "}, {"LongerName12", "LongerName"}, {"", "          "}, {"TenLetters", "TenLetters"}};
  for (const auto& c : cases) {
    TZXTapeScreen screen;
    // Filling with 'x' first shows that SetName writes all ten characters, padding with spaces or
    // cutting.
    screen.FileName.fill('x');
    screen.SetName(c.Name);
    EXPECT_EQ(std::string(screen.FileName.begin(), screen.FileName.end()), c.FileName) << c.Name;
  }
}

TEST(TZXTapeScreen, SaveToTapAddsScreenHeaderAndDataBlock) {
  const TBytes zero(ScreenLength, 0);
  TZXTapeScreen screen;
  TTape tape;
  screen.SaveToTap(tape, zero);
  const TBytes file = TapBytes(tape).Bytes;
  // 21 bytes hold the screen header with its length word, and 6916 bytes hold the 6914-byte data
  // block with its length word.
  ASSERT_EQ(file.size(), 21u + 6916u);
  EXPECT_EQ(TBytes(file.begin(), file.begin() + 21), ScreenHeaderBlock);
  EXPECT_EQ(Word(file, 21), 6914);
  EXPECT_EQ(file[23], 0xFF);
  // With an all-zero screen, the checksum is the flag 0xFF unchanged.
  EXPECT_EQ(file.back(), 0xFF) << "checksum of an all-zero screen";
  EXPECT_EQ(screen.Checksum, 0xF4);
  EXPECT_EQ(screen.Data.Flag, 0xFF);
  EXPECT_EQ(screen.Data.Checksum, 0xFF);
  EXPECT_EQ(screen.HeaderBytes().size(), 19u);

  // A second screen follows the first.
  const TBytes random = RandomScreen();
  // A second SaveToTap on the same tape appends after the first screen.
  TZXTapeScreen().SaveToTap(tape, random);
  EXPECT_EQ(TapBytes(tape).Bytes, Cat(Cat(file, ScreenHeaderBlock), DataBlock(random)));
}

TEST(TapBytes, HoldsStandardDataBlocksOnly) {
  TTape tape;
  EXPECT_TRUE(TapBytes(tape).Bytes.empty());
  AddPureTone(tape, PilotPulse, 1);
  // A pure tone is not a standard data block, so TapBytes refuses the tape.
  EXPECT_THROW(TapBytes(tape), std::invalid_argument);
}

TEST(LoaderTapes, ScreenHeaderTapIsTheScreenHeader) {
  EXPECT_EQ(ScreenHeaderTap(), ScreenHeaderBlock);
  TZXTapeScreen screen;
  // These are the field values that ScreenHeaderBlock holds: 6912 bytes at 16384.
  screen.Flag = 0, screen.DataType = 3, screen.SetName("Screen");
  screen.DataLength = 6912, screen.Param1 = 16384, screen.Param2 = 32768, screen.Checksum = 0xF4;
  const auto header = screen.HeaderBytes();
  // HeaderBytes is the block without its 2-byte length word.
  EXPECT_EQ(TBytes(header.begin(), header.end()), TBytes(ScreenHeaderBlock.begin() + 2, ScreenHeaderBlock.end()));
}

TEST(LoaderTapes, BasicTapIsAnAutoRunningProgramAndItsData) {
  const auto blocks = ReadTapBlocks(LoaderFolder() + "Basic.tap");
  ASSERT_EQ(blocks.size(), 2u);
  const TBytes header = blocks[0].Bytes, data = blocks[1].Bytes;
  // The 19 bytes are the flag, the type, a 10-character name at 2 to 11, then words at 12 (data
  // length), 14 (auto-run line) and 16, and the checksum.
  ASSERT_EQ(header.size(), 19u);
  EXPECT_EQ(header[0], 0x00) << "header flag";
  EXPECT_EQ(header[1], 0x00) << "type: program";
  EXPECT_EQ(std::string(header.begin() + 2, header.begin() + 12), "Tessellon ");
  EXPECT_LT(Word(header, 14), 10000) << "no auto-run line";
  // The data block counts its flag and checksum, so the length is 2 less than its size.
  EXPECT_EQ(Word(header, 12), data.size() - 2) << "data length";
  EXPECT_EQ(Word(header, 16), Word(header, 12)) << "program without variables";
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(TapeChecksum(header), 0) << "header checksum";
  EXPECT_EQ(TapeChecksum(data), 0) << "data checksum";
  // ::LoaderFolder must be the canonical form of the test's loader path, ending in "/".
  EXPECT_EQ(::LoaderFolder(), std::filesystem::canonical(LoaderFolder()).string() + "/")
      << "the tests run from the folder that holds the loader tapes";
}

TEST_F(TapTest, ReadTapBlockGivesTheHeaderOrTheDataThatFollows) {
  const TBytes basic = BasicTap();
  TBytesEx result;
  ReadTapBlock(LoaderFolder() + "Basic.tap", result, true);
  // The header block is read without its length word: bytes 2 to 20.
  EXPECT_EQ(result.Bytes, TBytes(basic.begin() + 2, basic.begin() + 21));
  ReadTapBlock(LoaderFolder() + "Basic.tap", result, false);
  // 24 skips the 21-byte header block plus the data block's length word and flag.
  EXPECT_EQ(result.Bytes, TBytes(basic.begin() + 24, basic.end() - 1)) << "payload without flag and checksum";
}

TEST_F(TapTest, ReadTapBlockRejectsBadFiles) {
  const TBytes basic = BasicTap();
  WriteFile(Path("data_first.tap"), TBytes(basic.begin() + 21, basic.end()));
  WriteFile(Path("empty.tap"), {});
  // 15 bytes end inside the 19-byte header block, and the short data file is missing 10 bytes of
  // its last block.
  WriteFile(Path("short_header.tap"), TBytes(basic.begin(), basic.begin() + 15));
  WriteFile(Path("short_data.tap"), TBytes(basic.begin(), basic.end() - 10));
  struct TCase {
    const char* File;
    bool HeaderOnly;
    std::string Message;
  };
  const TCase cases[] = {
      {"missing.tap", true, "Unable to open file \"" + Path("missing.tap") + "\""},
      {"data_first.tap", true, "Tape file does not begin with a header block: " + Path("data_first.tap")},
      {"data_first.tap", false, "Tape file does not begin with a header block: " + Path("data_first.tap")},
      {"empty.tap", true, "Tape file does not begin with a header block: " + Path("empty.tap")},
      {"short_header.tap", true, "Stream read error"},
      {"short_data.tap", false, "Stream read error"},
  };
  for (const TCase& c : cases) {
    // The result holds {42} beforehand, so any write from a failed read would show.
    TBytesEx result{42};
    try {
      ReadTapBlock(Path(c.File), result, c.HeaderOnly);
      ADD_FAILURE() << c.File << ": no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.Message.size()), c.Message) << c.File;
    }
    EXPECT_EQ(result.Bytes, TBytes{42}) << c.File << ": result changed by a failed read";
  }
}

TEST(SaveTapFile, IsTheLoaderThenTheScreen) {
  const TBytes screen = RandomScreen();
  // What the array held before is replaced, not appended to.
  TBytesEx file;
  file.SetLengthFill(100000, 0x55);
  SaveTapFile(file, screen, ReadLoaderTape(LoaderFolder() + "Basic.tap", true));
  // 6937 is the 21-byte screen header plus the 6916-byte screen data block.
  EXPECT_EQ(file.Length(), BasicTap().size() + 6937);
  EXPECT_EQ(file.Bytes, Cat(Cat(BasicTap(), ScreenHeaderBlock), DataBlock(screen)));
}

}  // namespace
}  // namespace tape_test
