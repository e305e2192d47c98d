#include "traces/DataSamples.h"

#include <algorithm>

#include "base/Numbers.h"

bool DataAtStimulus(const ITraceSamples& t, double x) {
  const int n = t.FindPointIndex(x);
  if (n < 0) return false;
  if (t.HoldsData(n)) return true;
  // Right on a point without data the readout reads that point.
  const int m = n < t.PointCount() - 1 ? n + 1 : n;
  return m != n && x > t.PointStimulus(n) && t.HoldsData(m);
}

TDataSamples::TDataSamples(const ITraceSamples& t) : t_(t) {
  const double* mask = t.DataMask();
  if (mask == nullptr) return;
  const int n = t.PointCount();
  int held = 0;
  for (int i = 0; i < n; ++i) held += mask[i] != 0.0 ? 1 : 0;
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
