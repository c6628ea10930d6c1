// The body of colour/fast_lab.cpp, for FastLabLanes lanes (4, or 8 or 16
// in files built for AVX2 or AVX-512), in namespace FastLabSpace. Included
// by fast_lab.cpp, fast_lab_avx2.cpp and fast_lab_avx512.cpp only.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "colour/fast_lab.h"

#if defined(__AVX__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace FastLabSpace {
namespace {

// Lanes through the compiler's vector extension: plain operators, and a
// comparison gives a lane mask that ?: selects with.
constexpr std::size_t Lanes = FastLabLanes;
using TF = float __attribute__((vector_size(4 * Lanes)));
using TI = std::int32_t __attribute__((vector_size(4 * Lanes)));
#define Inline [[gnu::always_inline]] inline

Inline TF Splat(float v) { return TF{} + v; }

Inline TF Sqrt(TF v) {
#if FastLabLanes == 16 && defined(__AVX512F__)
  return TF(_mm512_sqrt_ps(__m512(v)));
#elif FastLabLanes == 8 && defined(__AVX__)
  return TF(_mm256_sqrt_ps(__m256(v)));
#elif FastLabLanes == 4 && defined(__SSE2__)
  return TF(_mm_sqrt_ps(__m128(v)));
#else
  for (std::size_t i = 0; i < Lanes; ++i)
    v[i] = std::sqrt(v[i]);
  return v;
#endif
}

Inline TF Abs(TF v) { return v < 0 ? -v : v; }
Inline TF Min(TF a, TF b) { return a < b ? a : b; }
Inline TF Max(TF a, TF b) { return a < b ? b : a; }
// Nearest integer (halves away from zero is fine here), as float.
Inline TF Round(TF v) {
  return __builtin_convertvector(__builtin_convertvector(v + (v < 0 ? Splat(-0.5f) : Splat(0.5f)), TI), TF);
}

constexpr float Pi = 3.14159265358979f;
constexpr float Degree = Pi / 180.0f;

// e^x for x <= 0 (0 below -87).
Inline TF ExpNegative(TF x) {
  const TF y = Max(x * 1.44269504f, Splat(-126.0f));
  const TF n = Round(y);
  const TF f = y - n;  // -0.5 to 0.5
  // 2^f, degree 5.
  const TF p =
      ((((Splat(1.3333558e-3f) * f + 9.6181291e-3f) * f + 5.5504109e-2f) * f + 0.24022651f) * f + 0.69314718f) * f +
      1.0f;
  const TF scale = TF((__builtin_convertvector(n, TI) + 127) << 23);
  const TF result = p * scale;
  return x < -87.0f ? Splat(0.0f) : result;
}

Inline TF Pow7(TF v) {
  const TF v2 = v * v;
  return v2 * v2 * v2 * v;
}

// The cube root of the CIELAB function f, with its linear part near 0.
Inline TF LabF(TF t) {
  // A first guess from the exponent bits (within 4%), then two Halley steps,
  // written as corrections to keep their rounding small (within 1e-7).
  const TF positive = Max(t, Splat(1e-6f));
  TF y = TF(__builtin_convertvector(__builtin_convertvector(TI(positive), TF) * (1.0f / 3.0f), TI) + 0x2A508C2D);
  for (int i = 0; i < 2; ++i) {
    const TF y3 = y * y * y;
    y = y + y * (positive - y3) / (y3 + y3 + positive);
  }
  return t > 0.008856f ? y : 7.787f * t + 16.0f / 116.0f;
}

Inline TF Load(const float* p) {
  TF v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
Inline void Store(float* p, TF v) { std::memcpy(p, &v, sizeof v); }

constexpr float Pow25To7 = 6103515625.0f;

// The angles of CIEDE2000 without angles: hue vectors (a', b) scaled by the
// other colour's chroma add up along the mean hue and differ across it.
Inline TF DeltaE(TF l1, TF a1, TF b1, TF l2, TF a2, TF b2) {
  const TF c1 = Sqrt(a1 * a1 + b1 * b1), c2 = Sqrt(a2 * a2 + b2 * b2);
  // Near 0 the seventh power would leave the normal floats, which costs
  // the processor dearly; below 1e-3 the ratio is 0 to float anyway.
  const TF cMean7 = Pow7(Max((c1 + c2) * 0.5f, Splat(1e-3f)));
  const TF g = 0.5f * (1.0f - Sqrt(cMean7 / (cMean7 + Pow25To7)));
  const TF ap1 = (1.0f + g) * a1, ap2 = (1.0f + g) * a2;
  const TF cp1 = Sqrt(ap1 * ap1 + b1 * b1), cp2 = Sqrt(ap2 * ap2 + b2 * b2);
  const TF product = cp1 * cp2;
  const auto chromatic = product != 0;

  // cp1 cp2 (u1 + u2) and cp1 cp2 (u2 - u1) for the unit hue vectors u. With
  // one chroma 0 the mean hue is the other's; with both, 0.
  const TF sumA = chromatic ? ap1 * cp2 + ap2 * cp1 : ap1 + ap2;
  const TF sumB = chromatic ? b1 * cp2 + b2 * cp1 : b1 + b2;
  const TF differenceA = ap2 * cp1 - ap1 * cp2, differenceB = b2 * cp1 - b1 * cp2;
  const TF sumSize2 = sumA * sumA + sumB * sumB,
           differenceSize2 = differenceA * differenceA + differenceB * differenceB;
  // dH = 2 sqrt(cp1 cp2) sin(dh / 2), and |u2 - u1| = 2 sin(|dh| / 2); the
  // sign of dh is the side u2 lies on.
  const auto clockwise = ap1 * b2 - b1 * ap2 < 0;
  const TF dHSize = Sqrt(differenceSize2 / Max(product, Splat(1e-30f)));
  const TF dH = clockwise ? -dHSize : dHSize;

  // The mean hue along u1 + u2, or across u2 - u1 where that is the longer
  // (and so the more precise) of the two, hues near opposite.
  const auto nearOpposite = sumSize2 < differenceSize2;
  const TF meanA = nearOpposite ? (clockwise ? -differenceB : differenceB) : sumA;
  const TF meanB = nearOpposite ? (clockwise ? differenceA : -differenceA) : sumB;
  const TF meanSize2 = nearOpposite ? differenceSize2 : sumSize2;
  const TF toUnit = meanSize2 > 0 ? 1.0f / Sqrt(meanSize2) : Splat(0.0f);
  const TF c1h = meanSize2 > 0 ? meanA * toUnit : Splat(1.0f), s1 = meanB * toUnit;

  const TF dL = l2 - l1, dC = cp2 - cp1;
  const TF lMean = (l1 + l2) * 0.5f, cpMean = (cp1 + cp2) * 0.5f;

  // The four cosines of T from one sine and cosine.
  const TF c2h = 2.0f * c1h * c1h - 1.0f, s2h = 2.0f * s1 * c1h;
  const TF c3h = c1h * c2h - s1 * s2h, s3h = s1 * c2h + c1h * s2h;
  const TF c4h = 2.0f * c2h * c2h - 1.0f, s4h = 2.0f * s2h * c2h;
  const float cos30 = 0.866025404f, sin30 = 0.5f, cos6 = 0.994521895f, sin6 = 0.104528463f;
  const float cos63 = 0.453990500f, sin63 = 0.891006524f;
  const TF t = 1.0f - 0.17f * (c1h * cos30 + s1 * sin30) + 0.24f * c2h + 0.32f * (c3h * cos6 - s3h * sin6) -
               0.20f * (c4h * cos63 + s4h * sin63);

  // ((h - 275) / 25)^2 from v = 1 - cos(h - 275): acos(1 - v)^2 =
  // 2 sum (2v)^n / (n^2 C(2n, n)), six terms, exact enough for
  // |h - 275| < 90 degrees; farther out e^-x^2 is below 1e-5 and only has to
  // stay small (and above 1e-13, clear of the tiny floats).
  const float cos275 = 0.0871557427f, sin275 = -0.996194698f;
  const TF v = 1.0f - (c1h * cos275 + s1 * sin275);
  const TF angle2 =
      v * (2.0f + v * (1.0f / 3 + v * (4.0f / 45 + v * (1.0f / 35 + v * (64.0f / 6300 + v * (128.0f / 33264))))));
  const TF hTerm2 = Min(angle2 * (1.0f / (25.0f * Degree * 25.0f * Degree)), Splat(30.0f));
  // sin(2 dTheta), 2 dTheta = 60 e^-x^2 degrees: 0 to pi / 3 radians.
  const TF r = (60.0f * Degree) * ExpNegative(-hTerm2);
  const TF r2 = r * r;
  const TF sin2Theta = r * (1.0f - r2 * (1.0f / 6 - r2 * (1.0f / 120 - r2 * (1.0f / 5040 - r2 * (1.0f / 362880)))));

  const TF cpMean7 = Pow7(Max(cpMean, Splat(1e-3f)));
  const TF rC = 2.0f * Sqrt(cpMean7 / (cpMean7 + Pow25To7));
  const TF lm50 = (lMean - 50.0f) * (lMean - 50.0f);
  const TF sL = 1.0f + 0.015f * lm50 / Sqrt(20.0f + lm50);
  const TF sC = 1.0f + 0.045f * cpMean;
  const TF sH = 1.0f + 0.015f * cpMean * t;
  const TF rT = -sin2Theta * rC;
  const TF termL = dL / sL, termC = dC / sC, termH = dH / sH;
  return Sqrt(Max(termL * termL + termC * termC + termH * termH + rT * termC * termH, Splat(0.0f)));
}

// Runs body over whole groups of lanes, then once more over a padded copy
// of the rest.
template <int Inputs, typename Body>
void Blocks(const float* const (&in)[Inputs], float* const* out, int outputs, std::size_t n, Body body) {
  std::size_t i = 0;
  for (; i + Lanes <= n; i += Lanes) {
    TF v[Inputs], r[3];
    for (int k = 0; k < Inputs; ++k)
      v[k] = Load(in[k] + i);
    body(v, r);
    for (int k = 0; k < outputs; ++k)
      Store(out[k] + i, r[k]);
  }
  if (i == n)
    return;
  TF v[Inputs], r[3];
  for (int k = 0; k < Inputs; ++k) {
    v[k] = Splat(0.0f);
    for (std::size_t j = i; j < n; ++j)
      v[k][j - i] = in[k][j];
  }
  body(v, r);
  for (int k = 0; k < outputs; ++k)
    for (std::size_t j = i; j < n; ++j)
      out[k][j] = r[k][j - i];
}

}  // namespace

void XyzToLab(TConstPlanes3 xyz, TPlanes3 lab, std::size_t n) {
  const float* in[3] = {xyz.P0, xyz.P1, xyz.P2};
  float* const out[3] = {lab.P0, lab.P1, lab.P2};
  Blocks<3>(in, out, 3, n, [](const TF* v, TF* r) {
    const TF fx = LabF(v[0] * (1.0f / 0.9504f)), fy = LabF(v[1]), fz = LabF(v[2] * (1.0f / 1.0888f));
    r[0] = 116.0f * fy - 16.0f;
    r[1] = 500.0f * (fx - fy);
    r[2] = 200.0f * (fy - fz);
  });
}

void DeltaE2000(TConstPlanes3 first, TConstPlanes3 second, float* out, std::size_t n) {
  const float* in[6] = {first.P0, first.P1, first.P2, second.P0, second.P1, second.P2};
  float* const outs[1] = {out};
  Blocks<6>(in, outs, 1, n, [](const TF* v, TF* r) { r[0] = DeltaE(v[0], v[1], v[2], v[3], v[4], v[5]); });
}

void DeltaE2000(TConstPlanes3 first, TLabF second, float* out, std::size_t n) {
  const float* in[3] = {first.P0, first.P1, first.P2};
  float* const outs[1] = {out};
  const TF l2 = Splat(second.L), a2 = Splat(second.A), b2 = Splat(second.B);
  Blocks<3>(in, outs, 1, n, [&](const TF* v, TF* r) { r[0] = DeltaE(v[0], v[1], v[2], l2, a2, b2); });
}

}  // namespace FastLabSpace

#undef Inline
