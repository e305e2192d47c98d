#include "traces/TraceStatistics.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>
#include "base/Numbers.h"
#include "traces/DataSamples.h"
#include "traces/TraceSearch.h"

namespace {

// Sums and bounds of a set of values, deviation taken in a second pass over the same values.
struct TAccumulator {
  double Sum = 0.0;
  double Minimum = 0.0;
  double Maximum = 0.0;
  int Count = 0;

  void Start(double a, double b) {
    Minimum = std::min(a, b);
    Maximum = std::max(a, b);
  }
  void Add(double v) {
    if (v < Minimum) Minimum = v;
    if (v > Maximum) Maximum = v;
    Sum += v;
    ++Count;
  }
};

// Mean, deviation, minimum and maximum of the points from..to of v together with the samples
// of ends (the values at the ends of a range that hold data), which count as more values (the
// ends of the range are weighted once more). False, r left, when there is no value at all.
bool Summarise(const TDisplayValues& v, int from, int to, const std::vector<double>& ends, TStatisticsResult& r) {
  TAccumulator acc;
  if (!ends.empty()) {
    acc.Start(ends.front(), ends.back());
  } else if (from <= to) {
    acc.Start(v(from), v(from));
  } else {
    return false;
  }
  double sum = 0.0;
  for (double e : ends) sum += e;
  for (int i = from; i <= to; ++i) acc.Add(v(i));
  const int count = acc.Count + static_cast<int>(ends.size());
  r.Mean = (acc.Sum + sum) / count;
  double squares = 0.0;
  for (double e : ends) squares += Sqr(e - r.Mean);
  for (int i = from; i <= to; ++i) squares += Sqr(v(i) - r.Mean);
  r.Deviation = std::sqrt(squares / count);
  r.Minimum = acc.Minimum;
  r.Maximum = acc.Maximum;
  return true;
}

}  // namespace

bool TTraceStatistics::WholeTrace(const ITraceSamples& whole, TStatisticsResult& r) {
  const TDataSamples t(whole);
  r = {};
  const int n = t.PointCount();
  if (n == 0) return false;
  const TDisplayValues v(t);
  // The first and last points count twice, in the mean and in the deviation.
  return Summarise(v, 0, n - 1, {v(0), v(n - 1)}, r);
}

bool TTraceStatistics::Range(const ITraceSamples& whole, double a, double b, TStatisticsResult& r) {
  const TDataSamples t(whole);
  r = {};
  const int n = t.PointCount();
  if (n == 0 || !std::isfinite(a) || !std::isfinite(b)) return false;
  if (b < a) std::swap(a, b);
  a = std::clamp(a, whole.FirstStimulus(), whole.LastStimulus());
  b = std::clamp(b, whole.FirstStimulus(), whole.LastStimulus());
  // An end counts only where the trace has a value: an end past a sweep's front or beside a
  // point without data adds nothing, and a range over nothing with data gives nothing.
  std::vector<double> ends;
  if (DataAtStimulus(whole, a)) ends.push_back(t.ValueAtStimulus(a));
  if (DataAtStimulus(whole, b)) ends.push_back(t.ValueAtStimulus(b));
  // The points with data after a up to b.
  int from = t.FindPointIndex(a);
  if (t.PointStimulus(from) <= a) ++from;
  int to = t.FindPointIndex(b);
  if (t.PointStimulus(to) > b) --to;
  return Summarise(TDisplayValues(t), from, to, ends, r);
}

bool TTraceStatistics::Flatness(const ITraceSamples& whole, double a, double b, TFlatnessResult& r) {
  const TDataSamples t(whole);
  r = {};
  const int n = t.PointCount();
  if (n == 0 || !std::isfinite(a) || !std::isfinite(b)) return false;
  if (b < a) std::swap(a, b);
  // The line runs between the trace's values at both ends: an end without data has none.
  if (!DataAtStimulus(whole, std::clamp(a, whole.FirstStimulus(), whole.LastStimulus())) ||
      !DataAtStimulus(whole, std::clamp(b, whole.FirstStimulus(), whole.LastStimulus())))
    return false;
  a = std::max(a, t.FirstStimulus());
  b = std::min(b, t.LastStimulus());
  // Markers never leave the trace; a lower end below it reads the first point rather than a
  // line extended beyond the data.
  r.Gain = t.ValueAtStimulus(std::min(a, t.LastStimulus()));
  const int i = t.FindPointIndex(a);
  const int j = t.FindPointIndex(b);
  if (i >= j) return true;
  const double si = t.PointStimulus(i);
  const double sj = t.PointStimulus(j);
  const double vi = t.DisplayValue(i);
  const double vj = t.DisplayValue(j);
  if (sj == si) return true;
  const double k = (vj - vi) / (sj - si);
  auto line = [&](double x) { return vj + k * (x - sj); };
  // The change of the line across the range, not its slope per unit of stimulus.
  r.Slope = line(sj) - line(si);
  const TDisplayValues values(t);
  for (int m = i; m <= j; ++m) {
    const double v = values(m);
    const double l = line(t.PointStimulus(m));
    const double e = std::fabs(v - l);
    if (l > v && e > r.NegDeviation) r.NegDeviation = e;
    if (v > l && e > r.PosDeviation) r.PosDeviation = e;
  }
  return true;
}

TBandResult TTraceStatistics::Passband(const ITraceSamples& whole, double x, double level) {
  const TDataSamples t(whole);
  TBandResult r;
  if (t.PointCount() == 0 || !std::isfinite(x) || !std::isfinite(level)) return r;
  // No reference level where the trace has no value.
  if (!DataAtStimulus(whole, x)) return r;
  r.RefHoldsData = true;
  const double start = t.FirstStimulus();
  const double stop = t.LastStimulus();
  r.RefLevel = t.ValueAtStimulus(x);
  const double threshold = r.RefLevel - std::fabs(level);
  double high = 0.0;
  double low = 0.0;
  if (!TTraceSearch::TargetRight(t, start, stop, x, threshold, TTraceSearch::Negative, high)) return r;
  if (!TTraceSearch::TargetLeft(t, start, stop, x, threshold, TTraceSearch::Positive, low)) return r;
  r.Found = true;
  r.Low = low;
  r.High = high;
  return r;
}

TBandResult TTraceStatistics::Notch(const ITraceSamples& whole, double x, double level) {
  const TDataSamples t(whole);
  TBandResult r;
  if (t.PointCount() == 0 || !std::isfinite(x) || !std::isfinite(level)) return r;
  // No reference level where the trace has no value.
  if (!DataAtStimulus(whole, x)) return r;
  r.RefHoldsData = true;
  const double start = t.FirstStimulus();
  const double stop = t.LastStimulus();
  const double step = (stop - start) * 1e-6;
  r.RefLevel = t.ValueAtStimulus(x);
  const double threshold = r.RefLevel - std::fabs(level);
  double low = 0.0;
  double high = 0.0;
  if (TTraceSearch::TargetLeft(t, start, stop, x, threshold, TTraceSearch::Positive, high) &&
      TTraceSearch::TargetLeft(t, start, stop, high - step, threshold, TTraceSearch::Negative, low)) {
    r.Found = true;
    r.Low = low;
    r.High = high;
    return r;
  }
  if (!TTraceSearch::TargetRight(t, start, stop, x, threshold, TTraceSearch::Negative, low)) return r;
  if (!TTraceSearch::TargetRight(t, start, stop, low + step, threshold, TTraceSearch::Positive, high)) return r;
  r.Found = true;
  r.Low = low;
  r.High = high;
  return r;
}

namespace {

// Minimum and maximum over lo..hi: the values interpolated at both ends, then the points from
// the one at or below lo up to the one before the point at or below hi + 1e-6.
void BandBounds(const ITraceSamples& t, double lo, double hi, double& minimum, double& maximum) {
  const double ylo = t.ValueAtStimulus(lo);
  const double yhi = t.ValueAtStimulus(hi);
  minimum = std::min(ylo, yhi);
  maximum = std::max(ylo, yhi);
  const int i1 = t.FindPointIndex(hi + 1e-6);
  const TDisplayValues values(t);
  for (int i = t.FindPointIndex(lo); i < i1; ++i) {
    const double v = values(i);
    minimum = std::min(minimum, v);
    maximum = std::max(maximum, v);
  }
}

}  // namespace

TFilterResult TTraceStatistics::Filter(const ITraceSamples& whole, double p1, double p2, double q1, double q2,
                                       bool stopband) {
  const TDataSamples t(whole);
  TFilterResult r;
  if (t.PointCount() == 0) return r;
  // The bands read the trace at their ends: each end needs a value there.
  for (double x : {p1, p2, q1, q2}) {
    if ((x == q1 || x == q2) && !stopband) continue;
    if (!DataAtStimulus(whole, std::clamp(x, whole.FirstStimulus(), whole.LastStimulus()))) return r;
  }
  r.HoldsData = true;
  double minimum = 0.0;
  double maximum = 0.0;
  BandBounds(t, p1, p2, minimum, maximum);
  r.PassbandMinimum = minimum;
  r.PassbandPeakToPeak = maximum - minimum;
  if (stopband) {
    double stopMin = 0.0;
    double stopMax = 0.0;
    BandBounds(t, q1, q2, stopMin, stopMax);
    r.Rejection = stopMax - minimum;
  }
  return r;
}
