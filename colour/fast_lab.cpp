#include "colour/fast_lab.h"

// Four lanes everywhere; eight or sixteen where the processor has AVX2 or
// AVX-512 and the build made their files (same operations per lane, so the
// same results).
#define FastLabLanes 4
#define FastLabSpace FastLab4
#include "colour/fast_lab_lanes.h"
#undef FastLabLanes
#undef FastLabSpace

#if defined(TESSELLON_FAST_LAB_WIDE)
namespace FastLab8 {
void XyzToLab(TConstPlanes3 xyz, TPlanes3 lab, std::size_t n);
void DeltaE2000(TConstPlanes3 first, TConstPlanes3 second, float* out, std::size_t n);
void DeltaE2000(TConstPlanes3 first, TLabF second, float* out, std::size_t n);
}  // namespace FastLab8
namespace FastLab16 {
void XyzToLab(TConstPlanes3 xyz, TPlanes3 lab, std::size_t n);
void DeltaE2000(TConstPlanes3 first, TConstPlanes3 second, float* out, std::size_t n);
void DeltaE2000(TConstPlanes3 first, TLabF second, float* out, std::size_t n);
}  // namespace FastLab16
#endif

namespace {

const TFastLabBuild Four{FastLab4::XyzToLab, FastLab4::DeltaE2000, FastLab4::DeltaE2000};
#if defined(TESSELLON_FAST_LAB_WIDE)
const TFastLabBuild Eight{FastLab8::XyzToLab, FastLab8::DeltaE2000, FastLab8::DeltaE2000};
const TFastLabBuild Sixteen{FastLab16::XyzToLab, FastLab16::DeltaE2000, FastLab16::DeltaE2000};
// (The processor's features may be asked before libgcc's own constructor ran.)
const bool HasEight = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
const bool HasSixteen = __builtin_cpu_supports("avx512f");
#else
const TFastLabBuild &Eight = Four, &Sixteen = Four;
const bool HasEight = false, HasSixteen = false;
#endif

// The lanes of the widest build the processor runs.
int WidestLanes() { return HasSixteen ? 16 : HasEight ? 8 : 4; }

const TFastLabBuild& Widest() {
  static const TFastLabBuild& widest = *FastLabBuild(WidestLanes());
  return widest;
}

}  // namespace

void XyzToLabFast(TConstPlanes3 xyz, TPlanes3 lab, std::size_t n) { Widest().XyzToLab(xyz, lab, n); }

void DeltaE2000Fast(TConstPlanes3 first, TConstPlanes3 second, float* out, std::size_t n) {
  Widest().DeltaE2000(first, second, out, n);
}

void DeltaE2000Fast(TConstPlanes3 first, TLabF second, float* out, std::size_t n) {
  Widest().DeltaE2000To(first, second, out, n);
}

std::size_t FastLabGroup() { return std::size_t(WidestLanes()); }

const TFastLabBuild* FastLabBuild(int lanes) {
  switch (lanes) {
  case 4: return &Four;
  case 8: return HasEight ? &Eight : nullptr;
  case 16: return HasSixteen ? &Sixteen : nullptr;
  default: return nullptr;
  }
}
