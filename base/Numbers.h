#pragma once
// Comparing, rounding, stepping and interpolating numbers, the shared tolerances of the
// settings values among them.
#include <cmath>
#include <vector>

#include "base/Complex.h"

// ---------------------------------------------------------------------------------------------
// Comparing, rounding and stepping

constexpr double Sqr(double x) { return x * x; }

// True when |a - b| <= max(min(|a|, |b|) * 1e-12, 1e-12): the equality of settings values.
bool NearlyEqual(double a, double b);
// True when |a - b| <= tolerance.
bool NearlyEqual(double a, double b, double tolerance);
// True when |x| <= 1e-12. Inline: every point of every trace asks.
inline bool NearlyZero(double x) { return std::fabs(x) <= 1e-12; }

// x limited to lo..hi (lo wins when hi < lo). A NaN x stays NaN.
template <typename T>
constexpr T ClampToRange(T x, T lo, T hi) {
  if (x > hi) x = hi;
  if (x < lo) x = lo;
  return x;
}

// The multiple of step nearest to x (floor(x / step + 0.5) steps; halves go up, towards +inf), as
// the double nearest its decimals where step is a whole fraction of one (0.005: 1.005, not
// 1.0050000000000001).
double RoundToStep(double step, double x);
// The integer nearest to x, halves away from zero, limited to -2147483647..2147483647.
// NaN gives 0.
int RoundSaturated(double x);
// x toward zero as an int, limited to -2^30..2^30 (so sums of a few such values stay in the int
// range); NaN gives 0. Pixel values and integer settings typed as numbers go through it.
int TruncSat(double x);
// x rounded to n significant digits, the double nearest those decimals; 0 when |x| <= 1e-12.
double RoundToSignificantDigits(int n, double x);
// Moves x by n steps of one unit of its second significant digit (never less than minStep;
// minStep itself when |x| <= minStep) and rounds the result to that step.
void IncrementBySignificantStep(double& x, int n, double minStep);
// True when both parts are within 1e-12 of zero.
inline bool IsComplexZero(const TComplex& z) { return std::fabs(z.Re) <= 1e-12 && std::fabs(z.Im) <= 1e-12; }

// ---------------------------------------------------------------------------------------------
// Interpolation

// Linear interpolation in a table sampled at equally spaced arguments from lower (first value)
// to upper (last value). x <= lower gives the first value, x >= upper the last; a table of one
// value gives that value, an empty table 0.
double InterpolateTable(const std::vector<double>& table, double x, double upper, double lower);
// The value between a (t = 0) and b (t = 1): magnitude linear, phase along the shorter way round;
// linear in the real and imaginary parts when a or b is zero. t outside 0..1 extrapolates.
TComplex InterpolatePolar(const TComplex& a, const TComplex& b, double t);
// InterpolatePolar between one pair of values at many t: the magnitudes and angles are worked
// out once, each At is one sine and cosine. At(t) equals InterpolatePolar(a, b, t) exactly.
struct TPolarStep {
  // One end of a step in polar form, for steps that share their ends.
  struct TEnd {
    TEnd() = default;
    explicit TEnd(const TComplex& z);
    TComplex Value;
    bool Zero = true;  // IsComplexZero: the step is linear
    double Magnitude = 0.0;
    double Angle = 0.0;
  };

  TPolarStep() = default;
  TPolarStep(const TComplex& a, const TComplex& b) : TPolarStep(TEnd(a), TEnd(b)) {}
  TPolarStep(const TEnd& a, const TEnd& b);
  TComplex At(double t) const {
    if (Linear) return Start + t * Diff;
    return Polar(Magnitude + t * MagnitudeStep, Angle + t * AngleStep);
  }

  bool Linear = true;
  TComplex Start;
  TComplex Diff;
  double Magnitude = 0.0;
  double MagnitudeStep = 0.0;
  double Angle = 0.0;
  double AngleStep = 0.0;
};
