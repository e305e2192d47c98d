/*
 * Keeps a channel's time-domain settings valid and tells the owning window what each change
 * requires. Limits come from the channel's point count and span. The transform-range and gate
 * setters apply changes through a short-lived window helper that clamps start and stop inside
 * those limits and reports whether the ends moved; only then is the owner asked to recalculate
 * traces and fire its change event. Beta, impulse width, text and distance-unit forms funnel into
 * the same setters. LoadFromIni stores raw file values, so ClampLoaded must run afterwards with
 * the channel.
 */
#include "traces/TimeDomainSettings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>

#include "base/CustomIniFile.h"
#include "base/EAbort.h"
#include "instrument/CableStd.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "traces/KeywordPrefix.h"
#include "traces/TimeDomainOwner.h"

namespace {

// Main-lobe widths of the transform, seconds, at a span of 999.7 MHz, for beta 0, 1, ... 13:
// band-pass and low-pass impulse (the impulse takes half), and low-pass step.
constexpr double kWidthSpanMHz = 999.7;
// Indexed by whole beta values and rising with beta, which lets SetImpulseWidth search a table by
// width with UpperIndex as well as by beta.
constexpr std::array<double, 14> kImpulseWidths = {
    1.203813144e-09, 1.247120136e-09, 1.358985696e-09, 1.5046674e-09,   1.658551565e-09,
    1.808806642e-09, 1.951707512e-09, 2.086808042e-09, 2.214696409e-09, 2.336168851e-09,
    2.451991597e-09, 2.562810843e-09, 2.66919876e-09,  2.771617485e-09};
constexpr std::array<double, 14> kStepWidths = {
    4.4813444e-10,  4.89146744e-10, 5.88176453e-10,  7.00210063e-10,  8.05241572e-10,
    8.99269781e-10, 9.86295889e-10, 1.074322297e-09, 1.141342403e-09, 1.213364009e-09,
    1.283385016e-09, 1.344403321e-09, 1.404421326e-09, 1.466439932e-09};

// Any response type other than low-pass step, including an unknown code, uses the impulse table.
const std::array<double, 14>& WidthTable(int32_t responseType) {
  return responseType == TTimeDomainSettings::LowPassStep ? kStepWidths : kImpulseWidths;
}

// The number of leading values not above x, at most 14, limited to 1..13: the upper end of the
// table interval that interpolates at x.
template <typename ValueAt>
int UpperIndex(double x, ValueAt&& valueAt) {
  // Clamping to 1..13 keeps both i - 1 and i valid indices, so a value below the first entry or
  // above the last extrapolates from the end interval. Example with valueAt(k) = k: for x = 6.4
  // the values 0..6 qualify, so i = 7 and entries 6 and 7 interpolate; for x = 13 all 14 qualify,
  // and i is clamped to 13.
  int i = 0;
  while (i < 14 && valueAt(i) <= x) ++i;
  return ClampToRange(i, 1, 13);
}

// The difference is taken as MHz, since TimeMax multiplies it by 1e6; a null range gives 0, which
// callers treat as no span.
double SpanMHz(const TRange* range) { return range ? range->MaxFrequency - range->MinFrequency : 0.0; }

// Metres per second of round-trip time: halved because the path is travelled twice, then scaled by
// the velocity factor. Example: 10 ns at factor 1 gives about 1.499 m.
double LightTime(double velocity) { return TTimeDomainSettings::kLightSpeed * 0.5 * velocity; }

double VelocityFactor() { return ScannerModule ? ScannerModule->VelocityFactor : TCableStd::DefaultVelocity; }

// The narrowest transform range that fits the channel's limits.
double MinSpan(double tmin, double tmax) {
  // When the whole alias-free range is narrower than 1 ns, the minimum shrinks to that range, so
  // the window's clamp intervals never turn inside out.
  return tmax - tmin < TTimeDomainSettings::kMinTransformSpan ? tmax - tmin
                                                               : TTimeDomainSettings::kMinTransformSpan;
}

double RoundBeta(double beta) {
  // The clamp comes before the rounding, so 13.4 becomes exactly 13 and 6.0004 becomes 6.000.
  return RoundToStep(TTimeDomainSettings::kBetaStep, ClampToRange(beta, 0.0, TTimeDomainSettings::kMaxBeta));
}

}  // namespace

// ---- Limits ------------------------------------------------------------------------------------

double TTimeDomainSettings::TimeMax(const TRange* range) {
  const double span = SpanMHz(range);
  // A zero span would divide by zero below.
  if (range == nullptr || NearlyEqual(span, 0.0)) return kNoSpanTimeLimit;
  const double n = static_cast<double>(range->GetCount());
  // Example: 201 points over 1000 MHz gives 200 / 1e9 = 200 ns, so the range is -200..200 ns. fabs
  // keeps the limit positive if the stop frequency lies below the start. One point gives 0; a
  // non-finite quotient falls back to the no-span limit.
  const double t = std::fabs((n > 1 ? n - 1 : 0.0) / (span * 1e6));
  return std::isfinite(t) ? t : kNoSpanTimeLimit;
}

double TTimeDomainSettings::TimeMin(const TRange* range) { return -TimeMax(range); }

namespace {

// The bounds of an end, a centre or a span of a window of the narrowest width minSpan within
// tmin..tmax, as its setter takes them, in the distance unit.
std::pair<double, double> EntryRangeInUnit(double tmin, double tmax, double minSpan, bool second, bool center) {
  // The full limits serve as defaults, and each case tightens one or both sides. Example with
  // limits of +-200 ns and a 1 ns minimum: a start can take -200..199 ns, a stop -199..200 ns, a
  // centre -199.5..199.5 ns, and a span 1..400 ns.
  double lo = tmin, hi = tmax;
  if (center) {
    if (second) {
      lo = minSpan, hi = tmax - tmin;
    } else {
      lo = tmin + minSpan / 2, hi = tmax - minSpan / 2;
    }
  } else if (second) {
    lo = tmin + minSpan;
  } else {
    hi = tmax - minSpan;
  }
  // min and max keep the pair ordered whatever the sign of the unit's conversion factor.
  const double a = TTimeDomainSettings::TimeToUnit(lo);
  const double b = TTimeDomainSettings::TimeToUnit(hi);
  return {std::min(a, b), std::max(a, b)};
}

}  // namespace

std::pair<double, double> TTimeDomainSettings::TransformEntryRangeInUnit(const TRange* range, bool second,
                                                                         bool center) {
  const double tmin = TimeMin(range), tmax = TimeMax(range);
  return EntryRangeInUnit(tmin, tmax, MinSpan(tmin, tmax), second, center);
}

std::pair<double, double> TTimeDomainSettings::GateEntryRangeInUnit(const TRange* range, bool second, bool center) {
  // The gate passes a zero minimum, so its start may equal its stop.
  return EntryRangeInUnit(TimeMin(range), TimeMax(range), 0.0, second, center);
}

// ---- Transform range and gate ------------------------------------------------------------------

namespace {

// A start and stop inside the channel's time limits, at least minSpan apart. The transform range
// (at least the narrowest transform span) and the gate (any width) move by the same rules. Each
// setter returns whether the ends changed.
class TTimeWindow {
 public:
  // Holds references to two fields of the settings and writes through them. The limits are
  // captured at construction, so each setter builds a fresh object for the current channel and
  // uses it within a single expression.
  TTimeWindow(double& start, double& stop, const TRange* range, bool keepsMinSpan)
      : start_(start),
        stop_(stop),
        tmin_(TTimeDomainSettings::TimeMin(range)),
        tmax_(TTimeDomainSettings::TimeMax(range)),
        keepsMinSpan_(keepsMinSpan),
        minSpan_(keepsMinSpan ? MinSpan(tmin_, tmax_) : 0.0) {}

  bool SetStart(double t) {
    // The start is capped at tmax - minSpan so that a stop minSpan above it still fits; the stop
    // is then pushed up only if needed. Example with limits of +-200 ns and a 1 ns minimum: a
    // window of -10..10 ns given a start of 15 ns becomes 15..16 ns.
    const double v = ClampToRange(t, tmin_, Down(tmax_, minSpan_));
    // Comparing the clamped value means that a request beyond a limit already reached reports no
    // change, so the caller fires no event.
    if (NearlyEqual(v, start_)) return false;
    start_ = v;
    stop_ = ClampToRange(stop_, Up(v, minSpan_), tmax_);
    return true;
  }

  bool SetStop(double t) {
    // The mirror of SetStart: the stop is kept minSpan above tmin, and the start is pulled down
    // only if needed.
    const double v = ClampToRange(t, Up(tmin_, minSpan_), tmax_);
    if (NearlyEqual(v, stop_)) return false;
    stop_ = v;
    start_ = ClampToRange(start_, tmin_, Down(v, minSpan_));
    return true;
  }

  // Keeps the span where the limits leave room for it around the new centre.
  bool SetCenter(double t) {
    // Half the narrowest width away from the limits, so that the window stays inside them.
    const double c = ClampToRange(t, Up(tmin_, minSpan_ / 2), Down(tmax_, minSpan_ / 2));
    // The span shrinks to whatever fits on both sides of the new centre, but never below the
    // minimum. Example with limits of +-200 ns: a window of -50..50 ns moved to a centre of 180 ns
    // gives w = min(100, 760, 40) = 40, so 160..200 ns.
    if (NearlyEqual(c, Center())) return false;
    double w = Span();
    w = std::min(w, 2 * (c - tmin_));
    w = std::min(w, 2 * (tmax_ - c));
    w = std::max(w, minSpan_);
    Place(c, w);
    return true;
  }

  // Keeps the centre where the limits leave room for the new span around it.
  bool SetSpan(double w) {
    // Because w never exceeds tmax - tmin, the centre's clamp bounds tmin + w/2 and tmax - w/2
    // never cross. Example with limits of +-200 ns: a window of 150..190 ns given a span of 100 ns
    // has its centre moved to 150, giving 100..200 ns.
    w = ClampToRange(w, minSpan_, tmax_ - tmin_);
    if (NearlyEqual(w, Span())) return false;
    Place(ClampToRange(Center(), tmin_ + w / 2, tmax_ - w / 2), w);
    return true;
  }

  // Values read from a file into the limits, the start first.
  void Clamp() {
    // The start is clamped first, so the stop's lower bound uses the corrected start. This does
    // not compare values and reports nothing.
    start_ = ClampToRange(start_, tmin_, Down(tmax_, minSpan_));
    stop_ = ClampToRange(stop_, Up(start_, minSpan_), tmax_);
  }

 private:
  // x moved up or down by d, a part of the narrowest width. A window without one (the gate) takes
  // x as it is: adding a zero would turn a -0 bound into +0.
  double Up(double x, double d) const { return keepsMinSpan_ ? x + d : x; }
  double Down(double x, double d) const { return keepsMinSpan_ ? x - d : x; }
  double Center() const { return (start_ + stop_) / 2; }
  double Span() const { return stop_ - start_; }
  void Place(double c, double w) {
    start_ = c - w / 2;
    stop_ = c + w / 2;
  }

  double& start_;
  double& stop_;
  const double tmin_;
  const double tmax_;
  const bool keepsMinSpan_;
  const double minSpan_;
};

// Returned by value; the object refers into s, so it must not outlive it.
TTimeWindow TransformWindow(TTimeDomainSettings& s, const TRange* range) {
  return TTimeWindow(s.TransformStart, s.TransformStop, range, true);
}

TTimeWindow GateWindow(TTimeDomainSettings& s, const TRange* range) {
  return TTimeWindow(s.GatingStart, s.GatingStop, range, false);
}

// Transform changes recalculate every trace, while gate changes (below) recalculate only the
// traces with an active time domain. Both then fire the change event.
void TransformChanged(TTimeDomainOwner& owner) {
  owner.RecalculateAllTraces();
  owner.Changed();
}

void GateChanged(TTimeDomainOwner& owner) {
  owner.RecalculateTimeDomainTraces();
  owner.Changed();
}

}  // namespace

// The priority switches to start/stop even when the clamp leaves the ends unchanged; in that case
// no recalculation or event follows.
void TTimeDomainSettings::SetTransformStart(TTimeDomainOwner& owner, double t) {
  if (!std::isfinite(t)) return;
  TimeCenterPriority = false;
  if (TransformWindow(*this, owner.GetRange()).SetStart(t)) TransformChanged(owner);
}

void TTimeDomainSettings::SetTransformStop(TTimeDomainOwner& owner, double t) {
  if (!std::isfinite(t)) return;
  TimeCenterPriority = false;
  if (TransformWindow(*this, owner.GetRange()).SetStop(t)) TransformChanged(owner);
}

void TTimeDomainSettings::SetTransformCenter(TTimeDomainOwner& owner, double t) {
  if (!std::isfinite(t)) return;
  TimeCenterPriority = true;
  if (TransformWindow(*this, owner.GetRange()).SetCenter(t)) TransformChanged(owner);
}

void TTimeDomainSettings::SetTransformSpan(TTimeDomainOwner& owner, double w) {
  if (!std::isfinite(w)) return;
  TimeCenterPriority = true;
  if (TransformWindow(*this, owner.GetRange()).SetSpan(w)) TransformChanged(owner);
}

// Only a redraw: the flag changes how the range is shown and edited, not its ends.
void TTimeDomainSettings::SetTimeCenterPriority(TTimeDomainOwner& owner, bool on) {
  if (on == TimeCenterPriority) return;
  TimeCenterPriority = on;
  owner.RequestRedraw();
}

void TTimeDomainSettings::SetGatingStart(TTimeDomainOwner& owner, double t) {
  if (!std::isfinite(t)) return;
  GatingCenterPriority = false;
  if (GateWindow(*this, owner.GetRange()).SetStart(t)) GateChanged(owner);
}

void TTimeDomainSettings::SetGatingStop(TTimeDomainOwner& owner, double t) {
  if (!std::isfinite(t)) return;
  GatingCenterPriority = false;
  if (GateWindow(*this, owner.GetRange()).SetStop(t)) GateChanged(owner);
}

void TTimeDomainSettings::SetGatingCenter(TTimeDomainOwner& owner, double t) {
  if (!std::isfinite(t)) return;
  GatingCenterPriority = true;
  if (GateWindow(*this, owner.GetRange()).SetCenter(t)) GateChanged(owner);
}

void TTimeDomainSettings::SetGatingSpan(TTimeDomainOwner& owner, double w) {
  if (!std::isfinite(w)) return;
  GatingCenterPriority = true;
  if (GateWindow(*this, owner.GetRange()).SetSpan(w)) GateChanged(owner);
}

// ---- Switches and types ------------------------------------------------------------------------

namespace {

// Used by the switch and type setters: these refresh the time domain instead of calling a
// recalculate method, then request a repaint and fire the change event.
void TimeDomainRefreshed(TTimeDomainOwner& owner) {
  owner.RefreshTimeDomain();
  owner.RequestRedraw();
  owner.Changed();
}

}  // namespace

void TTimeDomainSettings::SetGatingEnabled(TTimeDomainOwner& owner, bool on) {
  if (on == EnableGating) return;
  // The channel first: the window switches gating off on every change of a channel that is not
  // linear or has no span, and would undo the switch made before the band is set.
  if (TRange* range = owner.GetRange()) {
    range->SetSweepType(TRange::Lin);
    if (NearlyEqual(range->MaxFrequency - range->MinFrequency, 0.0)) {
      range->SetStartFrequency(range->GetDeviceMinFrequency());
      range->SetStopFrequency(range->GetDeviceMaxFrequency());
    }
  }
  EnableGating = on;
  TimeDomainRefreshed(owner);
}

void TTimeDomainSettings::SetGatingType(TTimeDomainOwner& owner, int32_t type) {
  if (type == GatingType) return;
  GatingType = type;
  TimeDomainRefreshed(owner);
}

void TTimeDomainSettings::SetGatingShape(TTimeDomainOwner& owner, int32_t shape) {
  if (shape == GatingShape) return;
  GatingShape = shape;
  TimeDomainRefreshed(owner);
}

void TTimeDomainSettings::SetResponseType(TTimeDomainOwner& owner, int32_t type) {
  if (type == ResponseType) return;
  ResponseType = type;
  TimeDomainRefreshed(owner);
}

// ---- Kaiser window -----------------------------------------------------------------------------

void TTimeDomainSettings::SetTransformBeta(TTimeDomainOwner& owner, double beta) {
  // Rounding before the comparison means that a request within half a step of the current value
  // fires nothing. Example: with Beta at 6.000, a request of 6.0003 rounds to 6.000 and returns.
  if (!std::isfinite(beta)) return;
  const double v = RoundBeta(beta);
  if (NearlyEqual(v, Beta)) return;
  Beta = v;
  TransformChanged(owner);
}

// Choice 1 selects beta 6, the default value of Beta.
void TTimeDomainSettings::SetTransformWindow(TTimeDomainOwner& owner, int choice) {
  switch (choice) {
    case 0: SetTransformBeta(owner, 0.0); break;
    case 1: SetTransformBeta(owner, 6.0); break;
    case 2: SetTransformBeta(owner, kMaxBeta); break;
    default: break;
  }
}

int TTimeDomainSettings::GetTransformWindow() const {
  // One step of tolerance, so a beta one grid step off a preset still reports that preset.
  if (std::fabs(Beta - 0.0) <= kBetaStep) return 0;
  if (std::fabs(Beta - 6.0) <= kBetaStep) return 1;
  if (std::fabs(Beta - kMaxBeta) <= kBetaStep) return 2;
  return 3;
}

// Example: beta 6, band-pass, span 999.7 MHz gives UpperIndex 7, a fraction of 0 and table[6],
// about 1.95 ns; low-pass impulse halves that to about 0.98 ns, and doubling the span halves the
// width.
double TTimeDomainSettings::GetImpulseWidth(const TRange* range) const {
  const double span = SpanMHz(range);
  if (range == nullptr || NearlyEqual(span, 0.0)) return 0.0;
  const std::array<double, 14>& table = WidthTable(ResponseType);
  const int i = UpperIndex(Beta, [](int k) { return static_cast<double>(k); });
  // Beta - (i - 1) is the fraction within the interval, 0..1 for beta in 0..13.
  const double v = table[i - 1] + (table[i] - table[i - 1]) * (Beta - (i - 1));
  // The tables hold widths at the reference span, and the width varies inversely with span.
  double width = v * kWidthSpanMHz / span;
  if (ResponseType == LowPassImpulse) width *= 0.5;
  return width;
}

// Inverts GetImpulseWidth: the width is scaled back to the reference span (doubled for low-pass
// impulse), located in the table, and interpolated to a beta that SetTransformBeta clamps to
// 0..13. Example: 1.951707512 ns, band-pass, span 999.7 MHz gives c = table[6], so i = 7 and beta
// is exactly 6. At zero span c is 0, which extrapolates to a negative beta that is clamped to 0.
void TTimeDomainSettings::SetImpulseWidth(TTimeDomainOwner& owner, double width) {
  if (!std::isfinite(width)) return;
  double c = SpanMHz(owner.GetRange()) * width / kWidthSpanMHz;
  if (ResponseType == LowPassImpulse) c *= 2;
  const std::array<double, 14>& table = WidthTable(ResponseType);
  const int i = UpperIndex(c, [&table](int k) { return table[static_cast<size_t>(k)]; });
  const double beta = (i - 1) + (c - table[i - 1]) / (table[i] - table[i - 1]);
  SetTransformBeta(owner, beta);
}

// ---- Text forms --------------------------------------------------------------------------------

void TTimeDomainSettings::SetTransformTypeText(TTimeDomainOwner& owner, std::string_view text) {
  if (StartsWithKeyword(text, "BPAS")) SetResponseType(owner, BandPass);
  if (StartsWithKeyword(text, "LPAS") && ResponseType == BandPass) SetResponseType(owner, LowPassImpulse);
}

std::string TTimeDomainSettings::GetTransformTypeText() const {
  // Both low-pass types report "LPAS", and any other code reports "BPAS".
  return ResponseType == LowPassImpulse || ResponseType == LowPassStep ? "LPAS" : "BPAS";
}

void TTimeDomainSettings::SetResponseTypeText(TTimeDomainOwner& owner, std::string_view text) {
  if (StartsWithKeyword(text, "STEP")) SetResponseType(owner, LowPassStep);
  if (StartsWithKeyword(text, "IMP") && ResponseType == LowPassStep) SetResponseType(owner, LowPassImpulse);
}

// Every type but step, band-pass included, reports "IMP".
std::string TTimeDomainSettings::GetResponseTypeText() const { return ResponseType == LowPassStep ? "STEP" : "IMP"; }

void TTimeDomainSettings::SetGatingTypeText(TTimeDomainOwner& owner, std::string_view text) {
  if (StartsWithKeyword(text, "BPAS")) {
    SetGatingType(owner, GateBandPass);
  } else if (StartsWithKeyword(text, "NOTC")) {
    SetGatingType(owner, GateNotch);
  } else {
    // The error code goes with the EAbort, and the gating type is left unchanged.
    throw EAbort("Invalid gating type specifier", 219);
  }
}

std::string TTimeDomainSettings::GetGatingTypeText() const {
  switch (GatingType) {
    case GateBandPass: return "BPAS";
    case GateNotch: return "NOTC";
    // Any code outside 0..1 gives empty text.
    default: return "";
  }
}

namespace {

constexpr std::array<const char*, 4> kShapeKeywords = {"MIN", "NORM", "WIDE", "MAX"};

}  // namespace

void TTimeDomainSettings::SetGatingShapeText(TTimeDomainOwner& owner, std::string_view text) {
  // The array index is the shape code, so the matched index is passed straight to SetGatingShape.
  for (int shape = 3; shape >= 0; --shape) {
    if (StartsWithKeyword(text, kShapeKeywords[static_cast<size_t>(shape)])) {
      SetGatingShape(owner, shape);
      return;
    }
  }
  throw EAbort("Invalid gating shape specifier", 218);
}

std::string TTimeDomainSettings::GetGatingShapeText() const {
  // A code outside 0..3 gives empty text instead of indexing past the array.
  if (GatingShape < 0 || GatingShape > 3) return "";
  return kShapeKeywords[static_cast<size_t>(GatingShape)];
}

// Unlike the gating texts, unknown text is ignored without an error.
void TTimeDomainSettings::SetWindowText(TTimeDomainOwner& owner, std::string_view text) {
  if (StartsWithKeyword(text, "MIN")) {
    SetTransformWindow(owner, 0);
  } else if (StartsWithKeyword(text, "NORM")) {
    SetTransformWindow(owner, 1);
  } else if (StartsWithKeyword(text, "MAX")) {
    SetTransformWindow(owner, 2);
  }
}

std::string TTimeDomainSettings::GetWindowText() const {
  // Choice 3, a beta at no preset, gives empty text.
  switch (GetTransformWindow()) {
    case 0: return "MIN";
    case 1: return "NORM";
    case 2: return "MAX";
    default: return "";
  }
}

// ---- Distance forms ----------------------------------------------------------------------------

double TTimeDomainSettings::TimeToUnit(double t) {
  // Seconds are reported as ns. The default branch covers feet and any other unit code. Example:
  // 10 ns at factor 0.66 gives about 0.989 m, or about 3.25 ft.
  switch (SelectedDistanceUnit()) {
    case TScannerModule::UnitSeconds: return t * 1e9;
    case TScannerModule::UnitMetres: return t * LightTime(VelocityFactor());
    default: return t * LightTime(VelocityFactor()) / kFoot;
  }
}

double TTimeDomainSettings::UnitToTime(double d) {
  // The default branch covers seconds, read as ns, and any other unit code.
  switch (SelectedDistanceUnit()) {
    case TScannerModule::UnitMetres: return d / LightTime(VelocityFactor());
    case TScannerModule::UnitFeet: return d / LightTime(VelocityFactor()) * kFoot;
    default: return d * 1e-9;
  }
}

// The converted time passes through the same finite check and clamps as a direct entry in seconds.
void TTimeDomainSettings::SetTransformStartInUnit(TTimeDomainOwner& owner, double d) {
  SetTransformStart(owner, UnitToTime(d));
}
void TTimeDomainSettings::SetTransformStopInUnit(TTimeDomainOwner& owner, double d) {
  SetTransformStop(owner, UnitToTime(d));
}
void TTimeDomainSettings::SetTransformCenterInUnit(TTimeDomainOwner& owner, double d) {
  SetTransformCenter(owner, UnitToTime(d));
}
void TTimeDomainSettings::SetTransformSpanInUnit(TTimeDomainOwner& owner, double d) {
  SetTransformSpan(owner, UnitToTime(d));
}

// ---- State section -----------------------------------------------------------------------------

void TTimeDomainSettings::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  // These key names are the stored format, and LoadFromIni reads the same names, so renaming a key
  // loses the values saved under it.
  ini.WriteBool(section, "EnableGating", EnableGating);
  ini.WriteFloat(section, "GatingStart", GatingStart);
  ini.WriteFloat(section, "GatingStop", GatingStop);
  ini.WriteInteger(section, "GatingType", GatingType);
  ini.WriteInteger(section, "GatingShape", GatingShape);
  ini.WriteFloat(section, "TransformStart", TransformStart);
  ini.WriteFloat(section, "TransformStop", TransformStop);
  ini.WriteInteger(section, "ResponseType", ResponseType);
  ini.WriteFloat(section, "Beta", Beta);
  ini.WriteBool(section, "TimeCenterPriority", TimeCenterPriority);
  ini.WriteBool(section, "GatingCenterPriority", GatingCenterPriority);
}

void TTimeDomainSettings::LoadFromIni(const TCustomIniFile& ini, const std::string& section) {
  // A default-constructed instance supplies the fallback for each key. No range check happens
  // here.
  const TTimeDomainSettings d;
  EnableGating = ini.ReadBool(section, "EnableGating", d.EnableGating);
  GatingStart = ini.ReadFloat(section, "GatingStart", d.GatingStart);
  GatingStop = ini.ReadFloat(section, "GatingStop", d.GatingStop);
  GatingType = ini.ReadInteger(section, "GatingType", d.GatingType);
  GatingShape = ini.ReadInteger(section, "GatingShape", d.GatingShape);
  TransformStart = ini.ReadFloat(section, "TransformStart", d.TransformStart);
  TransformStop = ini.ReadFloat(section, "TransformStop", d.TransformStop);
  ResponseType = ini.ReadInteger(section, "ResponseType", d.ResponseType);
  Beta = ini.ReadFloat(section, "Beta", d.Beta);
  TimeCenterPriority = ini.ReadBool(section, "TimeCenterPriority", d.TimeCenterPriority);
  GatingCenterPriority = ini.ReadBool(section, "GatingCenterPriority", d.GatingCenterPriority);
}

// ---- Loaded values -----------------------------------------------------------------------------

void TTimeDomainSettings::ClampLoaded(const TRange* range) {
  const TTimeDomainSettings defaults;
  const auto finiteOr = [](double& v, double fallback) {
    if (!std::isfinite(v)) v = fallback;
  };
  // Non-finite values are replaced first, so RoundBeta and the window clamps below never see NaN
  // or infinity.
  finiteOr(TransformStart, defaults.TransformStart);
  finiteOr(TransformStop, defaults.TransformStop);
  finiteOr(GatingStart, defaults.GatingStart);
  finiteOr(GatingStop, defaults.GatingStop);
  finiteOr(Beta, defaults.Beta);
  Beta = RoundBeta(Beta);
  // The response-type codes are contiguous, 0..2.
  if (ResponseType < BandPass || ResponseType > LowPassStep) ResponseType = defaults.ResponseType;
  if (GatingType != GateBandPass && GatingType != GateNotch) GatingType = defaults.GatingType;
  if (GatingShape < 0 || GatingShape > 3) GatingShape = defaults.GatingShape;
  // The transform keeps its minimum span while the gate may collapse to zero width. Neither clamp
  // fires an event.
  TransformWindow(*this, range).Clamp();
  GateWindow(*this, range).Clamp();
}

// Uses the module's own velocity factor, with no fallback to the default, unlike TimeToUnit.
// Example: 10 ns at factor 1 with 0.5 dB/m gives about 1.499 m, or about 0.75 dB.
double CableLossForTime(double t) {
  if (ScannerModule == nullptr) return 0.0;
  return t * LightTime(ScannerModule->VelocityFactor) * ScannerModule->CableLoss;
}
