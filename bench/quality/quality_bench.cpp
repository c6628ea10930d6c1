// The quality table: every screen method and the guide pipeline's settings,
// scored by mean S-CIELAB against the source over the 18 samples and the
// flat-colour pictures of tools/flat_art, at both viewing geometries, with
// the time per conversion (two conversions run at a time, so it is rough:
// bench/screen/methods_bench times them properly).
//
//   quality_bench            the table, with the guide's start-up palette (Basic)
//                            and the palette that won every column (Spectrum)
//   quality_bench --quick    the methods only, without the guide sweep
//   quality_bench --all      the guide sweep over all six palettes (3 x longer)
//   quality_bench --floyd    Floyd-Steinberg's strengths in the compressed space
//   quality_bench --optimised  the optimiser's rows only
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "colour/scielab.h"
#include "io/memory.h"
#include "picture/picture_loader.h"
#include "picture/qt_picture.h"
#include "screen/conversion.h"
#include "screen/method_cells.h"
#include "screen/methods.h"

namespace {

constexpr double Geometries[2] = {ScielabSmallView, ScielabTvView};
constexpr int SpectrumPalette = 3;

struct TPictureSet {
  std::string Name;
  std::vector<TWorkImage> Pictures;
  std::vector<std::array<std::unique_ptr<TScielabSource>, 2>> Sources;  // by geometry
};

TWorkImage Read(const QString& path) {
  const TPictureLoad load = ReadScaledPicture(path);
  if (!load.Ok())
    throw std::runtime_error(path.toStdString() + ": " + load.Message.toStdString());
  return ToWorkImage(load.Picture);
}

TPictureSet Load(std::string name, const std::vector<QString>& paths) {
  TPictureSet set{std::move(name), {}, {}};
  for (const QString& path : paths) {
    set.Pictures.push_back(Read(path));
    set.Sources.push_back({std::make_unique<TScielabSource>(set.Pictures.back(), Geometries[0]),
                           std::make_unique<TScielabSource>(set.Pictures.back(), Geometries[1])});
  }
  return set;
}

using TConverter = std::function<TWorkImage(const TWorkImage&)>;

struct TScore {
  double Mean[2][2] = {};  // by set, by geometry
  double Milliseconds = 0;
  long Stray = 0;  // flat set: pixels amid a flat Spectrum colour that show another colour
};

// Pixels of flat cells that the screen shows in another colour: cells whose
// 64 pixels and the pixels around them are all one Spectrum colour in the
// source, where any other colour is a stray dot (never a colour clash).
long StrayDots(const TWorkImage& source, const TWorkImage& screen) {
  long stray = 0;
  for (int cy = 0; cy < source.Height() / 8; ++cy)
    for (int cx = 0; cx < source.Width() / 8; ++cx) {
      const TColour c = source.Pixel(cx * 8, cy * 8);
      bool flat = false;
      for (int n = 0; n < 8 && !flat; ++n)
        flat = c == SpectrumColour(n, false) || c == SpectrumColour(n, true);
      for (int y = std::max(cy * 8 - 1, 0); flat && y <= std::min(cy * 8 + 8, source.Height() - 1); ++y)
        for (int x = std::max(cx * 8 - 1, 0); flat && x <= std::min(cx * 8 + 8, source.Width() - 1); ++x)
          flat = source.Pixel(x, y) == c;
      if (!flat)
        continue;
      for (int y = cy * 8; y < cy * 8 + 8; ++y)
        for (int x = cx * 8; x < cx * 8 + 8; ++x)
          stray += screen.Pixel(x, y) != c;
    }
  return stray;
}

// Scores a converter on both sets; threads share the pictures of a set.
TScore Score(const std::vector<TPictureSet>& sets, const TConverter& convert, int threads) {
  TScore score;
  double seconds = 0;
  int conversions = 0;
  for (std::size_t s = 0; s < sets.size(); ++s) {
    const TPictureSet& set = sets[s];
    const std::size_t n = set.Pictures.size();
    std::vector<std::array<double, 2>> means(n);
    std::vector<double> times(n);
    std::vector<long> stray(n);
    auto work = [&](std::size_t first) {
      for (std::size_t i = first; i < n; i += std::size_t(threads)) {
        const auto start = std::chrono::steady_clock::now();
        const TWorkImage screen = convert(set.Pictures[i]);
        times[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (int g = 0; g < 2; ++g)
          means[i][g] = set.Sources[i][g]->Mean(screen);
        stray[i] = StrayDots(set.Pictures[i], screen);
      }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
      pool.emplace_back(work, std::size_t(t));
    work(0);
    for (auto& t : pool)
      t.join();
    for (std::size_t i = 0; i < n; ++i) {
      for (int g = 0; g < 2; ++g)
        score.Mean[s][g] += means[i][g] / double(n);
      seconds += times[i];
      ++conversions;
      if (s == 1)
        score.Stray += stray[i];
    }
  }
  score.Milliseconds = seconds * 1000 / conversions;
  return score;
}

void PrintRow(const std::string& name, const TScore& score) {
  std::printf("| %-38s | %7.3f | %7.3f | %7.3f | %7.3f | %7ld | %8.2f |\n", name.c_str(), score.Mean[0][0],
              score.Mean[0][1], score.Mean[1][0], score.Mean[1][1], score.Stray, score.Milliseconds);
  std::fflush(stdout);
}

TConverter Method(TMethod method, const TPalette& palette, TMethodSettings settings = {}) {
  return [=, &palette](const TWorkImage& source) { return ConvertByMethod(method, source, palette, settings).Picture; };
}

TConverter Diffusion(TDiffusion kind, TErrorSpace space, int strength, const TPalette& palette) {
  return [=, &palette](const TWorkImage& source) {
    return EncodeCells(DiffusedCells(TSourcePlanes(source), AllowedColours(palette), kind, strength, space)).Picture;
  };
}

std::string GuideName(const TConversionSettings& s) {
  return "palette " + std::to_string(s.Palette) + " tone " + std::to_string(s.Tone) + " tune " +
         std::to_string(s.Tune) + " technique " + std::to_string(s.Technique);
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemory();
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const bool all = argc > 1 && std::strcmp(argv[1], "--all") == 0;
  const bool floyd = argc > 1 && std::strcmp(argv[1], "--floyd") == 0;
  const bool optimised = argc > 1 && std::strcmp(argv[1], "--optimised") == 0;
  try {
    std::vector<QString> samples, flat;
    for (int i = 1; i <= 18; ++i)
      samples.push_back(QString(TESSELLON_SOURCE_DIR "/resources/samples/sample%1.%2")
                            .arg(i, 2, 10, QChar('0'))
                            .arg(i == 18 ? "jpg" : "png"));
    for (int i = 1; i <= 9; ++i)
      flat.push_back(QString(TESSELLON_FLAT_DIR "/flat%1.png").arg(i, 2, 10, QChar('0')));
    std::vector<TPictureSet> sets;
    sets.push_back(Load("samples", samples));
    sets.push_back(Load("flat", flat));

    TPaletteHub hub;
    AddBuiltinPalettes(hub);
    const TPalette& spectrum = hub[SpectrumPalette];

    std::printf("Mean S-CIELAB (CIEDE2000 of the blurred pictures); %zu samples, %zu flat pictures.\n\n",
                sets[0].Pictures.size(), sets[1].Pictures.size());
    std::printf("| %-38s | %7s | %7s | %7s | %7s | %7s | %8s |\n", "method (palette Spectrum)", "smp 25", "smp 11",
                "flat 25", "flat 11", "stray", "ms/conv");
    std::printf("|%s|---------|---------|---------|---------|---------|----------|\n", std::string(40, '-').c_str());
    if (!optimised)
      PrintRow("undithered", Score(sets, Method(TMethod::Undithered, spectrum), 2));
    if (floyd) {
      // Floyd-Steinberg's strength in the compressed space against linear light at full strength.
      PrintRow("floyd (linear error) strength 100",
               Score(sets, Diffusion(TDiffusion::FloydSteinberg, TErrorSpace::Linear, 100, spectrum), 2));
      for (int strength = 70; strength <= 90; strength += 5)
        PrintRow("floyd (light^3/4 error) strength " + std::to_string(strength),
                 Score(sets, Diffusion(TDiffusion::FloydSteinberg, TErrorSpace::Compressed, strength, spectrum), 2));
      return 0;
    }
    for (int strength : optimised ? std::vector<int>{} : std::vector<int>{100, 75}) {
      for (auto space : {TErrorSpace::Linear, TErrorSpace::Compressed, TErrorSpace::Lab}) {
        const char* spaceName = space == TErrorSpace::Lab          ? " (Lab error)"
                                : space == TErrorSpace::Compressed ? " (light^3/4 error)"
                                                                   : " (linear error)";
        const std::string suffix = spaceName + std::string(" strength ") + std::to_string(strength);
        PrintRow("floyd" + suffix, Score(sets, Diffusion(TDiffusion::FloydSteinberg, space, strength, spectrum), 2));
        PrintRow("atkinson" + suffix, Score(sets, Diffusion(TDiffusion::Atkinson, space, strength, spectrum), 2));
      }
    }
    for (double spd : Geometries)
      PrintRow("optimised for " + std::to_string(int(spd)) + " spd",
               Score(sets, Method(TMethod::Optimised, spectrum, {-1, spd}), 2));
    if (quick || optimised)
      return 0;

    // The guide pipeline: every tone, a range of tunes, the default technique
    // (best of all the others), for a colour TV.
    std::vector<TConversionSettings> sweep;
    for (int palette : all ? std::vector<int>{0, 1, 2, 3, 4, 5} : std::vector<int>{1, SpectrumPalette})
      for (int tone = 0; tone <= 4; ++tone)
        for (int tune : {40, 100, 160, 220}) {
          if (tone == 0 && tune != 100)
            continue;
          sweep.push_back({palette, 0, tone, tune, 6});
        }
    std::vector<TScore> scores;
    for (const auto& settings : sweep)
      scores.push_back(Score(
          sets, [settings](const TWorkImage& source) { return Convert(source, settings).Spectrum; }, 2));
    PrintRow("guide, start-up setting", scores[std::size_t(std::find_if(sweep.begin(), sweep.end(),
                                                                        [](auto& s) {
                                                                          return s.Palette == 1 && s.Tone == 1 &&
                                                                                 s.Tune == 100 && s.Technique == 6;
                                                                        }) -
                                                           sweep.begin())]);
    TScore best;
    std::string notes;
    for (int s = 0; s < 2; ++s)
      for (int g = 0; g < 2; ++g) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < scores.size(); ++i)
          if (scores[i].Mean[s][g] < scores[at].Mean[s][g])
            at = i;
        best.Mean[s][g] = scores[at].Mean[s][g];
        if (s == 1 && g == 0)
          best.Stray = scores[at].Stray;  // of the best flat setting at 25 spd
        best.Milliseconds = std::max(best.Milliseconds, scores[at].Milliseconds);
        notes += "  " + sets[std::size_t(s)].Name + " at " + std::to_string(int(Geometries[g])) +
                 " spd: " + GuideName(sweep[at]) + "\n";
      }
    PrintRow("guide (best setting)", best);
    std::printf("\nBest guide settings (%zu tried, colour TV):\n%s", sweep.size(), notes.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quality_bench: %s\n", e.what());
    return 1;
  }
}
