/*
 * Keeps the per-format scales of one trace and carries out the trace's format operations on them.
 * The constructor makes one TFormat per code from the GetFormatInfo table, and the ini load and
 * save handle three keys per code. Every operation on the trace first finds it through Trace(),
 * which resolves the owner once and caches it. The current format is then picked by the trace's
 * TraceFormat. Scale setters clamp against the current grid divisions and end in Changed(), which
 * redraws and notifies the trace. Stimulus lookups wrap the trace in a TTraceAxis and a TSweepAxis
 * and hand them to the free functions of FormatMath.
 */
#include "traces/FormatList.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/CustomIniFile.h"
#include "base/EAbort.h"
#include "base/NumberText.h"
#include "base/ProgramPaths.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "model/RangeSettings.h"
#include "model/Services.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/TimeDomainSteps.h"
#include "traces/TraceHost.h"

namespace {

// Divisions() clamps the window's count to kMinDivisions..kMaxDivisions and uses kDefaultDivisions
// without a window. The load clamps reference positions to 0..kMaxDivisions, and it clamps scales
// as if the grid had only kMinDivisions.
constexpr int kDefaultDivisions = 10;
constexpr int kMaxDivisions = 20;
constexpr int kMinDivisions = 4;

// Callers check i >= 0 before converting, because a negative int would become a huge index.
size_t Index(int i) { return static_cast<size_t>(i); }

// The ini key is the name with the format code's text appended to it.
std::string Key(const char* name, int code) { return name + IntToText(code); }

// The points of a trace as its lookups see them: no more than both the displayed vector and
// the channel hold, so a point event that comes before the trace follows a new point count
// never reads past either.
class TTraceAxis : public IStimulusAxis {
 public:
  // Without a channel the channel count is 0, so Count() is 0 and every lookup on this axis sees
  // no points.
  explicit TTraceAxis(const TMeasurement& trace) : trace_(trace) {
    const int channel = trace.Range ? trace.Range->GetCount() : 0;
    count_ = std::min(trace.GetPointCount(), channel);
  }
  int Count() const override { return count_; }
  // Not bounded by count_; the lookup functions ask only for indexes below Count().
  double Stimulus(int i) const override { return trace_.GetPointStimulus(i); }

 private:
  // Held by reference, so an axis lives only as a temporary inside one call on the trace.
  const TMeasurement& trace_;
  int count_ = 0;
};

// Without a channel the sweep keeps its default members. Segments points into the channel's own
// list, so it is valid only while that list is unchanged.
TSweepAxis SweepOf(const TMeasurement& trace) {
  TSweepAxis sweep;
  if (trace.Range) {
    sweep.SweepType = trace.Range->SweepMode;
    sweep.Segments = &trace.Range->Segments;
  }
  return sweep;
}

}  // namespace

// The formats are not stored here: each is made with this list as owner, and GetFormat later
// reaches it by index through GetItem. That works only because creation runs in code order.
TFormatList::TFormatList(TFObject* owner) : TFContainer(owner) {
  for (int code = 0; code < kFormatCount; ++code) {
    const TFormatInfo* info = GetFormatInfo(code);
    new TFormat(this, info->ScaleDiv, info->MinValue, info->MaxValue, info->RefValue, kDefaultRefPosition);
  }
}

TFormat* TFormatList::GetFormat(int code) const {
  // Checked against the items actually held rather than kFormatCount.
  if (code < 0 || code >= GetCount()) return nullptr;
  return static_cast<TFormat*>(GetItem(code));
}

// Unlike the load, the reset also restores MinValue and MaxValue.
void TFormatList::ResetDefaults() {
  for (int code = 0; code < GetCount(); ++code) {
    const TFormatInfo* info = GetFormatInfo(code);
    TFormat* f = GetFormat(code);
    f->ScaleDiv = info->ScaleDiv;
    f->MinValue = info->MinValue;
    f->MaxValue = info->MaxValue;
    f->RefValue = info->RefValue;
    f->RefPosition = kDefaultRefPosition;
  }
}

// MinValue and MaxValue are not written; they always come from the format table.
void TFormatList::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  for (int code = 0; code < GetCount(); ++code) {
    const TFormat* f = GetFormat(code);
    ini.WriteInteger(section, Key("RefPosition", code), f->RefPosition);
    ini.WriteFloat(section, Key("ScaleDiv", code), f->ScaleDiv);
    ini.WriteFloat(section, Key("RefValue", code), f->RefValue);
  }
}

void TFormatList::LoadFromIni(const TCustomIniFile& ini, const std::string& section) {
  for (int code = 0; code < GetCount(); ++code) {
    TFormat* f = GetFormat(code);
    // A key that is missing (a state of an earlier version) takes the format's own default, as
    // a fresh trace has it: one number for every format leaves a Smith chart showing nothing.
    const TFormatInfo* info = GetFormatInfo(code);
    const int position = ini.ReadInteger(section, Key("RefPosition", code), kDefaultRefPosition);
    const double scale = ini.ReadFloat(section, Key("ScaleDiv", code), info->ScaleDiv);
    const double ref = ini.ReadFloat(section, Key("RefValue", code), info->RefValue);
    // The widest scale any division count allows is the range over the fewest divisions.
    f->RefPosition = ClampToRange(position, 0, kMaxDivisions);
    // The clamp uses kMinDivisions, not the current grid, so any scale that fits some division
    // count survives. For Phase (-360..360), a stored 1e6 becomes 720 / 4 = 180, and a stored 0
    // becomes 0.001.
    f->ScaleDiv = ClampScaleDiv(std::isfinite(scale) ? scale : info->ScaleDiv, f->MinValue, f->MaxValue, kMinDivisions);
    f->RefValue = ClampToRange(std::isfinite(ref) ? ref : info->RefValue, f->MinValue, f->MaxValue);
  }
}

// ---- Operations on the owning trace -------------------------------------------------------------

TMeasurement* TFormatList::Trace() const {
  // The first result is cached even when it is null, so an owner set after that first call is not
  // seen.
  if (!traceResolved_) {
    trace_ = dynamic_cast<TMeasurement*>(GetOwner());
    traceResolved_ = true;
  }
  return trace_;
}

int TFormatList::Divisions() const {
  const TMeasurement* t = Trace();
  if (t == nullptr || t->View == nullptr) return kDefaultDivisions;
  // A window reporting 25 divisions gives 20, and one reporting 2 gives 4.
  return ClampToRange(t->View->GetDivisions(), kMinDivisions, kMaxDivisions);
}

TFormat* TFormatList::Current() const {
  const TMeasurement* t = Trace();
  TFormat* f = t ? GetFormat(t->TraceFormat) : nullptr;
  // The Log Mag entry stands in both without a trace and for a code the list does not hold.
  return f ? f : GetFormat(fmtLogMag);
}

bool TFormatList::IsFormatAllowed(int code) const {
  const TMeasurement* t = Trace();
  // Without a trace no code is allowed, so SetFormat does nothing.
  return t != nullptr && IsFormatAllowedFor(t->MeasMode, t->ConversionOn, code);
}

void TFormatList::SetFormat(int code) {
  TMeasurement* t = Trace();
  if (t == nullptr || code == t->TraceFormat || !IsFormatAllowed(code)) return;
  // Taken before the code changes, so the comparison at the end can tell whether the switch moved
  // the trace onto or off a transformed axis.
  const bool wasTransform = t->IsTransformActive();
  t->TraceFormat = code;
  if (IsDistanceToFaultFormat(code) && t->Range != nullptr) {
    TRange* range = t->Range;
    TRangeSettings settings;
    TSegments segments;
    range->GetSettings(settings, segments);
    bool apply = false;
    // A zero span is widened to the device's full frequency range on a linear sweep; a non-linear
    // sweep only becomes linear. ApplySettings runs only when one of these changed something.
    if (NearlyEqual(range->GetSpan(), 0.0)) {
      settings.MinFrequency = range->GetDeviceMinFrequency();
      settings.MaxFrequency = range->GetDeviceMaxFrequency();
      settings.SweepMode = TRange::Lin;
      apply = true;
    } else if (settings.SweepMode != TRange::Lin) {
      settings.SweepMode = TRange::Lin;
      apply = true;
    }
    if (apply) range->ApplySettings(segments, settings);
    // The channel's change event may have reached this trace already and settled another
    // format; that one stands.
    if (t->TraceFormat != code) return;
    // The channel may now hold a different point count, so every per-point vector is resized to it
    // before Recalculate reads them.
    const size_t n = static_cast<size_t>(range->GetCount());
    t->Data.resize(n);
    t->TimeData.resize(n);
    t->FormattedData.resize(n);
    t->SmoothedData.resize(n);
    t->MaxHoldData.resize(n);
  }
  if (t->IsTransformActive() != wasTransform && t->Markers != nullptr) {
    // Markers placed on a frequency axis mean nothing on a distance axis, and back.
    t->Markers->SetReferenceEnabled(false);
    TMeasureList* list = t->GetList();
    // The coupling flag is read before DeleteAllMarkers and set again afterwards, so clearing the
    // markers does not leave coupling changed.
    const bool couple = list != nullptr && list->MarkerCouple;
    t->Markers->DeleteAllMarkers();
    if (list != nullptr) list->SetMarkerCouple(couple);
  }
  // Recalculate runs before Notify, so listeners see data already in the new format.
  t->Recalculate();
  t->Notify();
}

void TFormatList::SetFormatText(const std::string& text) {
  const int code = FormatCodeFromKeyword(text);
  // The keyword match is a case-insensitive prefix, so "phase" selects Phase and "mlog" selects
  // Log Mag.
  if (code < 0) throw EAbort("Invalid format specifier", 209);
  SetFormat(code);
}

std::string TFormatList::GetFormatText() const {
  const TMeasurement* t = Trace();
  const TFormatInfo* info = t ? GetFormatInfo(t->TraceFormat) : nullptr;
  // Formats without a keyword, such as Real or the Smith variants, report an empty text.
  return info ? info->Keyword : "";
}

std::string TFormatList::GetFormatCaption() const {
  const TMeasurement* t = Trace();
  const TFormatInfo* info = t ? GetFormatInfo(t->TraceFormat) : nullptr;
  return info ? TranslateText(info->Caption) : "";
}

void TFormatList::Changed() const {
  if (TMeasurement* t = Trace()) {
    t->Redraw();
    t->Notify();
  }
}

std::pair<double, double> TFormatList::ScaleDivRange() const {
  const TFormat* f = Current();
  // A huge request clamps to the widest legal scale. For Log Mag on 10 divisions that is 2000 / 10
  // = 200, so the range is {0.001, 200}. The lower end is min'd with hi so that lo never exceeds
  // hi.
  const double hi = ClampScaleDiv(HUGE_VAL, f->MinValue, f->MaxValue, Divisions());
  return {std::min(0.001, hi), hi};
}

std::pair<double, double> TFormatList::FullScaleRange() const {
  const auto [lo, hi] = ScaleDivRange();
  // For the same Log Mag example the range is {0.01, 2000}.
  return {lo * Divisions(), hi * Divisions()};
}

std::pair<double, double> TFormatList::RefValueRange() const { return {Current()->MinValue, Current()->MaxValue}; }

std::pair<double, double> TFormatList::RefPositionRange() const { return {0.0, static_cast<double>(Divisions())}; }

void TFormatList::SetScaleDiv(double x) {
  if (!std::isfinite(x)) return;
  TFormat* f = Current();
  // The equality test looks at the raw request before clamping, so an equal request sends no
  // change event.
  if (NearlyEqual(x, f->ScaleDiv)) return;
  f->ScaleDiv = ClampScaleDiv(x, f->MinValue, f->MaxValue, Divisions());
  Changed();
}

void TFormatList::SetRefValue(double x) {
  if (!std::isfinite(x)) return;
  TFormat* f = Current();
  if (NearlyEqual(x, f->RefValue)) return;
  f->RefValue = ClampToRange(x, f->MinValue, f->MaxValue);
  Changed();
}

void TFormatList::SetRefPosition(int x) {
  TFormat* f = Current();
  if (x == f->RefPosition) return;
  // The bound here is the current grid's division count, not the load's 0..20.
  f->RefPosition = ClampToRange(x, 0, Divisions());
  Changed();
}

// A scale of 10 per division on 10 divisions gives 100.
double TFormatList::GetFullScale() const { return Current()->ScaleDiv * Divisions(); }

void TFormatList::SetFullScale(double x) {
  if (!std::isfinite(x)) return;
  // A full scale of 50 on 10 divisions asks for 5 per division, and SetScaleDiv then clamps it.
  SetScaleDiv(x / Divisions());
}

double TFormatList::GetTopValue() const {
  const TFormat* f = Current();
  // With reference 0, scale 10 and position 5 this gives 50.
  return f->RefValue + f->ScaleDiv * f->RefPosition;
}

bool TFormatList::DisplayedRange(double& lo, double& hi) const {
  // The sentinels start inverted so that the first counted value replaces both. If none is
  // counted, lo stays above hi.
  lo = 1e9;
  hi = -1e9;
  const TMeasurement* t = Trace();
  if (t == nullptr) return false;
  const std::vector<TComplex>& shown = t->GetDisplayData();
  const std::vector<double>& mask = t->GetDisplayMask();
  bool any = false;
  // Only the real part counts, and only at indexes the mask covers.
  for (size_t i = 0; i < shown.size(); ++i) {
    const double v = shown[i].Re;
    // A floor or a placeholder is no value of the trace; a missing value must not blow the
    // scale up.
    if (i >= mask.size() || mask[i] == 0.0 || !std::isfinite(v)) continue;
    any = true;
    if (v > hi) hi = v;
    if (v < lo) lo = v;
  }
  return any;
}

void TFormatList::AutoScale() {
  double lo;
  double hi;
  // The result is not checked here. With no data the sentinels make hi - lo negative, and
  // ComputeAutoScaleDiv then refuses, so nothing changes.
  DisplayedRange(lo, hi);
  double scale;
  if (!ComputeAutoScaleDiv(lo, hi, Divisions(), scale)) return;
  SetScaleDiv(scale);
  // Runs after the new scale is set, because the reference is rounded to that scale.
  AutoReference();
}

void TFormatList::AutoReference() {
  double lo;
  double hi;
  // Nothing with data keeps the reference where it is.
  if (!DisplayedRange(lo, hi)) return;
  const TFormat* f = Current();
  SetRefValue(ComputeAutoRefValue(lo, hi, f->ScaleDiv, f->RefPosition, Divisions()));
  // This redraw also happens when SetRefValue found nothing to change and sent no event.
  if (TMeasurement* t = Trace()) t->Redraw();
}

void TFormatList::FormatPoint(int i, const std::vector<TComplex>& source, bool holds, uint8_t phaseWalkBefore) {
  TMeasurement* t = Trace();
  // The index must lie inside both the source and the formatted vector; otherwise the formatted
  // data is left untouched.
  if (t == nullptr || i < 0 || Index(i) >= source.size() || Index(i) >= t->FormattedData.size()) return;
  const TFormat* f = GetFormat(t->TraceFormat);
  if (f == nullptr) f = GetFormat(fmtLogMag);
  TFormatStep step;
  step.Code = t->TraceFormat;
  step.MeasMode = t->MeasMode;
  step.MinValue = f->MinValue;
  step.MaxValue = f->MaxValue;
  step.Args = &args_;
  step.PhaseWalkBefore = phaseWalkBefore;
  const TRange* range = t->Range;
  const int channel = range ? range->GetCount() : 0;
  // A neighbour index outside the channel gets NaN as its frequency instead of a read past the
  // channel's points.
  const auto frequency = [range, channel](int k) {
    return k >= 0 && k < channel ? range->GetPointFrequency(k) : std::numeric_limits<double>::quiet_NaN();
  };
  t->FormattedData[Index(i)] =
      FormatPointValue(step, source.data(), static_cast<int>(source.size()), i, t->FormattedData.data(), frequency);
  // The floor of a point without data stays where it is.
  if (step.Code == fmtDtfReturnLoss && holds) {
    t->FormattedData[Index(i)].Re += DtfCableLossAt(t->GetTimeDomain(), source.size(), i);
  }
}

double TFormatList::GetPointStimulus(int i) const {
  const TMeasurement* t = Trace();
  if (t == nullptr || t->Range == nullptr) return 0.0;
  const TRange* range = t->Range;
  const int channel = range->GetCount();
  if (i < 0 || i >= channel) return 0.0;
  // Group Delay is checked first, so it keeps its pair-midpoint stimulus even while a transform is
  // active. A transformed axis spreads TimeData.size() points between the time axis start and
  // stop.
  if (t->TraceFormat == fmtGroupDelay) {
    return GroupDelayStimulus(channel, i, [range](int k) { return range->GetPointFrequency(k); });
  }
  if (t->IsTransformActive()) return TimeAxisStimulus(t->GetTimeAxisStart(), t->GetTimeAxisStop(), t->TimeData.size(), i);
  return RoundStimulus(range->GetPointFrequency(i));
}

int TFormatList::FindPointIndex(double x) const {
  const TMeasurement* t = Trace();
  if (t == nullptr) return -1;
  return FindPointIndexOn(TTraceAxis(*t), SweepOf(*t), x);
}

double TFormatList::GetValueAtStimulus(double x) const {
  const TMeasurement* t = Trace();
  if (t == nullptr) return 0.0;
  const TTraceAxis axis(*t);
  int n;
  int m;
  double fraction;
  // Over a point without data (on it, or between it and a neighbour) the readout reads the
  // line between the two points as the data query reads them, never a level measured elsewhere;
  // whether that is data is the marker's ValueHoldsData.
  if (!FindInterpolationPair(axis, SweepOf(*t), x, n, m, fraction)) return 0.0;
  const double y0 = t->GetDisplayValue(n);
  double y = y0;
  // Linear between the two points. With stimuli 100 and 200, x = 150 gives fraction 0.5, and
  // values -10 and -20 give -15. Points at the same stimulus return the first value.
  if (m != n && !NearlyEqual(axis.Stimulus(m) - axis.Stimulus(n), 0.0)) y = y0 + fraction * (t->GetDisplayValue(m) - y0);
  // The interpolated phase is brought back into (-180, 180].
  if (t->TraceFormat == fmtPhase) y = WrapPhaseDegrees(y);
  return y;
}

TComplex TFormatList::GetPointAtStimulus(double x) const {
  const TMeasurement* t = Trace();
  if (t == nullptr) return {};
  const TTraceAxis axis(*t);
  int n;
  int m;
  double fraction;
  if (!FindInterpolationPair(axis, SweepOf(*t), x, n, m, fraction)) return {};
  const TComplex p0 = t->GetDisplayPoint(n);
  // A single point, or two points at the same stimulus, return the first point uninterpolated.
  if (m == n || NearlyEqual(axis.Stimulus(m) - axis.Stimulus(n), 0.0)) return p0;
  return InterpolatePolar(p0, t->GetDisplayPoint(m), fraction);
}

double TFormatList::GetStimulusAtPosition(double p) const {
  const TMeasurement* t = Trace();
  if (t == nullptr) return 0.0;
  return StimulusAtPositionOn(TTraceAxis(*t), SweepOf(*t), p);
}

double TFormatList::GetPositionAtStimulus(double x) const {
  const TMeasurement* t = Trace();
  // Without a trace the position is the middle of the axis.
  if (t == nullptr) return 0.5;
  return PositionAtStimulusOn(TTraceAxis(*t), SweepOf(*t), x);
}

std::string TFormatList::GetResponseUnitText() const {
  const TMeasurement* t = Trace();
  if (t == nullptr) return "";
  // Power mode turns the dB units into dBm and Lin Mag's unit into mW. Without power mode, Lin Mag
  // falls through to the conversion units.
  const bool power = t->MeasMode == kMeasModePower;
  switch (t->TraceFormat) {
    case fmtLogMag:
    case fmtReturnLoss:
    case fmtCableLoss:
    case fmtDtfReturnLoss:
      return TranslateText(power ? "dBm" : "dB");
    case fmtPhase:
    case fmtExpandPhase:
      return "\xC2\xB0";
    case fmtGroupDelay:
      return TranslateText("ns");
    case fmtLinMag:
      if (power) return TranslateText("mW");
      [[fallthrough]];
    case fmtSwr:
    case fmtReal:
    case fmtImag:
      if (!t->ConversionOn) return "";
      // Conversion type 0 reads in ohms and type 1 in siemens; any other type has no unit.
      if (t->ConversionType == 0) return TranslateText("Ohm");
      if (t->ConversionType == 1) return TranslateText("S");
      return "";
    default:
      return "";
  }
}

std::string TFormatList::GetStimulusUnitText() const {
  const TMeasurement* t = Trace();
  // A distance unit appears only while a transform is active and the scanner module exists. Any
  // other metric system falls back to MHz.
  if (t != nullptr && t->IsTransformActive() && ScannerModule != nullptr) {
    switch (ScannerModule->MetricSystem) {
      case TScannerModule::UnitSeconds:
        return TranslateText("ns");
      case TScannerModule::UnitMetres:
        return TranslateText("m");
      case TScannerModule::UnitFeet:
        return TranslateText("ft");
      default:
        break;
    }
  }
  return TranslateText("MHz");
}

std::string TFormatList::SaveCsvFile(const std::string& name) const {
  const TMeasurement* t = Trace();
  if (t == nullptr) throw EAbort("No trace to export");
  // Runs before anything is written, so a trace without measured data leaves no file.
  t->RequireMeasuredData();
  std::string path = name;
  // Only a '/' counts as a folder, so a name without one goes into the "CSV" folder.
  if (path.find('/') == std::string::npos) path = platform::Paths::folder("CSV") + "/" + path;
  path = SetDefaultExtension(path, ".csv");
  const TTraceAxis axis(*t);
  std::string text;
  // About 56 bytes per line are reserved up front, enough for three scientific numbers and their
  // separators.
  text.reserve(static_cast<size_t>(axis.Count()) * 56);
  for (int i = 0; i < axis.Count(); ++i) {
    const TComplex p = t->GetDisplayPoint(i);
    // Each line holds the stimulus in Hz, the real part in SI units and the imaginary part as
    // displayed.
    AppendCsvLine(text, t->StimulusToHz(axis.Stimulus(i)), t->ResponseToSI(p.Re), p.Im);
  }
  const platform::FileResult r = platform::AtomicFile::write(path, text);
  if (!r) throw EAbort(FileReason(r));
  return path;
}
