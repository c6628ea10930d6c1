// Each screen method converting a photo sample and a flat-colour picture
// (the goal: at most 10 ms each, so a slider change shows within a frame).
#include <benchmark/benchmark.h>

#include <QImage>
#include <stdexcept>

#include "picture/qt_picture.h"
#include "colour/palettes.h"
#include "screen/methods.h"

namespace {

constexpr int SpectrumPalette = 3;

TWorkImage Picture(const char* path) {
  const QImage image(path);
  if (image.isNull())
    throw std::runtime_error(std::string("cannot read ") + path);
  return ToWorkImage(image);
}

void Method(benchmark::State& state, const char* path) {
  const TWorkImage source = Picture(path);
  TPaletteHub hub;
  AddBuiltinPalettes(hub);
  const TMethodInfo& info = MethodInfos()[std::size_t(state.range(0))];
  state.SetLabel(std::string(info.Name));
  for (auto _ : state)
    benchmark::DoNotOptimize(ConvertByMethod(info.Method, source, hub[SpectrumPalette]));
}

}  // namespace

BENCHMARK_CAPTURE(Method, sample01, TESSELLON_SOURCE_DIR "/resources/samples/sample01.png")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Method, sample13, TESSELLON_SOURCE_DIR "/resources/samples/sample13.png")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Method, flat03, TESSELLON_FLAT_DIR "/flat03.png")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
