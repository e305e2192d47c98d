#pragma once
// The arithmetic of the standard models (StandardModels.h), inline, so that a run of frequencies
// (the kit's values over a calibration grid) is one loop without calls, and the single-frequency
// functions give bit for bit what the run gives. The exponential and the sine and cosine of the
// offset line are evaluated here rather than by the C library: the line's arguments are moderate
// (a few radians at the top of the band for a short offset), and these forms, within an ulp or
// two of the library's, take a fraction of its time and need no call.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/Complex.h"
#include "calibration/ComplexPair.h"
#include "calibration/Quotient.h"

// The steps of the runs below are taken into their loops whole, whatever the compiler's own
// measure of their size says: a call in the middle of a pass would hand values on through memory.
#define TERVAN_MODEL_STEP inline __attribute__((always_inline))

namespace standardmodels {

constexpr double kTwoPi = 6.283185307179586;
// Loss terms grow with the square root of the frequency in gigahertz.
constexpr double kLossScale = 1e-9;

inline bool IsPositive(double x) { return std::isfinite(x) && x > 0.0; }
inline bool IsFiniteComplex(const TComplex& z) { return std::isfinite(z.Re) && std::isfinite(z.Im); }

// x rounded to the nearest integer, for |x| < 2^51, by the float unit's own rounding: adding
// 1.5 x 2^52 leaves no fraction bits. For one point (double) or a pair (TDouble2).
template <class T>
inline T RoundToInteger(const T& x) {
  constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
  return (x + kShift) - kShift;
}

// The polynomial steps shared by one point and a pair of points (double or TDouble2): the same
// IEEE steps in the same order, so both give the same bits.

// e^x by its series to x^8 / 8! alone, for |x| < 1/64: the next term is below 2^-70 of the sum.
template <class T>
TERVAN_MODEL_STEP T ShortExpSeries(const T& x) {
  T q = 2.48015873015873e-05 * x + 1.984126984126984e-04;  // 1 / 8!, 1 / 7!
  q = q * x + 1.388888888888889e-03;
  q = q * x + 8.333333333333333e-03;
  q = q * x + 4.1666666666666664e-02;
  q = q * x + 1.6666666666666666e-01;
  q = q * x + 0.5;
  q = q * x + 1.0;
  return q * x + 1.0;
}

// x = n ln 2 + r with n an integer and |r| <= 0.347; ln 2 in two parts, the first with trailing
// zeros, so that n x kLn2Hi is exact for |n| < 2^11.
template <class T>
TERVAN_MODEL_STEP void ExpReduce(const T& x, T& n, T& r) {
  constexpr double kLog2e = 1.4426950408889634;
  constexpr double kLn2Hi = 6.93147180369123816490e-01;
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  n = RoundToInteger(x * kLog2e);
  r = (x - n * kLn2Hi) - n * kLn2Lo;
}

// e^r by its series to r^13 / 13!, for |r| <= 0.347: the next term is below 2^-56 of the sum.
template <class T>
TERVAN_MODEL_STEP T ExpSeries(const T& r) {
  T p = 1.6059043836821613e-10 * r + 2.08767569878681e-09;  // 1 / 13!, 1 / 12!
  p = p * r + 2.505210838544172e-08;
  p = p * r + 2.755731922398589e-07;
  p = p * r + 2.7557319223985893e-06;
  p = p * r + 2.48015873015873e-05;
  p = p * r + 1.984126984126984e-04;
  p = p * r + 1.388888888888889e-03;
  p = p * r + 8.333333333333333e-03;
  p = p * r + 4.1666666666666664e-02;
  p = p * r + 1.6666666666666666e-01;
  p = p * r + 0.5;
  p = p * r + 1.0;
  return p * r + 1.0;
}

// x - n pi/2 with pi/2 in two parts of which the first has 33 bits: n x kPio2Hi is exact for
// the n of the arguments taken here, and the remainder is good to about 85 bits.
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
template <class T>
TERVAN_MODEL_STEP T QuarterTurnRemainder(const T& x, const T& n) {
  constexpr double kPio2Hi = 1.57079632673412561417e+00;
  constexpr double kPio2Lo = 6.07710050650619224932e-11;
  return (x - n * kPio2Hi) - n * kPio2Lo;
}

// The kernels of sin and cos on [-pi/4, pi/4] (minimax polynomials, error below 2^-58).
template <class T>
TERVAN_MODEL_STEP void SinCosKernels(const T& y, T& sinY, T& cosY) {
  const T z = y * y;
  const T sr = 8.33333333332248946124e-03 +
               z * (-1.98412698298579493134e-04 +
                    z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)));
  sinY = y + z * y * (-1.66666666666666324348e-01 + z * sr);
  const T cr = z * (4.16666666666666019037e-02 +
                    z * (-1.38888888888741095749e-03 +
                         z * (2.48015872894767294178e-05 +
                              z * (-2.75573143513906633035e-07 +
                                   z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
  const T hz = 0.5 * z;
  const T w = 1.0 - hz;
  cosY = w + (((1.0 - w) - hz) + z * cr);
}

// e^x. Below -708 the result is 0 (the library would give a denormal number there), above 709
// infinity; not-a-number stays so.
TERVAN_MODEL_STEP double Exp(double x) {
  if (!(x > -708.0)) return x != x ? x : 0.0;
  if (x > 709.0) return std::numeric_limits<double>::infinity();
  // The loss of a short offset line takes the short series.
  if (std::fabs(x) < 0.015625) return ShortExpSeries(x);
  double n, r;
  ExpReduce(x, n, r);
  const double p = ExpSeries(r);
  // Times 2^n, n in -1022 .. 1023 here, through the exponent bits.
  const int64_t e = static_cast<int64_t>(n) + 1023;
  const uint64_t bits = static_cast<uint64_t>(e) << 52;
  double scale;
  std::memcpy(&scale, &bits, sizeof scale);
  return p * scale;
}

// sin x and cos x. Arguments beyond kSinCosLimit (and non-finite ones) go to the library.
constexpr double kSinCosLimit = 1e5;
TERVAN_MODEL_STEP void SinCos(double x, double& s, double& c) {
  if (!(std::fabs(x) <= kSinCosLimit)) {
    s = std::sin(x);
    c = std::cos(x);
    return;
  }
  const double n = RoundToInteger(x * kTwoOverPi);
  const double y = QuarterTurnRemainder(x, n);  // |y| <= pi/4 (and a hair)
  double sinY, cosY;
  SinCosKernels(y, sinY, cosY);
  switch (static_cast<int64_t>(n) & 3) {
    case 0: s = sinY; c = cosY; break;
    case 1: s = cosY; c = -sinY; break;
    case 2: s = -sinY; c = -cosY; break;
    default: s = -cosY; c = sinY; break;
  }
}

// Whether the offset line can be evaluated; otherwise the termination stands alone.
TERVAN_MODEL_STEP bool LineApplies(double f, double delay, double z0, double loss, double zref) {
  return delay != 0.0 && std::isfinite(delay) && IsPositive(f) && IsPositive(z0) && IsPositive(zref) &&
         std::isfinite(loss);
}

// A frequency that is not a number gives the termination of 0 Hz, the ideal standard.
inline double TerminationFrequency(double f) { return std::isfinite(f) ? f : 0.0; }

inline double Polynomial(const double (&k)[4], double f) { return k[0] + f * (k[1] + f * (k[2] + f * k[3])); }

// The reflection -exp(-2 j theta) of a reactance x against r > 0, theta = atan2(x, r): the same
// as (jx - r) / (jx + r) = (x^2 - r^2 + 2j x r) / (x^2 + r^2), which needs no trigonometric call.
// Where the squares would overflow or underflow, the same comes from the tangent t = x / r or its
// inverse u, whichever is at most 1: (t^2 - 1 + 2j t) / (1 + t^2) = (1 - u^2 + 2j u) / (1 + u^2);
// an infinite reactance (an open circuit) gives 1.
TERVAN_MODEL_STEP TComplex ReactanceReflection(double x, double r) {
  // No reactance: exactly -1 for every r.
  if (x == 0.0) return TComplex{-1.0, 0.0};
  const double x2 = x * x;
  const double q = x2 + r * r;
  if (q < 1e300 && q > 1e-300) {
    const double k = 1.0 / q;
    return TComplex{(x2 - r * r) * k, 2.0 * x * r * k};
  }
  if (std::fabs(x) <= r) {
    const double t = x / r;
    const double k = 1.0 / (1.0 + t * t);
    return TComplex{(t * t - 1.0) * k, 2.0 * t * k};
  }
  const double u = r / x;
  const double k = 1.0 / (1.0 + u * u);
  return TComplex{(1.0 - u * u) * k, 2.0 * u * k};
}

TERVAN_MODEL_STEP TComplex ShortTermination(double f, const double (&l)[4], double zref) {
  f = TerminationFrequency(f);
  return ReactanceReflection(kTwoPi * f * Polynomial(l, f), zref);
}

TERVAN_MODEL_STEP TComplex OpenTermination(double f, const double (&c)[4], double zref) {
  f = TerminationFrequency(f);
  // The open's susceptance against 1 / zref: the negative of a reactance's reflection.
  return -ReactanceReflection(kTwoPi * f * Polynomial(c, f) * zref, 1.0);
}

// The lossy offset line at one frequency.
struct TLine {
  double Alpha = 0.0;  // loss of the whole line, nepers
  double Beta = 0.0;   // phase of the whole line, radians (the loss term included)
  TComplex Zc;         // characteristic impedance, ohm
};

TERVAN_MODEL_STEP TLine LineAt(double f, double delay, double z0, double loss) {
  TLine line;
  if (!IsPositive(f)) return line;
  const double w = kTwoPi * f;
  const double s = std::sqrt(f * kLossScale);
  line.Alpha = s * loss * delay / (2.0 * z0);
  line.Beta = w * delay + line.Alpha;
  const double k = loss / (2.0 * w) * s;
  line.Zc = TComplex{z0 + k, -k};
  return line;
}

// Reflection coefficient of the offset line's own impedance against zref.
TERVAN_MODEL_STEP TComplex LineMismatch(const TLine& line, double zref) {
  return Quotient(line.Zc - TComplex{zref, 0.0}, line.Zc + TComplex{zref, 0.0});
}

// exp(-k (alpha + j beta)); a line of overwhelming loss passes nothing, whatever its phase.
TERVAN_MODEL_STEP TComplex Propagation(const TLine& line, double k) {
  const double magnitude = Exp(-k * line.Alpha);
  if (magnitude == 0.0) return TComplex{};
  double s, c;
  SinCos(-k * line.Beta, s, c);
  return TComplex{magnitude * c, magnitude * s};
}

// The reflection at the input of a line of mismatch g1 and round-trip propagation e, terminated
// in gammaL: G1 + e (gammaL - G1 - G1^2 gammaL + G1^3) / (1 - G1 e (G1 - gammaL) - G1 gammaL),
// written with k = e (gammaL - G1): the numerator is k (1 - G1^2), the denominator
// 1 - G1 gammaL + G1 k. A result that is not finite leaves the termination.
TERVAN_MODEL_STEP TComplex LineReflection(const TComplex& g1, const TComplex& e, const TComplex& gammaL) {
  const TComplex one{1.0, 0.0};
  const TComplex k = e * (gammaL - g1);
  const TComplex result = g1 + Quotient(k * (one - g1 * g1), one - g1 * gammaL + g1 * k);
  return IsFiniteComplex(result) ? result : gammaL;
}

inline TComplex OffsetLineReflection(double f, const TComplex& gammaL, double delay, double z0, double loss,
                                     double zref) {
  if (!LineApplies(f, delay, z0, loss, zref)) return gammaL;
  const TLine line = LineAt(f, delay, z0, loss);
  return LineReflection(LineMismatch(line, zref), Propagation(line, 2.0), gammaL);
}

// ---- Two points at a time (ComplexPair.h) ------------------------------------------------------
// The steps above for two frequencies side by side, along the branch that the offset line of a
// real kit takes at every frequency it describes. A lane that the scalar step would take another
// way gives not-a-number instead (or its own exact value where noted), and nothing below turns
// not-a-number back into a number: a pair whose result is finite in both lanes took the scalar
// steps' own branch in both, with the same IEEE steps, and so holds their bits.

inline TDouble2 NotANumber2() { return Both(std::numeric_limits<double>::quiet_NaN()); }
inline TDouble2 Abs(const TDouble2& x) { return x < 0.0 ? -x : x; }
inline TDouble2 Sqrt(const TDouble2& x) {
#if defined(__SSE2__)
  return __builtin_ia32_sqrtpd(x);
#else
  return TDouble2{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
}

TERVAN_MODEL_STEP TDouble2 Exp(const TDouble2& x) {
  const TMask2 series = Abs(x) < 0.015625;
  const TDouble2 q = ShortExpSeries(x);
  TDouble2 result = q;
  if (!BothLanes(series)) {
    TDouble2 n, r;
    ExpReduce(x, n, r);
    const TDouble2 p = ExpSeries(r);
    // Lanes outside -708 .. 709 take other branches; n is not used there.
    const TMask2 inRange = (x > -708.0) & (x <= 709.0);
    const TMask2 e = (__builtin_convertvector(inRange ? n : Both(0.0), TMask2) + 1023) << 52;
    result = series ? q : inRange ? p * reinterpret_cast<TDouble2>(e) : NotANumber2();
  }
  return result;
}

TERVAN_MODEL_STEP void SinCos(const TDouble2& x, TDouble2& s, TDouble2& c) {
  const TMask2 inRange = Abs(x) <= kSinCosLimit;  // false for not-a-number
  const TDouble2 n = RoundToInteger((inRange ? x : Both(0.0)) * kTwoOverPi);
  const TDouble2 y = QuarterTurnRemainder(x, n);
  TDouble2 sinY, cosY;
  SinCosKernels(y, sinY, cosY);
  // The quadrant n mod 4 picks and signs the kernels as the scalar switch does.
  const TMask2 quadrant = __builtin_convertvector(n, TMask2) & 3;
  const TMask2 odd = (quadrant & 1) != 0;
  const TDouble2 sinPart = odd ? cosY : sinY;
  const TDouble2 cosPart = odd ? sinY : cosY;
  s = (quadrant & 2) != 0 ? -sinPart : sinPart;
  c = ((quadrant + 1) & 2) != 0 ? -cosPart : cosPart;
  s = inRange ? s : NotANumber2();
  c = inRange ? c : NotANumber2();
}

TERVAN_MODEL_STEP TDouble2 Polynomial(const double (&k)[4], const TDouble2& f) {
  return k[0] + f * (k[1] + f * (k[2] + f * k[3]));
}

// No reactance gives exactly -1 here too; only the far branches give not-a-number.
TERVAN_MODEL_STEP TComplex2 ReactanceReflection(const TDouble2& x, double r) {
  const TDouble2 x2 = x * x;
  const TDouble2 q = x2 + r * r;
  const TMask2 none = x == 0.0;
  const TDouble2 k = none | ((q < 1e300) & (q > 1e-300)) ? 1.0 / q : NotANumber2();
  return {none ? Both(-1.0) : (x2 - r * r) * k, none ? Both(0.0) : 2.0 * x * r * k};
}

// The terminations at frequencies that are finite and positive (the line's frequencies).
TERVAN_MODEL_STEP TComplex2 ShortTermination(const TDouble2& f, const double (&l)[4], double zref) {
  return ReactanceReflection(kTwoPi * f * Polynomial(l, f), zref);
}

TERVAN_MODEL_STEP TComplex2 OpenTermination(const TDouble2& f, const double (&c)[4], double zref) {
  return -ReactanceReflection(kTwoPi * f * Polynomial(c, f) * zref, 1.0);
}

// A matched load, for one frequency or two.
inline TComplex MatchedTermination(double) { return TComplex{}; }
inline TComplex2 MatchedTermination(const TDouble2&) { return TComplex2{}; }

// The line at two frequencies; not-a-number where a frequency is not finite and positive.
struct TLine2 {
  TDouble2 Alpha;
  TDouble2 Beta;
  TComplex2 Zc;
};

TERVAN_MODEL_STEP TLine2 LineAt(const TDouble2& f, double delay, double z0, double loss) {
  const TDouble2 positive = (f > 0.0) & (f < std::numeric_limits<double>::infinity()) ? f : NotANumber2();
  TLine2 line;
  const TDouble2 w = kTwoPi * positive;
  const TDouble2 s = Sqrt(positive * kLossScale);
  line.Alpha = s * loss * delay / (2.0 * z0);
  line.Beta = w * delay + line.Alpha;
  const TDouble2 k = loss / (2.0 * w) * s;
  line.Zc = TComplex2{z0 + k, -k};
  return line;
}

// The steps of OffsetLineReflection at two frequencies (Hz) whose line applies: the line and its
// mismatch, the round trip's propagation, and the reflection through the line.
TERVAN_MODEL_STEP TComplex2 LineMismatch(const TLine2& line, double zref) {
  const TComplex zr{zref, 0.0};
  return Quotient(line.Zc - zr, line.Zc + zr);
}

TERVAN_MODEL_STEP TComplex2 RoundTrip(const TLine2& line) {
  TDouble2 sine, cosine;
  SinCos(-2.0 * line.Beta, sine, cosine);
  const TDouble2 magnitude = Exp(-2.0 * line.Alpha);
  return {magnitude * cosine, magnitude * sine};
}

TERVAN_MODEL_STEP TComplex2 LineReflection(const TComplex2& g1, const TComplex2& e, const TComplex2& gammaL) {
  const TComplex one{1.0, 0.0};
  const TComplex2 k = e * (gammaL - g1);
  return g1 + Quotient(k * (one - g1 * g1), one - g1 * gammaL + g1 * k);
}

// OffsetLineReflection over a run of n frequencies given in MHz (f = MHz x 1e6), terminated in
// termination(f) (callable with a double and with a TDouble2): out[i] is bit for bit what the
// single call gives. The points go two at a time, in passes over blocks of pairs (the line and
// its mismatch, then the propagation, then the result), each pass a short chain of steps, so
// that the processor works on many points at once instead of waiting along one point's long
// chain. A pair with a point that the pair steps do not follow (a frequency that is not finite
// and positive, a line beyond the common branches, a result the single call would replace) is
// worked out one point at a time.
template <class Termination>
void OffsetLineReflectionRun(const Termination& termination, const double* mhz, size_t n, double delay, double z0,
                             double loss, double zref, TComplex* out) {
  auto one = [&](size_t i) {
    const double f = mhz[i] * 1e6;
    out[i] = standardmodels::OffsetLineReflection(f, termination(f), delay, z0, loss, zref);
  };
  const bool line = delay != 0.0 && std::isfinite(delay) && IsPositive(z0) && IsPositive(zref) && std::isfinite(loss);
  const size_t pairs = line ? n / 2 : 0;
  constexpr size_t kBlock = 32;  // pairs
  TComplex2 gammaL[kBlock];
  TComplex2 g1[kBlock];
  TComplex2 e[kBlock];
  TLine2 lines[kBlock];
  for (size_t start = 0; start < pairs; start += kBlock) {
    const size_t m = std::min(pairs - start, kBlock);
    const double* f = mhz + 2 * start;
    for (size_t j = 0; j < m; ++j) {
      const TDouble2 hz = TDouble2{f[2 * j], f[2 * j + 1]} * 1e6;
      gammaL[j] = termination(hz);
      lines[j] = LineAt(hz, delay, z0, loss);
      g1[j] = LineMismatch(lines[j], zref);
    }
    for (size_t j = 0; j < m; ++j) e[j] = RoundTrip(lines[j]);
    for (size_t j = 0; j < m; ++j) {
      const TComplex2 g = LineReflection(g1[j], e[j], gammaL[j]);
      const size_t i = 2 * (start + j);
      if (BothFinite(g)) {
        out[i] = Lane(g, 0);
        out[i + 1] = Lane(g, 1);
      } else {
        one(i);
        one(i + 1);
      }
    }
  }
  for (size_t i = 2 * pairs; i < n; ++i) one(i);
}

inline TComplex OffsetLineTransmission(double f, double delay, double z0, double loss, double zref) {
  if (!LineApplies(f, delay, z0, loss, zref)) return TComplex{1.0, 0.0};
  const TLine line = LineAt(f, delay, z0, loss);
  const TComplex g1 = LineMismatch(line, zref);
  const TComplex g1sq = g1 * g1;
  const TComplex one{1.0, 0.0};
  const TComplex result = (one - g1sq) * Propagation(line, 1.0) / (one - g1sq * Propagation(line, 2.0));
  return IsFiniteComplex(result) ? result : one;
}

}  // namespace standardmodels

#undef TERVAN_MODEL_STEP
