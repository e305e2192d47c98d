/*
 * Implements TTraceSearch over a trace's displayed values. Each search that returns a position or
 * a stimulus first wraps the trace in TDataSamples, so only points with data take part. It then
 * turns start, stop and the position p into point indexes through FindPointIndex, reads values
 * through TDisplayValues, and converts the found index back through
 * PositionAtStimulus(PointStimulus(index)). The peak searches share one set of index scans: a peak
 * is a turn of d * value found by ScanRightIn or ScanLeftIn and confirmed by IsPeakIn. Target
 * searches walk segment by segment, interpolate linearly and keep a crossing only where the
 * caller's trace reads data.
 */
#include "traces/TraceSearch.h"

#include <algorithm>
#include <cmath>
#include "base/Numbers.h"
#include "traces/DataSamples.h"

namespace {

// A stimulus range in which nothing can be found.
bool EmptyRange(double start, double stop) { return !(start < stop) || NearlyEqual(start, stop); }

}  // namespace

// The first test reads the unfiltered trace; the second covers a trace whose points all lack data.
// Example: points at 1, 2, 3 and 4 with start 1.5 and stop 3.5 give i0 = 1 and i1 = 2, so only
// points 2 and 3 are compared.
bool TTraceSearch::FindExtremum(const ITraceSamples& whole, bool maximum, double start, double stop, double& position) {
  if (whole.PointCount() == 0 || start > stop || NearlyEqual(start, stop)) return false;
  const TDataSamples t(whole);
  if (t.PointCount() == 0) return false;
  // The domain is the trace's points from start to stop; a point with data outside it is no
  // answer, however near the domain or the last one with data it lies. An end read back over a
  // unit conversion still takes the point it names.
  const auto below = [](double x, double bound) { return x < bound && !NearlyEqual(x, bound); };
  // FindPointIndex gives -1 on an empty trace and the point at or below start otherwise; the loop
  // steps past points lying below start.
  int i0 = std::max(t.FindPointIndex(start), 0);
  while (i0 < t.PointCount() && below(t.PointStimulus(i0), start)) ++i0;
  int i1 = t.FindPointIndex(stop);
  while (i1 >= 0 && below(stop, t.PointStimulus(i1))) --i1;
  if (i0 > i1) return false;
  const TDisplayValues values(t);
  int best = i0;
  double bestValue = values(i0);
  // The last point of the domain is examined too, so a highest last point is found.
  for (int i = i0 + 1; i <= i1; ++i) {
    const double v = values(i);
    // The strict comparison keeps the first of equal extremes.
    if (maximum ? v > bestValue : v < bestValue) {
      best = i;
      bestValue = v;
    }
  }
  position = t.PositionAtStimulus(t.PointStimulus(best));
  return true;
}

namespace {

// Multiplying by d turns a search for maxima (d = +1) into one for minima (d = -1). The scan
// starts at a, clamped to 1..n-1, and compares each point with the one before it. It returns the
// first point reached while rising whose successor is lower, so a flat top returns its last point.
// It returns n-1 when no such turn comes, 0 for one point and -1 for none. Example: values 1, 3, 2
// with a = 1 return 1.
int ScanRightIn(const TDisplayValues& v, int a, int d) {
  const int n = v.Count();
  if (n < 2) return n - 1;
  int i = std::clamp(a, 1, n - 1);
  double here = d * v(i);
  bool rising = here > d * v(i - 1);
  while (i < n - 1) {
    const double next = d * v(i + 1);
    if (rising && here > next) return i;
    if (!rising && next > here) rising = true;
    ++i;
    here = next;
  }
  return i;
}

// The mirror of ScanRightIn. The start is clamped to 0..n-2, each point is compared with the one
// after it, and the scan returns 0 when no turn comes, including on an empty trace.
int ScanLeftIn(const TDisplayValues& v, int a, int d) {
  const int n = v.Count();
  if (n < 2) return 0;
  int i = std::clamp(a, 0, n - 2);
  double here = d * v(i);
  bool rising = here > d * v(i + 1);
  while (i > 0) {
    const double prev = d * v(i - 1);
    if (rising && here > prev) return i;
    if (!rising && prev > here) rising = true;
    --i;
    here = prev;
  }
  return i;
}

// f is taken to be a top. The valleys on each side are found as turns of -d * value, starting next
// to f. Both drops must exceed excursion strictly. Example: values 0, 5, 1 with f = 1 and
// excursion 3 give drops of 5 and 4, so f is a peak.
bool IsPeakIn(const TDisplayValues& v, int f, int d, double excursion) {
  if (f < 0 || f >= v.Count()) return false;
  const double top = d * v(f);
  const int left = ScanLeftIn(v, f - 1, -d);
  if (!(top - d * v(left) > excursion)) return false;
  const int right = ScanRightIn(v, f + 1, -d);
  return top - d * v(right) > excursion;
}

int NextPeakIndexRightIn(const TDisplayValues& v, int d, int from, int end, double excursion) {
  if (v.Count() == 0) return -1;
  // The scan from from may return from itself; a peak at index end or beyond is never returned.
  int f = ScanRightIn(v, from, d);
  while (f < end) {
    if (IsPeakIn(v, f, d, excursion)) return f;
    const int next = ScanRightIn(v, f + 1, d);
    // At the last point ScanRightIn clamps back to the same index, so without this test the loop
    // would never end.
    if (next <= f) break;
    f = next;
  }
  return -1;
}

}  // namespace

// These wrappers read the points they are given, with no TDataSamples filter.
int TTraceSearch::ScanRight(const ITraceSamples& t, int a, int d) { return ScanRightIn(TDisplayValues(t), a, d); }

int TTraceSearch::ScanLeft(const ITraceSamples& t, int a, int d) { return ScanLeftIn(TDisplayValues(t), a, d); }

bool TTraceSearch::IsPeak(const ITraceSamples& t, int f, int d, double excursion) {
  return IsPeakIn(TDisplayValues(t), f, d, excursion);
}

int TTraceSearch::NextPeakIndexRight(const ITraceSamples& t, int d, int from, int end, double excursion) {
  return NextPeakIndexRightIn(TDisplayValues(t), d, from, end, excursion);
}

bool TTraceSearch::NextPeakRight(const ITraceSamples& whole, int d, double start, double stop, double p, double excursion,
                                 double& position) {
  const TDataSamples t(whole);
  const int n = t.PointCount();
  if (n == 0 || EmptyRange(start, stop)) return false;
  // The index after the point at or below p's stimulus, so the point under the marker is skipped
  // and the search moves on.
  const int from = t.FindPointIndex(std::max(start, t.StimulusAtPosition(p))) + 1;
  const int end = std::min(t.FindPointIndex(stop), n - 1);
  const int f = NextPeakIndexRight(t, d, from, end, excursion);
  if (f < 0) return false;
  position = t.PositionAtStimulus(t.PointStimulus(f));
  return true;
}

bool TTraceSearch::NextPeakLeft(const ITraceSamples& whole, int d, double start, double stop, double p, double excursion,
                                double& position) {
  const TDataSamples t(whole);
  const int n = t.PointCount();
  if (n == 0 || EmptyRange(start, stop)) return false;
  const TDisplayValues v(t);
  // The point at or below p's stimulus is itself the starting index here, whereas NextPeakRight
  // begins one point further on.
  int f = ScanLeftIn(v, t.FindPointIndex(std::min(stop, t.StimulusAtPosition(p))), d);
  const int end = t.FindPointIndex(start);
  // A peak at the point at or below start is never returned.
  while (f > end) {
    if (IsPeakIn(v, f, d, excursion)) {
      position = t.PositionAtStimulus(t.PointStimulus(f));
      return true;
    }
    const int next = ScanLeftIn(v, f - 1, d);
    // ScanLeftIn at index 0 returns 0 again; this ends the loop.
    if (next >= f) break;
    f = next;
  }
  return false;
}

namespace {

using TOneSign = bool (*)(const ITraceSamples&, int, double, double, double, double, double&);

// An unknown polarity returns false and leaves position untouched. With Both, the strict
// comparison gives a tie to the negative peak.
bool WithPolarity(TOneSign search, const ITraceSamples& t, int polarity, double start, double stop, double p,
                  double excursion, double& position) {
  switch (polarity) {
    case TTraceSearch::Positive:
      return search(t, +1, start, stop, p, excursion, position);
    case TTraceSearch::Negative:
      return search(t, -1, start, stop, p, excursion, position);
    case TTraceSearch::Both: {
      double pos = 0.0;
      double neg = 0.0;
      const bool hasPos = search(t, +1, start, stop, p, excursion, pos);
      const bool hasNeg = search(t, -1, start, stop, p, excursion, neg);
      if (hasPos && hasNeg)
        position = std::fabs(pos - p) < std::fabs(neg - p) ? pos : neg;
      else if (hasPos)
        position = pos;
      else if (hasNeg)
        position = neg;
      return hasPos || hasNeg;
    }
    default:
      return false;
  }
}

// Of a find on each side of from, the nearer one (the right one when both are as near) goes to
// result; false, and result untouched, when neither side found anything.
bool Nearer(bool hasLeft, double left, bool hasRight, double right, double from, double& result) {
  // The comparison uses <= so that a tie goes to the right.
  if (hasLeft && hasRight)
    result = std::fabs(right - from) <= std::fabs(left - from) ? right : left;
  else if (hasLeft)
    result = left;
  else if (hasRight)
    result = right;
  return hasLeft || hasRight;
}

}  // namespace

bool TTraceSearch::PeakRight(const ITraceSamples& t, int polarity, double start, double stop, double p,
                             double excursion, double& position) {
  return WithPolarity(&NextPeakRight, t, polarity, start, stop, p, excursion, position);
}

bool TTraceSearch::PeakLeft(const ITraceSamples& t, int polarity, double start, double stop, double p,
                            double excursion, double& position) {
  return WithPolarity(&NextPeakLeft, t, polarity, start, stop, p, excursion, position);
}

bool TTraceSearch::SearchPeak(const ITraceSamples& t, int polarity, double start, double stop, double p,
                              double excursion, double& position) {
  double left = 0.0;
  double right = 0.0;
  const bool hasLeft = PeakLeft(t, polarity, start, stop, p, excursion, left);
  const bool hasRight = PeakRight(t, polarity, start, stop, p, excursion, right);
  return Nearer(hasLeft, left, hasRight, right, p, position);
}

bool TTraceSearch::MaxPeak(const ITraceSamples& whole, int polarity, double start, double stop, double p,
                           double excursion, double& position) {
  const TDataSamples t(whole);
  const int n = t.PointCount();
  // The polarity is checked here because this search does not go through WithPolarity.
  if (n == 0 || polarity < Positive || polarity > Both || EmptyRange(start, stop)) return false;
  const int end = std::min(t.FindPointIndex(stop), n - 1);
  int from = t.FindPointIndex(std::max(start, t.StimulusAtPosition(p))) + 1;
  const TDisplayValues v(t);
  // The next peak of each sign the polarity asks for, kept while it lies ahead of the search.
  int pos = -2;
  int neg = -2;
  // -2 means not yet searched and -1 means none left. A cached peak is searched again only once it
  // falls behind fromIndex, so each sign is scanned forward once in total.
  auto next = [&](int fromIndex) {
    if (polarity != Negative && (pos == -2 || (pos >= 0 && pos < fromIndex)))
      pos = NextPeakIndexRightIn(v, +1, fromIndex, end, excursion);
    if (polarity != Positive && (neg == -2 || (neg >= 0 && neg < fromIndex)))
      neg = NextPeakIndexRightIn(v, -1, fromIndex, end, excursion);
    const int p1 = polarity != Negative ? pos : -1;
    const int n1 = polarity != Positive ? neg : -1;
    if (p1 < 0) return n1;
    if (n1 < 0) return p1;
    // Of two peaks, the lower index is returned; on the same index the negative one wins.
    return n1 <= p1 ? n1 : p1;
  };
  int best = next(from);
  if (best < 0) return false;
  double bestValue = v(best);
  // Every further peak lies at a higher point index than the last, so the loop ends at the
  // latest after one round per point, whatever the stimuli.
  for (int last = best; last < n;) {
    const int f = next(last + 1);
    if (f <= last) break;
    const double value = v(f);
    // With Both, magnitudes are compared. Each test is strict, so the earliest of equal peaks is
    // kept.
    const bool better = polarity == Positive   ? value > bestValue
                        : polarity == Negative ? value < bestValue
                                               : std::fabs(value) > std::fabs(bestValue);
    if (better) {
      best = f;
      bestValue = value;
    }
    last = f;
  }
  position = t.PositionAtStimulus(t.PointStimulus(best));
  return true;
}

namespace {

bool Accepts(int transition, bool rising) {
  return transition == TTraceSearch::Both || (rising ? transition == TTraceSearch::Positive
                                                      : transition == TTraceSearch::Negative);
}

}  // namespace

// The walk runs leftwards from min(stop, from). x0 and y0 are the right end of the segment, and
// the last segment ends exactly at start with the value interpolated there. Rising means lower on
// the left. A value equal to target at the starting stimulus is found right there. Example: a
// right end of (10, -2), a left end of (8, -6) and a target of -3 give 8 + 3/4 * 2 = 9.5.
bool TTraceSearch::TargetLeft(const ITraceSamples& whole, double start, double stop, double from, double target,
                              int transition, double& stimulus) {
  const TDataSamples t(whole);
  if (t.PointCount() == 0 || EmptyRange(start, stop)) return false;
  const TDisplayValues v(t);
  double x0 = std::min(stop, from);
  double y0 = t.ValueAtStimulus(x0);
  int i = t.FindPointIndex(x0);
  const int is = t.FindPointIndex(start);
  while (i >= is) {
    double x = t.PointStimulus(i);
    double y = v(i);
    if (i == is) {
      x = start;
      y = t.ValueAtStimulus(start);
    }
    const bool rising = y < target && target <= y0;
    const bool falling = y > target && target >= y0;
    if ((rising && Accepts(transition, true)) || (falling && Accepts(transition, false))) {
      const double at = y0 == y ? (x + x0) / 2 : x + (target - y) / (y0 - y) * (x0 - x);
      // A crossing over a gap of points without data is the line between two points that are
      // not neighbours, not a measurement: the marker would read no data there.
      if (whole.ReadsDataAt(at)) {
        stimulus = at;
        return true;
      }
    }
    x0 = x;
    y0 = y;
    --i;
  }
  return false;
}

// The mirror of TargetLeft, walking right from max(start, from) to stop. The tests are half-open
// at y0, so a target met at the starting stimulus is found there. Example: (2, 0) to (3, -4) with
// a target of -1 is falling and gives 2.25.
bool TTraceSearch::TargetRight(const ITraceSamples& whole, double start, double stop, double from, double target,
                               int transition, double& stimulus) {
  const TDataSamples t(whole);
  if (t.PointCount() == 0 || EmptyRange(start, stop)) return false;
  const TDisplayValues v(t);
  double x0 = std::max(start, from);
  double y0 = t.ValueAtStimulus(x0);
  int i = t.FindPointIndex(x0) + 1;
  const int ie = t.FindPointIndex(stop);
  while (i <= ie) {
    double x = t.PointStimulus(i);
    double y = v(i);
    if (i == ie) {
      x = stop;
      y = t.ValueAtStimulus(stop);
    }
    const bool rising = y0 <= target && target < y;
    const bool falling = y0 >= target && target > y;
    if ((rising && Accepts(transition, true)) || (falling && Accepts(transition, false))) {
      const double at = y == y0 ? (x0 + x) / 2 : x0 + (target - y0) / (y - y0) * (x - x0);
      if (whole.ReadsDataAt(at)) {
        stimulus = at;
        return true;
      }
    }
    x0 = x;
    y0 = y;
    ++i;
  }
  return false;
}

// Each direction is searched on its own; Nearer gives a tie to the right one.
bool TTraceSearch::SearchTarget(const ITraceSamples& t, double start, double stop, double from, double target,
                                int transition, double& stimulus) {
  double left = 0.0;
  double right = 0.0;
  const bool hasLeft = TargetLeft(t, start, stop, from, target, transition, left);
  const bool hasRight = TargetRight(t, start, stop, from, target, transition, right);
  return Nearer(hasLeft, left, hasRight, right, from, stimulus);
}
