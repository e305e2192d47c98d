/*
 * Implements the limit line's limits, clamped setters, test and ini state. A segment's limit is a
 * straight line between its two values, with RelativeArgument shifting the stimuli and
 * RelativeValue the values. Test walks the trace's points under each active segment, collecting
 * runs of violating points in FailRuns, then checks the segment's two end stimuli against the
 * interpolated trace value in FailBounds. Along the way tested_ records that a point with data was
 * read and unread_ that one awaited data; HasVerdict and AwaitsData combine the two.
 */
#include "traces/LimitLine.h"

#include <algorithm>
#include <cmath>

#include "base/CustomIniFile.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "traces/LineStimuli.h"
#include "traces/LineTrace.h"

namespace {

const TLineFileFormat kLimitFileFormat{TReadKind::LimitLine, "LimitLineData", "LimitTest", "ShowLimit", "ShowFailSign"};

// LimitType is the one int field, so it takes the third slot with the double slot null.
const TSegmentKeys<TLimitSegment> kLimitKeys{"SegmentCount",
                                        {{"BegArgument", &TLimitSegment::BegArgument},
                                         {"EndArgument", &TLimitSegment::EndArgument},
                                         {"BegValue", &TLimitSegment::BegValue},
                                         {"EndValue", &TLimitSegment::EndValue},
                                         {"LimitType", nullptr, &TLimitSegment::LimitType}}};

// A value that does not keep the limit: below a lower limit, above an upper one, or no number.
bool Violates(int type, double v, double limit) {
  if (!std::isfinite(v)) return true;
  // The comparisons are strict, so a point on the limit passes: with a lower limit of -10, v = -10
  // keeps it and v = -10.1 violates it. A type other than lower or upper never violates.
  return (type == TLimitLine::kLimitLower && v < limit) || (type == TLimitLine::kLimitUpper && v > limit);
}

// A run that has begun goes on through points on the limit.
bool ContinuesRun(int type, double v, double limit) {
  // A lower-limit run that began at -12 against a limit of -10 goes on at -10 and ends at -9.9.
  if (!std::isfinite(v)) return true;
  return type == TLimitLine::kLimitLower ? v <= limit : v >= limit;
}

}  // namespace

TLimitLine::TLimitLine(TFObject* owner) : TSegmentLine(owner, kLimitFileFormat, kLimitKeys) {}

std::string TLimitLine::LastStateKey(const TCustomIniFile& ini, const std::string& section) {
  return LastKeyIn(kLimitKeys, ini, section);
}

TLimitLine::~TLimitLine() { Unregister(); }

// Linear interpolation. With arguments 100..200, values -10..-20 and both offsets 0, x = 150 gives
// -15. An invalid segment gives 0, and a zero-width segment gives its begin value.
double TLimitLine::LimitAt(int i, double x) const {
  if (!Valid(i)) return 0.0;
  const TLimitSegment& s = Segments[static_cast<size_t>(i)];
  const double d = s.EndArgument - s.BegArgument;
  if (std::fabs(d) <= 1e-12) return s.BegValue + RelativeValue;
  return s.BegValue + RelativeValue + (s.EndValue - s.BegValue) * (x - (s.BegArgument + RelativeArgument)) / d;
}

std::pair<double, double> TLimitLine::ValueRange() const {
  const ILineTrace* t = Link();
  // Without a linked trace nothing clamps the values.
  if (t == nullptr) return {-HUGE_VAL, HUGE_VAL};
  return {t->MinValue(), t->MaxValue()};
}

double TLimitLine::ClampValue(double x) const {
  const ILineTrace* t = Link();
  return t != nullptr ? ClampToRange(x, t->MinValue(), t->MaxValue()) : x;
}

void TLimitLine::SetBegValue(int i, double x) {
  // A non-finite value is ignored and the segment is left as it was.
  if (Valid(i) && std::isfinite(x)) SetField(i, &TLimitSegment::BegValue, ClampValue(x));
}

void TLimitLine::SetEndValue(int i, double x) {
  if (Valid(i) && std::isfinite(x)) SetField(i, &TLimitSegment::EndValue, ClampValue(x));
}

void TLimitLine::SetRelativeArgument(double x) {
  // A non-finite or nearly equal offset returns before TestAndNotify, so it triggers no new test.
  if (!std::isfinite(x) || NearlyEqual(x, RelativeArgument)) return;
  RelativeArgument = x;
  TestAndNotify();
}

void TLimitLine::SetRelativeValue(double x) {
  if (!std::isfinite(x) || NearlyEqual(x, RelativeValue)) return;
  RelativeValue = x;
  TestAndNotify();
}

// Copies the limit-specific fields of a given segment. A non-finite given value leaves the value s
// already holds.
void TLimitLine::TakeOwnFields(const TLimitSegment& given, TLimitSegment& s) const {
  s.LimitType = given.LimitType;
  if (std::isfinite(given.BegValue)) s.BegValue = ClampValue(given.BegValue);
  if (std::isfinite(given.EndValue)) s.EndValue = ClampValue(given.EndValue);
}

void TLimitLine::ResetOffsets() {
  RelativeArgument = 0.0;
  RelativeValue = 0.0;
}

void TLimitLine::ClearResults() {
  FailRuns.clear();
  FailBounds.clear();
  // With both flags false, HasVerdict stays false until a test reads a point with data.
  tested_ = false;
  unread_ = false;
}

void TLimitLine::Test() {
  ClearResults();
  NoteTested();
  const ILineTrace* t = Link();
  // The results stay cleared, so no verdict stands.
  if (Segments.empty() || t == nullptr) return;
  const TLineStimuli stimuli(*t);
  const TDisplayValues value(*t);
  const int n = stimuli.Count();
  if (n <= 0) return;
  const double first = stimuli[0];
  const double last = stimuli[n - 1];
  for (int i = 0; i < GetSegmentCount(); ++i) {
    const int type = Segments[static_cast<size_t>(i)].LimitType;
    // Segments that are switched off are skipped.
    if (type != kLimitLower && type != kLimitUpper) continue;
    const double beg = GetAbsBegArgument(i);
    const double end = GetAbsEndArgument(i);
    for (int k = stimuli.First(beg); k < n; ++k) {
      const double x = stimuli[k];
      if (stimuli.PastEnd(x, end)) break;
      if (!TLineStimuli::Covers(beg, end, x)) continue;
      // A point without data neither passes nor fails, and no Pass stands while it awaits data.
      if (!value.Holds(k)) {
        if (t->AwaitsData(k)) unread_ = true;
        continue;
      }
      tested_ = true;
      if (!Violates(type, value(k), LimitAt(i, x))) continue;
      // The run extends while later points lie within the segment, hold data and continue the run.
      // The point that ends it is passed over by the outer ++k; it lies past the end, holds no
      // data or sits strictly inside the limit, so it cannot start a run itself.
      const int firstPoint = k;
      int lastPoint = n - 1;
      for (int j = k + 1; j < n; ++j) {
        k = j;
        const double xj = stimuli[j];
        if (TLineStimuli::After(xj, end) || !value.Holds(j) || !ContinuesRun(type, value(j), LimitAt(i, xj))) {
          lastPoint = j - 1;
          break;
        }
      }
      // This also covers a violation at the last point, where the inner loop never runs. With a
      // lower limit of -10 and values -5, -12, -10, -8 at points 3..6, the run is {i, 4, 5} and
      // the outer walk resumes at 7.
      if (lastPoint == n - 1) k = n;  // every later point continued the run
      FailRuns.push_back({i, firstPoint, lastPoint});
    }
    // The segment's ends, where they lie within the trace. An end beside a point without data
    // tests nothing, and no Pass stands over it.
    const auto testEnd = [&](double x, double limit) {
      // An end outside the trace's stimulus span is not tested.
      if (!(first <= x && x <= last)) return false;
      if (!DataAtStimulus(*t, x)) {
        if (EndAwaitsData(*t, x)) unread_ = true;
        return false;
      }
      tested_ = true;
      return Violates(type, t->ValueAtStimulus(x), limit);
    };
    const bool begFailed = testEnd(beg, GetAbsBegValue(i));
    const bool endFailed = testEnd(end, GetAbsEndValue(i));
    // The record notes which of the two ends failed.
    if (begFailed || endFailed) FailBounds.push_back({i, begFailed, endFailed});
  }
}

bool TLimitLine::TestSwitchOn(const ILineTrace& trace) const { return trace.LimitTestOn(); }

// The offsets are written before the segments, so the section's keys end with the segments' keys,
// as LastStateKey reads them.
void TLimitLine::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  ini.WriteFloat(section, "RelativeArgument", RelativeArgument);
  ini.WriteFloat(section, "RelativeValue", RelativeValue);
  WriteSegments(ini, section);
}

void TLimitLine::LoadFromIni(const TCustomIniFile& ini, const std::string& section) {
  // Everything is read before anything changes.
  const double relArg = ini.ReadFloat(section, "RelativeArgument", 0.0);
  const double relValue = ini.ReadFloat(section, "RelativeValue", 0.0);
  std::vector<TLimitSegment> segments = ReadSegments(ini, section);
  // The fields are assigned directly, without the setters' clamp or TestAndNotify, so no test runs
  // on a half-loaded line.
  RelativeArgument = relArg;
  RelativeValue = relValue;
  Segments = std::move(segments);
  NewEdition();
  Refresh();
}
