/*
 * Keeps the traces of one channel window as container items, tracks which one is active, and tells
 * the window host to redraw and report changes after each edit. A trace created with this list as
 * its owner shows up at the end of the list, and deleting it removes it, so the add and delete
 * paths only fix up the active index and call Renumber to keep every TraceIndex equal to its
 * position. With marker coupling on, the traces' marker lists are copied into one another.
 * Settings and each trace's own section are persisted under the list's section.
 */
#include "traces/MeasureList.h"

#include "base/CustomIniFile.h"
#include "base/NumberText.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "traces/MarkerList.h"
#include "traces/Measurement.h"
#include "traces/TraceAnalysis.h"
#include "traces/TraceCodes.h"
#include "traces/TraceHost.h"

TMeasureList::TMeasureList(TFObject* owner, TTraceHost* host) : TFContainer(owner), host_(host) {}

TMeasureList::~TMeasureList() { Clear(); }

// Without a host there is no range, and Redraw and Notify below do nothing.
TRange* TMeasureList::GetRange() const { return host_ ? host_->GetRange() : nullptr; }

TMeasurement* TMeasureList::GetMeasurement(int i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  return static_cast<TMeasurement*>(GetItem(i));
}

TMeasurement* TMeasureList::GetActive() const { return GetMeasurement(ActiveMeasurement); }

void TMeasureList::Redraw() {
  if (host_) host_->RequestRedraw();
}

void TMeasureList::Notify(TFObject* sender) {
  // A null sender is reported as the list itself.
  if (host_) host_->Changed(sender ? sender : this);
}

void TMeasureList::Renumber() {
  for (int i = 0; i < GetCount(); ++i) GetMeasurement(i)->TraceIndex = i;
}

void TMeasureList::UpdatePowerMeterMode() {
  // Power-meter mode is on exactly while at least one trace measures power.
  if (TRange* range = GetRange()) range->SetPowerMeterMode(HasPowerTrace());
}

void TMeasureList::SetActive(int i) {
  // Choosing the already active trace does nothing, so no redraw or change event is raised.
  if (i < 0 || i >= GetCount() || i == ActiveMeasurement) return;
  ActiveMeasurement = i;
  Redraw();
  Notify(this);
}

void TMeasureList::AddMeasurement(int measMode, int format) {
  if (GetCount() >= MaxTraces) return;
  TMeasurement* trace = new TMeasurement(this, format, measMode);
  // The new trace already counts here, so with one trace before, the count is 2 and trace 1
  // becomes active.
  ActiveMeasurement = GetCount() - 1;
  Renumber();
  // This runs after Renumber, so the new trace's TraceIndex is already set.
  trace->CompleteConstruction(format);
  CoupleMarkers();
  UpdatePowerMeterMode();
  Redraw();
  Notify(this);
}

void TMeasureList::DeleteActiveMeasurement() {
  // A single remaining trace is kept.
  if (GetCount() < 2) return;
  TMeasurement* active = GetActive();
  if (!active) return;
  const int n = active->TraceIndex;
  // In hold mode a running sweep is stopped around the deletion and started again; a held
  // sweep stays held.
  const bool restart = ScannerModule && ScannerModule->TriggerMode == TScannerModule::Hold &&
                       ScannerModule->GetScanner().GetState() != TScanner::STOP;
  if (restart) ScannerModule->StopSweep();
  delete active;
  // The trace before the deleted one becomes active. Deleting trace 2 of four makes trace 1
  // active, and deleting trace 0 makes the former trace 1, now at index 0, active.
  ActiveMeasurement = n > 0 ? n - 1 : 0;
  // Keeps the index inside the shortened list.
  if (ActiveMeasurement >= GetCount()) ActiveMeasurement = GetCount() - 1;
  Renumber();
  if (restart) ScannerModule->StartSweep(0);
  UpdatePowerMeterMode();
  Redraw();
  Notify(this);
}

void TMeasureList::Reset() {
  Clear();
  MarkerCouple = false;
  FunctionDomainCouple = false;
  ActiveMeasurement = 0;
  AddMeasurement(tracecodes::S11, 16);
}

bool TMeasureList::HasPowerTrace() const {
  for (int i = 0; i < GetCount(); ++i) {
    if (GetMeasurement(i)->MeasMode == tracecodes::Power) return true;
  }
  return false;
}

void TMeasureList::SetMarkerCouple(bool on) {
  if (on == MarkerCouple) return;
  MarkerCouple = on;
  CoupleMarkers();
  // When coupling ends, a host marker align of 1 is switched to 2, and other values stay.
  if (!on && host_ && host_->GetMarkerAlign() == 1) host_->SetMarkerAlign(2);
  Redraw();
  Notify(this);
}

void TMeasureList::CoupleMarkers() {
  // Three passes: the active list is copied to every other list, each other list is then copied
  // into the active one, and the result goes back out to all others.
  if (!MarkerCouple) return;
  TMeasurement* active = GetActive();
  if (!active || !active->Markers) return;
  TMarkerList& a = *active->Markers;
  for (int i = 0; i < GetCount(); ++i) {
    TMarkerList* other = GetMeasurement(i)->Markers;
    if (other && other != &a) other->CopyMarkersFrom(a);
  }
  for (int i = 0; i < GetCount(); ++i) {
    TMarkerList* other = GetMeasurement(i)->Markers;
    if (other && other != &a) a.CopyMarkersFrom(*other);
  }
  for (int i = 0; i < GetCount(); ++i) {
    TMarkerList* other = GetMeasurement(i)->Markers;
    if (other && other != &a) other->CopyMarkersFrom(a);
  }
}

void TMeasureList::DeleteCoupledMarker(TMeasurement* trace, int tag) {
  if (!MarkerCouple || !trace || !trace->Markers) return;
  for (int i = 0; i < GetCount(); ++i) {
    TMeasurement* other = GetMeasurement(i);
    // Each other trace drops the tag, given the list it was deleted from.
    if (other != trace && other->Markers) other->Markers->DeleteMarkerTag(*trace->Markers, tag);
  }
}

void TMeasureList::SetFunctionDomainCouple(bool on) {
  if (on == FunctionDomainCouple) return;
  FunctionDomainCouple = on;
  // Turning the coupling off leaves the domains as they are.
  if (on) TTraceAnalysis::SyncFunctionDomain(*this);
}

void TMeasureList::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  ini.WriteInteger(section, "ActiveMeasurement", ActiveMeasurement);
  ini.WriteInteger(section, "CountMeasurement", GetCount());
  ini.WriteBool(section, "MarkerCouple", MarkerCouple);
  for (int i = 0; i < GetCount(); ++i) {
    GetMeasurement(i)->SaveToIni(ini, section + "Measurement" + IntToText(i));
  }
}

void TMeasureList::CheckIni(const TCustomIniFile& ini, const std::string& section, const std::string& layoutTrace) {
  // A stored count of 0 reads as 1 and 9 as 4, so the same sections are checked that LoadFromIni
  // would read.
  const int count = ClampToRange(ini.ReadInteger(section, "CountMeasurement", 1), 1, MaxTraces);
  for (int i = 0; i < count; ++i) TMeasurement::CheckIni(ini, section + "Measurement" + IntToText(i), layoutTrace);
}

void TMeasureList::LoadFromIni(const TCustomIniFile& ini, const std::string& section, bool updateMemories) {
  Clear();
  const int count = ClampToRange(ini.ReadInteger(section, "CountMeasurement", 1), 1, MaxTraces);
  const int active = ini.ReadInteger(section, "ActiveMeasurement", 0);
  MarkerCouple = ini.ReadBool(section, "MarkerCouple", false);
  for (int i = 0; i < count; ++i) {
    // Each trace starts with default settings that its stored section then overwrites. Its index
    // is set before loading.
    TMeasurement* trace = new TMeasurement(this, 16, tracecodes::S11);
    trace->TraceIndex = i;
    trace->LoadFromIni(ini, section + "Measurement" + IntToText(i), updateMemories);
  }
  // The stored active index is clamped to the traces actually loaded.
  ActiveMeasurement = ClampToRange(active, 0, GetCount() - 1);
}
