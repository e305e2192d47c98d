#pragma once
// Values the trace tests build: a trace of given values at x = 0, 1, 2, ..., and a complex
// number from a magnitude and an angle in degrees.
#include <numbers>
#include <vector>

#include "base/Complex.h"
#include "traces/SampledTrace.h"

inline TSampledTrace Steps(const std::vector<double>& v) {
  return TSampledTrace::Linear(0.0, static_cast<double>(v.size() - 1), v);
}

inline TComplex Deg(double magnitude, double degrees) { return Polar(magnitude, degrees * std::numbers::pi / 180.0); }
