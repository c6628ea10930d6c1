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
#define DeclareBuild(Space)                                                              \
  namespace Space {                                                                      \
  void XyzToLab(TConstPlanes3 xyz, TPlanes3 lab, std::size_t n);                         \
  void DeltaE2000(TConstPlanes3 first, TConstPlanes3 second, float* out, std::size_t n); \
  void DeltaE2000(TConstPlanes3 first, TLabF second, float* out, std::size_t n);         \
  }
DeclareBuild(FastLab8) DeclareBuild(FastLab16)
#undef DeclareBuild
#endif

    namespace {

#define Build(Space) \
  TFastLabBuild { Space::XyzToLab, Space::DeltaE2000, Space::DeltaE2000 }
  const TFastLabBuild Four = Build(FastLab4);
#if defined(TESSELLON_FAST_LAB_WIDE)
  const TFastLabBuild Eight = Build(FastLab8), Sixteen = Build(FastLab16);
  const bool HasEight = __builtin_cpu_supports("avx2"), HasSixteen = __builtin_cpu_supports("avx512f");
#else
const TFastLabBuild &Eight = Four, &Sixteen = Four;
const bool HasEight = false, HasSixteen = false;
#endif
#undef Build

  // The widest build the processor runs.
  const TFastLabBuild& Widest() {
    static const TFastLabBuild& widest = HasSixteen ? Sixteen : HasEight ? Eight : Four;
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

std::size_t FastLabGroup() { return HasSixteen ? 16 : HasEight ? 8 : 4; }

const TFastLabBuild* FastLabBuild(int lanes) {
  switch (lanes) {
  case 4: return &Four;
  case 8: return HasEight ? &Eight : nullptr;
  case 16: return HasSixteen ? &Sixteen : nullptr;
  default: return nullptr;
  }
}
