/*
 * Keeps one marker in step with its trace. Its stimulus (Argument) and its relative screen
 * position (RelativeX) are set together, either one derived from the other, and each move re-reads
 * the value there and reports through the owning list, which couples, redraws and notifies. The
 * readout texts are built from these readings, relative to the reference marker when the list
 * enables it. Searches run in the trace search functions and land through SetRelativeX. Settings
 * persist to an INI section, written in a fixed key order whose last key marks a complete section.
 */
#include "traces/Marker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/CustomIniFile.h"
#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "model/Services.h"
#include "model/ValueLimits.h"
#include "traces/FormatMath.h"
#include "traces/KeywordPrefix.h"
#include "traces/MarkerHooks.h"
#include "traces/MarkerList.h"
#include "traces/MarkerTrace.h"
#include "traces/TraceSearch.h"

namespace {

// A left or right search starts this far (relative) beside the marker, so it does not find
// the marker's own place.
constexpr double kSearchShift = 0.0001;

// Indexed by the search code 0 to 8; codes 2 and 3 both read back as PEAK.
const char* const kSearchKeywords[] = {"MAX", "MIN", "PEAK", "PEAK", "LPE", "RPE", "TARG", "LTAR", "RTAR"};
const char* const kPolarityKeywords[] = {"POS", "NEG", "BOTH"};

bool HasPoints(const IMarkerTrace& t) { return t.PointCount() > 0; }

// The widest values any format allows. A marker keeps its target and peak excursion through a
// change of format (and starts with a target of 0, below an SWR scale): a state holds them as
// they were, and its load takes back whatever a format could have given them.
struct TWidestRange {
  double Min = 0;
  double Max = 0;
};

// Built once on first use from every format's value bounds, starting from zero, so Min is never
// above 0 and Max never below 0.
const TWidestRange& WidestFormatRange() {
  static const TWidestRange widest = [] {
    TWidestRange r{0, 0};
    for (int code = 0; code < kFormatCount; ++code) {
      if (const TFormatInfo* info = GetFormatInfo(code)) {
        r.Min = std::min(r.Min, info->MinValue);
        r.Max = std::max(r.Max, info->MaxValue);
      }
    }
    return r;
  }();
  return widest;
}

// Limits a search bound x to the trace's stimuli; false when x is no number or the trace has
// no points, and the bound must stay as it is.
bool ClampToTrace(const IMarkerTrace& t, double& x) {
  // Returns before clamping, so a NaN or infinity never reaches ClampToRange.
  if (!std::isfinite(x) || !HasPoints(t)) return false;
  x = ClampToRange(x, t.FirstStimulus(), t.LastStimulus());
  return true;
}

// The values ClampToRange(x, lo, hi) leaves as they are (lo wins when hi < lo).
std::pair<double, double> Unclamped(double lo, double hi) { return {lo, std::max(lo, hi)}; }

// The keyword of a polarity or transition code (0 positive, 1 negative, 2 both), empty for
// any other code; and back, -1 for a text that starts with none of them.
std::string PolarityKeyword(int code) { return code >= 0 && code <= 2 ? kPolarityKeywords[code] : ""; }

// The first keyword the text starts with wins, checked in code order.
int PolarityCode(const std::string& text) {
  for (int i = 0; i < 3; ++i)
    if (StartsWithKeyword(text, kPolarityKeywords[i])) return i;
  return -1;
}

}  // namespace

// On an empty trace Argument and the search bounds keep their defaults, and ReadValues does
// nothing, so Value stays 0 until a later Update finds points.
TMarker::TMarker(TMarkerList* list, int tag) : TFObject(list), Tag(tag) {
  const IMarkerTrace& t = Trace();
  RelativeX = 0.5;
  if (HasPoints(t)) {
    Argument = t.StimulusAtPosition(0.5);
    SearchStart = t.FirstStimulus();
    SearchStop = t.LastStimulus();
  }
  ReadValues();
}

TMarkerList* TMarker::GetList() const { return static_cast<TMarkerList*>(GetOwner()); }

IMarkerTrace& TMarker::Trace() const { return GetList()->Trace(); }

// Every setter that moves or reconfigures the marker ends here, so the list runs coupling and one
// redraw-and-notify per change.
void TMarker::Changed() { GetList()->Changed(); }

void TMarker::ReadValues() {
  const IMarkerTrace& t = Trace();
  if (!HasPoints(t)) return;
  Value = t.ValueAtStimulus(Argument);
  PointValue = t.PointAtStimulus(Argument);
  ValueHoldsData = DataAtStimulus(t, Argument);
}

// Clamps into the sweep before the no-change test, so a request beyond the end that lands on the
// current clamped place changes nothing. Otherwise RelativeX is derived from the new stimulus and
// the readings follow.
void TMarker::SetArgument(double x) {
  const IMarkerTrace& t = Trace();
  if (!std::isfinite(x) || !HasPoints(t)) return;
  x = ClampToRange(x, t.FirstStimulus(), t.LastStimulus());
  if (NearlyEqual(x, Argument, 1e-15)) return;
  Argument = x;
  RelativeX = t.PositionAtStimulus(Argument);
  ReadValues();
  Changed();
}

// On an empty trace only RelativeX moves: Argument keeps its value and ReadValues returns at once,
// but the change is still reported.
void TMarker::SetRelativeX(double p) {
  if (!std::isfinite(p)) return;
  p = ClampToRange(p, 0.0, 1.0);
  if (NearlyEqual(p, RelativeX)) return;
  RelativeX = p;
  if (HasPoints(Trace())) Argument = Trace().StimulusAtPosition(RelativeX);
  ReadValues();
  Changed();
}

void TMarker::CopyPosition(const TMarker& source) {
  // Quiet: the coupling that copies runs inside a change that redraws and notifies once.
  const double p = ClampToRange(source.RelativeX, 0.0, 1.0);
  if (NearlyEqual(p, RelativeX)) return;
  RelativeX = p;
  if (HasPoints(Trace())) Argument = Trace().StimulusAtPosition(RelativeX);
  ReadValues();
}

void TMarker::SetSearchRangeOn(bool on) {
  if (on == SearchRangeOn) return;
  SearchRangeOn = on;
  Changed();
}

void TMarker::SetTracking(bool on) {
  if (on == Tracking) return;
  Tracking = on;
  Changed();
}

void TMarker::SetSearchStart(double x) {
  // When ClampToTrace fails (NaN, infinity or an empty trace) the bound is left untouched. The
  // exact comparison after clamping skips a notify when the clamped value is already stored.
  if (!ClampToTrace(Trace(), x) || x == SearchStart) return;
  SearchStart = x;
  Changed();
}

void TMarker::SetSearchStop(double x) {
  if (!ClampToTrace(Trace(), x) || x == SearchStop) return;
  SearchStop = x;
  Changed();
}

// The code is stored as given; Search returns false for a code outside 0 to 8, and GetSearchText
// reads such a code as empty.
void TMarker::SetSearchFunction(int code) {
  if (code == MarkerSearch) return;
  MarkerSearch = code;
  Changed();
}

void TMarker::SetPeakPolarity(int code) {
  if (code == PeakPolarity) return;
  PeakPolarity = code;
  Changed();
}

void TMarker::SetTargetTransition(int code) {
  if (code == TargetTrans) return;
  TargetTrans = code;
  Changed();
}

std::pair<double, double> TMarker::SearchBoundRange() const {
  const IMarkerTrace& t = Trace();
  // HUGE_VAL on both sides lets a keypad accept any value while the trace has no points.
  if (!HasPoints(t)) return {-HUGE_VAL, HUGE_VAL};
  return Unclamped(t.FirstStimulus(), t.LastStimulus());
}

std::pair<double, double> TMarker::PeakExcursionRange() const {
  // An excursion is a difference of values: from nothing up to the whole value range.
  const IMarkerTrace& t = Trace();
  // Example: values from -100 to 20 give an excursion range of 0 to 120; a MaxValue below MinValue
  // gives 0 to 0.
  return Unclamped(0.0, t.MaxValue() - t.MinValue());
}

std::pair<double, double> TMarker::TargetValueRange() const {
  const IMarkerTrace& t = Trace();
  return Unclamped(t.MinValue(), t.MaxValue());
}

void TMarker::SetPeakExcursion(double x) {
  if (!std::isfinite(x)) return;
  const auto [lo, hi] = PeakExcursionRange();
  x = ClampToRange(x, lo, hi);
  if (x == PeakExcursion) return;
  PeakExcursion = x;
  Changed();
}

void TMarker::SetTargetValue(double x) {
  if (!std::isfinite(x)) return;
  const auto [lo, hi] = TargetValueRange();
  x = ClampToRange(x, lo, hi);
  if (x == TargetValue) return;
  TargetValue = x;
  Changed();
}

// Unlike SetArgument, this keeps the stimulus and moves the screen position, and it reports
// nothing itself. With Tracking on, a successful search moves the marker through SetRelativeX,
// which does report.
void TMarker::Update() {
  const IMarkerTrace& t = Trace();
  if (!HasPoints(t)) return;
  Argument = ClampToRange(Argument, t.FirstStimulus(), t.LastStimulus());
  RelativeX = t.PositionAtStimulus(Argument);
  ReadValues();
  if (Tracking) Search();
}

// Returns true only when the hover state flips, so the caller can redraw just then.
bool TMarker::UpdateHover(const TScreenPoint& p) {
  const bool hover = ReadoutRect.Contains(p);
  if (hover == ReadoutHover) return false;
  ReadoutHover = hover;
  return true;
}

bool TMarker::ClearHover() {
  if (!ReadoutHover) return false;
  ReadoutHover = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Readouts

namespace {

std::string F(int digits, std::string_view unit, double x) { return FormatNumberWithUnit(digits, unit, x); }

// The part of a readout that has no finite value (an open read as impedance, a short read as
// admittance), laid out like a number.
std::string Infinite(std::string_view unit) {
  std::string s = " \u221E";
  if (!unit.empty()) {
    s += ' ';
    s += unit;
  }
  return s;
}

// ScaleMarkerComponent rescales value in place and returns the unit, so the number formatted on
// the next line is already in that unit.
std::string Component(double value, bool inductance) {
  std::string unit = ScaleMarkerComponent(value, inductance);
  return F(MarkerValueDigits(), unit, value);
}

}  // namespace

const TMarker* TMarker::ReadFrom() const {
  const TMarkerList* list = GetList();
  return list->EnableReference && !IsReference() ? list->GetReferenceMarker() : nullptr;
}

std::string TMarker::GetArgumentText() const {
  const IMarkerTrace& t = Trace();
  if (!HasPoints(t)) return {};
  const TMarker* from = ReadFrom();
  // With a reference, the text is this marker's distance from it: a marker at 150 against a
  // reference at 100 reads 50.
  return F(MarkerArgumentDigits(), t.StimulusUnitText(), from != nullptr ? Argument - from->Argument : Argument);
}

std::string TMarker::GetShownName() const {
  if (IsReference()) return "R";
  // Tag 0 shows as number 1, and the prefix changes for every numbered marker once the reference
  // is on.
  return (GetList()->EnableReference ? "\xCE\x94" : "M") + IntToText(Tag + 1);
}

double TMarker::GetShownArgument() const {
  const TMarker* from = ReadFrom();
  const double v = from != nullptr ? Argument - from->Argument : Argument;
  // With no points there is no readout to match, so the unrounded distance is returned.
  if (!HasPoints(Trace())) return v;
  // The number the readout shows, so that a keypad opens on its digits and Ok on them moves
  // the marker to what was read.
  return TryTextToFloat(F(MarkerArgumentDigits(), "", v)).value_or(v);
}

void TMarker::SetShownArgument(double x) {
  const TMarker* from = ReadFrom();
  // Adding the reference's Argument undoes the subtraction that GetShownArgument made.
  SetArgument(from != nullptr ? from->Argument + x : x);
}

std::pair<double, double> TMarker::ShownArgumentRange() const {
  const IMarkerTrace& t = Trace();
  if (!HasPoints(t)) return {-HUGE_VAL, HUGE_VAL};
  const TMarker* from = ReadFrom();
  const double origin = from != nullptr ? from->Argument : 0.0;
  const double a = t.FirstStimulus() - origin;
  const double b = t.LastStimulus() - origin;
  // Example: a sweep from 1 to 3 with the reference at 2 gives -1 to 1; min and max keep the pair
  // ordered whatever the stimulus order.
  return {std::min(a, b), std::max(a, b)};
}

bool TMarker::ReadoutHoldsData() const {
  if (!ValueHoldsData) return false;
  const TMarkerList* list = GetList();
  if (!list->EnableReference || IsReference()) return true;
  const TMarker* ref = list->GetReferenceMarker();
  // A missing reference counts as no data, and GetValueText relies on this before it reads the
  // reference.
  return ref != nullptr && ref->ValueHoldsData;
}

std::string TMarker::NoDataText() { return TranslateText("no data"); }

std::string TMarker::DeletedText() { return TranslateText("The marker was deleted: nothing was set"); }

std::string TMarker::GetValueText() const {
  const IMarkerTrace& t = Trace();
  if (!HasPoints(t)) return {};
  // Past this check, a relative marker's reference exists, so the dereference below never sees
  // null.
  if (!ReadoutHoldsData()) return NoDataText();
  double v = Value;
  TComplex z = PointValue;
  const TMarkerList* list = GetList();
  if (list->EnableReference && !IsReference()) {
    const TMarker* ref = list->GetReferenceMarker();
    v -= ref->Value;
    z = z - ref->PointValue;
  }
  const int digits = MarkerValueDigits();
  const int format = t.TraceFormat();
  // Only a positive, finite omega yields the component readout below, so a zero or negative
  // Argument adds none.
  const double omega = 2.0 * std::numbers::pi * Argument * 1e6;
  switch (format) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 7: case 16: case 17: case 18: case 19:
      return F(digits, t.ResponseUnitText(), v);
    case 6:
      return F(digits, "j", v);
    case 8:
    case 13:
      return F(digits, "", Abs(z)) + " " + F(digits, "\u00B0", FormatPhase(z));
    case 9:
    case 14:
      // A point without data reads the floor of the dB formats, as the trace does.
      return F(digits, "dB", FormatLogMag(z, false)) + " " + F(digits, "\u00B0", FormatPhase(z));
    case 10:
    case 15:
      return F(digits, "", z.Re) + " " + F(digits, "j", z.Im);
    case 11: {
      // z is mapped to ReferenceImpedance·(1+z)/(1−z). A zero d has no finite result, so both
      // parts read infinite.
      const TComplex d = TComplex{1.0, 0.0} - z;
      if (IsComplexZero(d)) return Infinite("Ohm") + " " + Infinite("Ohm");
      const TComplex zz = t.ReferenceImpedance() * ((TComplex{1.0, 0.0} + z) / d);
      std::string s = F(digits, "Ohm", zz.Re) + " " + F(digits, "Ohm", zz.Im);
      if (omega > 0.0 && std::isfinite(omega)) {
        // A negative reactance X reads as a capacitance -1/(ωX), otherwise as an inductance X/ω: X
        // = -100 at ω = 1e8 gives 1e-10.
        if (zz.Im < 0.0)
          s += " " + Component(-1.0 / (omega * zz.Im), false);
        else
          s += " " + Component(zz.Im / omega, true);
      }
      return s;
    }
    case 12: {
      const TComplex d = TComplex{1.0, 0.0} - z;
      // When d is zero, y keeps its default-constructed value and the readout prints that; a zero
      // impedance instead reads infinite.
      TComplex y;
      if (!IsComplexZero(d)) {
        const TComplex zz = t.ReferenceImpedance() * ((TComplex{1.0, 0.0} + z) / d);
        if (IsComplexZero(zz)) return Infinite("Sm") + " " + Infinite("Sm");
        y = TComplex{1.0, 0.0} / zz;
      }
      std::string s = F(digits, "Sm", y.Re) + " " + F(digits, "Sm", y.Im);
      if (omega > 0.0 && std::isfinite(omega)) {
        // Here the sign test is on the susceptance B: a negative B reads as an inductance -1/(ωB),
        // otherwise as a capacitance B/ω.
        if (y.Im < 0.0)
          s += " " + Component(-1.0 / (omega * y.Im), true);
        else
          s += " " + Component(y.Im / omega, false);
      }
      return s;
    }
    default:
      return {};
  }
}

// ---------------------------------------------------------------------------------------------
// Searches

bool TMarker::Search() {
  const IMarkerTrace& t = Trace();
  if (!HasPoints(t)) return false;
  // Counted before the switch, so an unknown code or a failed search still counts.
  ++GetList()->ReadoutCounts.MarkerSearches;
  const double start = SearchRangeOn ? SearchStart : t.FirstStimulus();
  const double stop = SearchRangeOn ? SearchStop : t.LastStimulus();
  double p = RelativeX;
  // Left searches start kSearchShift below the marker's relative position and right searches start
  // above it: 0.5 becomes 0.4999 or 0.5001.
  if (MarkerSearch == 4 || MarkerSearch == 7) p -= kSearchShift;
  if (MarkerSearch == 5 || MarkerSearch == 8) p += kSearchShift;
  double position = 0.0;
  bool found = false;
  switch (MarkerSearch) {
    case 0:
    case 1:
      found = TTraceSearch::FindExtremum(t, MarkerSearch == 0, start, stop, position);
      break;
    case 2:
      found = TTraceSearch::SearchPeak(t, PeakPolarity, start, stop, p, PeakExcursion, position);
      break;
    case 3:
      found = TTraceSearch::MaxPeak(t, PeakPolarity, start, stop, p, PeakExcursion, position);
      break;
    case 4:
      found = TTraceSearch::PeakLeft(t, PeakPolarity, start, stop, p, PeakExcursion, position);
      break;
    case 5:
      found = TTraceSearch::PeakRight(t, PeakPolarity, start, stop, p, PeakExcursion, position);
      break;
    case 6:
    case 7:
    case 8: {
      // Target searches work in stimulus: the shifted position becomes a start stimulus, and the
      // found stimulus is turned back into a position.
      const double from = t.StimulusAtPosition(p);
      double stimulus = 0.0;
      if (MarkerSearch == 6)
        found = TTraceSearch::SearchTarget(t, start, stop, from, TargetValue, TargetTrans, stimulus);
      else if (MarkerSearch == 7)
        found = TTraceSearch::TargetLeft(t, start, stop, from, TargetValue, TargetTrans, stimulus);
      else
        found = TTraceSearch::TargetRight(t, start, stop, from, TargetValue, TargetTrans, stimulus);
      if (found) position = t.PositionAtStimulus(stimulus);
      break;
    }
    default:
      return false;
  }
  if (!found) return false;
  // SetRelativeX reports the move; a position nearly equal to the current one changes and reports
  // nothing.
  SetRelativeX(position);
  return true;
}

bool TMarker::SearchDomainLacksData() const {
  const IMarkerTrace& t = Trace();
  if (!HasPoints(t)) return false;
  // Uses the same domain as Search: the set bounds when the range is on, otherwise the whole
  // sweep.
  return RangeLacksData(t, SearchRangeOn ? SearchStart : t.FirstStimulus(),
                        SearchRangeOn ? SearchStop : t.LastStimulus());
}

// SetSearchFunction notifies only on a new code, but the search runs regardless.
bool TMarker::SearchWith(int code) {
  SetSearchFunction(code);
  return Search();
}

std::string TMarker::GetSearchText() const {
  if (MarkerSearch < 0 || MarkerSearch > 8) return {};
  return kSearchKeywords[MarkerSearch];
}

void TMarker::SetSearchText(const std::string& text) {
  // "PEAK" stands for both peak searches and selects the nearer-peak one.
  static const int codes[] = {0, 1, 2, 4, 5, 6, 7, 8};
  static const char* const words[] = {"MAX", "MIN", "PEAK", "LPE", "RPE", "TARG", "LTAR", "RTAR"};
  // The first word the text starts with wins; text that matches none leaves the function
  // unchanged.
  for (int i = 0; i < 8; ++i)
    if (StartsWithKeyword(text, words[i])) {
      SetSearchFunction(codes[i]);
      return;
    }
}

std::string TMarker::GetPeakPolarityText() const { return PolarityKeyword(PeakPolarity); }

void TMarker::SetPeakPolarityText(const std::string& text) {
  // Text that matches no polarity keyword changes nothing.
  if (const int i = PolarityCode(text); i >= 0) SetPeakPolarity(i);
}

std::string TMarker::GetTargetTransitionText() const { return PolarityKeyword(TargetTrans); }

void TMarker::SetTargetTransitionText(const std::string& text) {
  if (const int i = PolarityCode(text); i >= 0) SetTargetTransition(i);
}

// The marker's Argument becomes the trace's start, stop or centre: in the transform's units when a
// transform is active, otherwise as a frequency. The marker itself is not moved here.
void TMarker::SetMarkerToText(const std::string& text) {
  IMarkerTrace& t = Trace();
  if (!HasPoints(t)) return;
  const bool transform = t.IsTransformActive();
  if (StartsWithKeyword(text, "STAR")) {
    if (transform)
      t.SetTransformStartInUnit(Argument);
    else
      t.SetStartFrequency(Argument);
  } else if (StartsWithKeyword(text, "STOP")) {
    if (transform)
      t.SetTransformStopInUnit(Argument);
    else
      t.SetStopFrequency(Argument);
  } else if (StartsWithKeyword(text, "CENT")) {
    if (transform)
      t.SetTransformCenterInUnit(Argument);
    else
      t.SetCenterFrequency(Argument);
  } else if (StartsWithKeyword(text, "RLEV")) {
    // A marker without data has no level to give the scale.
    if (ValueHoldsData) t.SetRefValue(Value);
  }
  // "DEL" and any other text set nothing.
}

// ---------------------------------------------------------------------------------------------
// Persistence

void TMarker::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  // TargetTrans must stay the last key written, because HoldsLastKey tests for it to tell a
  // complete section.
  ini.WriteFloat(section, "RelativeX", RelativeX);
  ini.WriteFloat(section, "Argument", Argument);
  ini.WriteInteger(section, "Tag", Tag);
  ini.WriteBool(section, "SearchRangeOn", SearchRangeOn);
  ini.WriteBool(section, "Tracking", Tracking);
  ini.WriteFloat(section, "SearchStart", SearchStart);
  ini.WriteFloat(section, "SearchStop", SearchStop);
  ini.WriteInteger(section, "MarkerSearch", MarkerSearch);
  ini.WriteInteger(section, "PeakPolarity", PeakPolarity);
  ini.WriteFloat(section, "PeakExcursion", PeakExcursion);
  ini.WriteFloat(section, "TargetValue", TargetValue);
  ini.WriteInteger(section, "TargetTrans", TargetTrans);
}

bool TMarker::HoldsLastKey(const TCustomIniFile& ini, const std::string& section) {
  return ini.ValueExists(section, "TargetTrans");
}

// Sets the fields directly, without Changed or ReadValues, and leaves Argument unclamped; a later
// Update clamps it and re-reads the values. Tag is not read back.
void TMarker::LoadFromIni(const TCustomIniFile& ini, const std::string& section) {
  const IMarkerTrace& t = Trace();
  RelativeX = ClampToRange(FiniteOr(ini.ReadFloat(section, "RelativeX", 0.5), 0.5), 0.0, 1.0);
  Argument = FiniteOr(ini.ReadFloat(section, "Argument", 0.0), 0.0);
  SearchRangeOn = ini.ReadBool(section, "SearchRangeOn", false);
  Tracking = ini.ReadBool(section, "Tracking", false);
  SearchStart = FiniteOr(ini.ReadFloat(section, "SearchStart", 0.0), 0.0);
  SearchStop = FiniteOr(ini.ReadFloat(section, "SearchStop", 0.0), 0.0);
  MarkerSearch = ClampToRange(ini.ReadInteger(section, "MarkerSearch", 0), 0, 8);
  PeakPolarity = ClampToRange(ini.ReadInteger(section, "PeakPolarity", 0), 0, 2);
  PeakExcursion = FiniteOr(ini.ReadFloat(section, "PeakExcursion", 1.0), 1.0);
  // Excursion and target are clamped to what any format allows, not only the current one: formats
  // spanning -200 to 1000 would let the excursion reach 1200.
  const TWidestRange& widest = WidestFormatRange();
  PeakExcursion = ClampToRange(PeakExcursion, 0.0, widest.Max - widest.Min);
  TargetValue = FiniteOr(ini.ReadFloat(section, "TargetValue", 0.0), 0.0);
  TargetValue = ClampToRange(TargetValue, widest.Min, widest.Max);
  TargetTrans = ClampToRange(ini.ReadInteger(section, "TargetTrans", 2), 0, 2);
  // Without points, the search bounds are kept as read.
  if (HasPoints(t)) {
    SearchStart = ClampToRange(SearchStart, t.FirstStimulus(), t.LastStimulus());
    SearchStop = ClampToRange(SearchStop, t.FirstStimulus(), t.LastStimulus());
  }
}
