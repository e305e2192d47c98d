/*
 * Keeps a trace's memories in a container, where the list's own operations create at most one
 * memory and a state load reads at most one. StoreData, LoadFromTouchstone and Clear end in
 * Changed, which invalidates the trace's memory cache, recalculates while data math is on, redraws
 * and notifies. The ini load only invalidates the cache. Each memory is saved in its own section
 * named after the trace's, and CheckIni tests those sections before LoadFromIni reads them.
 */
#include "traces/MemoryList.h"

#include "base/CustomIniFile.h"
#include "base/EAbort.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "traces/Measurement.h"
#include "traces/MemoryTrace.h"
#include "traces/TraceCodes.h"
#include "model/Services.h"

// A null trace is allowed, but StoreData and LoadFromTouchstone then create nothing, and Changed
// does nothing.
TMemoryList::TMemoryList(TMeasurement* trace) : TFContainer(trace), trace_(trace) {}

// The qualified base call skips the Clear override, so no Changed, recalculation, redraw or event
// runs during destruction.
TMemoryList::~TMemoryList() { TFContainer::Clear(); }

TMemoryTrace* TMemoryList::GetMemory(int i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  return static_cast<TMemoryTrace*>(GetItem(i));
}

// An ActiveMemory outside the list, such as 0 with no memories, gives null.
TMemoryTrace* TMemoryList::GetActiveMemory() const { return GetMemory(ActiveMemory); }

void TMemoryList::Changed() {
  if (!trace_) return;
  trace_->InvalidateMemoryCache();
  // Data math against a memory that changed or went away must not stay on screen: the
  // recalculation redoes it, or switches it off when the memory no longer serves.
  if (trace_->DataMath != tracecodes::Off) trace_->Recalculate();
  trace_->Redraw();
  trace_->Notify(this);
}

// The new memory is reached only through the list, which is its owner. ActiveMemory then points at
// the last item, which is 0 when the list was empty.
bool TMemoryList::StoreData() {
  if (GetCount() > 0 || !trace_) return false;
  new TMemoryTrace(this, trace_);
  ActiveMemory = GetCount() - 1;
  for (int i = 0; i < GetCount(); ++i) GetMemory(i)->Tag = i;
  Changed();
  return true;
}

bool TMemoryList::LoadFromTouchstone(const std::string& path) {
  if (GetCount() > 0 || !trace_) return false;
  TMemoryTrace* memory = new TMemoryTrace(this, trace_);
  // A failed memory is deleted, and the list is empty again. Only the cache is invalidated: no
  // recalculation, redraw or event follows.
  if (!memory->LoadFromFixtureFile(path)) {
    delete memory;
    trace_->InvalidateMemoryCache();
    return false;
  }
  ActiveMemory = GetCount() - 1;
  for (int i = 0; i < GetCount(); ++i) GetMemory(i)->Tag = i;
  Changed();
  return true;
}

void TMemoryList::Clear() {
  // ActiveMemory returns to 0 before Changed, so the recalculation sees a list with no memories.
  TFContainer::Clear();
  ActiveMemory = 0;
  Changed();
}

void TMemoryList::UpdateAll() {
  for (int i = 0; i < GetCount(); ++i) GetMemory(i)->Update();
}

void TMemoryList::SaveToIni(TCustomIniFile& ini, const std::string& section) const {
  ini.WriteInteger(section, "TraceCount", GetCount());
  ini.WriteInteger(section, "ActiveMemory", ActiveMemory);
  // With section "S" the memories go to "SMemoryTrace0" and onward, the names that CheckIni and
  // LoadFromIni rebuild.
  for (int i = 0; i < GetCount(); ++i) GetMemory(i)->SaveToIni(ini, section + "MemoryTrace" + IntToText(i));
}

void TMemoryList::CheckIni(const TCustomIniFile& ini, const std::string& section, bool complete) {
  // A TraceCount of 5 checks only MemoryTrace0, and a negative count checks none.
  const int count = ClampToRange(ini.ReadInteger(section, "TraceCount", 0), 0, 1);
  for (int i = 0; i < count; ++i) {
    const std::string memory = section + "MemoryTrace" + IntToText(i);
    if (!ini.SectionExists(memory)) throw AbortWith("it is cut short: it holds no section \"%1\"", {memory});
    TMemoryTrace::CheckIni(ini, memory, complete);
  }
}

void TMemoryList::LoadFromIni(const TCustomIniFile& ini, const std::string& section, bool update) {
  const int count = ClampToRange(ini.ReadInteger(section, "TraceCount", 0), 0, 1);
  // ActiveMemory is read before clearing and fitted to the memories that actually load.
  const int active = ini.ReadInteger(section, "ActiveMemory", 0);
  TFContainer::Clear();
  for (int i = 0; i < count && trace_; ++i) {
    TMemoryTrace* memory = new TMemoryTrace(this, trace_, TMemoryTrace::TForLoading{});
    // A memory whose points are not usable is deleted, so the list can end up empty even when
    // TraceCount is 1.
    if (!memory->LoadFromIni(ini, section + "MemoryTrace" + IntToText(i), update)) delete memory;
  }
  // A stored ActiveMemory of 3 with one memory becomes 0, and no memories also give 0.
  ActiveMemory = GetCount() > 0 ? ClampToRange(active, 0, GetCount() - 1) : 0;
  if (trace_) trace_->InvalidateMemoryCache();
}
