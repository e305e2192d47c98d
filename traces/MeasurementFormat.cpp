// The trace's display-format operations: the format step of the chain and the displayed points
// here; the rest is done by the trace's format list.
#include <cstddef>
#include <limits>

#include "base/EAbort.h"
#include "model/Range.h"
#include "model/Services.h"
#include "traces/MemoryList.h"
#include "traces/MemoryTrace.h"
#include "traces/TraceCodes.h"

#include "traces/FormatList.h"
#include "traces/FormatMath.h"
#include "traces/Measurement.h"

bool TMeasurement::IsFormatAllowed(int code) const { return IsFormatAllowedFor(MeasMode, ConversionOn, code); }

void TMeasurement::SetFormat(int code) { Formats->SetFormat(code); }
void TMeasurement::SetFormatText(const std::string& text) { Formats->SetFormatText(text); }
std::string TMeasurement::GetFormatText() const { return Formats->GetFormatText(); }
std::string TMeasurement::GetFormatCaption() const { return Formats->GetFormatCaption(); }

TFormat* TMeasurement::GetFormat() const { return Formats ? Formats->Current() : nullptr; }
TFormat* TMeasurement::GetFormat(int code) const { return Formats ? Formats->GetFormat(code) : nullptr; }

double TMeasurement::GetScaleDiv() const { return Formats->GetScaleDiv(); }
double TMeasurement::GetRefValue() const { return Formats->GetRefValue(); }
int TMeasurement::GetRefPosition() const { return Formats->GetRefPosition(); }
double TMeasurement::GetMaxValue() const { return Formats->GetMaxValue(); }
double TMeasurement::GetMinValue() const { return Formats->GetMinValue(); }
void TMeasurement::SetScaleDiv(double value) { Formats->SetScaleDiv(value); }
void TMeasurement::SetRefValue(double value) { Formats->SetRefValue(value); }
void TMeasurement::SetRefPosition(int position) { Formats->SetRefPosition(position); }
double TMeasurement::GetFullScale() const { return Formats->GetFullScale(); }
void TMeasurement::SetFullScale(double value) { Formats->SetFullScale(value); }
double TMeasurement::GetTopValue() const { return Formats->GetTopValue(); }
void TMeasurement::AutoScale() { Formats->AutoScale(); }
void TMeasurement::AutoReference() { Formats->AutoReference(); }

void TMeasurement::SetConversionOn(bool on) {
  if (on == ConversionOn) return;
  ConversionOn = on;
  if (on && !IsFormatAllowed(TraceFormat)) TraceFormat = fmtLinMag;
  Recalculate();
  Notify();
}

void TMeasurement::FormatPoint(int i, const std::vector<TComplex>& source) {
  const size_t k = static_cast<size_t>(i);
  if (i < 0 || k >= source.size()) return;
  if (k >= usable_.size()) {
    if (k >= FormattedData.size()) return;
    usable_.resize(FormattedData.size(), 0.0);
  }
  // The answers of the source points, read straight where the format reads point i alone.
  const bool holds = !timeDomainStep_ && TraceFormat != fmtGroupDelay && k < sourceHolds_.size()
                         ? sourceHolds_[k] != 0.0
                         : FormattedHoldsData(i, source);
  usable_[k] = holds ? 1.0 : 0.0;
  Formats->FormatPoint(i, source, holds);
}

bool TMeasurement::FormattedHoldsData(int i, const std::vector<TComplex>& source) const {
  const int n = static_cast<int>(source.size());
  if (sourceHolds_.size() != source.size()) return false;
  if (timeDomainStep_) {
    // A response point mixes every source point: it holds data where it is not zero, as long as
    // some source point does.
    return responseHoldsData_ && !IsZeroPoint(source[static_cast<size_t>(i)]);
  }
  const auto frequency = [this](int k) {
    return Range && k < Range->GetCount() ? Range->GetPointFrequency(k) : std::numeric_limits<double>::quiet_NaN();
  };
  return FormattedPointHoldsData(TraceFormat, sourceHolds_.data(), n, i, frequency);
}

void TMeasurement::RequireMeasuredData() const {
  if (Range == nullptr) return;
  Range->RequireMeasuredData();
  if (DataMath == tracecodes::Off || Memories == nullptr) return;
  const TMemoryTrace* memory = Memories->GetActiveMemory();
  if (memory != nullptr && memory->HoldsUnmeasuredPoints()) {
    throw EAbort("Data corrupt or stale",
                 TranslateText("The memory the data math reads holds points never measured: nothing was written."),
                 TRange::kStaleDataError);
  }
}

TComplex TMeasurement::GetFormattedPoint(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= SmoothedData.size()) return {};
  TComplex z = SmoothedData[static_cast<size_t>(i)];
  if (TraceFormat == fmtGroupDelay) z = z / 1e9;
  return z;
}

double TMeasurement::GetDisplayValue(int i) const { return GetDisplayPoint(i).Re; }

TComplex TMeasurement::GetDisplayPoint(int i) const {
  const std::vector<TComplex>& shown = GetDisplayData();
  if (i < 0 || static_cast<size_t>(i) >= shown.size()) return {};
  return shown[static_cast<size_t>(i)];
}

double TMeasurement::GetPointStimulus(int i) const { return Formats->GetPointStimulus(i); }
int TMeasurement::FindPointIndex(double x) const { return Formats->FindPointIndex(x); }
double TMeasurement::GetValueAtStimulus(double x) const { return Formats->GetValueAtStimulus(x); }
TComplex TMeasurement::GetPointAtStimulus(double x) const { return Formats->GetPointAtStimulus(x); }
double TMeasurement::GetStimulusAtPosition(double p) const { return Formats->GetStimulusAtPosition(p); }
double TMeasurement::GetPositionAtStimulus(double x) const { return Formats->GetPositionAtStimulus(x); }
std::string TMeasurement::GetResponseUnitText() const { return Formats->GetResponseUnitText(); }
std::string TMeasurement::GetStimulusUnitText() const { return Formats->GetStimulusUnitText(); }
void TMeasurement::SaveCsvFile(const std::string& name) const { Formats->SaveCsvFile(name); }
