// The single-precision colour measures sit in the optimising method's inner
// loop; these time them per colour, for each build of lanes the processor has.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "colour/fast_lab.h"

namespace {

constexpr std::size_t Count = 4096;

// Random colours of the sRGB cube as XYZ, and as CIELAB through the build.
struct TColours {
  std::vector<float> X, Y, Z, L, A, B;
};

const TColours& Colours() {
  static const TColours colours = [] {
    TColours c;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (std::size_t i = 0; i < Count; ++i) {
      const float r = unit(random), g = unit(random), b = unit(random);
      const TXyzF v = LinearToXyzFast(r, g, b);
      c.X.push_back(v.X), c.Y.push_back(v.Y), c.Z.push_back(v.Z);
    }
    c.L.resize(Count), c.A.resize(Count), c.B.resize(Count);
    XyzToLabFast({c.X.data(), c.Y.data(), c.Z.data()}, {c.L.data(), c.A.data(), c.B.data()}, Count);
    return c;
  }();
  return colours;
}

// Times call(build) over the colours, for the build of state.range(0) lanes.
template <typename Call>
void PerColour(benchmark::State& state, Call call) {
  const TFastLabBuild* build = FastLabBuild(int(state.range(0)));
  if (!build) {
    state.SkipWithError("this processor lacks the build");
    return;
  }
  for (auto _ : state) {
    call(*build);
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_colour"] =
      benchmark::Counter(double(state.iterations() * Count), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void XyzToLab(benchmark::State& state) {
  const TColours& c = Colours();
  std::vector<float> l(Count), a(Count), b(Count);
  PerColour(state, [&](const TFastLabBuild& build) {
    build.XyzToLab({c.X.data(), c.Y.data(), c.Z.data()}, {l.data(), a.data(), b.data()}, Count);
    benchmark::DoNotOptimize(l.data());
  });
}

// Each colour against the one a quarter of the set further on.
void DeltaE2000Pairs(benchmark::State& state) {
  const TColours& c = Colours();
  std::vector<float> l(c.L), a(c.A), b(c.B), out(Count);
  std::rotate(l.begin(), l.begin() + Count / 4, l.end());
  std::rotate(a.begin(), a.begin() + Count / 4, a.end());
  std::rotate(b.begin(), b.begin() + Count / 4, b.end());
  PerColour(state, [&](const TFastLabBuild& build) {
    build.DeltaE2000({c.L.data(), c.A.data(), c.B.data()}, {l.data(), a.data(), b.data()}, out.data(), Count);
    benchmark::DoNotOptimize(out.data());
  });
}

void DeltaE2000ToOne(benchmark::State& state) {
  const TColours& c = Colours();
  std::vector<float> out(Count);
  const TLabF one{c.L[7], c.A[7], c.B[7]};
  PerColour(state, [&](const TFastLabBuild& build) {
    build.DeltaE2000To({c.L.data(), c.A.data(), c.B.data()}, one, out.data(), Count);
    benchmark::DoNotOptimize(out.data());
  });
}

}  // namespace

// The argument is the number of lanes.
BENCHMARK(XyzToLab)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(DeltaE2000Pairs)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(DeltaE2000ToOne)->Arg(4)->Arg(8)->Arg(16);
