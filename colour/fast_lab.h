// CIELAB and CIEDE2000 in single precision, four or eight colours at a time,
// for the searches that compare many colours (the screen methods). The same
// measures as XyzToLab and DeltaE2000 in colour/common.h (CIEDE2000 reached
// without hue angles); results stay within 0.002 of them for colours of 8-bit
// pictures and their blurs.
#pragma once

#include <cstddef>

// Three planes of n values each, read or written together.
struct TPlanes3 {
  float* P0;
  float* P1;
  float* P2;
};
struct TConstPlanes3 {
  const float* P0;
  const float* P1;
  const float* P2;
};

struct TLabF {
  float L;
  float A;
  float B;
};

// XYZ (white Y = 1) to CIELAB with the white of XyzToLab.
void XyzToLabFast(TConstPlanes3 xyz, TPlanes3 lab, std::size_t n);
// out[i] = CIEDE2000 between colour i of first and colour i of second.
void DeltaE2000Fast(TConstPlanes3 first, TConstPlanes3 second, float* out, std::size_t n);
// out[i] = CIEDE2000 between colour i of first and one colour.
void DeltaE2000Fast(TConstPlanes3 first, TLabF second, float* out, std::size_t n);

// One build of the functions above (lanes 4 or 8), for the tests and
// benchmarks that compare them; nullptr where this build or processor lacks it.
struct TFastLabBuild {
  void (*XyzToLab)(TConstPlanes3 xyz, TPlanes3 lab, std::size_t n);
  void (*DeltaE2000)(TConstPlanes3 first, TConstPlanes3 second, float* out, std::size_t n);
  void (*DeltaE2000To)(TConstPlanes3 first, TLabF second, float* out, std::size_t n);
};
const TFastLabBuild* FastLabBuild(int lanes);
