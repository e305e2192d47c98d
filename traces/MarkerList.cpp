/*
 * Owns a trace's markers as children of a container. Numbered markers carry tags 0 to count-1,
 * kept contiguous by renumbering after each deletion; the reference carries ReferenceTag and is
 * counted apart. Changes flow through Changed or RedrawAndNotify to the trace adapter, which may
 * couple the markers of other lists, and a counter shared by all lists keeps that coupling from
 * nesting. The list also holds the analysis settings whose ends are marker tags, the table's place
 * as percents of its area, INI persistence, and bandwidth and filter readouts cached against
 * analysisGeneration_ and the trace's DataVersion.
 */
#include "traces/MarkerList.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/CustomIniFile.h"
#include "base/EAbort.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "traces/KeywordPrefix.h"
#include "traces/Marker.h"
#include "traces/MarkerTrace.h"
#include "traces/TraceSearch.h"
#include "traces/TraceStatistics.h"
#include "model/Services.h"

namespace {

// Coupling copies positions between lists; while it runs no list starts another round.
int g_couplingDepth = 0;

// While any guard lives, Changed, AddMarker and SetReferenceEnabled skip CoupleMarkers; the
// destructor lowers the count even when the coupled code throws.
class TCouplingGuard {
 public:
  TCouplingGuard() { ++g_couplingDepth; }
  ~TCouplingGuard() { --g_couplingDepth; }
  TCouplingGuard(const TCouplingGuard&) = delete;
  TCouplingGuard& operator=(const TCouplingGuard&) = delete;
};

// Pixel positions read from a file are kept within a range that no screen exceeds, so the
// arithmetic on them cannot overflow.
constexpr int kMaxPixel = 1000000;

}  // namespace

// trace_ may be null; every use below checks it, and such a list neither couples nor redraws.
TMarkerList::TMarkerList(TFObject* owner, IMarkerTrace* trace) : TFContainer(owner), trace_(trace) {}

TMarkerList::~TMarkerList() {
  // The markers read the trace adapter while they go; delete them before it.
  Clear();
}

TMarker* TMarkerList::GetMarker(int i) const { return static_cast<TMarker*>(GetItem(i)); }

// Falls back to the last child when no tag matches, so a caller that needs the exact marker checks
// MarkerExists first, as the statistics and filter readouts do.
TMarker* TMarkerList::FindMarker(int tag) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetMarker(i)->Tag == tag) return GetMarker(i);
  return GetCount() > 0 ? GetMarker(GetCount() - 1) : nullptr;
}

TMarker* TMarkerList::GetReferenceMarker() const { return FindMarker(TMarker::ReferenceTag); }

// Relies on the numbered tags being contiguous: with three markers, tags 0, 1 and 2 exist and 3
// does not. The reference exists only while it is enabled.
bool TMarkerList::MarkerExists(int tag) const {
  if (tag == TMarker::ReferenceTag) return EnableReference;
  return tag >= 0 && tag < GetMarkerCount();
}

int TMarkerList::GetMarkerCount() const {
  int n = 0;
  for (int i = 0; i < GetCount(); ++i)
    if (!GetMarker(i)->IsReference()) ++n;
  return n;
}

void TMarkerList::RedrawAndNotify() {
  if (trace_) trace_->RedrawAndNotify(this);
}

// Coupling runs only at the outermost change; a change made by the coupling itself still redraws
// and notifies.
void TMarkerList::Changed() {
  if (g_couplingDepth == 0 && trace_) {
    TCouplingGuard guard;
    trace_->CoupleMarkers();
  }
  RedrawAndNotify();
}

// The new marker takes the next free tag, becomes active and registers with this list as its
// owner. Returns false once MaxMarkers numbered markers exist.
bool TMarkerList::AddMarker() {
  const int count = GetMarkerCount();
  if (count >= MaxMarkers) return false;
  new TMarker(this, count);
  ActiveMarker = count;
  if (g_couplingDepth == 0 && trace_) {
    TCouplingGuard guard;
    trace_->CoupleMarkers();
  }
  RedrawAndNotify();
  return true;
}

bool TMarkerList::RangeValid(int a, int b) const { return a != b && MarkerExists(a) && MarkerExists(b); }

// Example: deleting tag 1 of 0, 1 and 2 leaves a count of two, so a StatStop of 2 switches the
// statistics range off, and the old tag 2 is renumbered 1 in child order.
void TMarkerList::AfterDeletion() {
  if (!MarkerExists(StatStart) || !MarkerExists(StatStop)) StatRange = false;
  if (!MarkerExists(FlatnessStart) || !MarkerExists(FlatnessStop)) Flatness = false;
  int tag = 0;
  for (int i = 0; i < GetCount(); ++i)
    if (!GetMarker(i)->IsReference()) GetMarker(i)->Tag = tag++;
}

// Walks from the end so that a deletion does not shift the children still to visit.
void TMarkerList::DeleteReference() {
  for (int i = GetCount() - 1; i >= 0; --i)
    if (GetMarker(i)->IsReference()) delete GetMarker(i);
  EnableReference = false;
}

void TMarkerList::DeleteActiveMarker() {
  // The active tag is stored unchecked: one that names no marker deletes nothing (the lookup
  // would fall back to the last marker, which nobody chose).
  if (!MarkerExists(ActiveMarker)) return;
  TMarker* m = GetActiveMarker();
  if (m == nullptr) return;
  // The tag is saved before deletion, because the coupled lists delete by it after m is gone.
  const int t = m->Tag;
  if (m->IsReference()) {
    // SetReferenceEnabled deletes the reference and redraws on its own. The active marker then
    // falls to the last numbered one, or to -1 when none is left.
    SetReferenceEnabled(false);
    ActiveMarker = GetMarkerCount() - 1;
  } else {
    delete m;
    // Active moves to the previous tag: deleting active 2 of 0 to 3 makes 1 active, and the old 3
    // becomes 2 in AfterDeletion.
    if (ActiveMarker > 0) --ActiveMarker;
  }
  AfterDeletion();
  if (trace_) trace_->DeleteCoupledMarker(t);
  // IsPassbandValid includes RFFilterStats itself, so this can only switch filter statistics off,
  // when a passband end is gone.
  RFFilterStats = IsPassbandValid();
  RedrawAndNotify();
}

// Switches the analyses and the trace's marker coupling off first, then deletes the numbered
// markers from the highest tag down and the reference last.
void TMarkerList::DeleteAllMarkers() {
  SetStatRange(false);
  SetFlatness(false);
  RFFilterStats = false;
  if (trace_) trace_->SetMarkerCouple(false);
  for (int tag = GetMarkerCount() - 1; tag >= 0; --tag) {
    for (int i = GetCount() - 1; i >= 0; --i)
      if (GetMarker(i)->Tag == tag) {
        delete GetMarker(i);
        break;
      }
  }
  ActiveMarker = 0;
  DeleteReference();
  Clear();  // anything left that broke the numbering
  RedrawAndNotify();
}

// The tag is stored unchecked; DeleteActiveMarker and the tag lookups cope with a tag that names
// no marker.
void TMarkerList::SetActiveMarker(int tag) {
  if (tag == ActiveMarker) return;
  ActiveMarker = tag;
  RedrawAndNotify();
}

// Turning on creates the reference and makes it active. Turning off deletes it, tells the coupled
// lists, and moves the active marker to the last numbered one if the reference was active.
void TMarkerList::SetReferenceEnabled(bool on) {
  if (on == EnableReference) return;
  if (on) {
    new TMarker(this, TMarker::ReferenceTag);
    EnableReference = true;
    ActiveMarker = TMarker::ReferenceTag;
  } else {
    DeleteReference();
    if (trace_) trace_->DeleteCoupledMarker(TMarker::ReferenceTag);
    if (ActiveMarker == TMarker::ReferenceTag) ActiveMarker = GetMarkerCount() - 1;
  }
  if (g_couplingDepth == 0 && trace_) {
    TCouplingGuard guard;
    trace_->CoupleMarkers();
  }
  RFFilterStats = IsPassbandValid();
  RedrawAndNotify();
}

// Raising the generation invalidates the cached bandwidth and filter readouts; RefreshMarkers
// alone keeps them.
void TMarkerList::UpdateMarkers() {
  ++analysisGeneration_;
  RefreshMarkers();
}

// The reference is updated first and the numbered markers next, in tag order. Statistics and
// flatness come last because they read the markers' updated Arguments.
void TMarkerList::RefreshMarkers() {
  if (EnableReference) {
    for (int i = 0; i < GetCount(); ++i)
      if (GetMarker(i)->IsReference()) GetMarker(i)->Update();
  }
  const int count = GetMarkerCount();
  for (int tag = 0; tag < count; ++tag) {
    for (int i = 0; i < GetCount(); ++i)
      if (GetMarker(i)->Tag == tag) {
        GetMarker(i)->Update();
        break;
      }
  }
  ComputeStatistics();
  ComputeFlatness();
}

// Copies positions quietly under a guard, so no coupling round starts and nothing is redrawn here;
// lists of a different distance-to-fault kind are skipped. A missing reference or numbered marker
// is created, up to MaxMarkers, and markers are matched by tag.
void TMarkerList::CopyMarkersFrom(const TMarkerList& source) {
  if (&source == this || !trace_ || !source.trace_) return;
  if (trace_->IsDistanceToFault() != source.trace_->IsDistanceToFault()) return;
  TCouplingGuard guard;
  if (source.EnableReference) {
    TMarker* ref = nullptr;
    for (int i = 0; i < GetCount(); ++i)
      if (GetMarker(i)->IsReference()) ref = GetMarker(i);
    if (!ref) ref = new TMarker(this, TMarker::ReferenceTag);
    EnableReference = true;
    for (int i = 0; i < source.GetCount(); ++i)
      if (source.GetMarker(i)->IsReference()) ref->CopyPosition(*source.GetMarker(i));
  }
  for (int i = 0; i < source.GetCount(); ++i) {
    const TMarker* s = source.GetMarker(i);
    if (s->IsReference()) continue;
    TMarker* m = nullptr;
    for (int j = 0; j < GetCount(); ++j)
      if (GetMarker(j)->Tag == s->Tag) m = GetMarker(j);
    if (!m) {
      if (GetMarkerCount() >= MaxMarkers) continue;
      m = new TMarker(this, GetMarkerCount());
    }
    m->CopyPosition(*s);
  }
}

// Acts only when this list's own trace couples markers. Unlike DeleteActiveMarker, it neither
// calls back to the coupled lists nor redraws.
void TMarkerList::DeleteMarkerTag(const TMarkerList& source, int tag) {
  if (&source == this || !trace_ || !trace_->MarkerCouple()) return;
  if (source.trace_ && trace_->IsDistanceToFault() != source.trace_->IsDistanceToFault()) return;
  if (tag == TMarker::ReferenceTag) {
    if (!EnableReference) return;
    DeleteReference();
    if (ActiveMarker == TMarker::ReferenceTag) ActiveMarker = GetMarkerCount() - 1;
  } else {
    if (tag < 0 || tag >= GetMarkerCount()) return;
    for (int i = GetCount() - 1; i >= 0; --i)
      if (GetMarker(i)->Tag == tag) {
        delete GetMarker(i);
        break;
      }
    if (ActiveMarker == tag && ActiveMarker > 0) --ActiveMarker;
  }
  AfterDeletion();
  RFFilterStats = IsPassbandValid();
}

// ---------------------------------------------------------------------------------------------
// Table position

namespace {

// Where the table of the given size starts when placed at percent of the free room of the area
// (start and size along one axis), rounded to a pixel.
int TableStart(int percent, int areaStart, int areaSize, int size) {
  // Example: percent 50, an area starting at 10 and 200 wide, and a table 50 wide give 0.5·150 +
  // 10 + 0.5 = 85.5, truncated to 85.
  return static_cast<int>(std::trunc(percent * 0.01 * (areaSize - size) + areaStart + 0.5));
}

}  // namespace

// The table keeps its width and only moves; without a trace, only the percent is stored.
void TMarkerList::SetBoundsLeft(int percent) {
  percent = ClampToRange(percent, 0, 100);
  if (percent == BoundsLeft) return;
  BoundsLeft = percent;
  if (trace_) {
    const TScreenRect area = trace_->GetMarkerTableArea();
    const int w = TableRect.Width();
    TableRect.Left = TableStart(percent, area.Left, area.Width(), w);
    TableRect.Right = TableRect.Left + w;
  }
  RedrawAndNotify();
}

void TMarkerList::SetBoundsTop(int percent) {
  percent = ClampToRange(percent, 0, 100);
  if (percent == BoundsTop) return;
  BoundsTop = percent;
  if (trace_) {
    const TScreenRect area = trace_->GetMarkerTableArea();
    const int h = TableRect.Height();
    TableRect.Top = TableStart(percent, area.Top, area.Height(), h);
    TableRect.Bottom = TableRect.Top + h;
  }
  RedrawAndNotify();
}

namespace {

// Inverse of TableStart: an offset of 75 in a room of 150 gives 50. Zero room gives 0, and results
// are held to 0 to 100.
int PercentOf(int offset, int room) {
  if (room == 0) return 0;
  const double p = std::trunc(static_cast<double>(offset) / room * 100.0 + 0.5);
  return static_cast<int>(ClampToRange(p, 0.0, 100.0));
}

}  // namespace

int TMarkerList::GetBoundsLeftFromTable() const {
  if (!trace_) return 0;
  const TScreenRect area = trace_->GetMarkerTableArea();
  return PercentOf(TableRect.Left - area.Left, area.Width() - TableRect.Width());
}

int TMarkerList::GetBoundsTopFromTable() const {
  if (!trace_) return 0;
  const TScreenRect area = trace_->GetMarkerTableArea();
  return PercentOf(TableRect.Top - area.Top, area.Height() - TableRect.Height());
}

// Notifies without a redraw when the table's place, read back as percents, differs from the stored
// BoundsLeft or BoundsTop.
void TMarkerList::CheckTableMoved() {
  if (GetBoundsLeftFromTable() == BoundsLeft && GetBoundsTopFromTable() == BoundsTop) return;
  if (trace_) trace_->Notify(this);
}

// ---------------------------------------------------------------------------------------------
// Analysis settings

void TMarkerList::SetStatistics(bool on) {
  if (on == Statistics) return;
  Statistics = on;
  RedrawAndNotify();
}

void TMarkerList::SetStatRange(bool on) {
  // A range whose ends are equal or missing cannot be switched on; such a request then acts as
  // off.
  if (on && !RangeValid(StatStart, StatStop)) on = false;
  if (on == StatRange) return;
  StatRange = on;
  RedrawAndNotify();
}

// start and stop refer to the same fields as end, so the validity test already sees the new tag.
// An invalid range switches its readout off, but the tag is kept.
void TMarkerList::MoveRangeEnd(int& end, int tag, const int& start, const int& stop, bool& readout) {
  if (tag == end) return;
  end = tag;
  if (!RangeValid(start, stop)) readout = false;
  RedrawAndNotify();
}

void TMarkerList::SetStatStart(int tag) { MoveRangeEnd(StatStart, tag, StatStart, StatStop, StatRange); }

void TMarkerList::SetStatStop(int tag) { MoveRangeEnd(StatStop, tag, StatStart, StatStop, StatRange); }

void TMarkerList::SetFlatness(bool on) {
  if (on && !RangeValid(FlatnessStart, FlatnessStop)) on = false;
  if (on == Flatness) return;
  Flatness = on;
  RedrawAndNotify();
}

void TMarkerList::SetFlatnessStart(int tag) {
  MoveRangeEnd(FlatnessStart, tag, FlatnessStart, FlatnessStop, Flatness);
}

void TMarkerList::SetFlatnessStop(int tag) { MoveRangeEnd(FlatnessStop, tag, FlatnessStart, FlatnessStop, Flatness); }

void TMarkerList::SetBandwidthSearch(bool on) {
  if (on == BandwidthSearch) return;
  BandwidthSearch = on;
  RedrawAndNotify();
}

void TMarkerList::SetBandwidthType(int type) {
  if (type == BandwidthType) return;
  BandwidthType = type;
  RedrawAndNotify();
}

void TMarkerList::SetBandwidthRef(int ref) {
  if (ref == BandwidthRef) return;
  BandwidthRef = ref;
  RedrawAndNotify();
}

void TMarkerList::SetBandwidthValue(double value) {
  if (!std::isfinite(value) || value == BandwidthValue) return;
  BandwidthValue = value;
  RedrawAndNotify();
}

void TMarkerList::SetRFFilterStats(bool on) {
  if (on == RFFilterStats) return;
  // Switching on needs both passband markers; a refused request still redraws.
  if (!on || (MarkerExists(PassbandStart) && MarkerExists(PassbandStop))) RFFilterStats = on;
  RedrawAndNotify();
}

void TMarkerList::SetPassbandStart(int tag) {
  if (tag == PassbandStart) return;
  PassbandStart = tag;
  RFFilterStats = IsPassbandValid();
  RedrawAndNotify();
}

void TMarkerList::SetPassbandStop(int tag) {
  if (tag == PassbandStop) return;
  PassbandStop = tag;
  RFFilterStats = IsPassbandValid();
  RedrawAndNotify();
}

void TMarkerList::SetStopbandStart(int tag) {
  if (tag == StopbandStart) return;
  StopbandStart = tag;
  RedrawAndNotify();
}

void TMarkerList::SetStopbandStop(int tag) {
  if (tag == StopbandStop) return;
  StopbandStop = tag;
  RedrawAndNotify();
}

// Both validity tests require the filter statistics switch itself to be on.
bool TMarkerList::IsPassbandValid() const {
  return RFFilterStats && MarkerExists(PassbandStart) && MarkerExists(PassbandStop);
}

bool TMarkerList::IsStopbandValid() const {
  return RFFilterStats && MarkerExists(StopbandStart) && MarkerExists(StopbandStop);
}

// Any type other than 0 reads as NOTC, and any text that does not start with BPAS selects type 1.
std::string TMarkerList::GetBandwidthTypeText() const { return BandwidthType == 0 ? "BPAS" : "NOTC"; }

void TMarkerList::SetBandwidthTypeText(const std::string& text) {
  SetBandwidthType(StartsWithKeyword(text, "BPAS") ? 0 : 1);
}

std::string TMarkerList::GetBandwidthRefText() const { return BandwidthRef == 0 ? "MAX" : "MARK"; }

// Any text that does not start with MAX selects reference 1, the marker.
void TMarkerList::SetBandwidthRefText(const std::string& text) {
  SetBandwidthRef(StartsWithKeyword(text, "MAX") ? 0 : 1);
}

// ---------------------------------------------------------------------------------------------
// Analysis readouts

bool TMarkerList::StatisticsNow(TStatisticsResult& r) const {
  // r is reset first, so an early false return leaves it at its defaults.
  r = TStatisticsResult{};
  if (!trace_ || trace_->PointCount() == 0) return false;
  // A range whose markers are gone is switched off as they go: the whole trace is read then.
  if (StatRange && MarkerExists(StatStart) && MarkerExists(StatStop)) {
    return TTraceStatistics::Range(*trace_, FindMarker(StatStart)->Argument, FindMarker(StatStop)->Argument, r);
  }
  return TTraceStatistics::WholeTrace(*trace_, r);
}

// The early returns keep the previous readouts, including StatHoldsData; the count rises only when
// the statistics are actually computed.
void TMarkerList::ComputeStatistics() {
  if (!Statistics || !trace_ || trace_->PointCount() == 0) return;
  if (StatRange && (!MarkerExists(StatStart) || !MarkerExists(StatStop))) return;
  ++ReadoutCounts.Statistics;
  TStatisticsResult r;
  StatHoldsData = StatisticsNow(r);
  StatMean = r.Mean;
  StatDeviation = r.Deviation;
  StatPeakToPeak = r.PeakToPeak();
}

void TMarkerList::ComputeFlatness() {
  if (!Flatness || !trace_ || trace_->PointCount() == 0) return;
  if (!MarkerExists(FlatnessStart) || !MarkerExists(FlatnessStop)) return;
  ++ReadoutCounts.Flatness;
  TFlatnessResult r;
  FlatnessHoldsData =
      TTraceStatistics::Flatness(*trace_, FindMarker(FlatnessStart)->Argument, FindMarker(FlatnessStop)->Argument, r);
  FlatnessGain = r.Gain;
  FlatnessSlope = r.Slope;
  FlatnessPosDeviation = r.PosDeviation;
  FlatnessNegDeviation = r.NegDeviation;
}

// ---------------------------------------------------------------------------------------------
// Persistence

void TMarkerList::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  // Numbered markers go to the section name plus Marker0, Marker1 and so on, in tag order, and the
  // reference goes to Marker15.
  ini.WriteInteger(section, "ActiveMarker", ActiveMarker);
  const int count = GetMarkerCount();
  ini.WriteInteger(section, "CountMarker", count);
  for (int tag = 0; tag < count; ++tag) {
    for (int i = 0; i < GetCount(); ++i)
      if (GetMarker(i)->Tag == tag) GetMarker(i)->SaveToIni(ini, section + "Marker" + IntToText(tag));
  }
  ini.WriteBool(section, "EnableReference", EnableReference);
  if (EnableReference) {
    for (int i = 0; i < GetCount(); ++i)
      if (GetMarker(i)->IsReference()) GetMarker(i)->SaveToIni(ini, section + "Marker" + "15");
  }
  // The keys named BoundsLeft and BoundsTop hold the table's pixel corner, not the percent fields.
  ini.WriteInteger(section, "BoundsLeft", TableRect.Left);
  ini.WriteInteger(section, "BoundsTop", TableRect.Top);
  ini.WriteBool(section, "Statistics", Statistics);
  ini.WriteBool(section, "StatRange", StatRange);
  ini.WriteInteger(section, "StatStart", StatStart);
  ini.WriteInteger(section, "StatStop", StatStop);
  ini.WriteBool(section, "Flatness", Flatness);
  ini.WriteInteger(section, "FlatnessStart", FlatnessStart);
  ini.WriteInteger(section, "FlatnessStop", FlatnessStop);
  ini.WriteBool(section, "BandwidthSearch", BandwidthSearch);
  ini.WriteInteger(section, "BandwidthType", BandwidthType);
  ini.WriteInteger(section, "BandwidthRef", BandwidthRef);
  ini.WriteFloat(section, "BandwidthValue", BandwidthValue);
  ini.WriteBool(section, "RFFilterStats", RFFilterStats);
  ini.WriteInteger(section, "PassbandStart", PassbandStart);
  ini.WriteInteger(section, "PassbandStop", PassbandStop);
  ini.WriteInteger(section, "StopbandStart", StopbandStart);
  ini.WriteInteger(section, "StopbandStop", StopbandStop);
}

// Before a load, checks that every marker section the list section announces exists, and, with
// complete, that each holds the last key SaveToIni writes. Throws, naming the first section that
// fails.
void TMarkerList::CheckIni(const TCustomIniFile& ini, const std::string& section, bool complete) {
  std::vector<std::string> markers;
  const int count = ClampToRange(ini.ReadInteger(section, "CountMarker", 0), 0, MaxMarkers);
  for (int tag = 0; tag < count; ++tag) markers.push_back(section + "Marker" + IntToText(tag));
  if (ini.ReadBool(section, "EnableReference", false)) markers.push_back(section + "Marker" + "15");
  for (const std::string& marker : markers) {
    if (!ini.SectionExists(marker)) throw AbortWith("it is cut short: it holds no section \"%1\"", {marker});
    if (complete && !TMarker::HoldsLastKey(ini, marker)) {
      throw AbortWith("it is cut short: the section \"%1\" is not whole", {marker});
    }
  }
}

void TMarkerList::LoadFromIni(const TCustomIniFile& ini, const std::string& section) {
  // Clear drops all markers, the reference included, so EnableReference is reset with it.
  Clear();
  EnableReference = false;
  const int count = ClampToRange(ini.ReadInteger(section, "CountMarker", 0), 0, MaxMarkers);
  for (int tag = 0; tag < count; ++tag) {
    // Each marker is built at the current trace and then overwritten from its section; its tag
    // comes from the loop, not from the file.
    TMarker* m = new TMarker(this, tag);
    m->LoadFromIni(ini, section + "Marker" + IntToText(tag));
  }
  // The table keeps its current size; only its corner is read, within plus or minus kMaxPixel.
  const int w = TableRect.Width();
  const int h = TableRect.Height();
  TableRect.Left = ClampToRange(ini.ReadInteger(section, "BoundsLeft", 0), -kMaxPixel, kMaxPixel);
  TableRect.Top = ClampToRange(ini.ReadInteger(section, "BoundsTop", 0), -kMaxPixel, kMaxPixel);
  TableRect.Right = TableRect.Left + w;
  TableRect.Bottom = TableRect.Top + h;
  Statistics = ini.ReadBool(section, "Statistics", false);
  StatRange = ini.ReadBool(section, "StatRange", false);
  // Range and passband tags are read unchecked; the validity checks after the reference is created
  // switch off any analysis whose marker tags do not exist.
  StatStart = ini.ReadInteger(section, "StatStart", 0);
  StatStop = ini.ReadInteger(section, "StatStop", 1);
  Flatness = ini.ReadBool(section, "Flatness", false);
  FlatnessStart = ini.ReadInteger(section, "FlatnessStart", 0);
  FlatnessStop = ini.ReadInteger(section, "FlatnessStop", 1);
  BandwidthSearch = ini.ReadBool(section, "BandwidthSearch", false);
  BandwidthType = ClampToRange(ini.ReadInteger(section, "BandwidthType", 0), 0, 1);
  BandwidthRef = ClampToRange(ini.ReadInteger(section, "BandwidthRef", 0), 0, 1);
  BandwidthValue = ini.ReadFloat(section, "BandwidthValue", -3.0);
  if (!std::isfinite(BandwidthValue)) BandwidthValue = -3.0;
  RFFilterStats = ini.ReadBool(section, "RFFilterStats", false);
  PassbandStart = ini.ReadInteger(section, "PassbandStart", 0);
  PassbandStop = ini.ReadInteger(section, "PassbandStop", 1);
  StopbandStart = ini.ReadInteger(section, "StopbandStart", 2);
  StopbandStop = ini.ReadInteger(section, "StopbandStop", 3);
  ActiveMarker = ini.ReadInteger(section, "ActiveMarker", 0);
  // The reference is created last, so the active-marker and range checks below see it.
  if (ini.ReadBool(section, "EnableReference", false)) {
    TMarker* ref = new TMarker(this, TMarker::ReferenceTag);
    EnableReference = true;
    ref->LoadFromIni(ini, section + "Marker" + "15");
  }
  // A stored active tag that names no marker: the first marker, or the reference when it is
  // the only one.
  if (!MarkerExists(ActiveMarker)) ActiveMarker = GetMarkerCount() == 0 && EnableReference ? TMarker::ReferenceTag : 0;
  if (!RangeValid(StatStart, StatStop)) StatRange = false;
  if (!RangeValid(FlatnessStart, FlatnessStop)) Flatness = false;
  RFFilterStats = IsPassbandValid();
  // Bumps the generation so the cached readouts recompute; no redraw or notify is sent from here.
  ++analysisGeneration_;
}

// ---------------------------------------------------------------------------------------------
// Cached readouts of the marker table

TBandResult TMarkerList::ComputeBandwidth() const {
  if (!trace_ || trace_->PointCount() == 0) return {};
  // A marker reference needs at least one marker; an empty TBandResult is returned otherwise.
  if (BandwidthRef == 1 && GetCount() == 0) return {};
  TBandResult r;
  double x = 0.0;
  bool haveRef = true;
  if (BandwidthRef == 1) {
    x = trace_->StimulusAtPosition(GetActiveMarker()->RelativeX);
  } else {
    double position = 0.0;
    // A failed maximum search returns an empty result rather than one around position 0.
    haveRef = TTraceSearch::FindExtremum(*trace_, true, trace_->FirstStimulus(), trace_->LastStimulus(), position);
    x = trace_->StimulusAtPosition(position);
  }
  if (haveRef) {
    const double level = std::fabs(BandwidthValue);
    r = BandwidthType == 0 ? TTraceStatistics::Passband(*trace_, x, level) : TTraceStatistics::Notch(*trace_, x, level);
  }
  return r;
}

// The result is reused while the generation, data version, type, reference, level and reference
// position all equal those of the last computation. refPosition is 0 for a maximum reference,
// which then depends only on the data.
TBandResult TMarkerList::SearchBandwidth() {
  if (!BandwidthSearch || !trace_ || trace_->PointCount() == 0) return {};
  if (BandwidthRef == 1 && GetCount() == 0) return {};
  // Counted on every call that passes the checks, whether the result is cached or not.
  ++ReadoutCounts.Bandwidth;
  const double refPosition = BandwidthRef == 1 ? GetActiveMarker()->RelativeX : 0.0;
  TBandCache& c = bandCache_;
  const unsigned long long version = trace_->DataVersion();
  if (c.Generation == analysisGeneration_ && c.DataVersion == version && c.Search && c.Type == BandwidthType &&
      c.Ref == BandwidthRef && c.Level == BandwidthValue && c.RefPosition == refPosition)
    return c.Result;
  const TBandResult r = ComputeBandwidth();
  c.Generation = analysisGeneration_;
  c.DataVersion = version;
  c.Search = true;
  c.Type = BandwidthType;
  c.Ref = BandwidthRef;
  c.Level = BandwidthValue;
  c.RefPosition = refPosition;
  c.Result = r;
  return r;
}

// Orders each pair of band ends, so markers set in either order give the same range. Without a
// stopband both its ends are 0, which keeps the cache comparison stable.
TFilterResult TMarkerList::ComputeFilterStatistics() {
  if (!IsPassbandValid() || !trace_ || trace_->PointCount() == 0) return {};
  // Counted even when the cached result is returned.
  ++ReadoutCounts.Filter;
  double p1 = FindMarker(PassbandStart)->Argument;
  double p2 = FindMarker(PassbandStop)->Argument;
  if (p2 < p1) std::swap(p1, p2);
  const bool stopband = IsStopbandValid();
  double q1 = 0.0;
  double q2 = 0.0;
  if (stopband) {
    q1 = FindMarker(StopbandStart)->Argument;
    q2 = FindMarker(StopbandStop)->Argument;
    if (q2 < q1) std::swap(q1, q2);
  }
  TFilterCache& c = filterCache_;
  const unsigned long long version = trace_->DataVersion();
  if (c.Generation == analysisGeneration_ && c.DataVersion == version && c.P1 == p1 && c.P2 == p2 && c.Q1 == q1 && c.Q2 == q2 &&
      c.Stopband == stopband)
    return c.Result;
  c.Generation = analysisGeneration_;
  c.DataVersion = version;
  c.P1 = p1;
  c.P2 = p2;
  c.Q1 = q1;
  c.Q2 = q2;
  c.Stopband = stopband;
  c.Result = TTraceStatistics::Filter(*trace_, p1, p2, q1, q2, stopband);
  return c.Result;
}
