// Each screen method converting a photo sample and a flat-colour picture
// (the goal: at most 10 ms each, so a slider change shows within a frame).
// Time is wall time; CPU time is the whole process's, every thread of the
// optimiser included.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <stdexcept>

#include "colour/palettes.h"
#include "picture/qt_picture.h"
#include "screen/method_cells.h"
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
  // 0-3 each method, 4 the optimiser at the TV's geometry.
  const bool tv = state.range(0) == 4;
  const TMethodInfo& info = MethodInfos()[std::size_t(tv ? int(TMethod::Optimised) : state.range(0))];
  const TMethodSettings settings{-1, tv ? ScielabTvView : ScielabSmallView};
  state.SetLabel(std::string(info.Name) + (tv ? " (11 spd)" : ""));
  for (auto _ : state)
    benchmark::DoNotOptimize(ConvertByMethod(info.Method, source, hub[SpectrumPalette], settings));
}

// The optimiser alone on one, two and four threads, side by side.
void Threads(benchmark::State& state) {
  const TSourcePlanes planes(Picture(TESSELLON_SOURCE_DIR "/resources/samples/sample01.png"));
  TPaletteHub hub;
  AddBuiltinPalettes(hub);
  const TAllowed allowed = AllowedColours(hub[SpectrumPalette]);
  for (auto _ : state)
    benchmark::DoNotOptimize(OptimisedCells(planes, allowed, ScielabSmallView, int(state.range(0))));
}

// The optimiser on every sample and flat picture at both geometries: the
// goal holds for each picture, and busy photos take the longest.
const bool EveryPicture = [] {
  const QString dirs[] = {TESSELLON_SOURCE_DIR "/resources/samples", TESSELLON_FLAT_DIR};
  for (const QString& dir : dirs)
    for (const QFileInfo& file : QDir(dir).entryInfoList({"*.png", "*.jpg"}, QDir::Files, QDir::Name))
      for (const double view : {ScielabSmallView, ScielabTvView})
        benchmark::RegisterBenchmark(
            ("Every/" + file.baseName() + (view == ScielabTvView ? "/11" : "/25")).toStdString().c_str(),
            [path = file.filePath().toStdString(), view](benchmark::State& state) {
              const TWorkImage source = Picture(path.c_str());
              TPaletteHub hub;
              AddBuiltinPalettes(hub);
              const TMethodSettings settings{-1, view};
              for (auto _ : state)
                benchmark::DoNotOptimize(ConvertByMethod(TMethod::Optimised, source, hub[SpectrumPalette], settings));
            })
            ->MeasureProcessCPUTime()
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

BENCHMARK(Threads)->Arg(1)->Arg(2)->Arg(4)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Method, sample01, TESSELLON_SOURCE_DIR "/resources/samples/sample01.png")
    ->DenseRange(0, 4)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Method, sample13, TESSELLON_SOURCE_DIR "/resources/samples/sample13.png")
    ->DenseRange(0, 4)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Method, flat03, TESSELLON_FLAT_DIR "/flat03.png")
    ->DenseRange(0, 4)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
