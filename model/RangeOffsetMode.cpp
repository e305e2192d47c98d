// TRange: frequency offset mode, the point plan, the offset adjustment's search points and peak
// searches, and the search from a frequency back to a point index.
#include <algorithm>
#include <cmath>

#include "model/BusyCursor.h"
#include "model/CalGrid.h"
#include "model/ICalibrationFacade.h"
#include "model/ISynthPlan.h"
#include "model/Range.h"
#include "model/Services.h"
#include "model/ValueLimits.h"
#include "platform/Clock.h"

namespace {

// Rounds an index estimate to the nearest integer within -1 ... n (NaN gives 0).
int RoundIndex(double e, int n) {
  // A NaN is the only value unequal to itself, so it is returned as index 0 here instead of going
  // through the clamp and lround.
  if (!(e == e)) return 0;
  return static_cast<int>(std::lround(ClampOrLow(e, -1.0, static_cast<double>(n))));
}

// Level in dB of a receiver reading.
double LevelDb(const TComplex& v) { return 20 * std::log10(Abs(v)); }

// The measuring receiver: the peak searches read it.
constexpr int kMeasuringReceiver = 0;

}  // namespace

// ---- Setters -------------------------------------------------------------------------------------

std::pair<double, double> TRange::OffsetValueRange() const {
  // The offset may shift a port either way by up to the device's top frequency: a maximum of 6e9
  // gives -6e9 ... 6e9.
  const double maxFrequency = GetDeviceMaxFrequency();
  return {-maxFrequency, maxFrequency};
}

// A non-finite value is ignored. Otherwise the value is rounded to OffsetStep and clamped, and it
// is stored and reported only when it differs beyond NearlyEqual. Changed receives FOMState, so
// the report depends on whether offset mode is on.
void TRange::SetOffsetValue(int i, double x) {
  if (!std::isfinite(x)) return;
  const auto [low, high] = OffsetValueRange();
  x = ClampOrLow(RoundToStep(OffsetStep, x), low, high);
  if (NearlyEqual(x, FOMOffset[i])) return;
  FOMOffset[i] = x;
  Changed(FOMState);
}

void TRange::SetOffsetMultiplier(int i, int m) {
  m = ClampOrLow(m, MinOffsetMultiplier, MaxOffsetMultiplier);
  if (m == FOMMultiplier[i]) return;
  FOMMultiplier[i] = m;
  Changed(FOMState);
}

void TRange::SetOffsetDivider(int i, int d) {
  d = ClampOrLow(d, MinOffsetDivider, MaxOffsetDivider);
  if (d == FOMDivider[i]) return;
  FOMDivider[i] = d;
  Changed(FOMState);
}

// The adjustment is rounded to OffsetStep like the offset, but it is held within -0.5 ... 0.5.
void TRange::SetOffsetAdjustValue(int i, double x) {
  if (!std::isfinite(x)) return;
  x = ClampOrLow(RoundToStep(OffsetStep, x), -0.5, 0.5);
  if (NearlyEqual(x, FOMAdjValue[i])) return;
  FOMAdjValue[i] = x;
  Changed(FOMState);
}

// The event fires only on a change of state. Every call with on true switches off both
// de-embeddings, both embeddings and the impedance conversion, even when the mode was already on.
void TRange::SetOffsetModeEnabled(bool on) {
  if (on != FOMState) {
    FOMState = on;
    Changed(true);
  }
  if (on) {
    SetDeembeddingEnabled(0, false);
    SetDeembeddingEnabled(1, false);
    SetEmbeddingEnabled(0, false);
    SetEmbeddingEnabled(1, false);
    SetZConversionEnabled(false);
  }
}

// ---- Arithmetic -----------------------------------------------------------------------------------

double TRange::GetPortFrequency(int i, double f) const {
  // With the mode on, a port runs at M f / D + offset, clamped to the device range. For example, M
  // 2, D 1, offset 1e6 and f 1e9 give 2.001e9.
  if (!FOMState) return f;
  const double x = FOMMultiplier[i] * f / FOMDivider[i] + FOMOffset[i];
  return ClampOrLow(x, GetDeviceMinFrequency(), GetDeviceMaxFrequency());
}

// The adjustment counts only on the port that FOMAdjPort names, and only while both FOMState and
// FOMAdjust are set.
double TRange::GetAdjustOffset(int i) const {
  return FOMState && FOMAdjust && i == FOMAdjPort ? FOMAdjValue[i] : 0.0;
}

// This inverts GetPortFrequency. Continuing the example, 2.001e9 gives (2.001e9 - 1e6) * 1 / 2 =
// 1e9. On the adjusted port the adjustment value is then taken off the result.
double TRange::GetPointFromPortFrequency(int i, double x) const {
  if (!FOMState) return x;
  const double lo = GetDeviceMinFrequency();
  const double hi = GetDeviceMaxFrequency();
  // A side without multiplier does not depend on the point frequency: nothing to invert.
  if (FOMMultiplier[i] == 0) return ClampOrLow(x, lo, hi);
  double a = (x - FOMOffset[i]) * FOMDivider[i] / FOMMultiplier[i];
  if (FOMAdjust && i == FOMAdjPort) a -= FOMAdjValue[i];
  return ClampOrLow(a, lo, hi);
}

// The steps must run in this order. The source PLL is planned first, and its achieved frequency is
// mapped back to a point frequency. The heterodyne is then planned for the IF plus the port-1
// frequency of that point. Any failure returns false and leaves planned and settings untouched.
bool TRange::PlanPointSynth(double f, double t, double& planned, TPointSynthSettings& settings) {
  ISynthPlan* plan = GetSynthPlan();
  if (!plan) return false;
  const double fs = GetPortFrequency(0, f) + GetAdjustOffset(0);
  // The tolerance never exceeds half the source frequency: t 1e6 at fs 1e6 becomes 5e5.
  plan->SetSignalTolerance(std::min(t, fs * 0.5));
  TPllSettings signal;
  if (!plan->CalcSignalPll(signal, fs)) return false;
  const double fsa = plan->CalcFrequency(signal);
  // The receiver follows the frequency the source really produces, unless the source side has
  // no multiplier (it then does not follow the point frequency at all).
  const double fr = !FOMState || FOMMultiplier[0] != 0 ? GetPointFromPortFrequency(0, fsa) : f;
  const double lo = plan->HeterodyneFrequency(GetDeviceIF() + GetPortFrequency(1, fr) + GetAdjustOffset(1), fr);
  TPllSettings heterodyne;
  if (!plan->CalcHeterodynePll(heterodyne, lo)) return false;
  // The outputs are written only once both PLLs are planned.
  planned = f;
  settings.Signal = signal;
  settings.Heterodyne = heterodyne;
  return true;
}

// ---- Automatic adjustment -------------------------------------------------------------------------

int64_t TRange::OffsetAdjustPeriodMs(int code) {
  // Unknown codes fall back to 10 s, the same as code 1. LoadState's default code 2 gives 30 s.
  switch (code) {
    case 0: return 3000;
    case 1: return 10000;
    case 2: return 30000;
    case 3: return 100000;
    case 4: return 300000;
    default: return 10000;
  }
}

// Returns true only while the calibrator's offset adjustment is running. Otherwise it may start an
// adjustment when the period has elapsed, and it still returns false.
bool TRange::CheckOffsetAutoAdjust() {
  ICalibrationFacade* calibrator = Services().CalibratorModule;
  if (calibrator && calibrator->IsOffsetAdjustRunning()) return true;
  if (FOMState && FOMAdjust && FOMAutoAdjust) {
    const int64_t now = platform::Clock::get().steadyMs();
    if (now - AdjustTime >= OffsetAdjustPeriodMs(FOMAdjPeriod)) {
      if (calibrator) calibrator->AdjustFrequencyOffset();
      // The clock is read again after the adjustment call, so the next period counts from its
      // return. The time is reset even when no calibrator exists.
      AdjustTime = platform::Clock::get().steadyMs();
    }
  }
  return false;
}

// ---- Search points ----------------------------------------------------------------------------------

bool TRange::PlanSearchPoint(double x, double d, double t, double& frequency, TPointSynthSettings& settings) {
  // Only model row 3 plans search points. Any other row fails every attempt, so
  // BuildOffsetSearchPoints gives up.
  if (GetModelRow() != 3) return false;
  ISynthPlan* plan = Services().SynthesizerTV;
  if (!plan) return false;
  const double fs = x + d;
  plan->SetSignalTolerance(std::min(t, fs * 0.5));
  TPllSettings signal;
  if (!plan->CalcSignalPll(signal, fs)) return false;
  TPllSettings heterodyne;
  // The heterodyne is planned at the achieved source frequency plus the intermediate frequency,
  // not at fs.
  if (!plan->CalcHeterodynePll(heterodyne, plan->CalcFrequency(signal) + plan->GetIntermediateFreq())) return false;
  frequency = fs;
  settings.Signal = signal;
  settings.Heterodyne = heterodyne;
  return true;
}

bool TRange::BuildOffsetSearchPoints(double x) {
  TBusyCursor busy;
  LastPointIndex = 0;
  AverageCount = 0;
  Clear();
  SynthGaps.clear();
  // The step is 1/32 of the span, so the 33 points cover x plus or minus half the span. A 1e9 span
  // gives a 31.25e6 step and points from x - 5e8 to x + 5e8.
  const double step = (MaxFrequency - MinFrequency) * 0.03125;
  const double r = GetDeviceFreqResolution();
  for (int k = -16; k <= 16; ++k) {
    const double d = k * step;
    double t = r;
    double frequency = 0;
    TPointSynthSettings settings;
    int raises = 0;
    while (!PlanSearchPoint(x, d, t, frequency, settings)) {
      // The tolerance starts at the device resolution and grows by 10 % per failure. A point
      // therefore gets MaxToleranceRaises + 1 attempts before the list is dropped.
      if (raises++ == MaxToleranceRaises) {
        // No plan for this point: the search cannot run; leave no half list behind.
        Clear();
        return false;
      }
      t *= 1.1;
    }
    new TFPoint(this, x + d, OutputPower, CommonIFBW, settings);
  }
  return true;
}

// ---- Peak searches ----------------------------------------------------------------------------------

int TRange::FindPeakIndex(int receiver) const {
  // An empty list gives index 0.
  int best = 0;
  double bestLevel = 0;
  for (int i = 0, n = GetCount(); i < n; ++i) {
    const double level = LevelDb(GetPoint(i)->RawLevel[receiver]);
    // A later point must be strictly higher to win; a NaN level never wins and loses to any.
    if (i == 0 || level > bestLevel || (std::isnan(bestLevel) && !std::isnan(level))) {
      best = i;
      bestLevel = level;
    }
  }
  return best;
}

double TRange::GetPeakPointFrequency() const {
  if (GetCount() == 0) return GetCenterFrequency();
  return GetPointFrequency(FindPeakIndex(kMeasuringReceiver));
}

double TRange::FindPeakFrequency() const {
  const int count = GetCount();
  if (count == 0) return GetCenterFrequency();
  const int k = FindPeakIndex(kMeasuringReceiver);
  const double fk = GetPointFrequency(k);
  // The fit window holds up to 33 points, k - 16 ... k + 16, cut at the list's ends. For example,
  // k 2 in 100 points gives 0 ... 18.
  const int lo = std::max(0, k - 16);
  const int hi = std::min(count, k + 17);
  if (hi - lo < 4) return fk;

  // Least squares fit of y = a d^2 + b d + c with d = f - fk. Centring on the peak keeps the power
  // sums small.
  double s1 = 0, s2 = 0, s3 = 0, s4 = 0, sy = 0, sdy = 0, sd2y = 0;
  double fMin = fk;
  double fMax = fk;
  int n = 0;
  for (int i = lo; i < hi; ++i) {
    // A zero level, whose dB is minus infinity, holds no data and has no
    // place on the parabola: one infinite term would leave no fit at all.
    const double y = LevelDb(GetPoint(i)->RawLevel[kMeasuringReceiver]);
    if (!std::isfinite(y)) continue;
    ++n;
    const double f = GetPointFrequency(i);
    fMin = std::min(fMin, f);
    fMax = std::max(fMax, f);
    const double d = f - fk;
    const double d2 = d * d;
    s1 += d;
    s2 += d2;
    s3 += d2 * d;
    s4 += d2 * d2;
    sy += y;
    sdy += d * y;
    sd2y += d2 * y;
  }
  if (n < 4) return fk;
  // This is the determinant of the normal equations [[s4, s3, s2], [s3, s2, s1], [s2, s1, n]]; a
  // and b follow by Cramer's rule.
  const double det = (s2 * s4 - s3 * s3) * n + s1 * (s2 * s3 - s4 * s1) + s2 * (s3 * s1 - s2 * s2);
  if (det == 0 || !std::isfinite(det)) return fk;
  const double a = ((s2 * n - s1 * s1) * sd2y + (s2 * s1 - s3 * n) * sdy + (s3 * s1 - s2 * s2) * sy) / det;
  const double b = ((s2 * s1 - s3 * n) * sd2y + (s4 * n - s2 * s2) * sdy + (s2 * s3 - s4 * s1) * sy) / det;
  // Only a parabola that opens downwards has a peak.
  if (!(a < 0)) return fk;
  // The vertex lies at d = -b / (2a): a -1 and b 2 give fk + 1. It is kept within the frequencies
  // that entered the fit.
  const double vertex = fk - b / (2 * a);
  if (!std::isfinite(vertex)) return fk;
  return ClampOrLow(vertex, fMin, fMax);
}

// ---- Frequency to point index -----------------------------------------------------------------------

int TRange::FindPointIndex(double x) const {
  // Any other sweep mode has no index search and returns -1.
  if (SweepMode != Lin && SweepMode != Log && SweepMode != Grid && SweepMode != Segm) return -1;
  const int n = GetCount();
  if (n < 2) return 0;
  // The result is the lower point of an interval [e, e + 1], so it never exceeds n - 2.
  const int last = n - 2;
  int e = 0;
  if (SweepMode == Segm) {
    const TSegment& first = Seg(0);
    const TSegment& final = Seg(GetSegmentCount() - 1);
    if (x < first.Start) return 0;
    if (x >= final.Stop || NearlyEqual(x, final.Stop)) return last;
    // Point counts are summed segment by segment. A segment that holds x, ends included, is taken.
    // An x in a gap between two segments gets the next segment's first index.
    int64_t s = 0;
    int holder = -1;
    int64_t holderStart = 0;
    for (int k = 0; k < GetSegmentCount(); ++k) {
      const TSegment& seg = Seg(k);
      if (NearlyEqual(x, seg.Start) || NearlyEqual(x, seg.Stop) || (x > seg.Start && x < seg.Stop)) {
        holder = k;
        holderStart = s;
        break;
      }
      const int64_t next = s + seg.Points;
      if (k + 1 < GetSegmentCount() && x > seg.Stop && x < Seg(k + 1).Start)
        return static_cast<int>(std::min<int64_t>(next, last));
      s = next;
    }
    if (holder < 0) {
      holder = 0;
      holderStart = 0;
    }
    const TSegment& seg = Seg(holder);
    if (NearlyEqual(seg.Start, seg.Stop)) {
      e = static_cast<int>(std::min<int64_t>(holderStart, last));
    } else {
      // Within the segment the index is linear. For example, start index 100, 1e9 ... 2e9 over 11
      // points and x 1.5e9 give 100 + 0.5 * 10 = 105.
      e = RoundIndex(holderStart + (x - seg.Start) / (seg.Stop - seg.Start) * (seg.Points - 1), n);
    }
  } else {
    if (x < MinFrequency) return 0;
    if (x > MaxFrequency) return last;
    if (NearlyEqual(MinFrequency, MaxFrequency)) return 0;
    const double start = MinFrequency;
    const double stop = MaxFrequency;
    double estimate;
    if (SweepMode == Grid && TSystemCalGrid::HasGrid(GetModelRow())) {
      estimate = TSystemCalGrid::EstimateIndex(GetModelRow(), x);
    } else if (SweepMode == Log) {
      // A log sweep spaces points by ratio: 3 points over 1e6 ... 1e8 put 1e7 at 2 ln 10 / ln 100
      // = 1.
      estimate = (n - 1) * std::log(x / start) / std::log(stop / start);
    } else {
      // For example, 201 linear points over 1e9 ... 3e9 put 2e9 at index 100.
      estimate = (n - 1) * (x - start) / (stop - start);
    }
    e = RoundIndex(estimate, n);
  }
  e = ClampOrLow(e, 0, last);
  // Refine against the real point frequencies, so points that the rebuild left out count.
  if (x <= GetPointFrequency(e)) {
    while (e >= 1 && x < GetPointFrequency(e)) --e;
  } else {
    while (e < last && x >= GetPointFrequency(e + 1)) ++e;
  }
  return e;
}
