#include "traces/MemoryTrace.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/CustomIniFile.h"
#include "base/EAbort.h"
#include "base/LittleEndian.h"
#include "model/FixtParam.h"
#include "model/MemoRange.h"
#include "model/Range.h"
#include "traces/Format.h"
#include "traces/FormatMath.h"
#include "traces/Measurement.h"
#include "traces/MemoryList.h"
#include "traces/Smoother.h"
#include "traces/TimeDomainSteps.h"
#include "traces/TraceCodes.h"
#include "model/Services.h"

namespace {

size_t Index(int i) { return static_cast<size_t>(i); }

unsigned NotHexDigit(unsigned char c) {
  const auto digit = static_cast<unsigned char>(c - '0');
  const auto letter = static_cast<unsigned char>((c | 0x20) - 'a');
  return static_cast<unsigned>(digit > 9) & static_cast<unsigned>(letter > 5);
}

// Hundreds of thousands of random digits per memory: a test per character that branches on
// digit or letter mispredicts half the time. Whole blocks are tested without a branch (and in
// vector registers), and a block stops the scan only once it is done.
bool AllHexDigits(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  constexpr size_t kBlock = 256;
  size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    unsigned bad = 0;
    for (size_t k = 0; k < kBlock; ++k) bad |= NotHexDigit(s[i + k]);
    if (bad != 0) return false;
  }
  for (; i < n; ++i) {
    if (NotHexDigit(s[i]) != 0) return false;
  }
  return true;
}

}  // namespace

TMemoryTrace::TMemoryTrace(TMemoryList* list, TMeasurement* trace) : TFObject(list), Measurement(trace) {
  MeasMode = trace ? trace->MeasMode : 0;
  if (trace && trace->Range) MemoRange = new TMemoRange(this, *trace->Range, MeasMode);
  TakeStoredPoints(true);
  Update();
}

TMemoryTrace::TMemoryTrace(TMemoryList* list, TMeasurement* trace, TForLoading) : TFObject(list), Measurement(trace) {
  MeasMode = trace ? trace->MeasMode : 0;
  if (trace && trace->Range) MemoRange = new TMemoRange(this, *trace->Range, -1);
}

TMemoryTrace::~TMemoryTrace() { delete MemoRange; }

bool TMemoryTrace::HoldsFileValues(int measMode) { return measMode == tracecodes::S11; }

void TMemoryTrace::ResizeVectors() {
  const size_t n = MemoRange ? static_cast<size_t>(MemoRange->GetCount()) : 0;
  Data.assign(n, TComplex{});
  TimeData.assign(n, TComplex{});
  FormattedData.assign(n, TComplex{});
  SmoothedData.assign(n, TComplex{});
  mask_.assign(n, 0.0);
}

void TMemoryTrace::TakeStoredPoints(bool channelFrequencies) {
  const int n = MemoRange ? MemoRange->GetCount() : 0;
  raw_.resize(Index(n));
  frequencies_.resize(Index(n));
  const TRange* range = Measurement ? Measurement->Range : nullptr;
  bool useChannel = channelFrequencies && range && range->GetCount() == n;
  if (useChannel) {
    // The channel's frequencies only where they are the ones stored (in single precision).
    for (int i = 0; i < n && useChannel; ++i) {
      useChannel = static_cast<float>(range->GetPointFrequency(i)) == MemoRange->PointFrequency(i);
    }
  }
  holds_.resize(Index(n));
  for (int i = 0; i < n; ++i) {
    const TComplex v = MemoRange->GetPointValue(i);
    raw_[Index(i)] = MeasMode == tracecodes::Power ? TComplex{std::pow(10.0, v.Re / 10.0), 0.0} : v;
    holds_[Index(i)] = MemoRange->GetPoint(i)->Measured && !IsZeroPoint(raw_[Index(i)]) ? 1 : 0;
    frequencies_[Index(i)] = useChannel ? range->GetPointFrequency(i) : static_cast<double>(MemoRange->PointFrequency(i));
  }
  ResizeVectors();
}

bool TMemoryTrace::HoldsUnmeasuredPoints() const {
  for (int i = 0, n = MemoRange ? MemoRange->GetCount() : 0; i < n; ++i) {
    if (!MemoRange->GetPoint(i)->Measured) return true;
  }
  return false;
}

bool TMemoryTrace::ShowsEveryPointWithData() const {
  // A memory the trace does not process keeps the answers of its stored points.
  if (!IsCompatible()) return StoresEveryPointWithData();
  if (mask_.size() < SmoothedData.size()) return false;
  for (size_t i = 0; i < SmoothedData.size(); ++i) {
    if (mask_[i] == 0.0) return false;
  }
  return true;
}

bool TMemoryTrace::IsCompatible() const {
  if (!Measurement || MeasMode != Measurement->MeasMode) return false;
  if (Measurement->IsTransformActive() || Measurement->IsGatingActive()) {
    return MemoRange && MemoRange->SweepMode == 0 && !NearlyEqual(MemoRange->MaxFrequency - MemoRange->MinFrequency, 0.0);
  }
  return true;
}

void TMemoryTrace::Update() {
  if (!IsCompatible()) return;
  const TMeasurement& trace = *Measurement;
  const int n = static_cast<int>(raw_.size());
  if (Data.size() != raw_.size()) ResizeVectors();
  for (int a = 0; a < n; ++a) {
    Data[Index(a)] = ApplyTraceCorrections(trace, raw_[Index(a)], frequencies_[Index(a)], MeasMode, a);
  }
  ApplyMemoryTimeDomain(*this);
  TFormatStep step;
  step.Code = trace.TraceFormat;
  step.MeasMode = MeasMode;
  if (const TFormat* format = trace.GetFormat()) {
    step.MinValue = format->MinValue;
    step.MaxValue = format->MaxValue;
  }
  const auto frequency = [this](int k) { return frequencies_[Index(k)]; };
  mask_.assign(Index(n), 0.0);
  const bool transform = trace.IsTransformActive();
  const bool gating = trace.IsGatingActive();
  bool allHold = n > 0;
  for (int i = 0; i < n && allHold; ++i) allHold = holds_[Index(i)] != 0;
  uint8_t walk = kWalkNotStarted;
  for (int i = 0; i < n; ++i) {
    // As the trace decides it: from the stored points' answers; after a gate or a transform,
    // which make every point from every stored one, only while all of them hold data (and a
    // transform's response point is not zero).
    bool data = transform ? allHold && !IsZeroPoint(TimeData[Index(i)])
                          : (!gating || allHold) && FormattedPointHoldsData(step.Code, holds_.data(), n, i, frequency);
    step.PhaseWalkBefore = walk;
    if (step.Code == fmtExpandPhase) {
      walk = NextPhaseWalk(walk, data);
      data = walk == kWalkRunning;
    }
    mask_[Index(i)] = data ? 1.0 : 0.0;
    FormattedData[Index(i)] = FormatPointValue(step, TimeData.data(), n, i, FormattedData.data(), frequency);
    // The floor of a point without data stays where it is.
    if (step.Code == fmtDtfReturnLoss && data) {
      FormattedData[Index(i)].Re += DtfCableLossAt(trace.GetTimeDomain(), TimeData.size(), i);
    }
  }
  if (!trace.Smoothing) {
    SmoothedData = FormattedData;
    return;
  }
  TSmoother smoother;
  smoother.Prepare(TSmoother::HalfWidth(n, trace.SmoAperture));
  smoother.SmoothAll(FormattedData.data(), mask_.data(), n, SmoothedData.data());
}

double TMemoryTrace::GetDisplayValue(int i) const { return GetDisplayPoint(i).Re; }

TComplex TMemoryTrace::GetDisplayPoint(int i) const {
  if (i < 0 || Index(i) >= SmoothedData.size()) return {};
  return SmoothedData[Index(i)];
}

TComplex TMemoryTrace::GetDataPoint(int i) const {
  if (i < 0 || Index(i) >= TimeData.size()) return {};
  return TimeData[Index(i)];
}

TComplex TMemoryTrace::GetFormattedPoint(int i) const {
  TComplex z = GetDisplayPoint(i);
  if (Measurement && Measurement->TraceFormat == fmtGroupDelay) z = z / 1e9;
  return z;
}

double TMemoryTrace::GetPointStimulus(int i) const {
  const int n = static_cast<int>(frequencies_.size());
  if (!Measurement || i < 0 || i >= n) return 0.0;
  const int format = Measurement->TraceFormat;
  if (format == fmtGroupDelay) {
    return GroupDelayStimulus(n, i, [this](int k) { return frequencies_[Index(k)]; });
  }
  if (format < 0 || format >= kFormatCount) return 0.0;
  const bool timeAxisFormat = format <= 2 || (format >= 4 && format <= 7) || format == 18 || format == 19;
  if (timeAxisFormat && Measurement->IsTransformActive() && !TimeData.empty()) {
    const double start = Measurement->GetTimeAxisStart();
    const double stop = Measurement->GetTimeAxisStop();
    return TimeAxisStimulus(start, stop, TimeData.size(), i);
  }
  return RoundStimulus(frequencies_[Index(i)]);
}

bool TMemoryTrace::LoadFromFixtureFile(const std::string& path) {
  // A reflectometer's file holds S-parameters only: a receiver level or a power reading taken
  // from it would be a number nobody measured.
  if (!MemoRange || !HoldsFileValues(MeasMode)) return false;
  TFixtParam network;
  // The values come where the channel's data stand, which the memory is compared with: at the
  // conversion's impedance while the conversion is on.
  if (const TRange* channel = Measurement ? Measurement->Range : nullptr) {
    network.LoadByExtension(path, channel->DataReferenceOhm(0), channel->DataReferenceOhm(1));
  } else {
    network.LoadByExtension(path);
  }
  if (!network.HoldsData()) return false;
  for (int i = 0, n = MemoRange->GetCount(); i < n; ++i) {
    const double f = frequencies_[Index(i)];
    const TSParams s = network.InterpolateAt(f);
    MemoRange->SetPointFrequency(i, f);
    MemoRange->SetPointValue(i, s.S11);
    // Outside the file's span the value is an extrapolation: shown, but no data.
    if (!network.Covers(f)) MemoRange->GetPoint(i)->Measured = false;
  }
  // The frequencies stay the ones of the snapshot (double precision).
  const std::vector<double> kept = frequencies_;
  TakeStoredPoints(false);
  frequencies_ = kept;
  Update();
  return true;
}

void TMemoryTrace::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  ini.WriteInteger(section, "Tag", Tag);
  ini.WriteInteger(section, "MeasMode", MeasMode);
  if (MemoRange) MemoRange->SaveState(ini, section);
  std::vector<uint8_t> stream;
  if (MemoRange) MemoRange->SavePoints(stream);
  ini.WriteBinaryStream(section, "RawData", stream);
}

void TMemoryTrace::CheckIni(const TCustomIniFile& ini, const std::string& section, bool complete) {
  std::string scratch;
  std::string_view text;
  if (!ini.ReadValueView(section, "RawData", scratch, text)) {
    if (complete) throw AbortWith("it is cut short: the section \"%1\" holds no \"%2\"", {section, "RawData"});
    return;
  }
  if (!AllHexDigits(text) || text.size() % (2 * TMemoRange::RecordSize) != 0) {
    throw AbortWith("the value \"%1\" of the section \"%2\" is not whole point records", {"RawData", section});
  }
  // A memory holds a point per point of the sweep it stored; the other sweeps' counts are their
  // tables', checked when the memory is taken.
  const size_t records = text.size() / (2 * TMemoRange::RecordSize);
  const int sweep = ini.ReadInteger(section, "SweepMode", TRange::Lin);
  const long long points = ini.ReadInteger(section, "NPoints", -1);
  const bool counted = sweep == TRange::Lin || sweep == TRange::Log;
  if (records > static_cast<size_t>(TMemoRange::MaxPoints)) {
    throw AbortWith("the section \"%1\" holds more than %2 points",
                    {section, IntToText(static_cast<long long>(TMemoRange::MaxPoints))});
  }
  if (complete && counted && points >= 0 && records != static_cast<size_t>(points)) {
    throw records == 1 ? AbortWith("the section \"%1\" holds 1 point where its sweep has %2", {section, IntToText(points)})
                       : AbortWith("the section \"%1\" holds %2 points where its sweep has %3",
                                   {section, IntToText(static_cast<long long>(records)), IntToText(points)});
  }
}

bool TMemoryTrace::LoadFromIni(const TCustomIniFile& ini, const std::string& section, bool update) {
  if (!MemoRange) return false;
  Tag = ini.ReadInteger(section, "Tag", 0);
  MeasMode = ini.ReadInteger(section, "MeasMode", 0);
  MemoRange->LoadState(ini, section);
  // The hex text is megabytes: it is looked at in place, not copied.
  std::string scratch;
  std::string_view text;
  ini.ReadValueView(section, "RawData", scratch, text);
  std::vector<uint8_t> stream;
  bool usable = tracecodes::IsMeasModeCode(MeasMode);
  // The reader stops at the first pair that is not hex: text that is not hex throughout gives
  // no points at all.
  if (usable && text.size() % 2 == 0 && ini.ReadBinaryStream(section, "RawData", stream) != text.size() / 2) {
    stream.clear();
  }
  stream.resize(stream.size() - stream.size() % TMemoRange::RecordSize);
  if (stream.size() / TMemoRange::RecordSize > static_cast<size_t>(TMemoRange::MaxPoints)) usable = false;
  for (size_t r = 0; usable && r < stream.size(); r += TMemoRange::RecordSize) {
    const float f = le::GetF32(stream.data() + r);
    const float level = le::GetF32(stream.data() + r + 4);
    const float phase = le::GetF32(stream.data() + r + 8);
    // A level of minus infinity is a point without data; anything else must be a number.
    if (!std::isfinite(f) || !std::isfinite(phase) || std::isnan(level) || level == INFINITY) usable = false;
  }
  if (usable) usable = MemoRange->LoadPoints(stream);
  if (!usable) {
    MemoRange->LoadPoints(std::span<const uint8_t>());
    TakeStoredPoints(false);
    return false;
  }
  const TRange* range = Measurement ? Measurement->Range : nullptr;
  TakeStoredPoints(range && MemoryMatchesChannel(*range, *MemoRange));
  if (update) Update();
  return true;
}
