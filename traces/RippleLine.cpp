#include "traces/RippleLine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include "base/CustomIniFile.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "traces/LineStimuli.h"
#include "traces/LineTrace.h"

namespace {

const TLineFileFormat kRippleFileFormat{TReadKind::RippleLine, "RippleLineData", "RippleTest", "ShowRippleLimit", "ShowRippleFailSign"};

const TSegmentKeys<TRippleSegment> kRippleKeys{"RippleSegmentCount",
                                         {{"RippleBegArgument", &TRippleSegment::BegArgument},
                                          {"RippleEndArgument", &TRippleSegment::EndArgument},
                                          {"RippleLimit", &TRippleSegment::RippleLimit},
                                          {"RippleType", nullptr, &TRippleSegment::RippleType}}};

// A deviation beyond half the limit, or no number at all.
bool Deviates(double v, double mean, double halfLimit) {
  if (!std::isfinite(v) || !std::isfinite(mean)) return true;
  return std::fabs(v - mean) > halfLimit;
}

}  // namespace

TRippleLine::TRippleLine(TFObject* owner) : TSegmentLine(owner, kRippleFileFormat, kRippleKeys) {}

TRippleLine::~TRippleLine() { Unregister(); }

std::string TRippleLine::LastStateKey(const TCustomIniFile& ini, const std::string& section) {
  return LastKeyIn(kRippleKeys, ini, section);
}

std::pair<double, double> TRippleLine::LimitRange() const {
  // A ripple is a width, not a value of the scale: it runs from 0 to the scale's whole range,
  // so an SWR ripple below 1 can be set and a dB ripple is never negative.
  const ILineTrace* t = Link();
  return {0.0, t != nullptr ? std::max(0.0, t->MaxValue() - t->MinValue()) : HUGE_VAL};
}

double TRippleLine::ClampLimit(double x) const {
  const auto [lo, hi] = LimitRange();
  return ClampToRange(x, lo, hi);
}

void TRippleLine::SetRippleLimit(int i, double x) {
  if (Valid(i) && std::isfinite(x)) SetField(i, &TRippleSegment::RippleLimit, ClampLimit(x));
}

void TRippleLine::TakeOwnFields(const TRippleSegment& given, TRippleSegment& s) const {
  s.RippleType = given.RippleType;
  if (std::isfinite(given.RippleLimit)) s.RippleLimit = ClampLimit(given.RippleLimit);
}

void TRippleLine::ClearResults() {
  // The segments' results go with the line's: a report never reads an earlier test's.
  for (TRippleSegment& s : Segments) {
    s.Tested = false;
    s.Whole = false;
  }
  FailedPoints.clear();
  FailBounds.clear();
  tested_ = false;
  unread_ = false;
}

void TRippleLine::Test() {
  ClearResults();
  NoteTested();
  const ILineTrace* t = Link();
  if (t == nullptr) return;
  const TLineStimuli stimuli(*t);
  const TDisplayValues value(*t);
  const int n = stimuli.Count();
  if (n <= 0) return;
  const double first = stimuli[0];
  const double last = stimuli[n - 1];
  for (int i = 0; i < GetSegmentCount(); ++i) {
    TRippleSegment& s = Segments[static_cast<size_t>(i)];
    s.Tested = false;
    s.Whole = false;
    if (s.RippleType != 1) continue;
    // The ends read the trace only where a point with data lies beside them, and only over the
    // trace: an end beyond it would read the trace's last value as if it lay under the segment.
    const bool begOver = first <= s.BegArgument && s.BegArgument <= last;
    const bool endOver = first <= s.EndArgument && s.EndArgument <= last;
    const bool begData = begOver && DataAtStimulus(*t, s.BegArgument);
    const bool endData = endOver && DataAtStimulus(*t, s.EndArgument);
    // A ripple is a verdict over every point under the segment: an end or a point that awaits
    // data leaves its Pass unsaid.
    bool whole = (begData || !begOver || !EndAwaitsData(*t, s.BegArgument)) &&
                 (endData || !endOver || !EndAwaitsData(*t, s.EndArgument));
    const double vBeg = t->ValueAtStimulus(s.BegArgument);
    const double vEnd = t->ValueAtStimulus(s.EndArgument);
    // Missing values fail on their own; they do not spoil the mean the others are held to.
    double sum = 0.0;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    int counted = 0;
    auto take = [&](double v) {
      if (!std::isfinite(v)) return;
      sum += v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      ++counted;
    };
    if (begData) take(vBeg);
    if (endData) take(vEnd);
    const int from = stimuli.First(s.BegArgument);
    // A segment is tested only over a point with data under it: a segment lying between two
    // points would be judged by the line drawn between them alone, a ripple nobody measured.
    // Its interpolated ends still count once a point lies under it.
    bool covered = false;
    for (int k = from; k < n; ++k) {
      const double x = stimuli[k];
      if (stimuli.PastEnd(x, s.EndArgument)) break;
      if (!TLineStimuli::Covers(s.BegArgument, s.EndArgument, x)) continue;
      // A point without data is no term of the mean and no failure.
      if (!value.Holds(k)) {
        if (t->AwaitsData(k)) whole = false;
        continue;
      }
      covered = true;
      take(value(k));
    }
    if (!whole) unread_ = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!covered) {
      s.Mean = s.Min = s.Max = nan;
      continue;
    }
    tested_ = true;
    s.Tested = true;
    s.Whole = whole;
    s.Mean = counted > 0 ? sum / counted : nan;
    s.Min = counted > 0 ? lo : nan;
    s.Max = counted > 0 ? hi : nan;
    const double half = s.RippleLimit * 0.5;
    for (int k = from; k < n; ++k) {
      const double x = stimuli[k];
      if (stimuli.PastEnd(x, s.EndArgument)) break;
      if (!TLineStimuli::Covers(s.BegArgument, s.EndArgument, x) || !value.Holds(k)) continue;
      if (Deviates(value(k), s.Mean, half)) FailedPoints.push_back(k);
    }
    bool begFailed = false;
    bool endFailed = false;
    if (begData) begFailed = Deviates(vBeg, s.Mean, half);
    if (endData) endFailed = Deviates(vEnd, s.Mean, half);
    if (begFailed || endFailed) FailBounds.push_back({i, begFailed, endFailed});
  }
}

bool TRippleLine::TestSwitchOn(const ILineTrace& trace) const { return trace.RippleTestOn(); }
