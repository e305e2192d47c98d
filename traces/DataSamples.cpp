/*
 * Decides whether a readout at a stimulus reads data, whether a stimulus range holds only points
 * without data, and whether an end still awaits data, all through ITraceSamples queries.
 * TDataSamples copies once, in its constructor, the stimuli and display points whose mask entry is
 * nonzero. With no mask, or with every point held, it keeps all_ true and forwards each query to
 * the wrapped trace. Its packed lookups find the last held point at or below x and interpolate to
 * the next held one. It keeps only a reference to the trace, so the trace must outlive it.
 */
#include "traces/DataSamples.h"

#include <algorithm>
#include <cmath>

#include "base/Numbers.h"

bool DataAtStimulus(const ITraceSamples& t, double x) {
  const int count = t.PointCount();
  const int n = t.FindPointIndex(x);
  if (n < 0 || !std::isfinite(x)) return false;
  // Right on a point (to the stimulus rounding), or beyond the ends, the readout reads that
  // point alone.
  const auto on = [&t, x](int i) {
    const double s = t.PointStimulus(i);
    return std::fabs(x - s) <= 1e-9 * std::max(1.0, std::fabs(s));
  };
  // A stimulus below point n can only come from the clamp before the first point.
  if (on(n) || x < t.PointStimulus(n)) return t.HoldsData(n);
  const int m = n + 1;
  if (m >= count) return t.HoldsData(n);
  if (on(m) || x > t.PointStimulus(m)) return t.HoldsData(m);
  // Between two points only both together give a value: beside a point without data (past a
  // sweep's front, at a zero point) the chart draws no line and a readout has nothing to read.
  return t.HoldsData(n) && t.HoldsData(m);
}

bool ITraceSamples::ReadsDataAt(double x) const { return DataAtStimulus(*this, x); }

// True only when at least one point lies in the range and none of them holds data. A range with no
// points gives false. The ends get a relative slack of 1e-9.
bool RangeLacksData(const ITraceSamples& t, double start, double stop) {
  if (stop < start) std::swap(start, stop);
  bool any = false;
  for (int k = 0; k < t.PointCount(); ++k) {
    const double x = t.PointStimulus(k);
    if (x < start - 1e-9 * std::fabs(start) || x > stop + 1e-9 * std::fabs(stop)) continue;
    if (t.HoldsData(k)) return false;
    any = true;
  }
  return any;
}

bool EndAwaitsData(const ITraceSamples& t, double x) {
  const int count = t.PointCount();
  const int n = t.FindPointIndex(x);
  if (n < 0 || !std::isfinite(x)) return false;
  if (t.AwaitsData(n)) return true;
  // Between n and n+1, a next point that awaits data counts as well.
  return n + 1 < count && x > t.PointStimulus(n) && t.AwaitsData(n + 1);
}

TDataSamples::TDataSamples(const ITraceSamples& t) : t_(t) {
  const double* mask = t.DataMask();
  if (mask == nullptr) return;
  const int n = t.PointCount();
  int held = 0;
  for (int i = 0; i < n; ++i) held += mask[i] != 0.0 ? 1 : 0;
  // Nothing is copied and the wrapped trace is read straight through.
  if (held == n) return;
  all_ = false;
  stimuli_.reserve(static_cast<size_t>(held));
  points_.reserve(static_cast<size_t>(held));
  for (int i = 0; i < n; ++i) {
    if (mask[i] == 0.0) continue;
    stimuli_.push_back(t.PointStimulus(i));
    points_.push_back(t.DisplayPoint(i));
  }
}

double TDataSamples::PointStimulus(int i) const {
  return all_ ? t_.PointStimulus(i) : stimuli_[static_cast<size_t>(i)];
}

double TDataSamples::DisplayValue(int i) const { return all_ ? t_.DisplayValue(i) : points_[static_cast<size_t>(i)].Re; }

TComplex TDataSamples::DisplayPoint(int i) const { return all_ ? t_.DisplayPoint(i) : points_[static_cast<size_t>(i)]; }

int TDataSamples::FindPointIndex(double x) const {
  if (all_) return t_.FindPointIndex(x);
  const int n = PointCount();
  if (n == 0) return -1;
  // A NaN also fails this test, so it maps to 0 like a stimulus below the first point.
  if (!(x >= stimuli_.front())) return 0;
  // The last point at or below x.
  const auto it = std::upper_bound(stimuli_.begin(), stimuli_.end(), x);
  return static_cast<int>(it - stimuli_.begin()) - 1;
}

double TDataSamples::ValueAtStimulus(double x) const {
  if (all_) return t_.ValueAtStimulus(x);
  const int n = FindPointIndex(x);
  if (n < 0) return 0.0;
  const int m = n < PointCount() - 1 ? n + 1 : n;
  const double x0 = stimuli_[static_cast<size_t>(n)];
  const double x1 = stimuli_[static_cast<size_t>(m)];
  const double y0 = points_[static_cast<size_t>(n)].Re;
  if (NearlyEqual(x1 - x0, 0.0)) return y0;
  // The clamp holds values beyond the ends at the end points. Example: with x0=1, x1=3, y0=2, y1=6
  // and x=2, f is 0.5, which gives 4.
  const double f = std::clamp((x - x0) / (x1 - x0), 0.0, 1.0);
  return y0 + f * (points_[static_cast<size_t>(m)].Re - y0);
}

TComplex TDataSamples::PointAtStimulus(double x) const {
  if (all_) return t_.PointAtStimulus(x);
  const int n = FindPointIndex(x);
  if (n < 0) return {};
  const int m = n < PointCount() - 1 ? n + 1 : n;
  const double x0 = stimuli_[static_cast<size_t>(n)];
  const double x1 = stimuli_[static_cast<size_t>(m)];
  if (NearlyEqual(x1 - x0, 0.0)) return points_[static_cast<size_t>(n)];
  const double f = std::clamp((x - x0) / (x1 - x0), 0.0, 1.0);
  return InterpolatePolar(points_[static_cast<size_t>(n)], points_[static_cast<size_t>(m)], f);
}
