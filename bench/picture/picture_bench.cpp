// Opening a picture must feel instant: a 24-megapixel camera JPEG and a
// screen-sized PNG, read and scaled to the screen.
//   picture_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "picture/picture_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include "bench/common/bench_run.h"

#include <cstdio>

namespace {

const QString KDataFolder = QStringLiteral(TESSELLON_BINARY_DIR "/bench-data/");
const QString KSample = QStringLiteral(TESSELLON_SOURCE_DIR "/resources/samples/sample13.png");

// A sample blown up to 6000 x 4000 and saved at quality 90. Grain adds the
// fine detail of a real photo, which makes the file (and its decoding) larger.
QString BigJpeg(bool grain) {
  const QString path = KDataFolder + (grain ? "big-grain.jpg" : "big.jpg");
  if (QFileInfo::exists(path))
    return path;
  QDir().mkpath(KDataFolder);
  QImage big = QImage(KSample)
                   .convertToFormat(QImage::Format_RGB32)
                   .scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (grain) {
    QRandomGenerator random(13);
    for (int y = 0; y < big.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(big.scanLine(y));
      for (int x = 0; x < big.width(); ++x) {
        const int n = int(random.bounded(25u)) - 12;
        const auto add = [n](int c) { return qBound(0, c + n, 255); };
        line[x] = qRgb(add(qRed(line[x])), add(qGreen(line[x])), add(qBlue(line[x])));
      }
    }
  }
  if (!big.save(path, "JPEG", 90))
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return path;
}

void Load(benchmark::State& state, const QString& path) {
  state.SetLabel(QStringLiteral("%1 bytes").arg(QFileInfo(path).size()).toStdString());
  QImage target;
  for (auto _ : state) {
    LoadScaledPicture(path, target);
    benchmark::DoNotOptimize(target.constBits());
  }
  if (target.size() != QSize(256, 192))
    state.SkipWithError("the picture did not load");
}

void BM_Jpeg24MP(benchmark::State& state) { Load(state, BigJpeg(false)); }
void BM_Jpeg24MPGrain(benchmark::State& state) { Load(state, BigJpeg(true)); }
void BM_ScreenPng(benchmark::State& state) { Load(state, KSample); }

BENCHMARK(BM_Jpeg24MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg24MPGrain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenPng)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // the JPEG reader is a plugin
  return RunBenchmarks(argc, argv);
}
