#pragma once
// What the marker dialogs act on, looked up afresh for every refresh, click and keypad or list
// call: the active channel view, its traces, the active trace, that trace's markers and its
// active marker. Each is null when missing (no main window, no view, no trace, no marker), so
// that nothing reads a marker that automation removed while a modal run was open.
#include <cstdint>
#include <utility>

#include "base/KeypadBasis.h"

class TRange;
class TRangeView;
class TMeasureList;
class TMeasurement;
class TMarkerList;
class TMarker;

struct TMarkerTargets {
  TRangeView* View = nullptr;
  TMeasureList* Traces = nullptr;
  TMeasurement* Trace = nullptr;
  TMarkerList* Markers = nullptr;
  TMarker* Marker = nullptr;
};

TMarkerTargets FindMarkerTargets();
// The shortcuts of the lookup.
TMarkerList* ActiveMarkerList();
TMarker* ActiveMarker();

// The record a keypad or a list was opened for, found again by its serial in any channel
// window: null once automation deleted it, also when a new one took its place (or address).
TMeasurement* FindTraceBySerial(uint64_t serial);
TMarker* FindMarkerBySerial(uint64_t serial);
// The basis of a keypad without units whose number is set on the marker: nothing changes while
// the marker is there; once it is gone the keypad says so at its Ok.
TKeypadBasis MarkerPresence(uint64_t serial);
// The same basis with what the marker's setter takes without a clamp (one of TMarker's range
// readers, read as the keypad looks at its basis): a typed value outside is refused.
using TMarkerRange = std::pair<double, double> (TMarker::*)() const;
TKeypadBasisReader MarkerPresenceWithin(uint64_t serial, TMarkerRange range);
// Why a keypad's number for the trace or channel of that serial can no longer be set, given the
// one its row sets now (null: none): deleted, or another is the active one; empty while it can.
std::string TraceLostText(uint64_t opened, const TMeasurement* now);
std::string ChannelLostText(uint64_t opened, const TRange* now);
