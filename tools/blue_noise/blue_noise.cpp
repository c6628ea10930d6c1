// Generates colour/blue_noise.cpp, the 64 x 64 blue-noise threshold map of
// dither tone 4.
//
//   blue_noise                 writes the table source to standard output
//   blue_noise FILE            writes it to FILE
//   blue_noise --check FILE    exits 0 when FILE holds exactly what would be written
//
// Method: void-and-cluster (R. Ulichney, "The void-and-cluster method for
// dither array generation", 1993) on a 64 x 64 torus.
// - Energy: every "on" cell adds a Gaussian (sigma 1.5) around itself, measured
//   by the shorter way round the torus, so the map tiles without seams. The
//   kernel is scaled to integers: sums are then exact and independent of order,
//   and ties (broken by the lowest cell index) come out the same on every
//   machine.
// - Initial pattern: 409 cells (10%) from a fixed-seed mt19937, relaxed by
//   moving the tightest cluster into the largest void until the move is void.
// - Phase 1 gives ranks 408 down to 0 by removing the tightest cluster of the
//   initial pattern; phase 2 gives ranks 409 to 4095 by filling the largest
//   void (with a full linear kernel this is the same choice as Ulichney's
//   phase 3 on the inverted pattern).
// - Value = rank / 16, so each of 0-255 occurs exactly 16 times.
//
// Fixed cells: the run for x = 0 must begin with the 16 values in FixedRun. A
// value v means a rank in its window 16v to 16v + 15, so the search is only
// constrained, never patched afterwards: a fixed cell joins the initial
// pattern only when its whole window lies below 409 (and then is never moved
// by the relaxation); in both phases a fixed cell is a candidate only while
// the current rank lies in its window, and it is taken (as the best of its
// window's group) once the ranks left in the window are no more than its
// group's unplaced cells. Every other choice stays a free void-and-cluster
// choice, so the neighbours of the fixed cells arrange themselves around them
// and the spectrum stays blue. The program checks the histogram and the fixed
// run before it writes anything.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Size = 64;
constexpr int Cells = Size * Size;
constexpr int Levels = 256;
constexpr int RanksPerLevel = Cells / Levels;
constexpr int InitialOnes = Cells / 10;
constexpr double Sigma = 1.5;
constexpr std::uint32_t Seed = 0x7E55E11Du;

constexpr std::array<int, 16> FixedRun{16, 46, 114, 160, 27, 73, 137, 228, 83, 43, 183, 238, 201, 85, 154, 137};

// Cell index x * 64 + y, the order of the table's runs.
constexpr int CellOf(int x, int y) { return x * Size + y; }

int Wrap(int d) {
  d = ((d % Size) + Size) % Size;
  return std::min(d, Size - d);
}

struct TKernel {
  std::array<std::int64_t, Cells> Weight{};  // by cell offset (dx mod 64, dy mod 64)
  TKernel() {
    for (int dx = 0; dx < Size; ++dx)
      for (int dy = 0; dy < Size; ++dy) {
        const int wx = Wrap(dx), wy = Wrap(dy);
        const double g = std::exp(-(wx * wx + wy * wy) / (2.0 * Sigma * Sigma));
        Weight[CellOf(dx, dy)] = std::llround(g * 4294967296.0);
      }
  }
};

class TField {
public:
  explicit TField(const TKernel& kernel) : FKernel(&kernel) {}

  bool On(int cell) const { return FOn[cell]; }
  std::int64_t Energy(int cell) const { return FEnergy[cell]; }
  void Set(int cell, bool on) {
    if (FOn[cell] == on)
      return;
    FOn[cell] = on;
    const int cx = cell / Size, cy = cell % Size;
    for (int x = 0; x < Size; ++x)
      for (int y = 0; y < Size; ++y) {
        const std::int64_t w = FKernel->Weight[CellOf((x - cx + Size) % Size, (y - cy + Size) % Size)];
        FEnergy[CellOf(x, y)] += on ? w : -w;
      }
  }

private:
  const TKernel* FKernel;
  std::array<bool, Cells> FOn{};
  std::array<std::int64_t, Cells> FEnergy{};
};

// Rank windows: free cells take any rank, fixed cells the 16 of their value.
struct TWindow {
  int Lo = 0;
  int Hi = Cells - 1;
  bool Fixed = false;
};

std::array<TWindow, Cells> Windows() {
  std::array<TWindow, Cells> windows{};
  for (int y = 0; y < int(FixedRun.size()); ++y)
    windows[CellOf(0, y)] = {FixedRun[y] * RanksPerLevel, FixedRun[y] * RanksPerLevel + RanksPerLevel - 1, true};
  return windows;
}

// Best cell among those that pass `allowed`: the tightest cluster (highest
// energy) or the largest void (lowest); ties go to the lowest index.
template <typename Allowed>
int Best(const TField& field, bool tightest, Allowed allowed) {
  int best = -1;
  for (int cell = 0; cell < Cells; ++cell) {
    if (!allowed(cell))
      continue;
    if (best < 0 || (tightest ? field.Energy(cell) > field.Energy(best) : field.Energy(cell) < field.Energy(best)))
      best = cell;
  }
  return best;
}

// The fixed cells that must take `rank` now: those of a window whose ranks
// left (counted in the direction of travel) are no more than its unplaced
// cells. Empty when no window is due.
std::vector<int> DueCells(const std::array<TWindow, Cells>& windows, const std::vector<int>& pending, int rank,
                          bool downward) {
  std::vector<int> due;
  for (int cell : pending) {
    const TWindow& w = windows[cell];
    if (rank < w.Lo || rank > w.Hi)
      continue;
    const int ranksLeft = downward ? rank - w.Lo + 1 : w.Hi - rank + 1;
    int unplaced = 0;
    for (int other : pending)
      if (windows[other].Lo == w.Lo)
        ++unplaced;
    if (unplaced >= ranksLeft)
      due.push_back(cell);
  }
  return due;
}

std::vector<int> Generate() {
  const TKernel kernel;
  const auto windows = Windows();

  // Initial pattern. Fixed cells whose window lies below InitialOnes must be
  // in it; any other fixed cell must stay out.
  TField initial(kernel);
  auto mustBeIn = [&](int cell) { return windows[cell].Fixed && windows[cell].Hi < InitialOnes; };
  auto mayBeIn = [&](int cell) { return !windows[cell].Fixed || mustBeIn(cell); };
  int ones = 0;
  for (int cell = 0; cell < Cells; ++cell)
    if (mustBeIn(cell)) {
      initial.Set(cell, true);
      ++ones;
    }
  std::mt19937 random(Seed);
  while (ones < InitialOnes) {
    const int cell = int(random() % Cells);
    if (initial.On(cell) || !mayBeIn(cell))
      continue;
    initial.Set(cell, true);
    ++ones;
  }
  for (int step = 0; step < 100 * Cells; ++step) {
    const int cluster = Best(initial, true, [&](int c) { return initial.On(c) && !mustBeIn(c); });
    initial.Set(cluster, false);
    const int gap = Best(initial, false, [&](int c) { return !initial.On(c) && mayBeIn(c); });
    initial.Set(gap, true);
    if (gap == cluster)
      break;
  }

  std::vector<int> rank(Cells, -1);
  std::vector<int> pending;  // fixed cells not yet ranked in the current phase
  auto assign = [&](TField& field, int r, bool downward) {
    const auto due = DueCells(windows, pending, r, downward);
    auto candidate = [&](int c) {
      if (field.On(c) != downward || rank[c] >= 0)
        return false;
      if (!due.empty())
        return std::find(due.begin(), due.end(), c) != due.end();
      return r >= windows[c].Lo && r <= windows[c].Hi;
    };
    const int cell = Best(field, downward, candidate);
    if (cell < 0)
      throw std::runtime_error("no cell can take rank " + std::to_string(r));
    rank[cell] = r;
    field.Set(cell, !downward);
    std::erase(pending, cell);
  };

  // Phase 1: remove the tightest clusters of the initial pattern.
  TField field = initial;
  for (int cell = 0; cell < Cells; ++cell)
    if (initial.On(cell) && windows[cell].Fixed)
      pending.push_back(cell);
  for (int r = InitialOnes - 1; r >= 0; --r)
    assign(field, r, true);

  // Phase 2: fill the largest voids, starting again from the initial pattern.
  field = initial;
  pending.clear();
  for (int cell = 0; cell < Cells; ++cell)
    if (!initial.On(cell) && windows[cell].Fixed)
      pending.push_back(cell);
  for (int r = InitialOnes; r < Cells; ++r)
    assign(field, r, false);

  std::vector<int> values(Cells);
  for (int cell = 0; cell < Cells; ++cell)
    values[cell] = rank[cell] / RanksPerLevel;
  return values;
}

void Verify(const std::vector<int>& values) {
  std::array<int, Levels> histogram{};
  for (int v : values)
    ++histogram[v];
  for (int v = 0; v < Levels; ++v)
    if (histogram[v] != RanksPerLevel)
      throw std::runtime_error("value " + std::to_string(v) + " is not used 16 times");
  for (int y = 0; y < int(FixedRun.size()); ++y)
    if (values[CellOf(0, y)] != FixedRun[y])
      throw std::runtime_error("fixed run broken at y " + std::to_string(y));
}

// Share of the (mean-free) energy below a quarter of the sampling frequency.
double LowFrequencyShare(const std::vector<int>& values) {
  double mean = 0;
  for (int v : values)
    mean += v;
  mean /= Cells;
  std::vector<double> re(Cells), im(Cells);
  // Separable DFT: along y for each x, then along x.
  std::vector<double> cosT(Size), sinT(Size);
  for (int k = 0; k < Size; ++k) {
    cosT[k] = std::cos(2 * std::numbers::pi * k / Size);
    sinT[k] = std::sin(2 * std::numbers::pi * k / Size);
  }
  std::vector<double> tr(Cells), ti(Cells);
  for (int x = 0; x < Size; ++x)
    for (int v = 0; v < Size; ++v) {
      double sr = 0, si = 0;
      for (int y = 0; y < Size; ++y) {
        const double s = values[CellOf(x, y)] - mean;
        sr += s * cosT[(v * y) % Size];
        si -= s * sinT[(v * y) % Size];
      }
      tr[CellOf(x, v)] = sr;
      ti[CellOf(x, v)] = si;
    }
  double low = 0, total = 0;
  for (int u = 0; u < Size; ++u)
    for (int v = 0; v < Size; ++v) {
      double sr = 0, si = 0;
      for (int x = 0; x < Size; ++x) {
        const double c = cosT[(u * x) % Size], s = sinT[(u * x) % Size];
        sr += tr[CellOf(x, v)] * c + ti[CellOf(x, v)] * s;
        si += ti[CellOf(x, v)] * c - tr[CellOf(x, v)] * s;
      }
      const double e = sr * sr + si * si;
      const int fu = u < Size / 2 ? u : u - Size, fv = v < Size / 2 ? v : v - Size;
      total += e;
      if (fu * fu + fv * fv < (Size / 4) * (Size / 4))
        low += e;
    }
  return low / total;
}

std::string Source(const std::vector<int>& values) {
  std::ostringstream out;
  out << "// Generated by tools/blue_noise (void-and-cluster on a torus with the run for\n"
         "// x = 0 fixed; see docs/blue-noise.md). Do not edit: change the generator and\n"
         "// run `cmake --build build --target blue_noise_table`.\n"
         "#include \"colour/blue_noise.h\"\n"
         "\n"
         "// clang-format off\n"
         "const TBlueNoise BlueNoise = {{\n";
  for (int x = 0; x < Size; ++x) {
    out << "    {{";
    for (int y = 0; y < Size; ++y) {
      if (y % 16 == 0)
        out << (y == 0 ? "" : "\n      ");
      char number[8];
      std::snprintf(number, sizeof number, "%3d", values[CellOf(x, y)]);
      out << number << (y + 1 < Size ? "," : "");
      if (y + 1 < Size && y % 16 != 15)
        out << ' ';
    }
    out << "}},  // x = " << x << '\n';
  }
  out << "}};\n"
         "// clang-format on\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const auto values = Generate();
    Verify(values);
    const std::string source = Source(values);
    std::cerr << "blue_noise: energy below a quarter of the sampling frequency: " << LowFrequencyShare(values) * 100
              << "% of the total (white noise: about 19.6%)\n";
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
      std::ifstream in(argv[2], std::ios::binary);
      std::ostringstream existing;
      existing << in.rdbuf();
      if (!in || existing.str() != source) {
        std::cerr << "blue_noise: " << argv[2] << " is not the generator's output\n";
        return 1;
      }
      return 0;
    }
    if (argc == 2) {
      std::ofstream out(argv[1], std::ios::binary);
      out << source;
      if (!out)
        throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } else if (argc == 1) {
      std::cout << source;
    } else {
      std::cerr << "usage: blue_noise [FILE] | --check FILE\n";
      return 2;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "blue_noise: " << e.what() << '\n';
    return 1;
  }
}
