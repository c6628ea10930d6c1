// The round trip a user feels: one change of tone, tune or palette through
// the window's own handlers until all four views hold their new pictures,
// and then until the window has painted them (offscreen platform).
//   window_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <QApplication>

#include <QSlider>

#include <benchmark/benchmark.h>

#include "bench/common/bench_run.h"

#include "app/app_info.h"
#include "app/application.h"
#include "app/gui_main.h"
#include "app/hub_main.h"
#include "widgets/tab_bar.h"

namespace {

// The real window after its start-up sequence.
struct TWindow {
  TWindow() {
    CreateApplicationObjects();
    guiMain->show();
    hubMain->tmrStartupTimer();
    QApplication::processEvents();
  }
  ~TWindow() { FreeApplicationObjects(); }
};

// Each iteration changes the setting (two values taken in turn, so every
// step is a real change); with paint, the posted repaints are flushed too.
template <class F>
void RoundTrip(benchmark::State& state, F change) {
  TWindow window;
  const bool paint = state.range(0) != 0;
  int step = 0;
  for (auto _ : state) {
    change(step++ % 2);
    if (paint)
      QApplication::processEvents();
  }
  state.SetLabel(paint ? "handlers + paint" : "handlers");
}

void BM_Tone(benchmark::State& state) {
  RoundTrip(state, [](int odd) { guiMain->trkTone->setValue(odd ? 2 : 1); });
}

void BM_Tune(benchmark::State& state) {
  RoundTrip(state, [](int odd) { guiMain->trkTune->setValue(odd ? 101 : 100); });
}

// An adjustment reruns the whole pipeline from the framed source.
void BM_Brightness(benchmark::State& state) {
  RoundTrip(state, [](int odd) { guiMain->trkBrightness->setValue(odd ? 20 : 10); });
}

void BM_Palette(benchmark::State& state) {
  RoundTrip(state, [](int odd) { guiMain->tabPalettes->SetTabIndex(odd ? 2 : 1); });
}

void BM_Thumbnail(benchmark::State& state) {
  RoundTrip(state, [](int odd) { guiMain->imgThumbClick(guiMain->Thumbnail(odd ? 5 : 0)); });
}

BENCHMARK(BM_Tone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tune)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Brightness)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Palette)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessellon"));
  return RunBenchmarks(argc, argv);
}
