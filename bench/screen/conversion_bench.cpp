// The whole conversion of a photo sample, and each mapping technique alone.
#include <benchmark/benchmark.h>

#include <QImage>
#include <stdexcept>

#include "colour/palettes.h"
#include "colour/remap.h"
#include "picture/qt_picture.h"
#include "screen/conversion.h"
#include "screen/scr.h"

namespace {

// The Spectrum palette's index in the hub filled by AddBuiltinPalettes.
constexpr int SpectrumPalette = 3;

TWorkImage Sample(const char* name) {
  const QImage image(QString(TESSELLON_SOURCE_DIR "/resources/samples/") + name);
  if (image.isNull())
    throw std::runtime_error(std::string("cannot read ") + name);
  return ToWorkImage(image);
}

void WholeConversion(benchmark::State& state, const char* sample) {
  const TWorkImage source = Sample(sample);
  // Uses the Spectrum palette, tone 2, tune 100 and technique 6.
  const TConversionSettings settings{SpectrumPalette, 0, 2, 100, 6};
  for (auto _ : state)
    benchmark::DoNotOptimize(Convert(source, settings));
}

// What a slider drag costs in the window: the remapper lives on, the tune
// changes, and both stages run again.
class TQuietRemapper : public TRemapper {
public:
  // Changed does nothing, so the remapper can live without anything to notify.
  void Changed() override {}
};

void TuneStep(benchmark::State& state, const char* sample) {
  const TWorkImage source = Sample(sample);
  TPaletteHub hub;
  AddBuiltinPalettes(hub);
  TQuietRemapper remapper;
  remapper.SetPalette(&hub[SpectrumPalette]);
  remapper.SetTone(2);
  TWorkImage guide, spectrum, blackWhite;
  int tune = 0;
  for (auto _ : state) {
    remapper.SetTune(tune);
    // Stepping the tune by 7 modulo 256 visits all 256 values before any repeats.
    tune = (tune + 7) % 256;
    // RemapStage makes the guide picture, and MapStage turns it into the screens with technique 6,
    // so both stages run on every pass.
    RemapStage(remapper, source, guide);
    MapStage(6, remapper, guide, spectrum, blackWhite);
    benchmark::DoNotOptimize(spectrum);
  }
}

void Technique(benchmark::State& state, const char* sample) {
  // The guide is made once by a whole conversion outside the timed loop, so only the mapping
  // technique is measured.
  const TWorkImage guide = Convert(Sample(sample), {SpectrumPalette, 0, 2, 100, 6}).Guide;
  TPaletteHub hub;
  AddBuiltinPalettes(hub);
  const int technique = int(state.range(0));
  for (auto _ : state) {
    // The mapper is made inside the loop, so its setup and LoadSource are timed along with Render.
    TZxMapper mapper(technique, hub[SpectrumPalette]);
    mapper.LoadSource(guide);
    benchmark::DoNotOptimize(mapper.Render());
  }
}

}  // namespace

BENCHMARK_CAPTURE(WholeConversion, sample01, "sample01.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeConversion, sample13, "sample13.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TuneStep, sample01, "sample01.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TuneStep, sample13, "sample13.png")->Unit(benchmark::kMillisecond);
// DenseRange gives state.range(0) the values 0 to 6, one benchmark per technique.
BENCHMARK_CAPTURE(Technique, sample01, "sample01.png")->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

