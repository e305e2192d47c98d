// The trace's processing chain: raw value, data math, phase offset, electrical delay and
// conversion into Data; the time-domain step into TimeData; the format step; smoothing; max hold.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "model/IDeviceModel.h"
#include "model/MemoRange.h"
#include "model/Range.h"
#include "model/Services.h"
#include "traces/FormatList.h"
#include "traces/FormatMath.h"
#include "traces/LimitLine.h"
#include "traces/MarkerList.h"
#include "traces/Measurement.h"
#include "traces/MemoryList.h"
#include "traces/MemoryTrace.h"
#include "traces/RippleLine.h"
#include "traces/TraceCodes.h"
#include "traces/TraceHost.h"

namespace {

size_t Index(int i) { return static_cast<size_t>(i); }

// A point copied part by part: a value just written as two doubles and read back as one 16-byte
// block waits for both writes to land (no store forwarding); read part by part, it does not.
inline void CopyParts(TComplex& to, const TComplex& from) {
  to.Re = from.Re;
  to.Im = from.Im;
}

// The conversion of one value; isS11 tells whether the impedance step applies.
TComplex Convert(TComplex z, int type, bool isS11, double z0) {
  switch (type) {
    case tracecodes::Impedance:
    case tracecodes::Admittance:
      if (isS11) {
        const TComplex d = TComplex{1.0, 0.0} - z;
        z = IsComplexZero(d) ? TComplex{} : TComplex{z0, 0.0} * (TComplex{1.0, 0.0} + z) / d;
      }
      if (type == tracecodes::Admittance && !IsComplexZero(z)) z = 1.0 / z;
      return z;
    case tracecodes::Inverse:
      return IsComplexZero(z) ? TComplex{} : 1.0 / z;
    case tracecodes::Conjugate:
      return Conj(z);
    default:
      return z;
  }
}

}  // namespace

// Shared with the memory trace: the steps after the raw value and data math.
TComplex ApplyTraceCorrections(const TMeasurement& trace, TComplex z, double frequencyMHz, int measMode, int point) {
  const bool offset = !NearlyZero(trace.PhaseOffset);
  const bool delay = !NearlyZero(trace.ElectricalDelay);
  if (!offset && !delay && !trace.ConversionOn) return z;
  if (offset) z *= trace.PhaseOffsetTurn();
  if (delay) z *= trace.DelayTurn(point, frequencyMHz);
  if (trace.ConversionOn) {
    z = Convert(z, trace.ConversionType, measMode == tracecodes::S11, ReferenceImpedanceOhm());
  }
  return z;
}

const TComplex& TMeasurement::PhaseOffsetTurn() const {
  if (!(turnDegrees_ == PhaseOffset)) {
    turn_ = Polar(1.0, PhaseOffset * std::numbers::pi / 180.0);
    turnDegrees_ = PhaseOffset;
  }
  return turn_;
}

TComplex TMeasurement::DelayTurn(int point, double frequencyMHz) const {
  const auto turn = [this, frequencyMHz] {
    return Polar(1.0, 2.0 * std::numbers::pi * frequencyMHz * 1e6 * ElectricalDelay);
  };
  if (point < 0) return turn();
  const size_t p = Index(point);
  if (!(delayTurnSeconds_ == ElectricalDelay)) {
    delayTurnMHz_.assign(delayTurnMHz_.size(), std::numeric_limits<double>::quiet_NaN());
    delayTurnSeconds_ = ElectricalDelay;
  }
  if (p >= delayTurnMHz_.size()) {
    delayTurnMHz_.resize(p + 1, std::numeric_limits<double>::quiet_NaN());
    delayTurns_.resize(p + 1);
  }
  if (!(delayTurnMHz_[p] == frequencyMHz)) {
    delayTurns_[p] = turn();
    delayTurnMHz_[p] = frequencyMHz;
  }
  return delayTurns_[p];
}

bool TMeasurement::RawValue(const TFPoint& point, TComplex& value) const {
  const IDeviceModel* device = Services().Device;
  switch (MeasMode) {
    case tracecodes::S11:
      value = point.Data[device ? device->GetReflectionIndex() : 0];
      return true;
    case tracecodes::AbsA:
      value = point.RawLevel[device ? device->GetReflectionIndex() : 0];
      return true;
    case tracecodes::AbsB: {
      const int b = device ? device->GetTransmissionIndex() : 1;
      if (b < 0) return false;
      value = point.RawLevel[b];
      return true;
    }
    case tracecodes::Power:
      value = {std::pow(10.0, point.PowerReading * 0.1), 0.0};
      return true;
    case tracecodes::AbsR:
      value = point.RefLevel;
      return true;
    default:
      return false;
  }
}

void TMeasurement::ProcessPoint(int i) {
  if (!Range || i < 0 || i >= Range->GetCount() || Index(i) >= Data.size()) return;
  ChainPoint(i);
}

// The sweep runs this for every point of every trace: it stays in line there, and the checks of
// i against the channel and Data are the caller's.
inline void TMeasurement::ChainPoint(int i) {
  const size_t p = Index(i);
  if (p >= sourceHolds_.size()) sourceHolds_.resize(Data.size(), 0);
  const TFPoint& point = *Range->GetPoint(i);
  TComplex z;
  if (!RawValue(point, z)) {
    sourceHolds_[p] = 0;
    return;
  }
  // A power value is data only where the meter was read; every other parameter where the
  // point was measured.
  bool holds = MeasMode == tracecodes::Power ? point.PowerRead : point.Measured;
  if (DataMath != tracecodes::Off) {
    if (!IsMemoryValid()) {
      SetDataMath(tracecodes::Off);
    } else {
      const TMemoryTrace* memory = Memories->GetActiveMemory();
      const std::vector<TComplex>& raw = memory->GetRawValues();
      if (p < raw.size()) {
        const TComplex m = raw[p];
        holds = holds && memory->PointHoldsData(i);
        switch (DataMath) {
          case tracecodes::Divide: z = IsComplexZero(m) ? TComplex{} : z / m; break;
          case tracecodes::Multiply: z = z * m; break;
          case tracecodes::Subtract: z = z - m; break;
          case tracecodes::Add: z = z + m; break;
          default: break;
        }
      }
    }
  }
  // The one answer for this point, before the conversion: an impedance of a zero point is a
  // number, not data.
  sourceHolds_[p] = static_cast<uint8_t>(holds & !IsZeroPoint(z));
  if (NearlyZero(PhaseOffset) && NearlyZero(ElectricalDelay) && !ConversionOn) {
    CopyParts(Data[p], z);
  } else {
    Data[p] = ApplyTraceCorrections(*this, z, point.Frequency, MeasMode, i);
  }
}

namespace {

// The channel's stimulus against a memory's: sweep type, then points and range, or segments.
bool SameStimulus(const TRange& range, const TMemoRange& memo) {
  if (range.SweepMode != memo.SweepMode) return false;
  switch (range.SweepMode) {
    case TRange::Lin:
    case TRange::Log:
      return range.NPoints == memo.NPoints && NearlyEqual(range.MinFrequency, memo.MinFrequency) &&
             NearlyEqual(range.MaxFrequency, memo.MaxFrequency);
    case TRange::Segm: {
      if (range.Segments.size() != memo.Segments.size()) return false;
      for (size_t s = 0; s < range.Segments.size(); ++s) {
        const TSegment& a = range.Segments[s];
        const TSegment& b = memo.Segments[s];
        if (!NearlyEqual(a.Start, b.Start) || !NearlyEqual(a.Stop, b.Stop) || a.Points != b.Points) return false;
      }
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

bool MemoryMatchesChannel(const TRange& range, const TMemoRange& memo) {
  return SameStimulus(range, memo) && memo.GetCount() == range.GetCount() && !range.FOMState;
}

bool TMeasurement::IsMemoryValid() {
  if (memoryValid_ >= 0) return memoryValid_ == 1;
  bool valid = false;
  const TMemoryTrace* memory = Memories ? Memories->GetActiveMemory() : nullptr;
  if (memory && Range && memory->IsCompatible() && memory->MemoRange) {
    valid = MemoryMatchesChannel(*Range, *memory->MemoRange) &&
            memory->GetRawValues().size() == static_cast<size_t>(Range->GetCount());
  }
  memoryValid_ = valid ? 1 : 0;
  return valid;
}

void TMeasurement::ApplyTimeDomain() {
  TimeData.resize(Data.size());
  // A gate and a transform are convolutions over the whole band: every point they give is made
  // from every source point, so a placeholder or a zero point among them would spread into the
  // measured ones and pass for a measured reflection.
  responseHoldsData_ = !Data.empty() && sourceHolds_.size() >= Data.size();
  for (size_t i = 0; i < Data.size() && responseHoldsData_; ++i) responseHoldsData_ = sourceHolds_[i] != 0;
  const bool gating = IsGatingActive();
  const bool transform = IsTransformActive();
  timeDomainStep_ = gating || transform;
  transformStep_ = transform;
  if (gating && transform) {
    Gate(Data, TimeData);
    Transform(TimeData, TimeData);
  } else if (transform) {
    Transform(Data, TimeData);
  } else if (gating) {
    Gate(Data, TimeData);
  } else {
    for (size_t i = 0; i < Data.size(); ++i) TimeData[i] = Data[i];
  }
}

void TMeasurement::FormatPoint(int i, const std::vector<TComplex>& source) { FormatChainPoint(i, source); }

// The sweep runs this for every point of every trace: it stays in line there.
inline void TMeasurement::FormatChainPoint(int i, const std::vector<TComplex>& source) {
  const size_t k = Index(i);
  if (i < 0 || k >= source.size() || k >= FormattedData.size()) return;
  if (k >= usable_.size()) usable_.resize(FormattedData.size(), 0.0);
  // The answers of the source points, read straight where the format reads point i alone.
  bool holds = !timeDomainStep_ && TraceFormat != fmtGroupDelay && k < sourceHolds_.size()
                   ? sourceHolds_[k] != 0
                   : FormattedHoldsData(i, source);
  uint8_t walkBefore = kWalkRunning;
  if (TraceFormat == fmtExpandPhase) {
    if (phaseWalk_.size() != FormattedData.size()) phaseWalk_.assign(FormattedData.size(), kWalkNotStarted);
    walkBefore = k > 0 ? phaseWalk_[k - 1] : static_cast<uint8_t>(kWalkNotStarted);
    phaseWalk_[k] = NextPhaseWalk(walkBefore, holds);
    holds = phaseWalk_[k] == kWalkRunning;
  }
  usable_[k] = holds ? 1.0 : 0.0;
  Formats->FormatPoint(i, source, holds, walkBefore);
}

bool TMeasurement::DataHoldsEveryPoint() const {
  // A gate or a transform holds data only where every source point did.
  if (timeDomainStep_ && !responseHoldsData_) return false;
  if (transformStep_) {
    for (const TComplex& z : TimeData) {
      if (IsZeroPoint(z)) return false;
    }
    return true;
  }
  if (sourceHolds_.size() < TimeData.size()) return false;
  for (size_t i = 0; i < TimeData.size(); ++i) {
    if (sourceHolds_[i] == 0) return false;
  }
  return true;
}

bool TMeasurement::PointAwaitsData(int i) const {
  if (PointHoldsData(i)) return false;
  if (TraceFormat != fmtGroupDelay || transformStep_ || (timeDomainStep_ && !responseHoldsData_)) return true;
  const int k = i < 1 ? 1 : i;
  return !(SourceHoldsData(k - 1) && SourceHoldsData(k));
}

bool TMeasurement::FormattedHoldsEveryPoint(bool displayed) const {
  const std::vector<double>& mask = displayed ? GetDisplayMask() : usable_;
  const size_t n = displayed ? GetDisplayData().size() : SmoothedData.size();
  if (mask.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (mask[i] == 0.0) return false;
  }
  return true;
}

bool TMeasurement::FormattedHoldsData(int i, const std::vector<TComplex>& source) const {
  const int n = static_cast<int>(source.size());
  if (sourceHolds_.size() != source.size()) return false;
  if (transformStep_) return responseHoldsData_ && !IsZeroPoint(source[static_cast<size_t>(i)]);
  // A gated point is spread from every point of the band: it holds data only while all of them
  // do, whatever its own source point held.
  if (timeDomainStep_ && !responseHoldsData_) return false;
  const TRange* range = Range;
  const int channel = range ? range->GetCount() : 0;
  const auto frequency = [range, channel](int k) {
    return k < channel ? range->GetPointFrequency(k) : std::numeric_limits<double>::quiet_NaN();
  };
  return FormattedPointHoldsData(TraceFormat, sourceHolds_.data(), n, i, frequency);
}

int TMeasurement::SmoothingHalfWidth(int n) const {
  return Smoothing ? smoother_.HalfWidthOf(n, SmoAperture) : 0;
}

void TMeasurement::TellSmoother(int i) {
  // With smoothing off the running sums are not kept: switching it on recalculates.
  if (Smoothing && i >= 0 && Index(i) < FormattedData.size() && Index(i) < usable_.size()) {
    smoother_.Changed(i, FormattedData[Index(i)], usable_[Index(i)]);
  }
}

void TMeasurement::SmoothPoint(int i, std::vector<TComplex>& target) {
  const int n = static_cast<int>(FormattedData.size());
  if (i < 0 || i >= n || Index(i) >= target.size()) return;
  if (!Smoothing) {
    CopyParts(target[Index(i)], FormattedData[Index(i)]);
    DisplayedDataChanged();
    return;
  }
  if (usable_.size() != FormattedData.size()) usable_.resize(FormattedData.size(), 0.0);
  smoother_.Prepare(SmoothingHalfWidth(n));
  target[Index(i)] = smoother_.SmoothNext(FormattedData.data(), usable_.data(), n, i);
  DisplayedDataChanged();
}

void TMeasurement::SmoothAllPoints() {
  usable_.resize(FormattedData.size(), 0.0);
  smoother_.Forget();
  const int n = static_cast<int>(FormattedData.size());
  if (!Smoothing || SmoothedData.size() != FormattedData.size()) {
    for (int i = 0; i < n; ++i) SmoothPoint(i, SmoothedData);
    return;
  }
  smoother_.Prepare(SmoothingHalfWidth(n));
  smoother_.SmoothAll(FormattedData.data(), usable_.data(), n, SmoothedData.data());
  DisplayedDataChanged();
}

void TMeasurement::MaxHoldPoints(int from, int last) {
  if (!EnableMaxHold) return;
  const int n = static_cast<int>(std::min(SmoothedData.size(), MaxHoldData.size()));
  if (from < 0) from = 0;
  if (last > n - 1) last = n - 1;
  if (from > last) return;
  DisplayedDataChanged();
  if (heldMask_.size() < static_cast<size_t>(n) || usable_.size() < static_cast<size_t>(n)) {
    heldMask_.resize(MaxHoldData.size(), 0.0);
    usable_.resize(MaxHoldData.size(), 0.0);
  }
  const TComplex* shown = SmoothedData.data();
  const double* holds = usable_.data();
  TComplex* max = MaxHoldData.data();
  double* held = heldMask_.data();
  for (int j = from; j <= last; ++j) {
    // A point without data never replaces a held one with data, and a held one without data
    // gives way to any point with data.
    if (held[j] > holds[j] || (held[j] == holds[j] && !(shown[j].Re > max[j].Re))) continue;
    CopyParts(max[j], shown[j]);
    held[j] = holds[j];
  }
}

void TMeasurement::ResetMaxHold() {
  MaxHoldData = SmoothedData;
  heldMask_ = usable_;
  heldMask_.resize(MaxHoldData.size(), 0.0);
  shownFrom_ = 0;
  shownLast_ = -1;
  DisplayedDataChanged();
}

// With max hold off nothing reads the held values, and the sweep does not copy the shown ones
// into them point by point: it notes which points it showed, and the held values take those
// when max hold comes back on. Switched off and on again with no point shown in between, max
// hold keeps its history.
void TMeasurement::NoteShownWithoutHold(int from, int last) {
  if (from > last) return;
  if (shownFrom_ <= shownLast_ && (from > shownLast_ + 1 || last + 1 < shownFrom_)) FollowShown();
  if (shownFrom_ > shownLast_) {
    shownFrom_ = from;
    shownLast_ = last;
    return;
  }
  shownFrom_ = std::min(shownFrom_, from);
  shownLast_ = std::max(shownLast_, last);
}

void TMeasurement::FollowShown() {
  const int n = static_cast<int>(std::min({MaxHoldData.size(), SmoothedData.size(), heldMask_.size(), usable_.size()}));
  for (int j = std::max(shownFrom_, 0); j <= shownLast_ && j < n; ++j) {
    CopyParts(MaxHoldData[Index(j)], SmoothedData[Index(j)]);
    heldMask_[Index(j)] = usable_[Index(j)];
  }
  shownFrom_ = 0;
  shownLast_ = -1;
}

void TMeasurement::Recalculate() {
  InvalidateMemoryCache();
  const int n = static_cast<int>(Data.size());
  for (int i = 0; i < n; ++i) ProcessPoint(i);
  ApplyTimeDomain();
  for (int i = 0; i < n; ++i) FormatChainPoint(i, TimeData);
  SmoothAllPoints();
  ResetMaxHold();
  nextSmooth_ = n;
  if (Memories) Memories->UpdateAll();
  UpdateReadouts();
  Redraw();
}

void TMeasurement::UpdateReadouts() {
  if (Markers) Markers->UpdateMarkers();
  // A test that is off keeps its last results only while they describe the displayed data:
  // new data withdraws them, as a verdict over points the trace no longer holds.
  if (LimitLine) LimitLine->TestOrClear(LimitTest);
  if (RippleLine) RippleLine->TestOrClear(RippleTest);
}

void TMeasurement::ProcessSweepPoint() {
  if (Range) ProcessSweepPoint(Range->LastPointIndex);
}

void TMeasurement::SmoothReadyPoints(int last) {
  const int n = static_cast<int>(FormattedData.size());
  if (last > n - 1) last = n - 1;
  if (last > static_cast<int>(SmoothedData.size()) - 1) last = static_cast<int>(SmoothedData.size()) - 1;
  const int from = nextSmooth_ < 0 ? 0 : nextSmooth_;
  if (from > last) return;
  // The loop runs for each point of each trace during a sweep: what SmoothPoint checks for
  // each point is checked here once for the points from..last.
  if (Smoothing) {
    if (usable_.size() != FormattedData.size()) usable_.resize(FormattedData.size(), 0.0);
    smoother_.Prepare(SmoothingHalfWidth(n));
    const TComplex* formatted = FormattedData.data();
    const double* holds = usable_.data();
    for (int j = from; j <= last; ++j) SmoothedData[Index(j)] = smoother_.SmoothNext(formatted, holds, n, j);
  } else {
    for (int j = from; j <= last; ++j) CopyParts(SmoothedData[Index(j)], FormattedData[Index(j)]);
  }
  DisplayedDataChanged();
  if (EnableMaxHold) {
    MaxHoldPoints(from, last);
  } else {
    NoteShownWithoutHold(from, last);
  }
  nextSmooth_ = last + 1;
}

void TMeasurement::ProcessSweepPoint(int k) {
  if (!Range || k < 0 || k >= Range->GetCount() || Index(k) >= Data.size()) return;
  if (IsTransformActive() || IsGatingActive()) {
    ChainPoint(k);
    return;
  }
  if (k == 0) nextSmooth_ = 0;
  timeDomainStep_ = false;
  transformStep_ = false;
  ChainPoint(k);
  CopyParts(TimeData[Index(k)], Data[Index(k)]);
  // Group delay of point 0 uses the pair (0, 1): point 0 is formatted again once point 1 is in.
  if (k == 1) {
    FormatChainPoint(0, TimeData);
    TellSmoother(0);
  }
  FormatChainPoint(k, TimeData);
  TellSmoother(k);
  // A point is smoothed once every neighbour it reads is of this sweep; point 0 waits for the
  // second point, whose arrival may have changed its formatted value.
  const int w = SmoothingHalfWidth(static_cast<int>(FormattedData.size()));
  if (k < 1) return;
  const int ready = k - w;
  // A point before the ones already done starts a new pass (a sweep resumed, a single point).
  if (ready >= 0 && ready < nextSmooth_) nextSmooth_ = ready;
  SmoothReadyPoints(ready);
}

void TMeasurement::FinishTimeDomain() {
  ApplyTimeDomain();
  const int n = static_cast<int>(TimeData.size());
  for (int i = 0; i < n; ++i) FormatChainPoint(i, TimeData);
  SmoothAllPoints();
  if (EnableMaxHold) {
    MaxHoldPoints(0, n - 1);
  } else {
    NoteShownWithoutHold(0, n - 1);
  }
  nextSmooth_ = n;
}

void TMeasurement::FinishSweep() {
  if (IsTransformActive() || IsGatingActive()) {
    FinishTimeDomain();
  } else {
    SmoothReadyPoints(static_cast<int>(SmoothedData.size()) - 1);
  }
  UpdateReadouts();
}

void TMeasurement::ResizeToChannel() {
  ResizeVectors(ChannelPointCount());
  InvalidateMemoryCache();
  Recalculate();
  if (!IsTransformActive() && (TraceFormat == 18 || TraceFormat == 19)) SetFormat(16);
  if (Markers) Markers->UpdateMarkers();
}

TComplex TMeasurement::GetDataPoint(int i) const {
  if (i < 0 || Index(i) >= TimeData.size()) return {};
  return TimeData[Index(i)];
}
