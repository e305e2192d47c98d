// The nodes below DISPlay:WINDow<Ch>: one channel window's activation, title, divisions and
// marker readouts, and below WINDow<Ch>:TRACe<Tr> one trace's scale and the place of its marker
// table. Every member looks its window and trace up again at each call: a node outlives the
// trace it was made for when that trace is deleted, and then fails with 202.
#include <vector>

#include "automation/AutomationCore.h"
#include "automation/NodeRowHelpers.h"
#include "automation/NodeTable.h"
#include "display/RangeView.h"
#include "shell/MainFrm.h"
#include "traces/KeywordPrefix.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/MemoryList.h"

namespace automation {

namespace {

using namespace letters;

using rows::Getter;
using rows::Method;
using rows::Nothing;
using rows::OneOf;
using rows::Property;

// A member that answers the same whatever happens, and needs no window.
MemberRow Fixed(const char* name, ValueType type, Handler get, Handler put) {
  MemberRow m = Property(name, type, get, put);
  m.NeedsTarget = false;
  return m;
}

Variant FixedOne(const TCall&) { return static_cast<int32_t>(1); }
Variant EmptyText(const TCall&) { return std::string(); }

// The node's channel window.
TRangeView& WindowView(const TCall& c) {
  // A missing view ends the call through RaiseGone, so every helper and handler below gets a
  // reference and never checks for null itself.
  TRangeView* view = c.T().Main.GetView(c.Channel());
  if (view == nullptr) RaiseGone("the channel's window");
  return *view;
}

// Trace Tr of the node's window, as the list holds it now (202 when it is gone).
TMeasurement& WindowTrace(const TCall& c) {
  // A window with no trace list and an index that finds no trace both end as 202, so both cases
  // answer like a deleted trace.
  TMeasureList* list = WindowView(c).GetTraces();
  // Index[1] is the trace index the node was made with; the list resolves it at this call, so
  // after a deletion the same index may find no trace.
  TMeasurement* trace = list != nullptr ? list->GetMeasurement(c.Self.Index[1]) : nullptr;
  if (trace == nullptr) Raise(202);
  return *trace;
}

// The trace is resolved first, so a gone trace still gives 202; only a trace that exists but has
// no marker list goes through RaiseGone.
TMarkerList& WindowMarkers(const TCall& c) {
  TMeasurement& trace = WindowTrace(c);
  if (trace.Markers == nullptr) RaiseGone("the trace's marker list");
  return *trace.Markers;
}

}  // namespace

// ---- ISCPI_DISPlay_WINDow ------------------------------------------------------------------------
struct TSCPI_DISPlay_WINDowImpl {
  // The main window limits the index to the shown channels.
  static Variant ACTivate(const TCall& c) {
    // The call has no reply, so the handler returns an empty Variant, as every put and method in
    // this file does.
    c.T().Main.SetActiveView(c.Channel());
    return Variant();
  }
};

// ---- ISCPI_DISPlay_WINDow_TITLe ------------------------------------------------------------------
struct TSCPI_DISPlay_WINDow_TITLeImpl {
  static Variant GetDATA(const TCall& c) { return WindowView(c).GetMeasCaption(); }
  static Variant PutDATA(const TCall& c) {
    // A state keeps the title as a line of its file.
    RefuseLineText(c.Args[0].asText());
    // The check above runs before this set, so a refused text leaves the old caption in place.
    WindowView(c).SetMeasCaption(c.Args[0].asText());
    return Variant();
  }
  // STATe shows or hides the caption; it does not touch the caption's text.
  static Variant GetSTATe(const TCall& c) { return WindowView(c).GetShowCaption(); }
  static Variant PutSTATe(const TCall& c) {
    WindowView(c).SetShowCaption(c.Args[0].asBool());
    return Variant();
  }
};

// ---- ISCPI_DISPlay_WINDow_Y_SCALe ----------------------------------------------------------------
struct TSCPI_DISPlay_WINDow_Y_SCALeImpl {
  // The divisions are cast to int32_t to match the row's L type.
  static Variant GetDIVisions(const TCall& c) { return static_cast<int32_t>(WindowView(c).GetDivisions()); }
  static Variant PutDIVisions(const TCall& c) {
    WindowView(c).SetDivisions(c.Args[0].asInt());
    return Variant();
  }
};

// ---- ISCPI_DISPlay_WINDow_ANNotation_MARKer_ALIGn ------------------------------------------------
struct TSCPI_DISPlay_WINDow_ANNotation_MARKer_ALIGnImpl {
  static Variant GetTYPE(const TCall& c) { return WindowView(c).GetMarkerAlignText(); }
  // Horizontal exists only while the markers are coupled; the setter would ignore it in silence.
  static Variant PutTYPE(const TCall& c) {
    // The trace list is read only for the coupling flag; a window without one counts as uncoupled,
    // so HOR is refused there.
    const TMeasureList* list = WindowView(c).GetTraces();
    // Only HOR is gated: the keyword match takes both "HOR" and "HORizontal", while VERT and NONE
    // go straight to the setter.
    if (StartsWithKeyword(c.Args[0].asText(), "HOR") && (list == nullptr || !list->MarkerCouple)) {
      RefuseOverScpi("the marker readouts go side by side (HOR) only while the markers are coupled (MARK:COUP ON)");
    }
    // The text goes on as the client wrote it, in short or long form.
    WindowView(c).SetMarkerAlignText(c.Args[0].asText());
    return Variant();
  }
};

// ---- ISCPI_DISPlay_WINDow_ANNotation_MARKer_SINGle -----------------------------------------------
struct TSCPI_DISPlay_WINDow_ANNotation_MARKer_SINGleImpl {
  static Variant GetSTATe(const TCall& c) { return WindowView(c).GetOneMeasurementMarkers(); }
  static Variant PutSTATe(const TCall& c) {
    WindowView(c).SetOneMeasurementMarkers(c.Args[0].asBool());
    return Variant();
  }
};

// ---- ISCPI_DISPlay_WINDow_TRACe ------------------------------------------------------------------
struct TSCPI_DISPlay_WINDow_TRACeImpl {
  // Fixed, but only while the trace exists.
  static Variant GetSTATe(const TCall& c) {
    // The call serves only as a check: a missing trace raises 202, otherwise STATe reads true.
    WindowTrace(c);
    return true;
  }
  static Variant PutSTATe(const TCall& c) {
    // The value is not used; the put succeeds on an existing trace and changes nothing.
    WindowTrace(c);
    return Variant();
  }
};

// ---- ISCPI_DISPlay_WINDow_TRACe_Y_SCALe ----------------------------------------------------------
// Scale and reference of the trace's active format, in SI units (Group Delay in seconds).
struct TSCPI_DISPlay_WINDow_TRACe_Y_SCALeImpl {
  static Variant AUTO(const TCall& c) {
    // Auto scale acts on the trace that the index finds at this call.
    WindowTrace(c).AutoScale();
    return Variant();
  }
  static Variant GetPDIVision(const TCall& c) {
    TMeasurement& t = WindowTrace(c);
    // The trace's own conversion picks the SI unit from its active format, so the same command
    // answers in different units on different formats.
    return t.ResponseToSI(t.GetScaleDiv());
  }
  static Variant PutPDIVision(const TCall& c) {
    TMeasurement& t = WindowTrace(c);
    // The put converts back from SI before SetScaleDiv, the reverse of the get, so a value written
    // reads back in the same unit.
    t.SetScaleDiv(t.ResponseFromSI(c.Args[0].asDouble()));
    return Variant();
  }
  static Variant GetRLEVel(const TCall& c) {
    TMeasurement& t = WindowTrace(c);
    // The reference value takes the same SI round trip as the scale per division.
    return t.ResponseToSI(t.GetRefValue());
  }
  static Variant PutRLEVel(const TCall& c) {
    TMeasurement& t = WindowTrace(c);
    t.SetRefValue(t.ResponseFromSI(c.Args[0].asDouble()));
    return Variant();
  }
  // The reference position is a whole number, cast to int32_t for the row's L type.
  static Variant GetRPOSition(const TCall& c) { return static_cast<int32_t>(WindowTrace(c).GetRefPosition()); }
  static Variant PutRPOSition(const TCall& c) {
    WindowTrace(c).SetRefPosition(c.Args[0].asInt());
    return Variant();
  }
};

// ---- ISCPI_DISPlay_WINDow_TRACe_MEMory -----------------------------------------------------------
struct TSCPI_DISPlay_WINDow_TRACe_MEMoryImpl {
  static Variant GetSTATe(const TCall& c) {
    TMeasurement& t = WindowTrace(c);
    // A null memory list answers false rather than an error; true needs at least one stored
    // memory.
    return t.Memories != nullptr && t.Memories->GetCount() > 0;
  }
  static Variant PutSTATe(const TCall& c) {
    // Like TRACe STATe, the put only checks that the trace exists and ignores its value.
    WindowTrace(c);
    return Variant();
  }
};

// ---- ISCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer_POSition ---------------------------------------
// Percent of the chart's free width and height; the marker list limits it to 0..100. The value
// is checked before it becomes an integer: NaN, infinities and values beyond 32 bits give 222.
struct TSCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer_POSitionImpl {
  // The position is kept as a whole number and widened to double to match the row's D type.
  static Variant GetX(const TCall& c) { return static_cast<double>(WindowMarkers(c).GetBoundsLeftFromTable()); }
  static Variant PutX(const TCall& c) {
    // The marker list is found before the argument is converted, so a gone trace gives 202 even
    // when the value is also out of range.
    TMarkerList& m = WindowMarkers(c);
    m.SetBoundsLeft(CheckedInt32(c.Args[0].asDouble()));
    return Variant();
  }
  static Variant GetY(const TCall& c) { return static_cast<double>(WindowMarkers(c).GetBoundsTopFromTable()); }
  static Variant PutY(const TCall& c) {
    TMarkerList& m = WindowMarkers(c);
    m.SetBoundsTop(CheckedInt32(c.Args[0].asDouble()));
    return Variant();
  }
};

void AddDisplayWindowRows(std::vector<NodeRow>& rows) {
  // The lambda fixes the group name so each call below lists only the node's own fields:
  // interface, parent, keyword under the parent, index kind and members.
  auto node = [&](const char* interface, const char* parent, const char* getter, IndexKind index,
                  std::vector<MemberRow> members) {
    rows::AddNode(rows, "DisplayWindow", interface, parent, getter, index, std::move(members));
  };
  constexpr IndexKind None = IndexKind::None;
  using W = TSCPI_DISPlay_WINDowImpl;
  using Title = TSCPI_DISPlay_WINDow_TITLeImpl;
  using Scale = TSCPI_DISPlay_WINDow_Y_SCALeImpl;
  using Align = TSCPI_DISPlay_WINDow_ANNotation_MARKer_ALIGnImpl;
  using Single = TSCPI_DISPlay_WINDow_ANNotation_MARKer_SINGleImpl;
  using Tr = TSCPI_DISPlay_WINDow_TRACeImpl;
  using TrScale = TSCPI_DISPlay_WINDow_TRACe_Y_SCALeImpl;
  using TrMemory = TSCPI_DISPlay_WINDow_TRACe_MEMoryImpl;
  using Position = TSCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer_POSitionImpl;

  // WINDow carries the channel index; SPLit is a fixed member that answers 1 even with no window.
  node("ISCPI_DISPlay_WINDow", "ISCPI_DISPlay", "WINDow", IndexKind::Channel,
       {Method("ACTivate", W::ACTivate), Fixed("SPLit", L, FixedOne, Nothing),
        Getter("TRACe", "ISCPI_DISPlay_WINDow_TRACe"), Getter("Y", "ISCPI_DISPlay_WINDow_Y"),
        Getter("TITLe", "ISCPI_DISPlay_WINDow_TITLe"), Getter("X", "ISCPI_DISPlay_WINDow_X"),
        Getter("ANNotation", "ISCPI_DISPlay_WINDow_ANNotation")});
  node("ISCPI_DISPlay_WINDow_TITLe", "ISCPI_DISPlay_WINDow", "TITLe", None,
       {Property("DATA", T, Title::GetDATA, Title::PutDATA), Property("STATe", B, Title::GetSTATe, Title::PutSTATe)});
  // X holds only SPACing, a fixed member answering empty text that needs no window.
  node("ISCPI_DISPlay_WINDow_X", "ISCPI_DISPlay_WINDow", "X", None, {Fixed("SPACing", T, EmptyText, Nothing)});
  node("ISCPI_DISPlay_WINDow_Y", "ISCPI_DISPlay_WINDow", "Y", None, {Getter("SCALe", "ISCPI_DISPlay_WINDow_Y_SCALe")});
  node("ISCPI_DISPlay_WINDow_Y_SCALe", "ISCPI_DISPlay_WINDow_Y", "SCALe", None,
       {Property("DIVisions", L, Scale::GetDIVisions, Scale::PutDIVisions)});
  node("ISCPI_DISPlay_WINDow_ANNotation", "ISCPI_DISPlay_WINDow", "ANNotation", None,
       {Getter("MARKer", "ISCPI_DISPlay_WINDow_ANNotation_MARKer")});
  node("ISCPI_DISPlay_WINDow_ANNotation_MARKer", "ISCPI_DISPlay_WINDow_ANNotation", "MARKer", None,
       {Getter("ALIGn", "ISCPI_DISPlay_WINDow_ANNotation_MARKer_ALIGn"),
        Getter("SINGle", "ISCPI_DISPlay_WINDow_ANNotation_MARKer_SINGle")});
  // OneOf limits TYPE to the three keywords; PutTYPE's coupling check for HOR comes on top of this
  // list.
  node("ISCPI_DISPlay_WINDow_ANNotation_MARKer_ALIGn", "ISCPI_DISPlay_WINDow_ANNotation_MARKer", "ALIGn", None,
       {OneOf(Property("TYPE", K, Align::GetTYPE, Align::PutTYPE), {"VERT", "HOR", "NONE"})});
  node("ISCPI_DISPlay_WINDow_ANNotation_MARKer_SINGle", "ISCPI_DISPlay_WINDow_ANNotation_MARKer", "SINGle", None,
       {Property("STATe", B, Single::GetSTATe, Single::PutSTATe)});
  // TRACe adds the trace index that WindowTrace reads from Index[1]; the nodes below it add none.
  node("ISCPI_DISPlay_WINDow_TRACe", "ISCPI_DISPlay_WINDow", "TRACe", IndexKind::Trace,
       {Getter("Y", "ISCPI_DISPlay_WINDow_TRACe_Y"), Property("STATe", B, Tr::GetSTATe, Tr::PutSTATe),
        Getter("MEMory", "ISCPI_DISPlay_WINDow_TRACe_MEMory"),
        Getter("ANNotation", "ISCPI_DISPlay_WINDow_TRACe_ANNotation")});
  node("ISCPI_DISPlay_WINDow_TRACe_Y", "ISCPI_DISPlay_WINDow_TRACe", "Y", None,
       {Getter("SCALe", "ISCPI_DISPlay_WINDow_TRACe_Y_SCALe")});
  // PDIVision and RLEVel are D rows in SI units; RPOSition is an L row.
  node("ISCPI_DISPlay_WINDow_TRACe_Y_SCALe", "ISCPI_DISPlay_WINDow_TRACe_Y", "SCALe", None,
       {Method("AUTO", TrScale::AUTO), Property("PDIVision", D, TrScale::GetPDIVision, TrScale::PutPDIVision),
        Property("RLEVel", D, TrScale::GetRLEVel, TrScale::PutRLEVel),
        Property("RPOSition", L, TrScale::GetRPOSition, TrScale::PutRPOSition)});
  node("ISCPI_DISPlay_WINDow_TRACe_MEMory", "ISCPI_DISPlay_WINDow_TRACe", "MEMory", None,
       {Property("STATe", B, TrMemory::GetSTATe, TrMemory::PutSTATe)});
  node("ISCPI_DISPlay_WINDow_TRACe_ANNotation", "ISCPI_DISPlay_WINDow_TRACe", "ANNotation", None,
       {Getter("MARKer", "ISCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer")});
  node("ISCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer", "ISCPI_DISPlay_WINDow_TRACe_ANNotation", "MARKer", None,
       {Getter("POSition", "ISCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer_POSition")});
  // X and Y are D rows, so the checked conversion in the puts is what turns them into whole
  // numbers.
  node("ISCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer_POSition", "ISCPI_DISPlay_WINDow_TRACe_ANNotation_MARKer",
       "POSition", None, {Property("X", D, Position::GetX, Position::PutX), Property("Y", D, Position::GetY, Position::PutY)});
}

}  // namespace automation
