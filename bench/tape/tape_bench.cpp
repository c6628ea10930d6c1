// The tape exports in-process, the loader tapes read from the build's bin
// folder where this benchmark runs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "tape/tzx.h"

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

using TSave = void (*)(const std::string&, std::span<const std::uint8_t>, const std::string&);

void BM_Save(benchmark::State& state, TSave Save, const char* extension) {
  const TBytesEx screen = Screen();
  const std::string out = Output(extension);
  for (auto _ : state)
    Save(out, screen, ProgramFolder());
  state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(out)));
  std::filesystem::remove(out);
}

BENCHMARK_CAPTURE(BM_Save, wav, SaveWavFile, "wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, tzx, SaveTzxFile, "tzx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Save, tap, SaveTapFile, "tap")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
