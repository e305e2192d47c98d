/*
 * Builds one trace and keeps its settings. The constructor links the trace to its list's window
 * and channel, creates its child lines, markers, format list and memory list, and sizes the
 * per-point vectors to the channel before setting the measured parameter. Most setters ignore an
 * unchanged or out-of-range value, store the new one, rerun the chain with Recalculate and then
 * raise the window's change event through Notify. The display-only switches skip the recalculation
 * and only redraw and notify. The unit helpers scale stimulus and response values between display
 * units and SI, depending on whether a time-domain transform is active.
 */
#include "traces/Measurement.h"

#include <cmath>

#include "base/EAbort.h"
#include "instrument/ScannerModule.h"
#include "model/IDeviceModel.h"
#include "model/Range.h"
#include "model/Services.h"
#include "traces/FormatList.h"
#include "traces/LimitLine.h"
#include "traces/LineFiles.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/MemoryList.h"
#include "traces/RippleLine.h"
#include "traces/TimeDomainSettings.h"
#include "traces/TraceCodes.h"
#include "traces/TraceHost.h"

namespace {

// GetTimeDomain returns this when the trace has no window, so callers always get a reference to
// default settings.
const TTimeDomainSettings kNoTimeDomain{};

}  // namespace

TMeasurement::TMeasurement(TMeasureList* list, int format, int measMode) : TFContainer(list) {
  // Without a list, both View and Range stay null; ChannelPointCount then gives 0 and every point
  // vector starts empty.
  View = list ? list->GetHost() : nullptr;
  Range = View ? View->GetRange() : nullptr;
  TraceFormat = format;
  // The children in their fixed order.
  LimitLine = new TLimitLine(this);
  RippleLine = new TRippleLine(this);
  Markers = new TMarkerList(this);
  Formats = new TFormatList(this);
  Memories = new TMemoryList(this);
  // The vectors must exist before SetMeasMode, because SetMeasMode may run Recalculate over them.
  ResizeVectors(ChannelPointCount());
  DataMath = tracecodes::Off;
  // A measMode equal to the field's default of 0 returns early, so the port stays 0 and no
  // Recalculate or Notify runs during construction.
  SetMeasMode(measMode);
}

TMeasurement::~TMeasurement() {
  // The children read their trace while they go, so they leave before the trace's own members.
  Clear();
  // Nulling the pointers after Clear keeps any later access through the trace from reaching a
  // child that has already left.
  LimitLine = nullptr;
  RippleLine = nullptr;
  Markers = nullptr;
  Formats = nullptr;
  Memories = nullptr;
}

void TMeasurement::CompleteConstruction(int format) {
  if ((format == 18 || format == 19) && Range) Range->SetSweepType(TRange::Lin);
}

// The owner is the list given to the TFContainer constructor, which makes this downcast valid.
TMeasureList* TMeasurement::GetList() const { return static_cast<TMeasureList*>(GetOwner()); }

const TTimeDomainSettings& TMeasurement::GetTimeDomain() const {
  return View ? View->GetTimeDomain() : kNoTimeDomain;
}

int TMeasurement::ChannelPointCount() const { return Range ? Range->GetCount() : 0; }

void TMeasurement::ResizeVectors(int n) {
  // A negative count gives empty vectors instead of converting to a huge size_t; for example, n =
  // -1 gives a size of 0.
  const size_t size = n > 0 ? static_cast<size_t>(n) : 0;
  Data.resize(size);
  TimeData.resize(size);
  FormattedData.resize(size);
  SmoothedData.resize(size);
  MaxHoldData.resize(size);
  // Elements added by growing the vectors start at 0 (no data), while existing elements keep their
  // values.
  sourceHolds_.resize(size, 0);
  usable_.resize(size, 0.0);
  heldMask_.resize(size, 0.0);
  // Keeps the sweep's next smoothing index within the new size; for example, nextSmooth_ 201 with
  // n = 101 becomes 101.
  if (nextSmooth_ > n) nextSmooth_ = n > 0 ? n : 0;
  // Resizing changes what the display vectors hold, so cached readouts must see a new version.
  DisplayedDataChanged();
}

// ---- Notification --------------------------------------------------------------------------------

void TMeasurement::Redraw() {
  if (View) View->RequestRedraw();
}

void TMeasurement::Notify(TFObject* sender) {
  if (View) View->Changed(sender ? sender : this);
}

// ---- Codes and texts -------------------------------------------------------------------------------

std::string TMeasurement::GetMeasModeName() const { return tracecodes::MeasModeName(MeasMode); }

std::string TMeasurement::GetConversionText() const {
  if (MeasMode != tracecodes::S11) return std::string();
  return tracecodes::ConversionKeyword(ConversionType);
}

std::string TMeasurement::GetConversionLabel() const {
  if (MeasMode != tracecodes::S11 || !ConversionOn) return std::string();
  return tracecodes::ConversionLabel(ConversionType);
}

std::string TMeasurement::GetDataMathText() const { return tracecodes::DataMathKeyword(DataMath); }

std::string TMeasurement::DeletedText() { return TranslateText("The trace was deleted: nothing was set"); }

std::string TMeasurement::GetDataMathCaption() const {
  const std::string label = tracecodes::DataMathLabel(DataMath);
  return label.empty() ? label : TranslateText(label);
}

// ---- Setters -------------------------------------------------------------------------------------------

namespace {

// Receiver indices of the device model (A, B, R); defaults without one.
int ReceiverA() {
  const IDeviceModel* d = Services().Device;
  return d ? d->GetReflectionIndex() : 0;
}
int ReceiverB() {
  const IDeviceModel* d = Services().Device;
  return d ? d->GetTransmissionIndex() : 1;
}
int ReceiverR() {
  const IDeviceModel* d = Services().Device;
  return d ? d->GetReferenceIndex() : 2;
}

// The Port of a measured parameter, or keep for codes that have none.
int PortFor(int code, int keep) {
  // S11 and Abs A both read receiver A, and Power reads receiver R; any other code keeps the
  // caller's port.
  switch (code) {
    case tracecodes::S11:
    case tracecodes::AbsA: return ReceiverA();
    case tracecodes::AbsB: return ReceiverB();
    case tracecodes::Power:
    case tracecodes::AbsR: return ReceiverR();
    default: return keep;
  }
}

}  // namespace

void TMeasurement::SetMeasMode(int code) {
  if (code == MeasMode) return;
  // A device whose B receiver index is negative gets S11 instead of Abs B; the second equality
  // check stops when the trace already measures S11.
  if (code == tracecodes::AbsB && ReceiverB() < 0) code = tracecodes::S11;
  if (code == MeasMode) return;
  MeasMode = code;
  Port = PortFor(code, Port);
  // If the current format is not allowed for the new parameter, S11 takes format 7 with conversion
  // on or 16 without. Other recognised codes drop conversion and take format 0. Unrecognised codes
  // keep the format.
  if (!IsFormatAllowed(TraceFormat)) {
    if (code == tracecodes::S11) {
      TraceFormat = ConversionOn ? 7 : 16;
    } else if (tracecodes::IsMeasModeCode(code)) {
      ConversionOn = false;
      TraceFormat = 0;
    }
  }
  // Memory validity depends on the parameter, so the cache is cleared before Recalculate reads it.
  InvalidateMemoryCache();
  if (Range) {
    const TMeasureList* list = GetList();
    // Power meter mode follows whether any trace in the list measures power; without a list, it
    // follows this trace alone.
    Range->SetPowerMeterMode(list ? list->HasPowerTrace() : MeasMode == tracecodes::Power);
  }
  Recalculate();
  Notify();
}

void TMeasurement::SetMeasModeText(const std::string& text) {
  const int code = tracecodes::MeasModeFromName(text);
  if (code >= 0) SetMeasMode(code);
}

void TMeasurement::SetConversionType(int code) {
  if (code < 0 || code > 3 || code == ConversionType) return;
  ConversionType = code;
  Recalculate();
  Notify();
}

void TMeasurement::SetConversionText(const std::string& text) {
  const int code = tracecodes::ConversionFromText(text);
  if (code < 0) throw EAbort("Invalid conversion specifier", 217);
  SetConversionType(code);
}

void TMeasurement::SetDataMath(int code) {
  if (code < 0 || code > 4) return;
  // A requested code becomes Off when the memory cannot serve it; for example, DIV with no valid
  // memory while already Off returns without recalculating.
  if (!IsMemoryValid()) code = tracecodes::Off;
  if (code == DataMath) return;
  DataMath = code;
  Recalculate();
  Notify();
}

void TMeasurement::SetDataMathText(const std::string& text) {
  const int code = tracecodes::DataMathFromText(text);
  if (code < 0) throw EAbort("Invalid data math specifier", 210);
  SetDataMath(code);
}

void TMeasurement::SetSmoothing(bool on) {
  if (on == Smoothing) return;
  Smoothing = on;
  Recalculate();
  Notify();
}

void TMeasurement::SetSmoothingAperture(double percent) {
  // NaN and infinity are ignored; other values are clamped, so 0.001 becomes 0.01 and 50 becomes
  // 20.
  if (!std::isfinite(percent) || NearlyEqual(percent, SmoAperture)) return;
  SmoAperture = ClampToRange(percent, MinSmoothingAperture, MaxSmoothingAperture);
  Recalculate();
  Notify();
}

void TMeasurement::SetPhaseOffset(double degrees) {
  if (!std::isfinite(degrees) || NearlyEqual(degrees, PhaseOffset)) return;
  PhaseOffset = ClampToRange(degrees, -360.0, 360.0);
  Recalculate();
  Notify();
}

void TMeasurement::SetElectricalDelay(double seconds) {
  // Delays are small, so the comparison passes 1e-15 as its tolerance argument.
  if (!std::isfinite(seconds) || NearlyEqual(seconds, ElectricalDelay, 1e-15)) return;
  // The delay is clamped to ±10 seconds, for example 12 becomes 10.
  ElectricalDelay = ClampToRange(seconds, -10.0, 10.0);
  Recalculate();
  Notify();
}

void TMeasurement::SetMaxHold(bool on) {
  if (on == EnableMaxHold) return;
  EnableMaxHold = on;
  // The points shown while max hold was off join the held values.
  if (on) FollowShown();

  // The other vector is shown from now on: what is read from it follows.
  DisplayedDataChanged();
  // Both vectors are already computed, so no Recalculate is needed; only the markers and tests
  // re-read the vector now shown.
  UpdateReadouts();
  Notify();
}

void TMeasurement::SetLimitTest(bool on) {
  if (on == LimitTest) return;
  LimitTest = on;
  // Testing at once when switched on gives results before the next sweep; switching off leaves
  // them for UpdateReadouts to drop.
  if (on && LimitLine) LimitLine->Test();
  Redraw();
  Notify();
}

void TMeasurement::SetRippleTest(bool on) {
  if (on == RippleTest) return;
  RippleTest = on;
  if (on && RippleLine) RippleLine->Test();
  Redraw();
  Notify();
}

namespace {

// The four display switches share this helper; the data is unchanged, so it only repaints and
// reports the change.
void SetSwitch(TMeasurement& trace, bool& field, bool on) {
  if (on == field) return;
  field = on;
  trace.Redraw();
  trace.Notify();
}

}  // namespace

void TMeasurement::SetShowLimit(bool on) { SetSwitch(*this, ShowLimit, on); }
void TMeasurement::SetShowFailSign(bool on) { SetSwitch(*this, ShowFailSign, on); }
void TMeasurement::SetShowRippleLimit(bool on) { SetSwitch(*this, ShowRippleLimit, on); }
void TMeasurement::SetShowRippleFailSign(bool on) { SetSwitch(*this, ShowRippleFailSign, on); }

// The :: prefix selects the global functions from LineFiles.h rather than these members of the
// same name.
void TMeasurement::SaveLimitFile(const std::string& path) const { ::SaveLimitFile(*this, path); }
void TMeasurement::LoadLimitFile(const std::string& path) { ::LoadLimitFile(*this, path); }
void TMeasurement::SaveRippleFile(const std::string& path) const { ::SaveRippleFile(*this, path); }
void TMeasurement::LoadRippleFile(const std::string& path) { ::LoadRippleFile(*this, path); }

// ---- Keypad entry -----------------------------------------------------------------------------------

double TMeasurement::GetEntryScale() const {
  // Formats 8 to 15 take full scale, and all other formats take the scale per division; the same
  // split holds in SetEntryScale and EntryScaleRange.
  return (TraceFormat >= 8 && TraceFormat <= 15) ? GetFullScale() : GetScaleDiv();
}

void TMeasurement::SetEntryScale(double value) {
  if (TraceFormat >= 8 && TraceFormat <= 15) {
    SetFullScale(value);
  } else {
    SetScaleDiv(value);
  }
}

std::pair<double, double> TMeasurement::EntryScaleRange() const {
  return TraceFormat >= 8 && TraceFormat <= 15 ? Formats->FullScaleRange() : Formats->ScaleDivRange();
}

std::pair<double, double> TMeasurement::EntryRefValueRange() const { return Formats->RefValueRange(); }

double TMeasurement::GetEntryRefValue() const { return GetRefValue(); }

void TMeasurement::SetEntryRefValue(double value) { SetRefValue(value); }

// ---- Units ------------------------------------------------------------------------------------------------

double TMeasurement::StimulusToHz(double x) const {
  // Without a transform, the stimulus shown is in MHz, so 2.5 gives 2.5e6 Hz. With a transform,
  // seconds are shown as nanoseconds (3 gives 3e-9), while metres and feet pass through unchanged.
  if (!IsTransformActive()) return x * 1e6;
  switch (SelectedDistanceUnit()) {
    case TScannerModule::UnitSeconds: return x * 1e-9;
    case TScannerModule::UnitMetres:
    case TScannerModule::UnitFeet: return x;
    default: return x * 1e6;
  }
}

double TMeasurement::StimulusFromHz(double x) const {
  // This is the inverse of StimulusToHz; for example, 2.5e6 Hz gives 2.5 without a transform.
  if (!IsTransformActive()) return x * 1e-6;
  switch (SelectedDistanceUnit()) {
    case TScannerModule::UnitSeconds: return x * 1e9;
    case TScannerModule::UnitMetres:
    case TScannerModule::UnitFeet: return x;
    default: return x * 1e-6;
  }
}

// Only format 3 scales its response, by 1e-9 to SI, so 5 gives 5e-9; ResponseFromSI reverses this.
double TMeasurement::ResponseToSI(double x) const { return TraceFormat == 3 ? x * 1e-9 : x; }

double TMeasurement::ResponseFromSI(double x) const { return TraceFormat == 3 ? x * 1e9 : x; }

int GetChannelTransformWindow(const TMeasurement& trace) { return trace.GetTimeDomain().GetTransformWindow(); }
