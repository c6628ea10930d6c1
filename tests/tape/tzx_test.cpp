/*
 * Tests for building TZX tape images: saving a screen together with the loader tapes, turning
 * bytes into pulse-sequence blocks, converting .tap blocks with a glue block between appended
 * tapes, writing each block kind, and refusing broken .tap files before the tape changes. The
 * expected bytes are built here without the writer. StandardBlocks wraps each .tap block as a
 * standard-speed data block. BytesFromPulseBlocks reads pulse-sequence blocks back into bytes.
 * Signature is expected at the start of every image and again wherever a glue block sits.
 */
#include <filesystem>

#include "io/file_stream.h"
#include "tape_fixture.h"

namespace tape_test {
namespace {

// Fixture for the test that needs scratch files through Path and WriteFile.
class TzxTest : public TTapeTest {};

// Ten bytes that open every image TzxBytes writes; a glue block is written as this same sequence,
// as the TzxBytes test below shows.
const TBytes Signature = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};

// A standard speed data block (pause 50 ms) for every block of a .tap file.
TBytes StandardBlocks(const TBytes& tap) {
  // Each .tap block is a length word followed by that many bytes; the output holds one 0x10 block
  // per .tap block, in the same order.
  TBytes out;
  for (std::size_t at = 0; at < tap.size();) {
    const std::uint16_t n = Word(tap, at);
    // Block id 0x10, the 50 ms pause as a low and a high byte, then the length low byte first; a
    // 19-byte block gives 10 32 00 13 00.
    out.insert(out.end(), {0x10, 50, 0, std::uint8_t(n), std::uint8_t(n >> 8)});
    // The block's bytes follow the two-byte length, so the copy starts at at + 2 and takes n
    // bytes.
    out.insert(out.end(), tap.begin() + std::ptrdiff_t(at) + 2, tap.begin() + std::ptrdiff_t(at) + 2 + n);
    at += 2 + n;
  }
  return out;
}

// Pulse-sequence blocks back to bytes; every bit is two equal pulses.
TBytes BytesFromPulseBlocks(const TBytes& tzx, std::size_t at, std::size_t end, std::vector<int>* counts) {
  TBytes bytes;
  std::vector<std::uint16_t> pulses;
  while (at < end) {
    // Every block from at to end must be a pulse sequence; its second byte counts its pulses, so
    // one block holds at most 255.
    EXPECT_EQ(tzx.at(at), 0x13) << "pulse-sequence block at " << at;
    const int n = tzx.at(at + 1);
    counts->push_back(n);
    for (int i = 0; i < n; ++i)
      pulses.push_back(Word(tzx, at + 2 + 2 * std::size_t(i)));
    // A block takes one id byte, one count byte and two bytes per pulse.
    at += 2 + 2 * std::size_t(n);
  }
  // Eight bits of two pulses each make 16 pulses per byte; a remainder means a byte was cut short.
  EXPECT_EQ(pulses.size() % 16, 0u);
  // The i + 15 bound decodes only whole bytes, so a short tail is never read past the vector's
  // end.
  for (std::size_t i = 0; i + 15 < pulses.size(); i += 16) {
    std::uint8_t byte = 0;
    for (std::size_t bit = 0; bit < 8; ++bit) {
      const auto a = pulses[i + 2 * bit], b = pulses[i + 2 * bit + 1];
      EXPECT_EQ(a, b) << "unequal pulses of one bit at pulse " << i + 2 * bit;
      // 855 T-states encode a 0 bit and 1710 encode a 1 bit.
      EXPECT_TRUE(a == 855 || a == 1710) << "pulse " << i + 2 * bit << " is " << a;
      // The first pulse pair becomes the highest bit, so bit 7 is read first; pairs long, short,
      // short and so on give 0x80.
      byte = std::uint8_t(byte << 1 | (a == 1710));
    }
    bytes.push_back(byte);
  }
  return bytes;
}

TEST(SaveTzxFile, LaysOutEveryBlock) {
  const TBytes screen = RandomScreen();
  // What the array held before is replaced.
  TBytesEx file;
  // The array is filled with 400000 bytes of 0x55 first, so a writer that overwrote or appended
  // instead of replacing would fail the size check below.
  file.SetLengthFill(400000, 0x55);
  SaveTzxFile(file, screen, ReadLoaderTapes(LoaderFolder()));
  const TBytes tzx = file.Bytes;

  // The loader's blocks, a glue block (the signature again), then the screen header blocks.
  const TBytes head =
      Cat(Cat(Cat(Signature, StandardBlocks(BasicTap())), Signature), StandardBlocks(ScreenHeaderTap()));
  ASSERT_GE(tzx.size(), head.size());
  EXPECT_EQ(TBytes(tzx.begin(), tzx.begin() + std::ptrdiff_t(head.size())), head)
      << "signature, loader blocks, glue, screen header";
  // 15 bytes of tones, 433 full pulse blocks of 2 + 510 bytes, a last one of 2 + 418 bytes and a
  // 3-byte pause: 15 + 221696 + 420 + 3 = 222134.
  ASSERT_EQ(tzx.size() - head.size(), 222134u) << "tones, pulse sequences and the closing pause";

  const std::size_t tones = head.size();
  const TBytes expectedTones = {0x12, 0x78, 0x08, 0xC4, 0x09,   // 2500 x 2168
                                0x12, 0x9B, 0x02, 0x01, 0x00,   // 1 x 667
                                0x12, 0xDF, 0x02, 0x01, 0x00};  // 1 x 735
  // Three pure-tone blocks of five bytes each: id, pulse length word, pulse count word.
  EXPECT_EQ(TBytes(tzx.begin() + std::ptrdiff_t(tones), tzx.begin() + std::ptrdiff_t(tones) + 15), expectedTones);

  std::vector<int> counts;
  // The pulse blocks lie between the tones and the 3-byte pause at the very end.
  const TBytes data = BytesFromPulseBlocks(tzx, tones + 15, tzx.size() - 3, &counts);
  ASSERT_EQ(counts.size(), 434u);
  // 6914 bytes need 6914 × 16 = 110624 pulses: 433 blocks of 255 hold 110415, and the last one
  // holds the other 209.
  EXPECT_EQ(std::count(counts.begin(), counts.end() - 1, 255), 433);
  EXPECT_EQ(counts.back(), 209);
  // Flag byte, 6912 screen bytes and the checksum byte.
  ASSERT_EQ(data.size(), 6914u);
  EXPECT_EQ(data.front(), 0xFF) << "flag";
  EXPECT_EQ(TBytes(data.begin() + 1, data.end() - 1), screen);
  // With the stored checksum included, the checksum of the whole block comes to zero.
  EXPECT_EQ(TapeChecksum(data), 0) << "checksum";
  // Pause block 0x20 with the word 0x03E8, which is 1000.
  EXPECT_EQ(TBytes(tzx.end() - 3, tzx.end()), (TBytes{0x20, 0xE8, 0x03})) << "closing pause of 1000 ms";
}

TEST(AddPulseData, WritesTwoPulsesPerBit) {
  // Builds the expected pulse words, low byte first, from runs of count pulses of one length.
  auto pulses = [](std::initializer_list<std::pair<int, std::uint16_t>> runs) {
    TBytes out;
    for (auto [count, length] : runs)
      for (int i = 0; i < count; ++i)
        out.insert(out.end(), {std::uint8_t(length), std::uint8_t(length >> 8)});
    return out;
  };
  struct TCase {
    const char* What;
    TBytes Bytes;
    bool AddChecksum;
    TBytes Expected;
  };
  const TCase cases[] = {
      {"FF 00", {0xFF, 0x00}, false, Cat({0x13, 32}, pulses({{16, 1710}, {16, 855}}))},
      {"FF 00 and checksum", {0xFF, 0x00}, true, Cat({0x13, 48}, pulses({{16, 1710}, {16, 855}, {16, 1710}}))},
      {"bit order 80 01", {0x80, 0x01}, false, Cat({0x13, 32}, pulses({{2, 1710}, {14, 855}, {14, 855}, {2, 1710}}))},
      {"sixteen bytes: 256 pulses split at 255", TBytes(16, 0x00), false,
       Cat(Cat({0x13, 255}, pulses({{255, 855}})), Cat({0x13, 1}, pulses({{1, 855}})))},
      {"nothing", {}, false, {}},
  };
  for (const TCase& c : cases) {
    TTape tape;
    // 855 is the pulse for a 0 bit and 1710 the pulse for a 1 bit, as BytesFromPulseBlocks reads
    // them.
    AddPulseData(tape, c.Bytes, 855, 1710, c.AddChecksum);
    EXPECT_EQ(TzxBytes(tape).Bytes, Cat(Signature, c.Expected)) << c.What;
  }
}

TEST(TapToTzx, ConvertsEveryBlockAndAppendsBehindAGlueBlock) {
  TTape tape;
  // An empty block list with appending off leaves an empty tape, which still serialises to the
  // signature.
  TapToTzx({}, tape, false);
  EXPECT_EQ(TzxBytes(tape).Bytes, Signature) << "a .tap file without blocks";

  // Appending to an empty tape needs no glue.
  const auto basic = ReadTapBlocks(LoaderFolder() + "Basic.tap");
  const auto header = ReadTapBlocks(LoaderFolder() + "ScreenHeader.tap");
  TapToTzx(basic, tape, true);
  EXPECT_EQ(TzxBytes(tape).Bytes, Cat(Signature, StandardBlocks(BasicTap())));
  // The tape now holds blocks, so appending puts a glue block before the header's blocks.
  TapToTzx(header, tape, true);
  EXPECT_EQ(TzxBytes(tape).Bytes,
            Cat(Cat(Cat(Signature, StandardBlocks(BasicTap())), Signature), StandardBlocks(ScreenHeaderTap())));
  // Not appending replaces.
  TapToTzx({}, tape, false);
  EXPECT_EQ(TzxBytes(tape).Bytes, Signature);
}

TEST(TzxBytes, WritesEveryKindOfBlock) {
  TTape tape;
  // One block of each kind, in the order their bytes appear in the expected image.
  tape.Blocks = {TStandardData{TBytesEx{0xFF, 1, 0xFE}, 1000}, TPureTone{2168, 3}, TPulseSequence{{667, 735}},
                 TPause{50}, TGlue{}};
  const TBytes expected = Cat(Cat(Signature, {0x10, 0xE8, 0x03, 3,    0,    0xFF, 1, 0xFE,  // standard speed data
                                              0x12, 0x78, 0x08, 3,    0,                    // pure tone
                                              0x13, 2,    0x9B, 0x02, 0xDF, 0x02,           // pulse sequence
                                              0x20, 50,   0}),                              // pause
                              Signature);                                                   // glue
  EXPECT_EQ(TzxBytes(tape).Bytes, expected);
}

TEST_F(TzxTest, BadTapFilesAreRefusedBeforeTheTapeChanges) {
  const TBytes basic = BasicTap();
  // Dropping the last byte leaves the final block shorter than its length word says.
  WriteFile(Path("cut.tap"), TBytes(basic.begin(), basic.end() - 1));
  // One byte past the last block is too short to hold another length word.
  WriteFile(Path("odd.tap"), Cat(basic, {0x13}));
  const struct {
    std::string Tap;
    std::string Message;
  } cases[] = {
      {Path("missing.tap"), "Unable to open file \"" + Path("missing.tap") + "\""},
      {Path("cut.tap"), "Stream read error"},
      {Path("odd.tap"), "Stream read error"},
  };
  for (const auto& c : cases) {
    TTape tape;
    // The pause is already on the tape; finding exactly one block afterwards shows that the
    // failing read changed nothing.
    AddPause(tape, 1000);
    try {
      TapToTzx(ReadTapBlocks(c.Tap), tape, true);
      ADD_FAILURE() << c.Tap << ": no error";
    } catch (const EStreamError& e) {
      // Only the start of the message is compared, so anything the stream appends after it does
      // not matter.
      EXPECT_EQ(std::string(e.what()).substr(0, c.Message.size()), c.Message);
      EXPECT_EQ(e.Path(), c.Tap);
    }
    EXPECT_EQ(tape.Blocks.size(), 1u) << c.Tap;
  }
}

}  // namespace
}  // namespace tape_test
