/*
 * Tests for turning tape pulses into 96 kHz, 16-bit mono samples with TZXTapeWave, and for writing
 * and streaming WAV files. Pulse lengths in T-states become whole samples with the fraction
 * carried into the next pulse, so a long run of pulses adds up to its exact total rounded down
 * once. Write renders pulses into samples, checks two bytes per sample and returns the runs of
 * equal level. The file tests read their output back with wav_reader's Runs and DecodeBlocks and
 * compare it with bytes built independently of the writer. The streaming test checks that pieces
 * of any size rebuild the file written whole.
 */
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "wav_reader.h"

namespace tape_test {
namespace {

// Fixture for the tests that write files through Path.
class WavTest : public TTapeTest {};

// Pulses rendered by fn into samples alone, read back as runs.
template <class F>
std::vector<TRun> Write(F fn) {
  TBytesEx out;
  // The wave writes its samples into out, with no WAV header in front of them.
  TZXTapeWave wave(out);
  fn(wave);
  const TBytes& bytes = out.Bytes;
  // Each sample takes two bytes, so the byte count must be twice SampleCount.
  EXPECT_EQ(bytes.size(), std::size_t(wave.SampleCount()) * 2);
  std::vector<std::int16_t> samples;
  // Samples are read back low byte first and cast to a signed 16-bit value.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    samples.push_back(std::int16_t(Word(bytes, i)));
  return Runs(samples);
}

TEST(TZXTapeWave, PilotPulsesCarryTheirFractions) {
  const auto runs = Write([](TZXTapeWave& w) {
    for (int i = 0; i < 8; ++i)
      w.AddPulse(2168);
  });
  // 2168 T-states are 59.465 samples. The running totals 59.47, 118.93, 178.40, 237.86, 297.33,
  // 356.79, 416.26 and 475.72 round down to 59, 118, 178, 237, 297, 356, 416 and 475, which gives
  // these lengths.
  const std::size_t expected[] = {59, 59, 60, 59, 60, 59, 60, 59};
  ASSERT_EQ(runs.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(runs[i].Length, expected[i]) << "pulse " << i;
    // The first pulse is high and every pulse flips the level.
    EXPECT_EQ(runs[i].High, i % 2 == 0) << "pulse " << i;
  }
}

TEST(TZXTapeWave, LeaderTakes148701SamplesAndLeavesACarry) {
  TTape leader;
  AddLeader(leader);
  TBytesEx out;
  TZXTapeWave wave(out);
  wave.AddTape(leader);
  // 2500 × 2168 + 667 + 735 = 5421402 T-states come to 148701.312 samples: 148701 are written and
  // 0.312 stays in Carry.
  EXPECT_EQ(wave.SampleCount(), 148701);
  EXPECT_NEAR(wave.Carry, 0.312, 1e-9);
  EXPECT_TRUE(wave.Level) << "2502 pulses: the next one is high again";
  // Two bytes per sample and no header.
  EXPECT_EQ(out.Length(), 2u * 148701);
}

TEST(TZXTapeWave, PlaysPulsesOnly) {
  TBytesEx samples;
  // A negative length is refused before any sample is written.
  EXPECT_THROW(TZXTapeWave(samples).AddPulse(-1), std::invalid_argument);
  EXPECT_EQ(samples.Length(), 0u);
  for (const TTapeBlock& block :
       {TTapeBlock(TStandardData{TBytesEx{0xFF}}), TTapeBlock(TPause{1000}), TTapeBlock(TGlue{})}) {
    TTape tape;
    tape.Blocks.push_back(block);
    TBytesEx out;
    // block.index() names the variant alternative that failed to throw.
    EXPECT_THROW(TZXTapeWave(out).AddTape(tape), std::invalid_argument) << block.index();
  }
}

TEST(TZXTapeWave, ManyPulsesAddUpToTheirExactLengthRoundedDown) {
  // The lengths repeat 1710, 855, 855.
  auto length = [](int i) { return i % 3 ? 855 : 1710; };
  const auto runs = Write([&](TZXTapeWave& w) {
    for (int i = 0; i < 20000; ++i)
      w.AddPulse(length(i));
  });
  double tStates = 0;
  for (int i = 0; i < 20000; ++i)
    tStates += length(i);
  const std::size_t total = std::accumulate(runs.begin(), runs.end(), std::size_t(0),
                                            [](std::size_t sum, const TRun& r) { return sum + r.Length; });
  EXPECT_EQ(runs.size(), 20000u);
  // Carrying each fraction forward keeps the total within one sample of the exact length: it
  // equals the floor of the whole sum rather than the sum of 20000 roundings.
  EXPECT_EQ(total, std::size_t(std::floor(Samples(tStates))));
}

TEST_F(WavTest, SaveWavFilePlaysTheFourBlocks) {
  const TBytes screen = RandomScreen();
  // A longer file of 0x55 bytes is there first, so the size checks below fail unless SaveWav cuts
  // it to its new length.
  WriteFile(Path("out.wav"), TBytes(20000000, 0x55));  // older and longer: replaced
  SaveWav(Path("out.wav"), screen);
  const TBytes file = ReadFile(Path("out.wav"));
  const TWav wav = ReadWav(Path("out.wav"));

  const TBytes& h = wav.Header;
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
  // The RIFF size counts everything after its own eight bytes.
  EXPECT_EQ(Long(h, 4), file.size() - 8);
  EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Long(h, 16), 16u);
  EXPECT_EQ(Word(h, 20), 1) << "PCM";
  EXPECT_EQ(Word(h, 22), 1) << "mono";
  EXPECT_EQ(Long(h, 24), 96000u);
  // The byte rate is 96000 samples × 2 bytes.
  EXPECT_EQ(Long(h, 28), 192000u);
  // Block align of two bytes: one 16-bit channel.
  EXPECT_EQ(Word(h, 32), 2);
  EXPECT_EQ(Word(h, 34), 16);
  EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
  // The data size counts every byte after the 44-byte header.
  EXPECT_EQ(Long(h, 40), file.size() - 44);
  EXPECT_EQ(file.size() % 2, 0u);

  // Every sample sits at one of two levels, so a pulse is exactly one run of equal samples.
  for (std::size_t i = 0; i < wav.Samples.size(); ++i)
    if (wav.Samples[i] != 28000 && wav.Samples[i] != -28000)
      FAIL() << "sample " << i << " is " << wav.Samples[i];

  const auto runs = Runs(wav.Samples);
  const auto blocks = DecodeBlocks(runs);
  ASSERT_EQ(blocks.size(), 4u);
  const TBytes basic = BasicTap();
  // Basic.tap holds a two-byte length before each block: the 19-byte header lies at 2 to 20, the
  // next length at 21 and 22, and the data block from 23.
  const TBytes expected[4] = {
      TBytes(basic.begin() + 2, basic.begin() + 21),  // loader header as stored
      TBytes(basic.begin() + 23, basic.end()),        // loader data, flag to checksum
      TBytes(ScreenHeaderBlock.begin() + 2, ScreenHeaderBlock.end()),
      Cat(Cat({0xFF}, screen), {std::uint8_t(0xFF ^ TapeChecksum(screen))}),
  };
  for (std::size_t b = 0; b < 4; ++b) {
    EXPECT_EQ(blocks[b].Bytes, expected[b]) << "block " << b;
    // Every block plays a pilot of 2500 pulses.
    EXPECT_EQ(blocks[b].PilotPulses, 2500) << "block " << b;
    EXPECT_TRUE(runs[blocks[b].FirstRun].High) << "block " << b << " starts low";
  }
  // Blocks follow each other without silence; the loader's data block is
  // followed by the gap of two 65535 T-state pulses.
  EXPECT_EQ(blocks[0].FirstRun, 0u);
  EXPECT_EQ(blocks[1].FirstRun, blocks[0].EndRun);
  // The + 2 skips the two gap pulses between the loader and the screen header.
  EXPECT_EQ(blocks[2].FirstRun, blocks[1].EndRun + 2);
  EXPECT_TRUE(Near(runs[blocks[1].EndRun], 65535) && Near(runs[blocks[1].EndRun + 1], 65535));
  EXPECT_EQ(blocks[3].FirstRun, blocks[2].EndRun);
  EXPECT_EQ(blocks[3].EndRun, runs.size()) << "nothing after the last bit";

  // All pulses together, rounded down once.
  double tStates = 2 * 65535.0;
  for (const TBytes& block : expected) {
    // Each block adds its pilot and the two sync pulses.
    tStates += 2500 * 2168.0 + 667 + 735;
    for (const std::uint8_t byte : block)
      for (int bit = 0; bit < 8; ++bit)
        tStates += 2 * (byte >> bit & 1 ? 1710.0 : 855.0);
  }
  // The file holds the floor of the whole exact length in samples.
  EXPECT_EQ(wav.Samples.size(), std::size_t(std::floor(Samples(tStates))));
}

// Streamed in pieces of any size, the file is the one made whole; a pulse
// longer than a piece spans several. Nothing is passed on for a tape the
// render refuses.
TEST_F(WavTest, StreamedPiecesMakeTheWholeFile) {
  const TLoaderTapes loaders = ReadLoaderTapes(LoaderFolder());
  const TBytes screen = RandomScreen(7);
  TBytesEx whole;
  // The file rendered in one go is the reference for every streamed run.
  SaveWavFile(whole, screen, loaders);
  TTape longPulses;
  // Three pulses of 65535 T-states, each longer than the smaller pieces.
  longPulses.Blocks.emplace_back(TPureTone{65535, 3});
  // This sequence includes a pulse of length 0.
  longPulses.Blocks.emplace_back(TPulseSequence{{855, 65535, 0, 1710}});

  // Two bytes is a single sample; PieceSize is the wave's own size.
  for (const std::size_t piece : {std::size_t(2), std::size_t(1000), std::size_t(4096), TZXTapeWave::PieceSize}) {
    TBytes streamed;
    std::size_t largest = 0;
    // collect joins every piece and records the largest one passed.
    auto collect = [&](std::span<const std::uint8_t> bytes) {
      largest = std::max(largest, bytes.size());
      streamed.insert(streamed.end(), bytes.begin(), bytes.end());
    };
    const TWavHeader header = StreamWavFile(screen, loaders, collect, piece);
    ASSERT_GE(streamed.size(), header.size());
    // The header returned at the end is copied over the start of the stream before comparing with
    // the file written whole.
    std::copy(header.begin(), header.end(), streamed.begin());
    EXPECT_EQ(streamed, whole.Bytes) << "pieces of " << piece;
    // No piece may be longer than asked for, except that the 44-byte header may come in one piece.
    EXPECT_LE(largest, std::max<std::size_t>(piece, 44)) << "pieces of " << piece;

    streamed.clear();
    const TWavHeader longHeader = StreamWav(longPulses, collect, piece);
    ASSERT_GE(streamed.size(), longHeader.size());
    std::copy(longHeader.begin(), longHeader.end(), streamed.begin());
    EXPECT_EQ(streamed, WavBytes(longPulses).Bytes) << "long pulses in pieces of " << piece;
  }

  TTape refused = longPulses;
  // A pause block makes the tape unplayable for the wave.
  refused.Blocks.emplace_back(TPause{1000});
  bool passed = false;
  EXPECT_THROW(StreamWav(refused, [&](std::span<const std::uint8_t>) { passed = true; }), std::invalid_argument);
  // The refusal comes before any bytes reach the callback.
  EXPECT_FALSE(passed);
  // A piece size of 3 is refused when the wave is built.
  EXPECT_THROW(TZXTapeWave([](std::span<const std::uint8_t>) {}, 3), std::invalid_argument);
}

TEST_F(WavTest, TheLoadersStoredChecksumPlaysNoPart) {
  TBytes basic = BasicTap();
  // Changing the last byte of the loader .tap corrupts only the stored checksum of its data block.
  basic.back() ^= 0x5A;
  // The loader folder for this test holds the damaged Basic.tap and the usual screen header.
  const std::string folder = MakeLoaderFolder(basic, ScreenHeaderTap());
  SaveWav(Path("out.wav"), RandomScreen(), folder);
  const auto blocks = DecodeBlocks(Runs(ReadWav(Path("out.wav")).Samples));
  ASSERT_EQ(blocks.size(), 4u);
  const TBytes stored = BasicTap();
  // The decoded data block matches the undamaged file: the played checksum is computed from the
  // data, not copied from the .tap.
  EXPECT_EQ(blocks[1].Bytes, TBytes(stored.begin() + 23, stored.end())) << "the checksum summed afresh";
  EXPECT_EQ(TapeChecksum(blocks[1].Bytes), 0);
}

}  // namespace
}  // namespace tape_test
