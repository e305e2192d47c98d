/*
 * Adapts a measurement trace to the marker-trace interface its marker list reads. Each query or
 * setter forwards to the trace itself, its format list, its channel range, its channel window or
 * the measure list holding the trace. The marker list's constructor builds and owns one adapter
 * and afterwards reaches the trace only through it. Point lookups check for an empty trace first
 * and return fixed fallbacks instead of calling into the trace.
 */
#include "traces/MeasurementMarkerTrace.h"

#include "model/Range.h"
#include "model/Services.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/TraceHost.h"

// The marker list of a trace reads it through the adapter it owns.
TMarkerList::TMarkerList(TMeasurement* trace)
    : TFContainer(trace), trace_(nullptr), measurement_(trace), ownTrace_(new TMeasurementMarkerTrace(trace)) {
  // trace_ starts null in the initializer list and is set here, once ownTrace_ already holds the
  // adapter, so it points at an object that lives exactly as long as this list.
  trace_ = ownTrace_.get();
}

void TMarkerList::DeleteMarkerTag(TMeasurement* source, int tag) {
  // A source that is null or has no marker list is skipped without error.
  if (source && source->Markers) DeleteMarkerTag(*source->Markers, tag);
}

// The marker list can compare this number between reads to tell whether the displayed data changed
// since it last looked.
unsigned long long TMeasurementMarkerTrace::DataVersion() const { return trace_->GetDisplayVersion(); }

int TMeasurementMarkerTrace::PointCount() const { return trace_->GetPointCount(); }

double TMeasurementMarkerTrace::PointStimulus(int i) const { return trace_->GetPointStimulus(i); }

double TMeasurementMarkerTrace::DisplayValue(int i) const { return trace_->GetDisplayValue(i); }

TComplex TMeasurementMarkerTrace::DisplayPoint(int i) const { return trace_->GetDisplayPoint(i); }

// The lookups of an empty trace give nothing to read: no index, stimulus 0, value 0.
int TMeasurementMarkerTrace::FindPointIndex(double x) const {
  return PointCount() > 0 ? trace_->FindPointIndex(x) : -1;
}

double TMeasurementMarkerTrace::ValueAtStimulus(double x) const {
  return PointCount() > 0 ? trace_->GetValueAtStimulus(x) : 0.0;
}

TComplex TMeasurementMarkerTrace::PointAtStimulus(double x) const {
  return PointCount() > 0 ? trace_->GetPointAtStimulus(x) : TComplex{};
}

double TMeasurementMarkerTrace::StimulusAtPosition(double p) const {
  return PointCount() > 0 ? trace_->GetStimulusAtPosition(p) : 0.0;
}

double TMeasurementMarkerTrace::PositionAtStimulus(double x) const {
  // Unlike the other lookups, an empty trace gives 0.5 here, not 0.
  return PointCount() > 0 ? trace_->GetPositionAtStimulus(x) : 0.5;
}

const TComplex* TMeasurementMarkerTrace::DisplayData() const {
  const std::vector<TComplex>& d = trace_->GetDisplayData();
  // The array is handed out only when its size equals the point count. For example, 201 points
  // with 200 displayed values give nullptr, so a reader indexing up to PointCount never runs past
  // the end.
  return !d.empty() && static_cast<int>(d.size()) == PointCount() ? d.data() : nullptr;
}

const double* TMeasurementMarkerTrace::DataMask() const {
  const std::vector<double>& m = trace_->GetDisplayMask();
  // The mask may be longer than the point count but not shorter. A shorter mask gives nullptr.
  return static_cast<int>(m.size()) >= PointCount() ? m.data() : nullptr;
}

int TMeasurementMarkerTrace::TraceFormat() const { return trace_->TraceFormat; }

// GetMinValue and GetMaxValue call the format list unchecked. A non-null GetFormat proves the list
// exists; without a current format both read 0.
double TMeasurementMarkerTrace::MinValue() const { return trace_->GetFormat() ? trace_->GetMinValue() : 0.0; }

double TMeasurementMarkerTrace::MaxValue() const { return trace_->GetFormat() ? trace_->GetMaxValue() : 0.0; }

std::string TMeasurementMarkerTrace::ResponseUnitText() const { return trace_->GetResponseUnitText(); }

std::string TMeasurementMarkerTrace::StimulusUnitText() const { return trace_->GetStimulusUnitText(); }

bool TMeasurementMarkerTrace::IsTransformActive() const { return trace_->IsTransformActive(); }

double TMeasurementMarkerTrace::ReferenceImpedance() const { return ReferenceImpedanceOhm(); }

void TMeasurementMarkerTrace::SetRefValue(double value) { trace_->SetRefValue(value); }

// All three frequency setters do nothing when the trace has no channel range.
void TMeasurementMarkerTrace::SetStartFrequency(double mhz) {
  if (trace_->Range) trace_->Range->SetStartFrequency(mhz);
}

void TMeasurementMarkerTrace::SetStopFrequency(double mhz) {
  if (trace_->Range) trace_->Range->SetStopFrequency(mhz);
}

void TMeasurementMarkerTrace::SetCenterFrequency(double mhz) {
  if (trace_->Range) trace_->Range->SetCenterFrequency(mhz);
}

// The transform range belongs to the channel window, shared by all its traces.
void TMeasurementMarkerTrace::SetTransformStartInUnit(double value) {
  if (trace_->View) trace_->View->SetTransformStartInUnit(value);
}

void TMeasurementMarkerTrace::SetTransformStopInUnit(double value) {
  if (trace_->View) trace_->View->SetTransformStopInUnit(value);
}

void TMeasurementMarkerTrace::SetTransformCenterInUnit(double value) {
  if (trace_->View) trace_->View->SetTransformCenterInUnit(value);
}

// The chart's free extent, from the channel window; without one the table has no room to move.
TScreenRect TMeasurementMarkerTrace::GetMarkerTableArea() const {
  return trace_->View ? trace_->View->GetMarkerTableArea() : TScreenRect{};
}

// The trace is redrawn before observers are told, so they see it already repainted.
void TMeasurementMarkerTrace::RedrawAndNotify(TFObject* sender) {
  trace_->Redraw();
  trace_->Notify(sender);
}

void TMeasurementMarkerTrace::Notify(TFObject* sender) { trace_->Notify(sender); }

// Coupling lives in the measure list holding the trace: without a list it reads as off and the
// three calls below do nothing.
bool TMeasurementMarkerTrace::MarkerCouple() const { return trace_->GetList() && trace_->GetList()->MarkerCouple; }

void TMeasurementMarkerTrace::SetMarkerCouple(bool on) {
  if (trace_->GetList()) trace_->GetList()->SetMarkerCouple(on);
}

void TMeasurementMarkerTrace::CoupleMarkers() {
  if (trace_->GetList()) trace_->GetList()->CoupleMarkers();
}

void TMeasurementMarkerTrace::DeleteCoupledMarker(int tag) {
  // The list is given the measurement itself, not this adapter.
  if (trace_->GetList()) trace_->GetList()->DeleteCoupledMarker(trace_, tag);
}
