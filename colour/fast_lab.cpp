#include "colour/fast_lab.h"

// Four lanes everywhere; eight where the processor has AVX2 and the build
// made the AVX2 file (same operations per lane, so the same results).
#define FastLabLanes 4
#define FastLabSpace FastLab4
#include "colour/fast_lab_lanes.h"
#undef FastLabLanes
#undef FastLabSpace

#if defined(TESSELLON_FAST_LAB_AVX2)
namespace FastLab8 {
void XyzToLab(TConstPlanes3 xyz, TPlanes3 lab, std::size_t n);
void DeltaE2000(TConstPlanes3 first, TConstPlanes3 second, float* out, std::size_t n);
void DeltaE2000(TConstPlanes3 first, TLabF second, float* out, std::size_t n);
}  // namespace FastLab8
namespace Wide = FastLab8;
static const bool UseWide = __builtin_cpu_supports("avx2");
#else
namespace Wide = FastLab4;
static const bool UseWide = false;
#endif

void XyzToLabFast(TConstPlanes3 xyz, TPlanes3 lab, std::size_t n) {
  UseWide ? Wide::XyzToLab(xyz, lab, n) : FastLab4::XyzToLab(xyz, lab, n);
}

void DeltaE2000Fast(TConstPlanes3 first, TConstPlanes3 second, float* out, std::size_t n) {
  UseWide ? Wide::DeltaE2000(first, second, out, n) : FastLab4::DeltaE2000(first, second, out, n);
}

void DeltaE2000Fast(TConstPlanes3 first, TLabF second, float* out, std::size_t n) {
  UseWide ? Wide::DeltaE2000(first, second, out, n) : FastLab4::DeltaE2000(first, second, out, n);
}

const TFastLabBuild* FastLabBuild(int lanes) {
  static const TFastLabBuild four{FastLab4::XyzToLab, FastLab4::DeltaE2000, FastLab4::DeltaE2000};
#if defined(TESSELLON_FAST_LAB_AVX2)
  static const TFastLabBuild eight{FastLab8::XyzToLab, FastLab8::DeltaE2000, FastLab8::DeltaE2000};
  if (lanes == 8)
    return UseWide ? &eight : nullptr;
#endif
  return lanes == 4 ? &four : nullptr;
}
