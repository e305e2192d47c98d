/*
 * Builds a trace from plain vectors and answers the trace lookups on them: the index of the point
 * at or below a stimulus, interpolated values and points, and the mapping between stimulus and a
 * 0..1 position along the sweep. The lookups take Stimuli as ascending and as long as Points, and
 * the constructor makes the lengths match.
 */
#include "traces/SampledTrace.h"

#include <cmath>
#include <utility>
#include "base/Numbers.h"

TSampledTrace::TSampledTrace(std::vector<double> stimuli, const std::vector<double>& values)
    : Stimuli(std::move(stimuli)) {
  Points.reserve(values.size());
  for (double v : values) Points.push_back({v, 0.0});
  // Fits Stimuli to the number of values: extra stimuli are dropped, and missing ones repeat the
  // last stimulus, or 0.0 when none was given.
  Stimuli.resize(Points.size(), Stimuli.empty() ? 0.0 : Stimuli.back());
}

TSampledTrace TSampledTrace::Linear(double start, double stop, const std::vector<double>& values) {
  std::vector<double> s(values.size());
  const size_t n = values.size();
  // A single value sits at start; n values take steps of (stop - start) / (n - 1).
  for (size_t i = 0; i < n; ++i) s[i] = n > 1 ? start + (stop - start) * static_cast<double>(i) / (n - 1) : start;
  return TSampledTrace(std::move(s), values);
}

double TSampledTrace::PointStimulus(int i) const { return Stimuli[static_cast<size_t>(i)]; }

double TSampledTrace::DisplayValue(int i) const { return Points[static_cast<size_t>(i)].Re; }

TComplex TSampledTrace::DisplayPoint(int i) const { return Points[static_cast<size_t>(i)]; }

int TSampledTrace::FindPointIndex(double x) const {
  const int n = PointCount();
  if (n == 0) return -1;
  const double s0 = Stimuli.front();
  const double s1 = Stimuli.back();
  if (x < s0) return 0;
  if (x > s1) return n - 1;
  // Guesses the index from the stimulus's share of the sweep, then walks to the exact point. With
  // stimuli 0,1,2,3 and x = 1.5 the guess is trunc(0.5 * 3) = 1, and 2 > 1.5 stops the walk at 1.
  int i = NearlyEqual(s1 - s0, 0.0) ? 0 : static_cast<int>(std::trunc((x - s0) / (s1 - s0) * (n - 1)));
  // A guess past the second-to-last point, such as x equal to the last stimulus, returns the last
  // point.
  if (i > n - 2) return n - 1;
  if (i < 0) i = 0;
  if (PointStimulus(i) < x) {
    while (i < n - 2 && PointStimulus(i + 1) <= x) ++i;
  } else {
    while (i > 0 && PointStimulus(i) > x) --i;
  }
  return i;
}

double TSampledTrace::ValueAtStimulus(double x) const {
  const int n = FindPointIndex(x);
  if (n < 0) return 0.0;
  // On the last point m equals n, so the span is zero and the point's own value is returned.
  const int m = n < PointCount() - 1 ? n + 1 : n;
  const double x0 = PointStimulus(n);
  const double x1 = PointStimulus(m);
  const double y0 = DisplayValue(n);
  if (NearlyEqual(x1 - x0, 0.0)) return y0;
  // With stimuli 0,1,2,3, values 10,20,30,40 and x = 1.5: n = 1, m = 2, and 20 + 0.5 * 10 gives
  // 25.
  return y0 + (x - x0) / (x1 - x0) * (DisplayValue(m) - y0);
}

TComplex TSampledTrace::PointAtStimulus(double x) const {
  const int n = FindPointIndex(x);
  if (n < 0) return {};
  const int m = n < PointCount() - 1 ? n + 1 : n;
  const double x0 = PointStimulus(n);
  const double x1 = PointStimulus(m);
  if (NearlyEqual(x1 - x0, 0.0)) return DisplayPoint(n);
  return InterpolatePolar(DisplayPoint(n), DisplayPoint(m), (x - x0) / (x1 - x0));
}

double TSampledTrace::StimulusAtPosition(double p) const {
  if (PointCount() == 0) return 0.0;
  p = ClampToRange(p, 0.0, 1.0);
  return Stimuli.front() + (Stimuli.back() - Stimuli.front()) * p;
}

double TSampledTrace::PositionAtStimulus(double x) const {
  if (PointCount() == 0) return 0.5;
  const double s0 = Stimuli.front();
  const double s1 = Stimuli.back();
  x = ClampToRange(x, s0, s1);
  // A sweep with no span, or an empty trace, puts every stimulus in the middle.
  if (NearlyEqual(s1 - s0, 0.0)) return 0.5;
  return (x - s0) / (s1 - s0);
}
