// The guide remap runs again on every move of the Tone and Tune sliders, so
// one pass over 256 x 192 has to stay far below a frame.
#include <benchmark/benchmark.h>

#include "bench/common/bench_run.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour/palettes.h"
#include "colour/remap.h"
#include "picture/qt_picture.h"

namespace {

// Changed is overridden to do nothing, so the benchmarks can make a remapper of their own and no
// notification does any work.
class TBenchRemapper : public TRemapper {
public:
  void Changed() override {}
};

// The samples are PNG files: Qt decodes them for the benchmark only.
TWorkImage LoadSample(const std::string& name) {
  // The path is the compiled-in source folder, the samples folder and the name with ".png" added,
  // so "sample01" reads resources/samples/sample01.png.
  const QImage image(QString::fromStdString(std::string(TESSELLON_SOURCE_DIR "/resources/samples/") + name + ".png"));
  // An unreadable or missing file throws instead of letting the benchmark time an empty picture.
  if (image.isNull())
    throw std::runtime_error("cannot read " + name);
  return ToWorkImage(image);
}

const TPaletteHub& Hub() {
  // The hub is a function-local static, built once and kept for the whole run, so palette
  // references and pointers taken from it stay valid.
  static TPaletteHub hub;
  // The comma expression fills the hub with the built-in palettes on the first call only; later
  // calls skip it.
  static const bool filled = (AddBuiltinPalettes(hub), true);
  (void)filled;
  return hub;
}

// Searches the hub by exact name, one entry at a time, and throws when no palette matches.
const TPalette& PaletteNamed(const std::string& name) {
  for (std::size_t i = 0; i < Hub().Count(); ++i)
    if (Hub()[std::ptrdiff_t(i)].Name() == name)
      return Hub()[std::ptrdiff_t(i)];
  throw std::runtime_error("no palette " + name);
}

// Each registered benchmark gets its own copy of one case, which also gives the benchmark its
// name.
struct TCase {
  std::string Sample;
  std::string Palette;
  int ScreenType;
  int Tone;
};

// Settings stay the same between passes: the steady cost of one pass.
void Remap(benchmark::State& state, TCase c) {
  // The picture is decoded before the timed loop, so only the remap itself is measured.
  const TWorkImage picture = LoadSample(c.Sample);
  TBenchRemapper remapper;
  remapper.SetPalette(&PaletteNamed(c.Palette));
  remapper.SetScreenType(c.ScreenType);
  remapper.SetTone(c.Tone);
  for (auto _ : state) {
    remapper.Remap(picture);
    benchmark::DoNotOptimize(remapper.Output().Data());
  }
}

// The Tune slider dragged: every pass has other offsets and so other
// candidate colours.
void RemapTuneSweep(benchmark::State& state, TCase c) {
  const TWorkImage picture = LoadSample(c.Sample);
  TBenchRemapper remapper;
  remapper.SetPalette(&PaletteNamed(c.Palette));
  remapper.SetScreenType(c.ScreenType);
  remapper.SetTone(c.Tone);
  int tune = 0;
  for (auto _ : state) {
    remapper.SetTune(tune);
    // The tune advances by 7 modulo 256; 7 and 256 share no factor, so it runs through all 256
    // values (0, 7, …, 252, 3, 10, …) before repeating.
    tune = (tune + 7) % 256;
    remapper.Remap(picture);
    benchmark::DoNotOptimize(remapper.Output().Data());
  }
}

// The palette changes before every pass, so every pass starts from an empty
// palette index.
void RemapPaletteSwitch(benchmark::State& state, TCase c) {
  const TWorkImage picture = LoadSample(c.Sample);
  TBenchRemapper remapper;
  remapper.SetScreenType(c.ScreenType);
  remapper.SetTone(c.Tone);
  // The passes switch between the case's palette and "Mono"; with "Mono" as the case palette every
  // pass would set the same one.
  const TPalette* palettes[] = {&PaletteNamed(c.Palette), &PaletteNamed("Mono")};
  int turn = 0;
  for (auto _ : state) {
    remapper.SetPalette(palettes[turn]);
    turn ^= 1;
    remapper.Remap(picture);
    benchmark::DoNotOptimize(remapper.Output().Data());
  }
}

// The plain definition, pixel by pixel through MatchColour: what the fast
// pass is measured against.
void RemapPlain(benchmark::State& state, TCase c) {
  const TWorkImage picture = LoadSample(c.Sample);
  TBenchRemapper remapper;
  const TPalette& palette = PaletteNamed(c.Palette);
  remapper.SetPalette(&palette);
  remapper.SetScreenType(c.ScreenType);
  // A 4 x 4 ordered-dither matrix holding each value 0 to 15 once.
  static constexpr int Bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  TWorkImage out;
  for (auto _ : state) {
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) {
        const TColour p = picture.Pixel(x, y);
        TMatch m = remapper.MatchColour(p);
        // Only colours without an exact palette match are dithered, by matching once more with all
        // three channels shifted.
        if (!m.Exact) {
          // The offset is Tune × (matrix − 8) / 16, rounded, with a 64-bit product; at tune 100
          // the matrix value 15 gives (700 + 8) >> 4 = 44.
          const int d = int((std::int64_t(remapper.Tune()) * (Bayer4[x % 4][y % 4] - 8) + 8) >> 4);
          // Each shifted channel is clamped to 0 to 255.
          auto ch = [d](int v) { return std::uint8_t(std::clamp(v + d, 0, 255)); };
          // MakeColour takes blue, green, red, then alpha; alpha is kept as it is.
          m = remapper.MatchColour(TUtils::MakeColour(ch(BlueOf(p)), ch(GreenOf(p)), ch(RedOf(p)), AlphaOf(p)));
        }
        out.SetPixel(x, y, palette[m.Index].Colour());
      }
    benchmark::DoNotOptimize(out.Data());
  }
}

// Times the grey rendering with the palette and screen type set and the tone left at its default.
void RenderGrey(benchmark::State& state, TCase c) {
  const TWorkImage picture = LoadSample(c.Sample);
  TBenchRemapper remapper;
  remapper.SetPalette(&PaletteNamed(c.Palette));
  remapper.SetScreenType(c.ScreenType);
  for (auto _ : state) {
    remapper.RenderGrey(picture);
    benchmark::DoNotOptimize(remapper.Output().Data());
  }
}

// Gives names such as "Remap/sample01/Spectrum/type0/tone2".
std::string Name(const char* what, const TCase& c) {
  return std::string(what) + "/" + c.Sample + "/" + c.Palette + "/type" + std::to_string(c.ScreenType) + "/tone" +
         std::to_string(c.Tone);
}

void Register() {
  // Each case is registered at run time with its own name and reported in microseconds.
  auto add = [](const char* what, void (*fn)(benchmark::State&, TCase), TCase c) {
    benchmark::RegisterBenchmark(Name(what, c).c_str(), fn, c)->Unit(benchmark::kMicrosecond);
  };
  // Three samples at tones 0 to 4 give 15 cases on screen type 0.
  for (const char* sample : {"sample01", "sample07", "sample12"})
    for (int tone = 0; tone <= 4; ++tone)
      add("Remap", Remap, {sample, "Spectrum", 0, tone});
  // Screen types 1 to 3 at tone 2; type 0 is covered above.
  for (int type = 1; type <= 3; ++type)
    add("Remap", Remap, {"sample01", "Spectrum", type, 2});
  for (const char* palette : {"Mono", "Basic", "Luna", "Firelight"})
    add("Remap", Remap, {"sample01", palette, 0, 2});
  add("RemapTuneSweep", RemapTuneSweep, {"sample01", "Spectrum", 0, 2});
  add("RemapTuneSweep", RemapTuneSweep, {"sample01", "Spectrum", 0, 4});
  add("RemapTuneSweep", RemapTuneSweep, {"sample01", "Spectrum", 2, 2});
  add("RemapPaletteSwitch", RemapPaletteSwitch, {"sample01", "Spectrum", 0, 2});
  add("RemapPlain", RemapPlain, {"sample01", "Spectrum", 0, 2});
  add("RenderGrey", RenderGrey, {"sample01", "Spectrum", 0, 0});
}

}  // namespace

int main(int argc, char** argv) {
  // These benchmarks are registered at run time, so registration has to come before the run parses
  // its flags.
  Register();
  return RunBenchmarks(argc, argv);
}
