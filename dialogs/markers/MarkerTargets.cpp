/*
 * Resolves what the marker dialogs act on from the main window's state, and finds traces and
 * markers again by serial across every channel view. FindMarkerTargets walks from the view to its
 * trace list, the active trace, its marker list and the active marker. The serial searches scan
 * each view's traces and their markers in order. The keypad helpers below build bases and messages
 * on top of these lookups.
 */
#include "dialogs/markers/MarkerTargets.h"

#include <cmath>

#include "base/MeasureUnitTables.h"

#include "display/RangeView.h"
#include "model/Range.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"

TMarkerTargets FindMarkerTargets() {
  TMarkerTargets t;
  // Each step stops at the first null and leaves the later fields null. For example, a view
  // without traces returns with only View set.
  if (MainFrm == nullptr || MainFrm->IsShutDown()) return t;
  t.View = MainFrm->GetActiveView();
  if (t.View == nullptr) return t;
  t.Traces = t.View->GetTraces();
  if (t.Traces == nullptr) return t;
  t.Trace = t.Traces->GetActive();
  if (t.Trace == nullptr) return t;
  t.Markers = t.Trace->Markers;
  if (t.Markers == nullptr) return t;
  t.Marker = t.Markers->GetActiveMarker();
  return t;
}

TMarkerList* ActiveMarkerList() { return FindMarkerTargets().Markers; }

TMarker* ActiveMarker() { return FindMarkerTargets().Marker; }

TMeasurement* FindTraceBySerial(uint64_t serial) {
  if (MainFrm == nullptr || MainFrm->IsShutDown()) return nullptr;
  // Views 0 to kViewCount-1 are scanned in order, and the first trace with a matching serial is
  // returned.
  for (int v = 0; v < TMainFrm::kViewCount; ++v) {
    const TRangeView* view = MainFrm->GetView(v);
    const TMeasureList* traces = view != nullptr ? view->GetTraces() : nullptr;
    if (traces == nullptr) continue;
    for (int i = 0; i < traces->GetCount(); ++i) {
      if (TMeasurement* t = traces->GetMeasurement(i); t != nullptr && t->GetSerial() == serial) return t;
    }
  }
  return nullptr;
}

TMarker* FindMarkerBySerial(uint64_t serial) {
  if (MainFrm == nullptr || MainFrm->IsShutDown()) return nullptr;
  for (int v = 0; v < TMainFrm::kViewCount; ++v) {
    const TRangeView* view = MainFrm->GetView(v);
    const TMeasureList* traces = view != nullptr ? view->GetTraces() : nullptr;
    if (traces == nullptr) continue;
    for (int i = 0; i < traces->GetCount(); ++i) {
      const TMeasurement* t = traces->GetMeasurement(i);
      if (t == nullptr || t->Markers == nullptr) continue;
      for (int k = 0; k < t->Markers->GetCount(); ++k) {
        if (TMarker* m = t->Markers->GetMarker(k); m != nullptr && m->GetSerial() == serial) return m;
      }
    }
  }
  return nullptr;
}

std::string TraceLostText(uint64_t opened, const TMeasurement* now) {
  // Deletion is checked first: if the opened trace is gone, its message wins even when now is
  // null.
  if (FindTraceBySerial(opened) == nullptr) return TMeasurement::DeletedText();
  if (now == nullptr || now->GetSerial() != opened) {
    return TranslateText("Another trace became the active one: nothing was set");
  }
  return {};
}

std::string ChannelLostText(uint64_t opened, const TRange* now) {
  // Unlike the trace check, the channel is not searched for; only the serial of now is compared.
  if (now == nullptr || now->GetSerial() != opened) {
    return TranslateText("Another channel became the active one: nothing was set");
  }
  return {};
}

TKeypadBasis MarkerPresence(uint64_t serial) {
  TKeypadBasis b;
  b.UnitKind = ukNone;
  // The refusal text is set only when no marker with that serial remains.
  if (FindMarkerBySerial(serial) == nullptr) b.Refusal = TMarker::DeletedText();
  return b;
}

TKeypadBasisReader MarkerPresenceWithin(uint64_t serial, TMarkerRange range) {
  return WithinRange(
      [serial, range] {
        const TMarker* m = FindMarkerBySerial(serial);
        // A missing marker gives an unbounded range, so the refusal then comes only from
        // MarkerPresence.
        return m != nullptr ? (m->*range)() : std::make_pair(-HUGE_VAL, HUGE_VAL);
      },
      [serial] { return MarkerPresence(serial); });
}
