#include "base/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

// ---------------------------------------------------------------------------------------------
// Comparing, rounding and stepping

bool NearlyEqual(double a, double b) {
  return std::fabs(a - b) <= std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
}

bool NearlyEqual(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

double RoundToStep(double step, double x) {
  const double count = std::floor(x / step + 0.5);
  // A step that is a whole fraction of one (0.005, 0.05, 1e-6) is no exact double: the count
  // divided by the whole number of steps in one is the double nearest the decimals (1.005 where
  // the count times the step gives 1.0050000000000001, which a state would keep).
  const double perUnit = 1.0 / step;
  if (step > 0.0 && step < 1.0 && perUnit <= 1e15 && std::fabs(perUnit - std::round(perUnit)) <= 1e-9 * perUnit) {
    return count / std::round(perUnit);
  }
  return step * count;
}

int TruncSat(double x) {
  constexpr double kLimit = 1073741824.0;  // 2^30
  if (std::isnan(x)) return 0;
  if (x >= kLimit) return static_cast<int>(kLimit);
  if (x <= -kLimit) return -static_cast<int>(kLimit);
  return static_cast<int>(x);
}

int RoundSaturated(double x) {
  constexpr double kLimit = 2147483647.0;
  if (std::isnan(x)) return 0;
  // std::round is exact (no x + 0.5 that rounds up 0.49999999999999994); halves go away from 0.
  const double r = std::round(x);
  if (r >= kLimit) return 2147483647;
  if (r <= -kLimit) return -2147483647;
  return static_cast<int>(r);
}

double RoundToSignificantDigits(int n, double x) {
  if (std::fabs(x) <= 1e-12) return 0.0;
  const double exponent = std::floor(std::log10(std::fabs(x))) - n + 1;
  // A step below 1 is no exact double (1e-5): the count of steps divided by the exact power of
  // ten above it gives the double nearest the decimals (1.005, where times the step gives
  // 1.0050000000000001, which a row would show).
  if (exponent < 0 && exponent >= -22) {
    const double scale = std::pow(10.0, -exponent);
    return std::floor(x * scale + 0.5) / scale;
  }
  return RoundToStep(std::pow(10.0, exponent), x);
}

void IncrementBySignificantStep(double& x, int n, double minStep) {
  double step = minStep;
  if (x > minStep) {
    step = std::max(minStep, std::pow(10.0, std::floor(std::log10(x)) - 1));
  } else if (x < -minStep) {
    step = std::max(minStep, std::pow(10.0, std::floor(std::log10(-x)) - 1));
  }
  x = RoundToStep(step, x + n * step);
}

// ---------------------------------------------------------------------------------------------
// Interpolation

double InterpolateTable(const std::vector<double>& table, double x, double upper, double lower) {
  if (table.empty()) return 0.0;
  if (table.size() == 1) return table.front();
  if (!(x > lower)) return table.front();  // also NaN
  if (x >= upper) return table.back();
  const size_t count = table.size();
  const double step = (upper - lower) / static_cast<double>(count - 1);
  // Just below upper the quotient reaches count - 1 by rounding; table[k + 1] must stay inside.
  const double kf = std::floor((x - lower) / step);
  const size_t k = static_cast<size_t>(std::clamp(kf, 0.0, static_cast<double>(count - 2)));
  return table[k] + ((x - lower) - static_cast<double>(k) * step) * (table[k + 1] - table[k]) / step;
}

TComplex InterpolatePolar(const TComplex& a, const TComplex& b, double t) { return TPolarStep(a, b).At(t); }

TPolarStep::TEnd::TEnd(const TComplex& z) : Value(z), Zero(IsComplexZero(z)) {
  if (Zero) return;
  Magnitude = Abs(z);
  Angle = Arg(z);
}

TPolarStep::TPolarStep(const TEnd& a, const TEnd& b) {
  if (a.Zero || b.Zero) {
    Start = a.Value;
    Diff = b.Value - a.Value;
    return;
  }
  constexpr double kPi = std::numbers::pi;
  double d = b.Angle - a.Angle;
  if (d > kPi) d -= 2 * kPi;
  if (d < -kPi) d += 2 * kPi;
  Linear = false;
  Magnitude = a.Magnitude;
  MagnitudeStep = b.Magnitude - Magnitude;
  Angle = a.Angle;
  AngleStep = d;
}
