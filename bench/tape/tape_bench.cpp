// The tape exports in-process, the loader tapes read from the build's bin
// folder where this benchmark runs. Render: the file made in memory from
// loader tapes read beforehand; Save: the loaders read, the file made and
// written (plainly, without the export's sync to disk).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "io/program_folder.h"
#include "tape/tap.h"
#include "tape/tzx.h"
#include "tape/wav.h"

namespace {

TBytesEx Screen() {
  std::mt19937 random(1);
  TBytesEx screen;
  screen.SetLengthFill(ScreenLength, 0);
  for (auto& b : screen.Bytes)
    b = std::uint8_t(random());
  return screen;
}

std::string Output(const char* extension) {
  return (std::filesystem::temp_directory_path() / (std::string("tessellon_bench.") + extension)).string();
}

enum class TFormat { Tap, Tzx, Wav };

TBytesEx Render(TFormat format, const TBytesEx& screen, const TLoaderTapes& loaders) {
  TBytesEx file;
  switch (format) {
  case TFormat::Tap: SaveTapFile(file, screen, loaders.Basic); break;
  case TFormat::Tzx: SaveTzxFile(file, screen, loaders); break;
  case TFormat::Wav: SaveWavFile(file, screen, loaders); break;
  }
  return file;
}

void BM_Render(benchmark::State& state, TFormat format) {
  const TBytesEx screen = Screen();
  const TLoaderTapes loaders = ReadLoaderTapes(LoaderFolder());
  std::size_t size = 0;
  for (auto _ : state)
    size = Render(format, screen, loaders).Length();
  state.SetBytesProcessed(state.iterations() * std::int64_t(size));
}

void BM_Save(benchmark::State& state, TFormat format, const char* extension) {
  const TBytesEx screen = Screen();
  const std::string out = Output(extension);
  for (auto _ : state)
    Render(format, screen, ReadLoaderTapes(LoaderFolder())).SaveToFile(out);
  state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(out)));
  std::filesystem::remove(out);
}

BENCHMARK_CAPTURE(BM_Render, wav, TFormat::Wav)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, tzx, TFormat::Tzx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, tap, TFormat::Tap)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, wav, TFormat::Wav, "wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, tzx, TFormat::Tzx, "tzx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, tap, TFormat::Tap, "tap")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
