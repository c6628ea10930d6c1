// Our tapes load on the machine they are for: a 48K Spectrum, emulated,
// runs its own ROM (the free OpenSE BASIC), is told LOAD "" on its keyboard
// and hears the tape edge by edge. Damaged tapes must fail the same check.
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "spectrum48.h"
#include "wav_reader.h"

namespace tape_test {
namespace {

// System variables of the 48K ROM.
constexpr std::uint16_t PPC = 23621;  // line being run
constexpr int WaitLine = 30;          // the loader's PAUSE 0

struct TLoad {
  int DifferingBytes = 0;  // screen memory against the export
  int Line = 0;
  bool Halted = false;
  std::uint8_t Border = 0;
  std::unique_ptr<TSpectrum48> Machine;

  bool WaitingForKey() const { return Halted && Line == WaitLine; }
};

TBytes Rom() { return ReadFile(OPENSE_ROM); }

TLoad LoadOnSpectrum(const std::string& tape, const TBytes& screen) {
  TLoad load;
  load.Machine = std::make_unique<TSpectrum48>(Rom());
  TSpectrum48& m = *load.Machine;
  m.RunFrames(150);  // start-up
  m.TypeText("LOAD \"\"\n");
  m.PlayTape(tape);
  m.RunFrames(100);  // time for the loader to finish and wait for a key
  for (std::size_t i = 0; i < screen.size(); ++i)
    load.DifferingBytes += m.Peek(std::uint16_t(16384 + i)) != screen[i];
  load.Line = m.Peek(PPC) | m.Peek(PPC + 1) << 8;
  load.Halted = m.Halted();
  load.Border = m.Border();
  return load;
}

// Where a tape export puts one bit of screen byte `byte`, and how to flip it.
constexpr std::size_t FlippedByte = 3000;

void FlipTapByte(const std::string& path, std::size_t at) {
  TBytes tap = ReadFile(path);
  tap.at(at) ^= 0x01;
  WriteFile(path, tap);
}

// Swaps the two pulses of bit 0 of a screen byte between 855 and 1710.
void FlipTzxBit(const std::string& path) {
  TBytes tzx = ReadFile(path);
  const std::size_t pulses = tzx.size() - 222134 + 15;  // after the tones
  for (std::size_t p : {16 * (1 + FlippedByte) + 14, 16 * (1 + FlippedByte) + 15}) {
    const std::size_t at = pulses + p / 255 * 512 + 2 + 2 * (p % 255);
    const std::uint16_t flipped = Word(tzx, at) == 855 ? 1710 : 855;
    tzx[at] = std::uint8_t(flipped), tzx[at + 1] = std::uint8_t(flipped >> 8);
  }
  WriteFile(path, tzx);
}

void FlipWavBit(const std::string& path) {
  auto runs = Runs(ReadWav(path).Samples);
  const auto blocks = DecodeBlocks(runs);
  ASSERT_EQ(blocks.size(), 4u);
  const std::size_t first = blocks[3].FirstRun + 2502 + 16 * (1 + FlippedByte) + 14;
  const bool one = Near(runs[first], 1710);
  runs[first].Length = one ? 23 : 47;
  runs[first + 1].Length = one ? 24 : 47;
  WriteWav(path, Render(runs));
}

struct TCase {
  const char* Name;
  const char* Extension;
  std::function<void(const std::string&)> Damage;  // none for a sound tape
};

const TCase Cases[] = {
    {"Tap", "tap", nullptr},
    {"Tzx", "tzx", nullptr},
    {"Wav", "wav", nullptr},
    {"TapScreenByteFlipped", "tap",
     [](const std::string& p) { FlipTapByte(p, BasicTap().size() + 21 + 3 + FlippedByte); }},
    {"TapChecksumFlipped", "tap", [](const std::string& p) { FlipTapByte(p, BasicTap().size() + 21 + 6915); }},
    {"TzxScreenBitFlipped", "tzx", FlipTzxBit},
    {"TzxWithoutClosingPause", "tzx",
     [](const std::string& p) {
       const TBytes tzx = ReadFile(p);
       WriteFile(p, TBytes(tzx.begin(), tzx.end() - 3));
     }},
    {"WavScreenBitFlipped", "wav", FlipWavBit},
};

void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

class LoadingTest : public TTapeTest, public ::testing::WithParamInterface<TCase> {
protected:
  void SetUp() override {
    TTapeTest::SetUp();
    if (!std::filesystem::exists(OPENSE_ROM))
      GTEST_SKIP() << "no 48K ROM (Debian package opense-basic)";
  }
};

TEST_P(LoadingTest, OnA48K) {
  const TCase& c = GetParam();
  const TBytes screen = RandomScreen(3);
  const std::string tape = Path(std::string("screen.") + c.Extension);
  const std::string ext = c.Extension;
  if (ext == "tap")
    SaveTap(tape, screen);
  if (ext == "tzx")
    SaveTzx(tape, screen);
  if (ext == "wav")
    SaveWav(tape, screen);
  if (c.Damage)
    c.Damage(tape);

  const TLoad load = LoadOnSpectrum(tape, screen);
  if (!c.Damage) {
    EXPECT_EQ(load.DifferingBytes, 0) << "screen memory differs from the export";
    EXPECT_TRUE(load.WaitingForKey()) << "line " << load.Line << ", halted " << load.Halted;
    EXPECT_EQ(load.Border, 0);
    // A key ends the wait; the loader hands back the usual colours.
    load.Machine->TypeText(" ");
    load.Machine->RunFrames(50);
    EXPECT_EQ(load.Machine->Border(), 7);
    EXPECT_EQ(load.Machine->Peek(22528), 0x38) << "first attribute: paper 7, ink 0";
  } else {
    EXPECT_GT(load.DifferingBytes, 0) << "a damaged tape left the exact screen";
    EXPECT_FALSE(load.WaitingForKey()) << "a damaged tape reached the end of the loader";
  }
}

INSTANTIATE_TEST_SUITE_P(Tapes, LoadingTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A Spectrum screen file through the converter: the tape loads its very bytes.
class ScreenFileTest : public LoadingTest {};

TEST_P(ScreenFileTest, LoadsTheSameBytes) {
  const TBytes screen = RandomScreen(9);
  const std::string scr = Path("picture.scr");
  WriteFile(scr, screen);
  const std::string tape = Path(std::string("picture.") + GetParam().Extension);
  const std::string command = TESSELLON_BINARY_DIR "/bin/tessellon-convert --palette Luna --tone 3 '" + scr + "' '" +
                              tape + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const TLoad load = LoadOnSpectrum(tape, screen);
  EXPECT_EQ(load.DifferingBytes, 0);
  EXPECT_TRUE(load.WaitingForKey());
}

INSTANTIATE_TEST_SUITE_P(Tapes, ScreenFileTest, ::testing::Values(Cases[0], Cases[1]),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tape_test
