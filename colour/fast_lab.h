// CIELAB and CIEDE2000 in single precision, 4, 8 or 16 colours at a time,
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

// Linear sRGB to XYZ (white Y = 1) in single precision: ToXyz's matrix.
struct TXyzF {
  float X;
  float Y;
  float Z;
};
inline TXyzF LinearToXyzFast(float r, float g, float b) {
  return {r * 0.4124f + g * 0.3576f + b * 0.1805f, r * 0.2126f + g * 0.7152f + b * 0.0722f,
          r * 0.0193f + g * 0.1192f + b * 0.9505f};
}

// XYZ (white Y = 1) to CIELAB with the white of XyzToLab.
void XyzToLabFast(TConstPlanes3 xyz, TPlanes3 lab, std::size_t n);
// out[i] = CIEDE2000 between colour i of first and colour i of second.
void DeltaE2000Fast(TConstPlanes3 first, TConstPlanes3 second, float* out, std::size_t n);
// out[i] = CIEDE2000 between colour i of first and one colour.
void DeltaE2000Fast(TConstPlanes3 first, TLabF second, float* out, std::size_t n);

// How many colours the functions above take at once on this processor (4,
// 8 or 16): n a multiple of it leaves no partial group to pad.
std::size_t FastLabGroup();

// One build of the functions above (lanes 4, 8 or 16), for the tests and
// benchmarks that compare them; nullptr where this build or processor lacks it.
struct TFastLabBuild {
  void (*XyzToLab)(TConstPlanes3 xyz, TPlanes3 lab, std::size_t n);
  void (*DeltaE2000)(TConstPlanes3 first, TConstPlanes3 second, float* out, std::size_t n);
  void (*DeltaE2000To)(TConstPlanes3 first, TLabF second, float* out, std::size_t n);
};
const TFastLabBuild* FastLabBuild(int lanes);
