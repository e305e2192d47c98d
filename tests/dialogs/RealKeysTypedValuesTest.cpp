// What a user types is what is set, by real keys and clicks on a real X server: a typed minus
// over a value, the unit a keypad opens in, the kit chosen in the kit list, and the texts the
// start and the on-screen keyboard show. Windows are reached from the soft keys, as a user
// reaches them; values the test needs to start from are put into the model before the window
// opens.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "automation/AutomationStart.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/AutoExtensionFit.h"
#include "calibration/CalibratorModule.h"
#include "dialogs/picklists/PickListFrm.h"
#include "display/DrawingPlane.h"
#include "display/RangeView.h"
#include "display/ViewProperties.h"
#include "model/Range.h"
#include "platform/Paths.h"
#include "tests/dialogs/RealKeysRig.h"
#include "tests/dialogs/TypedValuesWalk.h"
#include "traces/FormatMath.h"
#include "traces/LimitLine.h"
#include "traces/RippleLine.h"
#include "traces/TimeDomainSettings.h"
#include "instrument/CableStd.h"
#include "instrument/ScannerModule.h"
#include "base/NumberFormat.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "ui/Edit.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/EmiStringGrid.h"

namespace typedvalues {
namespace {

using namespace realkeysrig;
using namespace typedwalk;
namespace fs = std::filesystem;


// ---- The keypads' callers ------------------------------------------------------------------
//
// Every place that opens the numeric keypad, the row or cell a user opens it from and the unit
// the row shows its value in. The keypad must open with the row's value in the row's unit;
// "none" is a keypad without unit keys (its number must still be the row's).
//
//  caller                                   | reached from                                  | shown in
//  -----------------------------------------+-----------------------------------------------+------------------
//  TStimulusFrm::pnMouseDown                | Stimulus: Start/Stop, Center/Span             | Hz..GHz, scaled
//                                           | Stimulus: Time-Domain Start/Stop              | s/m/ft units, scaled
//  TMeasViewFrm::pnValueMouseDown           | Scale: Electrical Delay                       | s..ps, scaled
//                                           | Scale: Phase Offset                           | degrees
//                                           | Scale: Scale, Reference Value                 | the trace's unit (none)
//                                           | Scale: Divisions, Ref. Position               | none
//  TAnalysisFrm::GateKeypad                 | Analysis, Gating: Start/Stop                  | s/m/ft units, scaled
//  TAnalysisFrm (limit test rows)           | Analysis, Limit Test: Stimulus Offset         | the stimulus unit, fixed
//                                           | Response Offset                               | the trace's unit (none)
//  TAnalysisFrm (Port Z0)                   | Analysis: Port Z0                             | Ohm
//  TLimitEditFrm cells (TCellEditor)        | Limit Test, Edit Limit Line: stimulus cells   | MHz, fixed
//                                           | response cells                                | none
//  TSegmentListFrm cells (TCellEditor)      | Stimulus, Segment Table: Start/Stop           | Hz..GHz, scaled
//                                           | IFBW                                          | Hz..GHz, scaled
//                                           | Delay                                         | ms, fixed
//                                           | Points                                        | none
//  TCableEditFrm cells (TCellEditor)        | DTF Settings, Cable: Frequency                | Hz..GHz, scaled
//                                           | Cable Loss, Velocity                          | dB/m, none
//  TDTFSettingsFrm rows                     | DTF Settings: Cable Loss, Velocity            | dB/m, none
//  TPortExtensionFrm::BindKeypadRow         | Calibration, Port Extension: Extension        | s..ps, scaled
//                                           | Loss 1/2, Loss at DC; Frequency 1/2           | dB; Hz..GHz, scaled
//  TAutoExtensionFrm rows                   | Port Extension, Auto Extension: Frequency 1/2 | Hz..GHz, scaled
//  TMarkerListFrm::OpenStimulusKeypad       | Marker: a marker's stimulus cell              | the trace's stimulus unit, fixed
//  TMarkerSearchFrm::RangeEndClick          | Marker, Search: Search Start/Stop             | the trace's stimulus unit (none)
//  TSearchTargetFrm, TSearchPeakFrm,        | Marker, Search: Target Value, Peak Excursion, | the trace's units (none)
//  TMarkerMathFrm                           | Math: Bandwidth Value                         |
//  TMarkerPropertiesFrm::DigitsClick        | Marker, Properties: Stimulus/Response Digits  | none
//  TAveragingFrm rows                       | Average: Averaging Factor, Smoothing Aperture | none
//  TDisplayFrm rows                         | System, Display: Font Size, Line Width        | none
//  TFreqOffsetFrm::BindNumber               | Service, Frequency Offset: Offset (TX/RX)     | Hz..GHz, scaled
//                                           | Multiplier, Divider                           | none
//  TCalKitFrm cells                         | Calibration, Cal Kit, Edit: standard values   | none
//  TSystemCalFrm rows, TPowerMeterFrm,      | Service: Serial No, Hardware Rev., addresses, | none
//  TSynthesizerFrm bits, points pick list   | synthesizer bits, Points "other"              |
//  TDrawingPlane::EditStimEntry             | chart: the start/stop (center/span) label     | Hz..GHz, scaled
//  TDrawingPlane::EditTimeEntry             | chart: the time-domain start/stop label       | s/m/ft units, scaled
//  TDrawingPlane::EditTraceEntry            | chart: a trace's scale and reference boxes    | the trace's unit, fixed
//  TDrawingPlane::EditMarkerStimulus        | chart: a marker's readout and its hint box    | the stimulus unit, fixed
//
// The two marker callers open on the position as the row or readout shows it: with the reference
// marker on, a numbered marker's as its distance from the reference (and Ok puts it at the
// reference plus the number typed), the reference's own as it stands. Their rows are walked in
// the stimulus, distance (m, ft) and time units and in the Smith and polar charts, in English
// and in Russian.
//
// The walk below opens every caller whose row shows a unit, and of the rows without one those
// whose number a unit could still change.


// The state every round starts from: a linear sweep from 100 MHz to 3 GHz, start and stop
// shown, the active trace in the log magnitude format, distances in metres.
void Plain() {
  TRange& ch = *MainFrm->GetActiveChannel();
  ch.SetSweepType(TRange::Lin);
  ch.SetFreqCenterPriority(false);
  ch.SetStartFrequency(100);
  ch.SetStopFrequency(3000);
  ActiveTrace().SetFormat(0);
  MainFrm->GetActiveView()->SetTimeCenterPriority(false);
  ScannerModule->MetricSystem = TScannerModule::UnitMetres;
}

// The transform's start and stop, in the distance unit given.
std::function<void()> TransformIn(int unit, double start, double stop, int format = 0) {
  return [=] {
    Plain();
    ScannerModule->MetricSystem = unit;
    ActiveTrace().SetFormat(format);
    TRangeView& view = *MainFrm->GetActiveView();
    view.SetTransformStopInUnit(stop);
    view.SetTransformStartInUnit(start);
  };
}

std::function<void()> Gate(double startMetres, double stopMetres) {
  return [=] {
    Plain();
    TRangeView& view = *MainFrm->GetActiveView();
    view.SetGatingStop(TTimeDomainSettings::UnitToTime(stopMetres));
    view.SetGatingStart(TTimeDomainSettings::UnitToTime(startMetres));
  };
}

std::function<void()> OnChannel(const std::function<void(TRange&)>& set) {
  return [set] {
    Plain();
    set(*MainFrm->GetActiveChannel());
  };
}

std::function<void()> OnTrace(const std::function<void(TMeasurement&)>& set, int format = 0) {
  return [set, format] {
    Plain();
    ActiveTrace().SetFormat(format);
    set(ActiveTrace());
  };
}

// One limit segment from 3000 to 4000 MHz at -16 dB.
void OneLimitSegment() {
  Plain();
  TLimitLine& line = *ActiveTrace().LimitLine;
  line.Clear();
  line.InsertSegment(0);
  line.SetBegArgument(0, 3000);
  line.SetEndArgument(0, 4000);
  line.SetBegValue(0, -16);
  line.SetEndValue(0, -16);
  line.SetRelativeArgument(100);
  line.SetRelativeValue(10);
}

// A segment sweep of one segment from 100 to 1500 MHz, its IFBW and delay listed.
void OneSegment() {
  Plain();
  TRange& ch = *MainFrm->GetActiveChannel();
  if (ch.GetSegmentCount() == 0) ch.InsertSegment(0);
  ch.SetSegmentStop(0, 1500);
  ch.SetSegmentStart(0, 100);
  ch.SetSegmentIFBW(0, 10000);
  ch.SetSegmentDelay(0, 2);
  ch.SetSegmentListIFBW(true);
  ch.SetSegmentListDelay(true);
  ch.SetSweepType(TRange::Segm);
}

// A first marker on the active trace at x (in the trace's stimulus unit).
std::function<void()> MarkerAt(double x, int format = 0, int unit = TScannerModule::UnitMetres) {
  return [=] {
    Plain();
    ScannerModule->MetricSystem = unit;
    TMeasurement& trace = ActiveTrace();
    trace.SetFormat(format);
    if (format != 0) {
      TRangeView& view = *MainFrm->GetActiveView();
      view.SetTransformStopInUnit(30);
      view.SetTransformStartInUnit(0);
    }
    if (trace.Markers->GetMarkerCount() == 0) trace.Markers->AddMarker();
    trace.Markers->SetReferenceEnabled(false);
    trace.Markers->SetActiveMarker(0);
    trace.Markers->GetMarker(0)->SetArgument(x);
  };
}

// The reference marker on at `reference` and the first marker at x, that marker active.
std::function<void()> MarkerFromReference(double x, double reference, int format = 0,
                                          int unit = TScannerModule::UnitMetres) {
  return [=] {
    MarkerAt(x, format, unit)();
    TMarkerList& list = *ActiveTrace().Markers;
    list.SetReferenceEnabled(true);
    list.GetReferenceMarker()->SetArgument(reference);
    list.SetActiveMarker(0);
  };
}

std::function<void()> FirstCable(double velocity, double loss, double frequency) {
  return [=] {
    Plain();
    TCableStd& cable = ScannerModule->CableStds[0];
    cable.Velocity = velocity;
    cable.Loss = loss;
    cable.Frequency = frequency;
    ScannerModule->SelectCableStd(0);
  };
}

std::function<void()> FreqOffset(double megahertz) {
  return OnChannel([megahertz](TRange& ch) { ch.SetOffsetValue(0, megahertz); });
}

const std::vector<const char*> kStimulus{"R0"};
const std::vector<const char*> kScale{"R1"};
const std::vector<const char*> kGating{"L4", "btGating"};
const std::vector<const char*> kLimitTest{"L4", "bt3LimitTest"};
const std::vector<const char*> kLimitTable{"L4", "bt3LimitTest", "btEditLimitLine"};
const std::vector<const char*> kSegmentTable{"R0", "btSegmentTable"};
const std::vector<const char*> kDtf{"R4"};
const std::vector<const char*> kCableList{"R4", "pnCableValue"};
const std::vector<const char*> kPortExtension{"L1", "btPortExtension"};
const std::vector<const char*> kAutoExtension{"L1", "btPortExtension", "btAutoExtension"};
const std::vector<const char*> kMarkerList{"L3"};
const std::vector<const char*> kMarkerSearch{"L3", "btSearch"};
const std::vector<const char*> kFreqOffset{"R7", "btFreqOffset"};
const std::vector<const char*> kMarkerMath{"L3", "btMath", "bt1BandwidthSearch"};
const std::vector<const char*> kAverage{"L2"};
const std::vector<const char*> kPointsList{"R0", "pnPointsValue"};
const std::vector<const char*> kChart{};


// Every keypad on a marker's position, the reference marker on: the numbered marker's rows and
// readouts show (and their keypads take) the distance from the reference, the reference's its
// own position. `mhz` and `m` are the units the rows show (the keypad's unit text in the
// language of the window; empty: not compared).
std::vector<TCaller> MarkerPositionCallers(const std::string& mhz, const std::string& m, const std::string& ft,
                                           const std::string& ns) {
  using P = TScannerModule;
  const auto in = [](const char* number, const std::string& unit) {
    return unit.empty() ? std::string(number) : std::string(number) + " " + unit;
  };
  const int R = TMarker::ReferenceTag;
  // The stimulus cases come first: a trace set back from a distance format reads its markers in
  // the distance of the last sweep until the next one comes.
  return {
      {"Marker, reference at 1500 MHz, the first marker at 1000 MHz", MarkerFromReference(1000, 1500), kMarkerList,
       "MarkerListFrm", Cell(1, 0), Keys("100"), in("100", mhz)},
      {"Marker, reference at 1500 MHz, the first marker at 1000 MHz, -200 typed", MarkerFromReference(1000, 1500),
       kMarkerList, "MarkerListFrm", Cell(1, 0), Keys("-200"), in("-200", mhz)},
      {"Marker, reference at 1500 MHz, the reference's row", MarkerFromReference(1000, 1500), kMarkerList,
       "MarkerListFrm", Cell(1, 1), Keys("1200"), in("1200", mhz)},
      {"the chart's readout, reference at 1500 MHz, the first marker at 1000 MHz", MarkerFromReference(1000, 1500),
       kChart, "MainFrm", Readout(0), Keys("100"), in("100", mhz)},
      {"the chart's readout of the reference at 1500 MHz", MarkerFromReference(1000, 1500), kChart, "MainFrm",
       Readout(R), Keys("1200"), in("1200", mhz)},
      {"the chart's readout's hint box, reference at 1500 MHz, the first marker at 1000 MHz",
       MarkerFromReference(1000, 1500), kChart, "MainFrm", ReadoutHint(0), Keys("100"), in("100", mhz)},
      {"the chart's readout's hint box of the reference at 1500 MHz", MarkerFromReference(1000, 1500), kChart,
       "MainFrm", ReadoutHint(R), Keys("1200"), in("1200", mhz)},
      {"the Smith chart's readout, reference at 1500 MHz, the first marker at 1000 MHz",
       MarkerFromReference(1000, 1500, 11), kChart, "MainFrm", Readout(0), Keys("100"), in("100", mhz)},
      {"the polar chart's readout, reference at 1500 MHz, the first marker at 1000 MHz",
       MarkerFromReference(1000, 1500, 13), kChart, "MainFrm", Readout(0), Keys("-200"), in("-200", mhz)},
      {"Marker, DTF, reference at 0.5 m, the first marker at 1.5 m", MarkerFromReference(1.5, 0.5, 18), kMarkerList,
       "MarkerListFrm", Cell(1, 0), Keys("0.1"), in("0.1", m)},
      {"Marker, DTF, reference at 1 ft, the first marker at 3 ft", MarkerFromReference(3, 1, 18, P::UnitFeet),
       kMarkerList, "MarkerListFrm", Cell(1, 0), Keys("0.5"), in("0.5", ft)},
      {"Marker, time domain, reference at 4 ns, the first marker at 10 ns",
       MarkerFromReference(10, 4, 18, P::UnitSeconds), kMarkerList, "MarkerListFrm", Cell(1, 0), Keys("2"),
       in("2", ns)},
      {"the DTF chart's readout, reference at 0.5 m, the first marker at 1.5 m", MarkerFromReference(1.5, 0.5, 18),
       kChart, "MainFrm", Readout(0), Keys("0.1"), in("0.1", m)},
      {"the time domain chart's readout, reference at 4 ns, the first marker at 10 ns",
       MarkerFromReference(10, 4, 18, P::UnitSeconds), kChart, "MainFrm", Readout(0), Keys("2"), in("2", ns)},
  };
}

// A minus typed over a value as a keypad opens begins a new negative number, in the keypads of
// dialogs' rows, of a row of a dialog opened from a dialog, of a table cell (the minus typed on
// the cell opens the keypad) and of the chart's value box; behind the first character it is the
// sign key.
TEST(TypedMinusBeginsANegativeNumber, InRowsCellsAndTheChartsValueBox) {
  const bool ran = TRealKeysRig::Run({"DemoMode", "English", "EnableService"}, [](TRealKeysRig& rig) {
    // Scale, Reference Value at 10: "-5" sets -5.
    rig.Step("Scale, Reference Value at 10");
    OnUi([] { ActiveTrace().SetRefValue(10); });
    if (!rig.SoftKey(false, TRightPanel::kScale) || !rig.WaitUp("MeasViewFrm")) return;
    rig.ClickOn("pnRefValue", {"minus", "5", "Return"});
    if (!rig.WaitFor([] { return Back("MeasViewFrm") && ActiveTrace().GetRefValue() == -5; })) {
      rig.Failed("the reference value is " + OnUi([] { return std::to_string(ActiveTrace().GetRefValue()); }) +
                 ", not -5");
    }
    // The sign key behind a digit: "-3-" is 3.
    rig.Step("Scale, Reference Value at -5, typed -3-");
    rig.ClickOn("pnRefValue", {"minus", "3", "minus", "Return"});
    if (!rig.WaitFor([] { return Back("MeasViewFrm") && ActiveTrace().GetRefValue() == 3; })) {
      rig.Failed("the reference value is " + OnUi([] { return std::to_string(ActiveTrace().GetRefValue()); }) +
                 ", not 3");
    }
    rig.CloseDownTo(nullptr);

    // Analysis, Limit Test: Response Offset at 10, "-2" sets -2; then the limit table's cell
    // holding -16 takes "-18" typed on it.
    rig.Step("Analysis, Limit Test, Response Offset at 10");
    OnUi([] {
      TLimitLine& line = *ActiveTrace().LimitLine;
      line.Clear();
      line.InsertSegment(0);
      line.SetBegArgument(0, 100);
      line.SetEndArgument(0, 200);
      line.SetBegValue(0, -16);
      line.SetEndValue(0, -16);
      line.SetRelativeValue(10);
    });
    if (!rig.SoftKey(true, TLeftPanel::kAnalysis) || !rig.WaitUp("AnalysisFrm")) return;
    if (!rig.ClickOn("bt3LimitTest")) return;
    rig.ClickOn("pnResponseOffsetValue", {"minus", "2", "Return"});
    if (!rig.WaitFor([] { return Back("AnalysisFrm") && ActiveTrace().LimitLine->GetRelativeValue() == -2; })) {
      rig.Failed("the response offset is " +
                 OnUi([] { return std::to_string(ActiveTrace().LimitLine->GetRelativeValue()); }) + ", not -2");
    }
    rig.Step("the limit table, Begin Response at -16, typed on the cell");
    if (!rig.ClickOn("btEditLimitLine") || !rig.WaitUp("LimitEditFrm")) return;
    rig.Type({"Right", "Right", "minus", "1", "8", "Return"});
    if (!rig.WaitFor([] { return Back("LimitEditFrm") && ActiveTrace().LimitLine->GetBegValue(0) == -18; })) {
      rig.Failed("the cell shows " + OnUi([] { return GridCell(3, 1); }) + ", Begin Response is " +
                 OnUi([] { return std::to_string(ActiveTrace().LimitLine->GetBegValue(0)); }) + ", not -18");
    }
    rig.CloseDownTo(nullptr);

    // The chart's value box (modeless) on the reference value, at 3: "-4" sets -4.
    rig.Step("the chart's reference value at 3");
    OnUi([] { ActiveTrace().SetRefValue(3); });
    const std::optional<QPoint> at = OnUi([]() -> std::optional<QPoint> {
      TRangeView& view = *MainFrm->GetView(0);
      view.DrawingPlane->PaintNow();
      const auto& r = ActiveTrace().TitleHotAreas[4].Rect;
      if (r.Right <= r.Left) return std::nullopt;
      return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    });
    if (!at) {
      rig.Failed("no reference value on the chart");
      return;
    }
    rig.Click([] { return static_cast<QWidget*>(MainFrm->GetView(0)->DrawingPlane); }, {"minus", "4", "Return"}, 30,
              at);
    if (!rig.WaitFor([] { return ActiveTrace().GetEntryRefValue() == -4 && !KeypadUp(); })) {
      rig.Failed("the reference value is " + OnUi([] { return std::to_string(ActiveTrace().GetEntryRefValue()); }) +
                 ", not -4");
    }

    // Every other keypad where a negative number means something, from its row as a user opens
    // it, the minus typed over the value it opened with.
    using P = TScannerModule;
    WalkCallers(rig, {
        {"Stimulus, Time-Domain Start at 50 cm, -20 typed", TransformIn(P::UnitMetres, 0.5, 3), kStimulus,
         "StimulusFrm", Row("pnMinDistValue"), Keys("-20"), "-20 cm"},
        {"Scale, Electrical Delay at 1.5 ns, -2 typed", OnTrace([](TMeasurement& t) { t.SetElectricalDelay(1.5e-9); }),
         kScale, "MeasViewFrm", Row("pnEDelayValue"), Keys("-2"), "-2 ns"},
        {"Scale, Phase Offset at 10 degrees, -20 typed", OnTrace([](TMeasurement& t) { t.SetPhaseOffset(10); }),
         kScale, "MeasViewFrm", Row("pnPhaseOffsetValue"), Keys("-20"), "-20"},
        {"Analysis, Gating, Start at 20 cm, -10 typed", Gate(0.2, 0.5), kGating, "AnalysisFrm", Row("pnStartValue"),
         Keys("-10"), "-10 cm"},
        {"Analysis, Limit Test, Stimulus Offset at 100 MHz, -50 typed", OneLimitSegment, kLimitTest, "AnalysisFrm",
         Row("pnStimulusOffsetValue"), Keys("-50"), "-50 MHz"},
        {"the limit table, Begin Response at -16 dB, opened by a double click, -18 typed", OneLimitSegment,
         kLimitTable, "LimitEditFrm", Cell(3, 1), Keys("-18"), "-18 dB"},
        {"Port Extension, Extension at 1.5 ns, -1 typed", OnChannel([](TRange& c) { c.SetPortExtension(0, 1.5e-9); }),
         kPortExtension, "PortExtensionFrm", Row("pnExtensionValue"), Keys("-1"), "-1 ns"},
        {"Service, Frequency Offset, Offset at 1.5 GHz, -0.1 typed", FreqOffset(1500), kFreqOffset, "FreqOffsetFrm",
         Row("pnOffsetTxValue"), Keys("-0.1"), "-100 MHz"},
        {"the chart's time start label at 50 cm, -20 typed", TransformIn(P::UnitMetres, 0.5, 3, 18), kChart,
         "MainFrm", ChartLabel(11), Keys("-20"), "-20 cm"},
        // The sign key on the value as it opened: the gate's start at its lowest (where a client's
        // clamp puts it), 11 points over 100 MHz to 3 GHz, -3.4482758620689653 ns.
        {"Analysis, Gating, Start at its lowest at 11 points, in ns, the sign key", [] {
           Plain();
           ScannerModule->MetricSystem = P::UnitSeconds;
           MainFrm->GetActiveChannel()->SetPointCount(11);
           TRangeView& view = *MainFrm->GetActiveView();
           view.SetGatingStop(1e-9);
           view.SetGatingStart(-1);
         },
         kGating, "AnalysisFrm", Row("pnStartValue"), {"End", "minus", "Return"}, "3.448276 ns"},
        // The same where the keypad opens in a unit larger than the row's: 401 points over 100 MHz
        // to 381 MHz, -1423.4875444839856 ns (Python: -400 / 281e6 * 1e9), opened in us.
        {"Analysis, Gating, Start at its lowest at 401 points over 100 to 381 MHz, in us, the sign key", [] {
           Plain();
           ScannerModule->MetricSystem = P::UnitSeconds;
           MainFrm->GetActiveChannel()->SetPointCount(401);
           MainFrm->GetActiveChannel()->SetStopFrequency(381);
           TRangeView& view = *MainFrm->GetActiveView();
           view.SetGatingStop(1e-9);
           view.SetGatingStart(-1);
         },
         kGating, "AnalysisFrm", Row("pnStartValue"), {"End", "minus", "Return"}, "1.423488 us"},
    });
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// A keypad opens in the unit its row shows, and the digits typed are read in it. Every caller of the table above whose row
// shows a unit, and of the others those whose number a unit could change, reached as a user
// reaches it, in one program start.
TEST(KeypadOpensInTheUnitItsRowShows, EveryCallerListed) {
  using P = TScannerModule;
  const std::vector<TCaller> callers = {
      {"Stimulus, Start at 100 MHz", Plain, kStimulus, "StimulusFrm", Row("pnStartFreqValue"), Keys("150"), "150 MHz"},
      {"Stimulus, Stop at 3 GHz", Plain, kStimulus, "StimulusFrm", Row("pnStopFreqValue"), Keys("2.5"), "2.5 GHz"},
      {"Stimulus, Center at 1.55 GHz", OnChannel([](TRange& c) { c.SetFreqCenterPriority(true); }), kStimulus,
       "StimulusFrm", Row("pnStartFreqValue"), Keys("1.5"), "1.5 GHz"},
      {"Stimulus, Span at 2.9 GHz", OnChannel([](TRange& c) { c.SetFreqCenterPriority(true); }), kStimulus,
       "StimulusFrm", Row("pnStopFreqValue"), Keys("1"), "1 GHz"},
      {"Stimulus, Time-Domain Start at 50 cm", TransformIn(P::UnitMetres, 0.5, 3), kStimulus, "StimulusFrm",
       Row("pnMinDistValue"), Keys("20"), "20 cm"},
      {"Stimulus, Time-Domain Stop at 20 ns", TransformIn(P::UnitSeconds, 0, 20), kStimulus, "StimulusFrm",
       Row("pnMaxDistValue"), Keys("15"), "15 ns"},
      {"Stimulus, Time-Domain Stop at 6 in", TransformIn(P::UnitFeet, 0, 0.5), kStimulus, "StimulusFrm",
       Row("pnMaxDistValue"), Keys("4"), "4 in"},
      {"Scale, Electrical Delay at 1.5 ns", OnTrace([](TMeasurement& t) { t.SetElectricalDelay(1.5e-9); }), kScale,
       "MeasViewFrm", Row("pnEDelayValue"), Keys("2"), "2 ns"},
      // A zero shows in the smallest unit ("0 ps"): the digits typed mean that unit.
      {"Scale, Electrical Delay at 0", OnTrace([](TMeasurement& t) { t.SetElectricalDelay(0); }), kScale,
       "MeasViewFrm", Row("pnEDelayValue"), Keys("5"), "5 ps"},
      {"Scale, Phase Offset at 10 degrees", OnTrace([](TMeasurement& t) { t.SetPhaseOffset(10); }), kScale,
       "MeasViewFrm", Row("pnPhaseOffsetValue"), Keys("20"), "20"},
      {"Scale, Scale at 10 dB/div", OnTrace([](TMeasurement& t) { t.SetScaleDiv(10); }), kScale, "MeasViewFrm",
       Row("pnScaleValue"), Keys("5"), "5 dB"},
      {"Scale, Reference Value at 10 dB", OnTrace([](TMeasurement& t) { t.SetRefValue(10); }), kScale, "MeasViewFrm",
       Row("pnRefValue"), Keys("5"), "5 dB"},
      {"Analysis, Gating, Start at 20 cm", Gate(0.2, 0.5), kGating, "AnalysisFrm", Row("pnStartValue"), Keys("10"),
       "10 cm"},
      {"Analysis, Gating, Stop at 50 cm", Gate(0.2, 0.5), kGating, "AnalysisFrm", Row("pnStopValue"), Keys("30"),
       "30 cm"},
      {"Analysis, Limit Test, Stimulus Offset at 100 MHz", OneLimitSegment, kLimitTest, "AnalysisFrm",
       Row("pnStimulusOffsetValue"), Keys("50"), "50 MHz", true},
      {"Analysis, Port Z0 at 50 Ohm", OnChannel([](TRange& c) { c.SetZConversionValue(0, 50); }),
       {"L4", "bt1Fixture"}, "AnalysisFrm", Row("pnPortZ0Value"), Keys("75"), "75 Ohm", true},
      {"Analysis, Limit Test, Response Offset at 10 dB", OneLimitSegment, kLimitTest, "AnalysisFrm",
       Row("pnResponseOffsetValue"), Keys("2"), "2 dB"},
      {"the limit table, Begin Stimulus at 3000 MHz", OneLimitSegment, kLimitTable, "LimitEditFrm", Cell(1, 1),
       Keys("2500"), "2500 MHz"},
      {"the limit table, End Stimulus at 4000 MHz", OneLimitSegment, kLimitTable, "LimitEditFrm", Cell(2, 1),
       Keys("3500"), "3500 MHz"},
      {"the limit table, Begin Response at -16 dB", OneLimitSegment, kLimitTable, "LimitEditFrm", Cell(3, 1),
       Keys("12"), "12 dB"},
      {"DTF Settings, Cable Loss at 0.157 dB/m", [] { Plain(), ScannerModule->SetCableLoss(0.157); }, kDtf,
       "DTFSettingsFrm", Row("pnCableLossValue"), Keys("0.2"), "0.2 dB/m"},
      {"DTF Settings, Velocity at 0.659", [] { Plain(), ScannerModule->SetVelocityFactor(0.659); }, kDtf,
       "DTFSettingsFrm", Row("pnVelocityValue"), Keys("0.7"), "0.7"},
      {"the cable list, Velocity at 0.8", FirstCable(0.8, 0.5, 2000), kCableList, "CableEditFrm", Cell(2, 1),
       Keys("0.7"), "0.7"},
      {"the cable list, Cable Loss at 0.5 dB/m", FirstCable(0.8, 0.5, 2000), kCableList, "CableEditFrm", Cell(3, 1),
       Keys("0.25"), "0.25 dB/m"},
      {"the cable list, Frequency at 2 GHz", FirstCable(0.8, 0.5, 2000), kCableList, "CableEditFrm", Cell(4, 1),
       Keys("1.5"), "1.5 GHz"},
      {"Port Extension, Extension at 1.5 ns", OnChannel([](TRange& c) { c.SetPortExtension(0, 1.5e-9); }),
       kPortExtension, "PortExtensionFrm", Row("pnExtensionValue"), Keys("2"), "2 ns"},
      {"Port Extension, Loss 1 at 0.5 dB", OnChannel([](TRange& c) { c.SetExtLoss1(0.5); }), kPortExtension,
       "PortExtensionFrm", Row("pnLoss1Value"), Keys("1"), "1 dB"},
      {"Port Extension, Frequency 1 at 2 GHz", OnChannel([](TRange& c) { c.SetExtFreq1(2000); }), kPortExtension,
       "PortExtensionFrm", Row("pnFreq1Value"), Keys("1.5"), "1.5 GHz"},
      {"Port Extension, Frequency 2 at 3 GHz", OnChannel([](TRange& c) { c.SetExtFreq2(3000); }), kPortExtension,
       "PortExtensionFrm", Row("pnFreq2Value"), Keys("2.5"), "2.5 GHz"},
      {"Auto Extension, User Span, Frequency 1 at 2 GHz",
       [] {
         Plain();
         CalibratorModule->AutoExtMethod = aemUserSpan;
         CalibratorModule->AutoExtFreq1 = 2000;
       },
       kAutoExtension, "AutoExtensionFrm", Row("pnFreq1Value"), Keys("1.5"), "1.5 GHz"},
      {"Auto Extension, User Span, Frequency 2 at 3 GHz",
       [] {
         Plain();
         CalibratorModule->AutoExtMethod = aemUserSpan;
         CalibratorModule->AutoExtFreq2 = 3000;
       },
       kAutoExtension, "AutoExtensionFrm", Row("pnFreq2Value"), Keys("2.5"), "2.5 GHz"},
      {"Marker, the first marker at 1500 MHz", MarkerAt(1500), kMarkerList, "MarkerListFrm", Cell(1, 0),
       Keys("1200"), "1200 MHz"},
      {"Marker, Search, Search Start at 200 MHz",
       [] {
         MarkerAt(1500)();
         TMarker& m = *ActiveTrace().Markers->GetMarker(0);
         m.SetSearchRangeOn(true);
         m.SetSearchStart(200);
       },
       kMarkerSearch, "MarkerSearchFrm", Row("pnSearchStartValue"), Keys("300"), "300 MHz"},
      {"Marker, the first marker at 1.5 m", MarkerAt(1.5, 18), kMarkerList, "MarkerListFrm", Cell(1, 0),
       Keys("0.5"), "0.5 m"},
      {"Marker, the first marker at 10 ns", MarkerAt(10, 18, TScannerModule::UnitSeconds), kMarkerList,
       "MarkerListFrm", Cell(1, 0), Keys("5"), "5 ns"},
      {"Service, Frequency Offset, Offset at 1.5 GHz", FreqOffset(1500), kFreqOffset, "FreqOffsetFrm",
       Row("pnOffsetTxValue"), Keys("2"), "2 GHz"},
      {"the chart's start label at 100 MHz", Plain, kChart, "MainFrm", ChartLabel(3), Keys("200"), "200 MHz"},
      {"the chart's stop label at 3 GHz", Plain, kChart, "MainFrm", ChartLabel(9), Keys("2"), "2 GHz"},
      {"the chart's time start label at 50 cm", TransformIn(P::UnitMetres, 0.5, 3, 18), kChart, "MainFrm",
       ChartLabel(11), Keys("20"), "20 cm"},
      {"the chart's time stop label at 20 ns", TransformIn(P::UnitSeconds, 0, 20, 18), kChart, "MainFrm",
       ChartLabel(14), Keys("15"), "15 ns"},
      {"the chart's scale box at 10 dB", OnTrace([](TMeasurement& t) { t.SetScaleDiv(10); }), kChart, "MainFrm",
       TitleBox(3), Keys("5"), "5"},
      {"the chart's reference box at 10 dB", OnTrace([](TMeasurement& t) { t.SetRefValue(10); }), kChart, "MainFrm",
       TitleBox(4), Keys("5"), "5"},
      {"the chart's scale box of a group delay at 1 ns", OnTrace([](TMeasurement& t) { t.SetScaleDiv(1); }, 3),
       kChart, "MainFrm", TitleBox(3), Keys("2"), "2 ns"},
      {"the chart's marker readout at 1500 MHz", MarkerAt(1500), kChart, "MainFrm", Readout(0), Keys("1200"),
       "1200 MHz"},
      {"the chart's marker readout at 1.5 m", MarkerAt(1.5, 18), kChart, "MainFrm", Readout(0), Keys("0.5"),
       "0.5 m"},
      {"Stimulus, Segment Table, Start at 100 MHz", OneSegment, kSegmentTable, "SegmentListFrm", Cell(1, 1),
       Keys("200"), "200 MHz"},
      {"Stimulus, Segment Table, Stop at 1.5 GHz", OneSegment, kSegmentTable, "SegmentListFrm", Cell(2, 1),
       Keys("1"), "1 GHz"},
  };
  std::vector<TCaller> all = callers;
  for (TCaller& c : MarkerPositionCallers("MHz", "m", "ft", "ns")) all.push_back(std::move(c));
  const bool ran = TRealKeysRig::Run({"DemoMode", "English", "EnableService"},
                                     [&](TRealKeysRig& rig) { WalkCallers(rig, all); });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// The marker keypads' callers of the walk above in the Russian window: the rows' units are
// Russian words, the numbers mean the same.
TEST(KeypadOpensInTheUnitItsRowShowsInRussian, MarkerPositions) {
  const bool ran = TRealKeysRig::Run({"DemoMode", "EnableService"}, [](TRealKeysRig& rig) {
    WalkCallers(rig, MarkerPositionCallers("", "", "", ""));
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// ---- Keypads whose number another setting gives its meaning --------------------------------
//
// A keypad stays open while a client, or the program, changes what its number means: the
// reference a marker's position is read from, the marker or trace itself, the unit the row
// shows. While up it follows: its caption names the row as the row names itself then, its unit
// is the row's, and an untouched value is the row's value again; what is typed and confirmed is
// applied as the keypad shows it when confirmed. A keypad whose marker is gone says so.
//
//  caller                                   | what may change while it is open
//  -----------------------------------------+----------------------------------------------------------
//  TDrawingPlane::EditMarkerStimulus        | the reference marker on or off; the marker or its trace
//  (a marker's readout and its hint box)    | deleted; the trace's stimulus unit (a distance format, the
//                                           | distance unit)
//  TMarkerListFrm::OpenStimulusKeypad       | the same
//  TDrawingPlane::EditTraceEntry            | the trace's response unit (its format, its mode); the
//  (the scale and reference boxes)          | trace deleted
//  TDrawingPlane::EditTimeEntry             | the distance unit
//  TStimulusFrm, Time-Domain Start/Stop     | the distance unit
//  TAnalysisFrm::GateKeypad                 | the distance unit
//  TAnalysisFrm, Stimulus Offset            | the trace's stimulus unit
//  TMarkerSearchFrm::RangeEndClick,         | the marker deleted
//  TSearchTargetFrm, TSearchPeakFrm         |
//  TAnalysisFrm, Stimulus and Response      | the trace deleted, or another made the active one
//  Offset                                   |
//  TAnalysisFrm::GateKeypad, Port Z0;       | another channel made the active one
//  TPortExtensionFrm::BindKeypadRow,        |
//  TFreqOffsetFrm::BindNumber               |
//  TMeasViewFrm (Scale)                     | the trace deleted, or another made the active one; its
//                                           | format turned between polar and Cartesian (a scale,
//                                           | a reference; the delay stays the trace's)
//  TMarkerMathFrm (Bandwidth Value),        | the trace deleted, or another made the active one
//  TAveragingFrm (Smoothing Aperture)       |
//  the points list's More...                | another channel made the active one
//  TSegmentListFrm, TCableEditFrm,          | the row holding another record (one put before it,
//  TLineEditFrm cells                       | the table replaced)
//
// Whatever changes, a keypad left untouched sets nothing at its Ok: a value, or what it counts
// from, moved by a client while it was up stays where the client put it.

struct TBasisCase {
  std::string What;
  std::function<void()> Fixture;
  std::vector<const char*> Way;
  const char* Window;
  TPlace Place;
  QStringList Before;           // typed before the change (no Return)
  std::function<void()> Change;  // done while the keypad is up
  std::string Caption;          // how the keypad's caption begins once it followed ("": not looked at)
  std::string Follows;          // what it shows then; " unit": its unit only ("": not looked at)
  QStringList Keys;             // typed then
  std::string Then;             // what the row shows after them
  std::string Refusal = "";     // or the message the keypad gives instead
};


bool KeypadFollowed(const TBasisCase& c) {
  if (!c.Caption.empty() && KeypadCaption().rfind(c.Caption, 0) != 0) return false;
  if (c.Follows.empty()) return true;
  const std::string shows = KeypadShows();
  if (c.Follows[0] == ' ') return Read(shows).Unit == c.Follows.substr(1);
  return SameReading(shows, c.Follows) && Read(shows).Unit == Read(c.Follows).Unit;
}


void WalkBasisCases(TRealKeysRig& rig, const std::vector<TBasisCase>& cases) {
  for (const TBasisCase& c : cases) {
    if (!OpenFromRow(rig, c.What, c.Fixture, c.Way, c.Window, c.Place)) continue;
    const TPlace& place = c.Place;
    const bool chart = std::string(c.Window) == "MainFrm";
    if (!c.Before.isEmpty()) rig.Type(c.Before);
    OnUi([&] { c.Change(); });
    if (!rig.WaitFor([&] { return KeypadFollowed(c); }, 3s)) {
      rig.Failed("the keypad still reads \"" + OnUi(KeypadCaption) + "\" \"" + OnUi(KeypadShows) + "\", not \"" +
                 c.Caption + "\" \"" + c.Follows + "\"");
    }
    rig.Type(c.Keys);
    if (!c.Refusal.empty()) {
      if (!rig.WaitFor([&] { return MessageUp() != nullptr; }, 5s)) {
        rig.Failed("no message; the keypad " + std::string(OnUi(KeypadUp) ? "is up" : "is gone"));
        continue;
      }
      const std::string said = OnUi([] { return MessageUp()->text().toStdString(); });
      if (said.find(c.Refusal) == std::string::npos) rig.Failed("the message says \"" + said + "\"");
      rig.Click([]() -> QWidget* {
        QMessageBox* b = MessageUp();
        return b != nullptr ? b->button(QMessageBox::Ok) : nullptr;
      });
      if (!rig.WaitFor([] { return MessageUp() == nullptr && !KeypadUp(); }, 5s))
        rig.Failed("the message or the keypad stayed");
      continue;
    }
    const auto done = [&] {
      if (KeypadUp() || (!chart && !Back(c.Window))) return false;
      return SameReading(RowText(place), c.Then);
    };
    if (!rig.WaitFor(done, 5s)) {
      rig.Failed("the row shows \"" + OnUi([&] { return RowText(place); }) + "\", not \"" + c.Then + "\"; the keypad " +
                 (OnUi(KeypadUp) ? "is up" : "is gone"));
    }
  }
  CloseChartKeypad();
  rig.CloseDownTo(nullptr);
}

void ReferenceOff() { ActiveTrace().Markers->SetReferenceEnabled(false); }

void ReferenceOnAt(double x) {
  TMarkerList& list = *ActiveTrace().Markers;
  list.SetReferenceEnabled(true);
  list.GetReferenceMarker()->SetArgument(x);
}

void MarkersGone() { ActiveTrace().Markers->DeleteAllMarkers(); }

void FirstMarkerMoved() { ActiveTrace().Markers->GetMarker(0)->SetArgument(1700); }

void DistanceIn(int unit) { ScannerModule->SetDistanceUnits(unit); }

TMeasureList& FirstWindowTraces() { return *MainFrm->GetView(0)->Measurements; }

// The fixture on a second trace of the first window, made the active one.
std::function<void()> OnSecondTrace(const std::function<void()>& fixture) {
  return [fixture] {
    Plain();
    TMeasureList& traces = FirstWindowTraces();
    while (traces.GetCount() > 1) traces.DeleteActiveMeasurement();
    traces.AddMeasurement(ActiveTrace().MeasMode, 0);
    fixture();
  };
}

void ActiveTraceDeleted() { FirstWindowTraces().DeleteActiveMeasurement(); }

void FirstTraceMadeActive() { FirstWindowTraces().SetActive(0); }

// The fixture on the first of two windows, the active one.
std::function<void()> InFirstOfTwoWindows(const std::function<void()>& fixture) {
  return [fixture] {
    MainFrm->ChangeLayout(1, 2);
    MainFrm->SetActiveView(0);
    fixture();
  };
}

void SecondWindowMadeActive() { MainFrm->SetActiveView(1); }

// A segment of another bandwidth put in the first row.
void AnotherSegmentFirst() {
  TRange& ch = *MainFrm->GetActiveChannel();
  ch.InsertSegment(0);
  ch.SetSegmentIFBW(0, 1000);
}

// The fixture on the active trace in Return Loss, a frequency format an S11 trace takes (Plain's
// Log Mag is none of its formats).
std::function<void()> InReturnLoss(const std::function<void()>& fixture) {
  return [fixture] {
    ActiveTrace().SetFormat(16);
    fixture();
  };
}

const std::string kScaleKindChanged = "The trace's scale changed between polar and Cartesian";

TEST(KeypadFollowsItsBasis, EveryKeypadOnAnotherSetting) {
  using P = TScannerModule;
  const std::string delta = "\xCE\x94";
  const std::vector<TBasisCase> cases{
      {"the chart's readout of Δ1 at -500 MHz, the reference switched off", MarkerFromReference(1000, 1500), kChart,
       "MainFrm", Readout(0), {}, ReferenceOff, "M1 ", "1000 MHz", Keys("500"), "500 MHz"},
      {"the chart's readout of M1 at 1000 MHz, the reference switched on at 1500 MHz", MarkerAt(1000), kChart,
       "MainFrm", Readout(0), {}, [] { ReferenceOnAt(1500); }, delta + "1 ", "-500 MHz", Keys("100"), "100 MHz"},
      {"the chart's readout's hint box of Δ1, the reference switched off", MarkerFromReference(1000, 1500), kChart,
       "MainFrm", ReadoutHint(0), {}, ReferenceOff, "M1 ", "1000 MHz", Keys("500"), "500 MHz"},
      {"Marker, the row of Δ1 at -500 MHz, the reference switched off", MarkerFromReference(1000, 1500), kMarkerList,
       "MarkerListFrm", Cell(1, 0), {}, ReferenceOff, "M1 ", "1000 MHz", Keys("500"), "500 MHz"},
      {"Marker, the row of M1 at 1000 MHz, the reference switched on at 1500 MHz", MarkerAt(1000), kMarkerList,
       "MarkerListFrm", Cell(1, 0), {}, [] { ReferenceOnAt(1500); }, delta + "1 ", "-500 MHz", Keys("100"),
       "100 MHz"},
      {"the chart's readout of M1, the marker deleted", MarkerAt(1000), kChart, "MainFrm", Readout(0), {}, MarkersGone,
       "", "", Keys("500"), "", "The marker was deleted"},
      {"Marker, the row of M1, the marker deleted", MarkerAt(1000), kMarkerList, "MarkerListFrm", Cell(1, 0), {},
       MarkersGone, "", "", Keys("500"), "", "The marker was deleted"},
      {"Marker, Search, Search Start of M1, the marker deleted",
       [] {
         MarkerAt(1000)();
         ActiveTrace().Markers->GetMarker(0)->SetSearchRangeOn(true);
       },
       kMarkerSearch, "MarkerSearchFrm", Row("pnSearchStartValue"), {}, MarkersGone, "", "", Keys("500"), "",
       "The marker was deleted"},
      // Markers on a frequency axis mean nothing on a distance axis: they go with it.
      {"the chart's readout of M1 at 1500 MHz, the trace turned to distance", InReturnLoss(MarkerAt(1500)), kChart, "MainFrm",
       Readout(0), {}, [] { ActiveTrace().SetFormat(18); }, "", "", Keys("500"), "", "The marker was deleted"},
      {"the chart's readout of M1 at 1.5 m, distances turned to feet", MarkerAt(1.5, 18), kChart, "MainFrm",
       Readout(0), {}, [] { DistanceIn(P::UnitFeet); }, "M1 ", " ft", Keys("2"), "2 ft"},
      {"Marker, the row of M1 at 1.5 m, distances turned to feet", MarkerAt(1.5, 18), kMarkerList, "MarkerListFrm",
       Cell(1, 0), {}, [] { DistanceIn(P::UnitFeet); }, "M1 ", " ft", Keys("2"), "2 ft"},
      {"the chart's scale box at 10 dB, the trace turned to group delay",
       InReturnLoss(OnTrace([](TMeasurement& t) { t.SetScaleDiv(10); })), kChart, "MainFrm", TitleBox(3), {},
       [] { ActiveTrace().SetFormat(3); }, "", " ns", Keys("2"), "2 ns"},
      {"the chart's time start label at 50 cm, distances turned to feet", TransformIn(P::UnitMetres, 0.5, 3, 18),
       kChart, "MainFrm", ChartLabel(11), {}, [] { DistanceIn(P::UnitFeet); }, "", "1.64042 ft", Keys("2"), "2 ft"},
      {"Stimulus, Time-Domain Start at 50 cm, distances turned to feet", TransformIn(P::UnitMetres, 0.5, 3, 18),
       kStimulus, "StimulusFrm", Row("pnMinDistValue"), {}, [] { DistanceIn(P::UnitFeet); }, "", "1.64042 ft",
       Keys("2"), "2 ft"},
      {"Analysis, Gating, Start at 20 cm, distances turned to feet", Gate(0.2, 0.5), kGating, "AnalysisFrm",
       Row("pnStartValue"), {}, [] { DistanceIn(P::UnitFeet); }, "", " in", Keys("5"), "5 in"},
      {"Analysis, Limit Test, Stimulus Offset at 100 MHz, the trace turned to distance", InReturnLoss(OneLimitSegment),
       kLimitTest,
       "AnalysisFrm", Row("pnStimulusOffsetValue"), {}, [] { TransformIn(P::UnitMetres, 0, 30, 18)(); }, "", " m",
       Keys("2"), "2 m"},
      {"the chart's readout of Δ1 at -500 MHz, the reference moved to 2000 MHz, nothing typed",
       InReturnLoss(MarkerFromReference(1000, 1500)), kChart, "MainFrm", Readout(0), {}, [] { ReferenceOnAt(2000); },
       "", "", {"Return"}, "-1000 MHz"},
      {"the chart's readout of M1 at 1000 MHz, the marker moved to 1700 MHz, nothing typed",
       InReturnLoss(MarkerAt(1000)), kChart, "MainFrm", Readout(0), {}, FirstMarkerMoved, "", "", {"Return"},
       "1700 MHz"},
      {"Marker, the row of M1 at 1000 MHz, the marker moved to 1700 MHz, nothing typed",
       InReturnLoss(MarkerAt(1000)), kMarkerList, "MarkerListFrm", Cell(1, 0), {}, FirstMarkerMoved, "", "", {"Return"},
       "1700 MHz"},
      {"Stimulus, Start at 100 MHz, the start set to 500 MHz, nothing typed", Plain, kStimulus, "StimulusFrm",
       Row("pnStartFreqValue"), {}, [] { MainFrm->GetActiveChannel()->SetStartFrequency(500); }, "", "", {"Return"},
       "500 MHz"},
      {"Analysis, Limit Test, Stimulus Offset of the second trace, 5 typed, the trace deleted",
       OnSecondTrace(OneLimitSegment), kLimitTest, "AnalysisFrm", Row("pnStimulusOffsetValue"), {"5"},
       ActiveTraceDeleted, "", "", {"Return"}, "", "The trace was deleted"},
      {"Analysis, Limit Test, Response Offset of the second trace, 5 typed, the trace deleted",
       OnSecondTrace(OneLimitSegment), kLimitTest, "AnalysisFrm", Row("pnResponseOffsetValue"), {"5"},
       ActiveTraceDeleted, "", "", {"Return"}, "", "The trace was deleted"},
      {"Analysis, Limit Test, Stimulus Offset of the second trace, 5 typed, the first made active",
       OnSecondTrace(OneLimitSegment), kLimitTest, "AnalysisFrm", Row("pnStimulusOffsetValue"), {"5"},
       FirstTraceMadeActive, "", "", {"Return"}, "", "Another trace became the active one"},
      {"Scale, Scale of the second trace, 5 typed, the trace deleted",
       OnSecondTrace(OnTrace([](TMeasurement& t) { t.SetScaleDiv(10); })), kScale, "MeasViewFrm", Row("pnScaleValue"),
       {"5"}, ActiveTraceDeleted, "", "", {"Return"}, "", "The trace was deleted"},
      // A number typed for one kind of scale means nothing on the other: refused, said why.
      {"Scale, Scale at 10 dB/div, 5 typed, the trace turned to a Smith chart",
       OnTrace([](TMeasurement& t) { t.SetScaleDiv(10); }, fmtReturnLoss), kScale, "MeasViewFrm",
       Row("pnScaleValue"), {"5"}, [] { ActiveTrace().SetFormat(fmtSmithLin); }, "", "", {"Return"}, "",
       kScaleKindChanged},
      {"Scale, Scale of a polar chart, 2 typed, the trace turned to Return Loss",
       OnTrace([](TMeasurement& t) { t.SetFullScale(1); }, fmtPolarLin), kScale, "MeasViewFrm",
       Row("pnScaleValue"), {"2"}, [] { ActiveTrace().SetFormat(fmtReturnLoss); }, "", "", {"Return"}, "",
       kScaleKindChanged},
      {"Scale, Reference Value at 0 dB of Return Loss, 5 typed, the trace turned to a polar chart",
       OnTrace([](TMeasurement& t) { t.SetRefValue(0); }, fmtReturnLoss), kScale, "MeasViewFrm", Row("pnRefValue"),
       {"5"}, [] { ActiveTrace().SetFormat(fmtPolarLog); }, "", "", {"Return"}, "", kScaleKindChanged},
      {"Scale, Ref. Position 5, 3 typed, the trace turned to a Smith chart",
       OnTrace([](TMeasurement& t) { t.SetRefPosition(5); }, fmtReturnLoss), kScale, "MeasViewFrm",
       Row("pnRefPosValue"), {"3"}, [] { ActiveTrace().SetFormat(fmtSmithChart); }, "", "", {"Return"}, "",
       kScaleKindChanged},
      // The delay is the trace's in either kind of scale.
      {"Scale, Electrical Delay at 1.5 ns, 2 typed, the trace turned to a Smith chart",
       OnTrace([](TMeasurement& t) { t.SetElectricalDelay(1.5e-9); }, fmtReturnLoss), kScale, "MeasViewFrm",
       Row("pnEDelayValue"), {"2"}, [] { ActiveTrace().SetFormat(fmtSmithLin); }, "", "", {"Return"}, "2 ns"},
      {"Marker, Math, Bandwidth Value of the second trace, 5 typed, the trace deleted", OnSecondTrace(MarkerAt(1000)),
       kMarkerMath, "MarkerMathFrm", Row("pnBandwidthValue"), {"5"}, ActiveTraceDeleted, "", "", {"Return"}, "",
       "The trace was deleted"},
      {"Marker, Math, Bandwidth Value of the second trace, 5 typed, the first made active",
       OnSecondTrace(MarkerAt(1000)), kMarkerMath, "MarkerMathFrm", Row("pnBandwidthValue"), {"5"},
       FirstTraceMadeActive, "", "", {"Return"}, "", "Another trace became the active one"},
      {"Average, Smoothing Aperture of the second trace, 5 typed, the first made active", OnSecondTrace(Plain),
       kAverage, "AveragingFrm", Row("pnSmoApertureValue"), {"5"}, FirstTraceMadeActive, "", "", {"Return"}, "",
       "Another trace became the active one"},
      {"the cable list, Velocity of the first cable, 7 typed, the cable deleted", FirstCable(0.8, 0.5, 2000),
       kCableList, "CableEditFrm", Cell(2, 1), {"7"}, [] { ScannerModule->CableStds.Delete(0); }, "", "",
       {"Return"}, "", "The row was changed meanwhile"},
      {"the limit table, Begin Response at -16 dB, 5 typed, the line cleared", OneLimitSegment, kLimitTable,
       "LimitEditFrm", Cell(3, 1), {"5"}, [] { ActiveTrace().LimitLine->Clear(); }, "", "", {"Return"}, "",
       "The row was changed meanwhile"},
      {"Stimulus, Segment Table, Start at 100 MHz, 2 typed, another segment put before it", OneSegment,
       kSegmentTable, "SegmentListFrm", Cell(1, 1), {"2"}, AnotherSegmentFirst, "", "", {"Return"}, "",
       "The row was changed meanwhile"},
      {"Service, Frequency Offset, Offset of the first window, 2 typed, the second window made active",
       InFirstOfTwoWindows(FreqOffset(1500)), kFreqOffset, "FreqOffsetFrm", Row("pnOffsetTxValue"), {"2"},
       SecondWindowMadeActive, "", "", {"Return"}, "", "Another channel became the active one"},
      {"Analysis, Gating, Stop of the first window, 1 typed, the second window made active",
       InFirstOfTwoWindows(Gate(0.2, 0.5)), kGating, "AnalysisFrm", Row("pnStopValue"), {"1"},
       SecondWindowMadeActive, "", "", {"Return"}, "", "Another channel became the active one"},
      {"Analysis, Port Z0 of the first window, 75 typed, the second window made active",
       InFirstOfTwoWindows(OnChannel([](TRange& c) { c.SetZConversionValue(0, 50); })), {"L4", "bt1Fixture"},
       "AnalysisFrm", Row("pnPortZ0Value"), {"7", "5"}, SecondWindowMadeActive, "", "", {"Return"}, "",
       "Another channel became the active one"},
      {"Port Extension, Extension of the first window, 1 typed, the second window made active",
       InFirstOfTwoWindows(OnChannel([](TRange& c) { c.SetPortExtension(0, 1.5e-9); })), kPortExtension,
       "PortExtensionFrm", Row("pnExtensionValue"), {"1"}, SecondWindowMadeActive, "", "", {"Return"}, "",
       "Another channel became the active one"},
      {"Stimulus, Points, More... of the first window, 5 typed, the second window made active",
       InFirstOfTwoWindows(Plain), kPointsList, "PointsListFrm", Row("btMore"), {"5"}, SecondWindowMadeActive, "",
       "", {"Return"}, "", "Another channel became the active one"},
  };
  const bool ran = TRealKeysRig::Run({"DemoMode", "English", "EnableService"},
                                     [&](TRealKeysRig& rig) { WalkBasisCases(rig, cases); });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// Kit list with the first kit in use: the fifth chosen, edited (Edit Cal Kit, Short C0 changed,
// Ok) and Ok in the list puts the fifth in use, as the calibration dialog names it.
TEST(EditedKitStaysChosen, ThroughAnEditOfTheKit) {
  const bool ran = TRealKeysRig::Run({"DemoMode", "English"}, [](TRealKeysRig& rig) {
    rig.Step("the kit list with the first kit in use");
    const std::string fifth = OnUi([] {
      CalKitsModule->GetKits().SelectKit(0);
      const TCalKits& kits = CalKitsModule->GetKits();
      return kits.GetCount() > 4 && kits.GetItem(4)->Name != kits.GetItem(0)->Name ? kits.GetItem(4)->Name
                                                                                 : std::string();
    });
    if (fifth.empty()) {
      rig.Failed("no fifth kit of a name of its own");
      return;
    }
    if (!rig.SoftKey(true, TLeftPanel::kCalibration) || !rig.WaitUp("CalibrationFrm")) return;
    if (!rig.ClickOn("pnCalKitValue") || !rig.WaitUp("CalKitListFrm")) return;
    rig.Step("the fifth kit chosen and edited");
    rig.Type({"Down", "Down", "Down", "Down"});
    const auto chosen = [] {
      auto* list = qobject_cast<TPickListFrm*>(QApplication::activeModalWidget());
      return list != nullptr ? list->GetSelectedIndex() : -1;
    };
    if (!rig.WaitFor([&] { return chosen() == 4; })) {
      rig.Failed("the list chose row " + std::to_string(OnUi(chosen)));
      return;
    }
    const double c0 = OnUi([] { return CalKitsModule->GetKits().GetItem(4)->GetStandard(0)->GetC(0); });
    if (!rig.ClickOn("btEditKit") || !rig.WaitUp("CalKitFrm")) return;
    rig.Type({"7", "Return"});
    if (!rig.WaitFor([&] {
          return Back("CalKitFrm") && CalKitsModule->GetKits().GetItem(4)->GetStandard(0)->GetC(0) != c0;
        })) {
      rig.Failed("Short C0 of the fifth kit did not change");
    }
    if (!rig.ClickOn("btOk") || !rig.WaitUp("CalKitListFrm")) return;
    if (!rig.WaitFor([&] { return chosen() == 4; })) rig.Failed("back from the edit the list chose row " + std::to_string(OnUi(chosen)));
    rig.Step("Ok in the list");
    if (!rig.ClickOn("btApply") || !rig.WaitUp("CalibrationFrm")) return;
    if (!rig.WaitFor([&] { return Shown("pnCalKitValue") == fifth; })) {
      rig.Failed("the calibration dialog names \"" + OnUi([] { return Shown("pnCalKitValue"); }) + "\", not \"" +
                 fifth + "\"");
    }
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// Started in Russian with a settings file that cannot be read: the start's message about it is
// Russian. Closed by a click on its Ok.
TEST(StartMessagesSpeakTheChosenLanguage, TheSettingsFileNotRead) {
  std::string said;
  const fs::path file = platform::Paths::configFile();
  std::error_code ec;
  fs::remove_all(file, ec);
  fs::create_directories(file);  // a folder in the file's place
  // The automation's part of the start reads the settings file, as in the program.
  InstallAutomation();
  const bool ran = TRealKeysRig::Run(
      {"DemoMode"},
      [&](TRealKeysRig& rig) {
        rig.Step("the start in Russian");
        const auto box = []() -> QMessageBox* {
          for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<QMessageBox*>(w); b != nullptr && b->isVisible()) return b;
          }
          return nullptr;
        };
        if (!rig.WaitFor([&] { return box() != nullptr; })) {
          rig.Failed("no message at the start");
          return;
        }
        said = OnUi([&] { return box()->text().toStdString(); });
        rig.Click([&]() -> QWidget* {
          QMessageBox* b = box();
          return b != nullptr ? b->button(QMessageBox::Ok) : nullptr;
        });
        if (!rig.WaitFor([&] { return box() == nullptr; })) rig.Failed("the message stayed after its Ok");
      },
      false);
  fs::remove_all(file, ec);
  TProgramStart::AutomationStart = nullptr;
  TProgramStart::AutomationStop = nullptr;
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  EXPECT_NE(said.find("Файл настроек"), std::string::npos) << said;
  EXPECT_EQ(said.find("settings file"), std::string::npos) << said;
}

// The on-screen keyboard's line shows every character it holds: the underscore of "walk6_fast"
// typed into the browser's name shows where the blank of "walk6 fast" shows nothing.
TEST(KeyboardLineShowsEveryCharacter, TheUnderscore) {
  const bool ran = TRealKeysRig::Run({"DemoMode", "English"}, [](TRealKeysRig& rig) {
    rig.Step("Files, Save State, a name typed");
    if (!rig.SoftKey(true, TLeftPanel::kFiles) || !rig.WaitUp("SaveRecallFrm")) return;
    if (!rig.ClickOn("btSaveState") || !rig.WaitUp("DriveListFrm")) return;
    const auto line = [](const char* text) {
      auto* edit = qobject_cast<ui::Edit*>(InFront("CommonEdit"));
      return edit != nullptr && Up("VirtualKeyboardFrm") && edit->Text() == text;
    };
    // The dark pixels the line shows between the fifth and the sixth character, its frame left
    // out: the sixth's own.
    const auto sixth = [] {
      auto* edit = qobject_cast<ui::Edit*>(InFront("CommonEdit"));
      if (edit == nullptr) return -1;
      QLineEdit& l = edit->LineEdit();
      const auto caretAt = [&l](int position) {
        l.setCursorPosition(position);
        return l.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
      };
      const int left = caretAt(5);
      const int right = caretAt(6);
      l.deselect();
      // The caret blinks: the picture is taken without it.
      l.setReadOnly(true);
      const QImage image = l.grab().toImage();
      l.setReadOnly(false);
      l.end(false);
      int dark = 0;
      for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = left + 1; x < right - 1 && x < image.width(); ++x) {
          if (qGray(image.pixel(x, y)) < 128) ++dark;
        }
      }
      return dark;
    };
    rig.Type({"w", "a", "l", "k", "6", "underscore", "f", "a", "s", "t"});
    if (!rig.WaitFor([&] { return line("walk6_fast"); })) {
      rig.Failed("the keyboard's line never held walk6_fast");
      return;
    }
    const int underscore = OnUi(sixth);
    rig.Type({"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "space", "f", "a", "s", "t"});
    if (!rig.WaitFor([&] { return line("walk6 fast"); })) {
      rig.Failed("the keyboard's line never held walk6 fast");
      return;
    }
    const int blank = OnUi(sixth);
    if (underscore <= 0 || blank != 0) {
      rig.Failed("the underscore shows " + std::to_string(underscore) + " dark pixels, the blank " +
                 std::to_string(blank));
    }
    rig.Type({"Escape"});
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}


// ---- Typed values a keypad's row cannot take, digits whose unit changed -------------------
//
// A keypad knows what its row's setter takes and refuses a typed value outside it with a
// message naming the bound in the unit typed; it stays up, nothing is set, so that no clamp and
// nothing that follows from one (a zero span switching the gate off, a DTF trace turned back,
// its markers moved) comes of a typo. Digits typed before a client changed the unit or what the
// number counts from are refused at Ok with what changed, whether Ok came at once or after the
// keypad's look showed the change.


std::string StartStop(double start, double stop) {
  const TRange& ch = *MainFrm->GetActiveChannel();
  if (ch.MinFrequency == start && ch.MaxFrequency == stop) return {};
  return "the sweep is " + std::to_string(ch.MinFrequency) + " to " + std::to_string(ch.MaxFrequency) + " MHz";
}


// The sweep from 1 to 3 GHz, the gate on from 20 to 50 cm and the active trace in DTF with a
// marker at 1.5 m.
double gMarkerPlace = 0;
void GateDtfAndMarkers() {
  MarkerAt(1.5, 18)();
  MainFrm->GetActiveChannel()->SetStartFrequency(1000);
  TRangeView& view = *MainFrm->GetActiveView();
  view.SetGatingStop(TTimeDomainSettings::UnitToTime(0.5));
  view.SetGatingStart(TTimeDomainSettings::UnitToTime(0.2));
  view.SetGatingEnabled(true);
  gMarkerPlace = ActiveTrace().Markers->GetMarker(0)->Argument;
}

std::string GateDtfAndMarkersKept() {
  std::string moved = StartStop(1000, 3000);
  const TRangeView& view = *MainFrm->GetActiveView();
  if (!view.TimeDomain.EnableGating) moved += " the gate is off";
  if (ActiveTrace().TraceFormat != 18) moved += " the trace's format is " + std::to_string(ActiveTrace().TraceFormat);
  const TMarkerList& markers = *ActiveTrace().Markers;
  if (markers.GetMarkerCount() != 1 || markers.GetMarker(0)->Argument != gMarkerPlace) moved += " the marker moved";
  return moved;
}

std::function<std::string()> SweepKept(double start, double stop) {
  return [=] { return StartStop(start, stop); };
}

// As GateDtfAndMarkers, the sweep shown as its centre (2 GHz) and span.
void GateDtfAndMarkersCentred() {
  GateDtfAndMarkers();
  MainFrm->GetActiveChannel()->SetFreqCenterPriority(true);
}

std::function<std::string()> SegmentKept(double start, double stop) {
  return [=] {
    const TRange& ch = *MainFrm->GetActiveChannel();
    if (ch.GetSegmentStart(0) == start && ch.GetSegmentStop(0) == stop) return std::string();
    return "the segment is " + std::to_string(ch.GetSegmentStart(0)) + " to " + std::to_string(ch.GetSegmentStop(0));
  };
}

// Seconds of a distance in metres, whatever unit the rows show now.
double MetresToSeconds(double metres) {
  return metres / (TTimeDomainSettings::kLightSpeed * 0.5 * ScannerModule->VelocityFactor);
}

bool SameTime(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b) + 1e-21; }

std::function<std::string()> TransformStartKept(double metres) {
  return [=] {
    const double t = MainFrm->GetActiveView()->TimeDomain.TransformStart;
    return SameTime(t, MetresToSeconds(metres)) ? std::string() : "the start is " + std::to_string(t) + " s";
  };
}

std::function<std::string()> GateKept(double startMetres, double stopMetres) {
  return [=] {
    const TTimeDomainSettings& td = MainFrm->GetActiveView()->TimeDomain;
    if (SameTime(td.GatingStart, MetresToSeconds(startMetres)) && SameTime(td.GatingStop, MetresToSeconds(stopMetres)))
      return std::string();
    return "the gate is " + std::to_string(td.GatingStart) + " to " + std::to_string(td.GatingStop) + " s";
  };
}

std::function<std::string()> MarkerKept(double x) {
  return [=] {
    const TMarker* m = ActiveTrace().Markers->GetMarkerCount() > 0 ? ActiveTrace().Markers->GetMarker(0) : nullptr;
    if (m != nullptr && m->Argument == x) return std::string();
    return m == nullptr ? std::string("the marker is gone") : "the marker is at " + std::to_string(m->Argument);
  };
}

// One ripple segment from 1000 to 2000 MHz with a limit of 1 dB.
void OneRippleSegment() {
  Plain();
  TRippleLine& line = *ActiveTrace().RippleLine;
  line.Clear();
  line.InsertSegment(0);
  line.SetEndArgument(0, 2000);
  line.SetBegArgument(0, 1000);
  line.SetRippleLimit(0, 1);
}

std::function<std::string()> RippleKept(double end, double limit) {
  return [=] {
    const TRippleLine& line = *ActiveTrace().RippleLine;
    if (line.GetSegmentCount() == 1 && line.GetEndArgument(0) == end && line.GetRippleLimit(0) == limit)
      return std::string();
    return "the ripple segment ends at " + std::to_string(line.GetEndArgument(0)) + " with a limit of " +
           std::to_string(line.GetRippleLimit(0));
  };
}

// The first marker at 1500 MHz, its search range on from 200 to 2500 MHz, its target at -10 dB
// and its peak excursion 3 dB.
void SearchingMarker() {
  MarkerAt(1500)();
  TMarker& m = *ActiveTrace().Markers->GetMarker(0);
  m.SetSearchRangeOn(true);
  m.SetSearchStart(200);
  m.SetSearchStop(2500);
  m.SetTargetValue(-10);
  m.SetPeakExcursion(3);
}

std::string SearchingMarkerKept() {
  const TMarkerList& list = *ActiveTrace().Markers;
  if (list.GetMarkerCount() == 0) return "the marker is gone";
  const TMarker& m = *list.GetMarker(0);
  if (m.SearchStart == 200 && m.SearchStop == 2500 && m.TargetValue == -10 && m.PeakExcursion == 3) return {};
  return "the search is " + std::to_string(m.SearchStart) + " to " + std::to_string(m.SearchStop) + ", target " +
         std::to_string(m.TargetValue) + ", excursion " + std::to_string(m.PeakExcursion);
}

// The port extension at 1.5 ns, its losses 0.5 dB, 0.25 dB and 0.2 dB at DC.
void PortExtensionSet() {
  Plain();
  TRange& ch = *MainFrm->GetActiveChannel();
  ch.SetPortExtension(0, 1.5e-9);
  ch.SetExtLoss1(0.5);
  ch.SetExtLoss2(0.25);
  ch.SetExtLossAtDC(0.2);
}

std::string PortExtensionKept() {
  const TRange& ch = *MainFrm->GetActiveChannel();
  if (ch.GetPortExtension(0) == 1.5e-9 && ch.GetExtLoss1() == 0.5 && ch.GetExtLoss2() == 0.25 &&
      ch.GetExtLossAtDC() == 0.2)
    return {};
  return "the extension is " + std::to_string(ch.GetPortExtension(0)) + " s, the losses " +
         std::to_string(ch.GetExtLoss1()) + ", " + std::to_string(ch.GetExtLoss2()) + ", " +
         std::to_string(ch.GetExtLossAtDC()) + " dB";
}

void DivisionsAt(int n) {
  Plain();
  MainFrm->GetActiveView()->SetDivisions(n);
}

std::function<std::string()> DivisionsKept(int n) {
  return [n] {
    const int now = MainFrm->GetActiveView()->GetDivisions();
    return now == n ? std::string() : "the divisions are " + std::to_string(now);
  };
}

// The marker digits as the program starts.
void DefaultDigits() {
  Plain();
  ViewProperties->SetArgumentDigits(8);
  ViewProperties->SetValueDigits(5);
}

std::string DigitsKept() {
  if (ViewProperties->ArgumentDigits == 8 && ViewProperties->ValueDigits == 5) return {};
  return "the digits are " + std::to_string(ViewProperties->ArgumentDigits) + " and " +
         std::to_string(ViewProperties->ValueDigits);
}

const std::vector<const char*> kPeakSearch{"L3", "btSearch", "btSearchReak"};
const std::vector<const char*> kTargetSearch{"L3", "btSearch", "btSearchTarget"};
const std::vector<const char*> kMarkerProperties{"L3", "btProperties"};
const std::vector<const char*> kRippleTable{"L4", "bt4RippleTest", "btEditRippleLimit"};

// Every keypad caller whose setter clamps, a value above its range and one below where the row
// can show one, as a user reaches it; and values at the ends of the ranges, set exactly. The port
// extension's delay and losses are bounded as the channel bounds them for its clients. Rows whose
// setter takes any number have nothing to refuse: the port extension's loss frequencies, the auto
// extension's span, the limit test's offsets, the limit and ripple tables' stimulus cells and the
// Marker Math bandwidth value.
TEST(TypedValuesOutsideTheRowAreRefused, EveryCallerThatClamps) {
  using P = TScannerModule;
  const auto onSweep = [](double start, double stop, bool centre = false) {
    return OnChannel([=](TRange& c) {
      c.SetStopFrequency(stop);
      c.SetStartFrequency(start);
      c.SetFreqCenterPriority(centre);
    });
  };
  const std::vector<TRefusedCase> refused{
      // The markers on a frequency axis first: a trace set back from a distance format reads its
      // markers in the distance of the last sweep until the next one comes.
      {"Marker, reference at 1500 MHz, the first marker at 1000 MHz, 5000 typed", MarkerFromReference(1000, 1500),
       kMarkerList, "MarkerListFrm", Cell(1, 0), Keys("5000"), "5000 MHz is above the highest, 1500 MHz",
       MarkerKept(1000)},
      {"the chart's readout of M1 at 1500 MHz, 50 typed", MarkerAt(1500), kChart, "MainFrm", Readout(0), Keys("50"),
       "50 MHz is below the lowest, 100 MHz", MarkerKept(1500)},
      // The calibration, limit and marker dialogs' rows, the marker search's before any distance
      // format.
      {"Scale, Divisions at 10, 30 typed", [] { DivisionsAt(10); }, kScale, "MeasViewFrm", Row("pnDivisionsValue"),
       Keys("30"), "30 is above the highest, 20", DivisionsKept(10)},
      {"Scale, Divisions at 10, 2 typed", [] { DivisionsAt(10); }, kScale, "MeasViewFrm", Row("pnDivisionsValue"),
       Keys("2"), "2 is below the lowest, 4", DivisionsKept(10)},
      {"Port Extension, Extension at 1.5 ns, 2000000000 typed", PortExtensionSet, kPortExtension, "PortExtensionFrm",
       Row("pnExtensionValue"), Keys("2000000000"), "2000000000 ns is above the highest, 1000000000 ns",
       PortExtensionKept},
      {"Port Extension, Extension at 1.5 ns, -2000000000 typed", PortExtensionSet, kPortExtension,
       "PortExtensionFrm", Row("pnExtensionValue"), Keys("-2000000000"),
       "-2000000000 ns is below the lowest, -1000000000 ns", PortExtensionKept},
      {"Port Extension, Loss 1 at 0.5 dB, 2000 typed", PortExtensionSet, kPortExtension, "PortExtensionFrm",
       Row("pnLoss1Value"), Keys("2000"), "2000 dB is above the highest, 1000 dB", PortExtensionKept},
      {"Port Extension, Loss 2 at 0.25 dB, -2000 typed", PortExtensionSet, kPortExtension, "PortExtensionFrm",
       Row("pnLoss2Value"), Keys("-2000"), "-2000 dB is below the lowest, -1000 dB", PortExtensionKept},
      {"Port Extension, Loss at DC at 0.2 dB, 1500 typed", PortExtensionSet, kPortExtension, "PortExtensionFrm",
       Row("pnLossAtDCValue"), Keys("1500"), "1500 dB is above the highest, 1000 dB", PortExtensionKept},
      {"Port Extension, Loss at DC at 0.2 dB, -1500 typed", PortExtensionSet, kPortExtension, "PortExtensionFrm",
       Row("pnLossAtDCValue"), Keys("-1500"), "-1500 dB is below the lowest, -1000 dB", PortExtensionKept},
      {"Marker, Search, Search Start at 200 MHz, 50 typed", SearchingMarker, kMarkerSearch, "MarkerSearchFrm",
       Row("pnSearchStartValue"), Keys("50"), "50 is below the lowest, 100", SearchingMarkerKept},
      {"Marker, Search, Search Stop at 2500 MHz, 5000 typed", SearchingMarker, kMarkerSearch, "MarkerSearchFrm",
       Row("pnSearchStopValue"), Keys("5000"), "5000 is above the highest, 3000", SearchingMarkerKept},
      {"Marker, Search Target, Target Value at -10 dB, 2000 typed", SearchingMarker, kTargetSearch,
       "SearchTargetFrm", Row("pnTargetValueValue"), Keys("2000"), "2000 is above the highest, 1000",
       SearchingMarkerKept},
      {"Marker, Search Target, Target Value at -10 dB, -2000 typed", SearchingMarker, kTargetSearch,
       "SearchTargetFrm", Row("pnTargetValueValue"), Keys("-2000"), "-2000 is below the lowest, -1000",
       SearchingMarkerKept},
      {"Marker, Search Peak, Peak Excursion at 3 dB, 3000 typed", SearchingMarker, kPeakSearch, "SearchPeakFrm",
       Row("pnPeakExcursionValue"), Keys("3000"), "3000 is above the highest, 2000", SearchingMarkerKept},
      {"Marker, Search Peak, Peak Excursion at 3 dB, -1 typed", SearchingMarker, kPeakSearch, "SearchPeakFrm",
       Row("pnPeakExcursionValue"), Keys("-1"), "-1 is below the lowest, 0", SearchingMarkerKept},
      {"Marker, Properties, Stimulus Digits at 8, 12 typed", DefaultDigits, kMarkerProperties, "MarkerPropertiesFrm",
       Row("pnStimDigValue"), Keys("12"), "12 is above the highest, 10", DigitsKept},
      {"Marker, Properties, Stimulus Digits at 8, 3 typed", DefaultDigits, kMarkerProperties, "MarkerPropertiesFrm",
       Row("pnStimDigValue"), Keys("3"), "3 is below the lowest, 5", DigitsKept},
      {"Marker, Properties, Response Digits at 5, 9 typed", DefaultDigits, kMarkerProperties, "MarkerPropertiesFrm",
       Row("pnRespDigValue"), Keys("9"), "9 is above the highest, 8", DigitsKept},
      {"Marker, Properties, Response Digits at 5, 1 typed", DefaultDigits, kMarkerProperties, "MarkerPropertiesFrm",
       Row("pnRespDigValue"), Keys("1"), "1 is below the lowest, 3", DigitsKept},
      {"the ripple table, Ripple Limit at 1 dB, 3000 typed", OneRippleSegment, kRippleTable, "RippleEditFrm",
       Cell(3, 1), Keys("3000"), "3000 is above the highest, 2000", RippleKept(2000, 1)},
      {"the ripple table, Ripple Limit at 1 dB, -1 typed", OneRippleSegment, kRippleTable, "RippleEditFrm",
       Cell(3, 1), Keys("-1"), "-1 is below the lowest, 0", RippleKept(2000, 1)},
      // The next cell holds a response where the one typed in held a stimulus.
      {"the ripple table, End Stimulus at 2000, 2500 typed, then 3000 in the Ripple Limit cell", OneRippleSegment,
       kRippleTable, "RippleEditFrm", Cell(2, 1), QStringList(Keys("2500")) << "Right" << Keys("3000"),
       "3000 is above the highest, 2000", RippleKept(2500, 1)},
      {"Stimulus, Start at 1 GHz, the gate on, a DTF trace with a marker, 1500 typed", GateDtfAndMarkers, kStimulus,
       "StimulusFrm", Row("pnStartFreqValue"), Keys("1500"), "1500 GHz is above the highest, 2.9999950125 GHz",
       GateDtfAndMarkersKept},
      // Values inside the band whose setter then leaves a zero span, with all that follows one: a
      // start above the stop moves the stop onto it; a centre at the band's edge has no span
      // round it. While the sweep has a span, the row's bounds are the other end's (less the
      // narrowest span) and half the narrowest span inside the band's edges, which the messages
      // above name.
      {"Stimulus, Start at 1 GHz, the gate on, a DTF trace with a marker, 5 typed (above the stop)", GateDtfAndMarkers,
       kStimulus, "StimulusFrm", Row("pnStartFreqValue"), Keys("5"), "nothing was set", GateDtfAndMarkersKept},
      {"Stimulus, Center at 2 GHz, the gate on, a DTF trace with a marker, 0.085 typed (the band's lowest)",
       GateDtfAndMarkersCentred, kStimulus, "StimulusFrm", Row("pnStartFreqValue"), Keys("0.085"), "nothing was set",
       GateDtfAndMarkersKept},
      {"the chart's start label at 100 MHz, 5000 typed (above the stop)", Plain, kChart, "MainFrm", ChartLabel(3),
       Keys("5000"), "nothing was set", SweepKept(100, 3000)},
      {"Stimulus, Stop at 3 GHz, 0.09 typed (below the start)", Plain, kStimulus, "StimulusFrm",
       Row("pnStopFreqValue"), Keys("0.09"), "nothing was set", SweepKept(100, 3000)},
      {"the chart's stop label at 3 GHz, 0.09 typed (below the start)", Plain, kChart, "MainFrm", ChartLabel(9),
       Keys("0.09"), "nothing was set", SweepKept(100, 3000)},
      {"Stimulus, Start at 100 MHz, 10 typed", Plain, kStimulus, "StimulusFrm", Row("pnStartFreqValue"), Keys("10"),
       "10 MHz is below the lowest, 85 MHz", SweepKept(100, 3000)},
      {"Stimulus, Stop at 3 GHz, 15 typed", Plain, kStimulus, "StimulusFrm", Row("pnStopFreqValue"), Keys("15"),
       "15 GHz is above the highest, 14 GHz", SweepKept(100, 3000)},
      {"Stimulus, Stop at 3 GHz, 0.05 typed", Plain, kStimulus, "StimulusFrm", Row("pnStopFreqValue"), Keys("0.05"),
       "0.05 GHz is below the lowest, 0.1000049875 GHz", SweepKept(100, 3000)},
      {"Stimulus, Center at 1.55 GHz, 20 typed", onSweep(100, 3000, true), kStimulus, "StimulusFrm",
       Row("pnStartFreqValue"), Keys("20"), "20 GHz is above the highest, 13.99999750625 GHz", SweepKept(100, 3000)},
      {"Stimulus, Span at 2.9 GHz, 14 typed", onSweep(100, 3000, true), kStimulus, "StimulusFrm",
       Row("pnStopFreqValue"), Keys("14"), "14 GHz is above the highest, 13.915 GHz", SweepKept(100, 3000)},
      {"Stimulus, Span at 2.9 GHz, -1 typed", onSweep(100, 3000, true), kStimulus, "StimulusFrm",
       Row("pnStopFreqValue"), Keys("-1"), "-1 GHz is below the lowest, 0 GHz", SweepKept(100, 3000)},
      {"Stimulus, Time-Domain Start at 50 cm, 900000 typed", TransformIn(P::UnitMetres, 0.5, 3), kStimulus,
       "StimulusFrm", Row("pnMinDistValue"), Keys("900000"), "900000 cm is above the highest,",
       TransformStartKept(0.5)},
      {"Stimulus, Time-Domain Start at 50 cm, -900000 typed", TransformIn(P::UnitMetres, 0.5, 3), kStimulus,
       "StimulusFrm", Row("pnMinDistValue"), Keys("-900000"), "-900000 cm is below the lowest,",
       TransformStartKept(0.5)},
      {"Analysis, Gating, Stop at 50 cm, 900000 typed", Gate(0.2, 0.5), kGating, "AnalysisFrm", Row("pnStopValue"),
       Keys("900000"), "900000 cm is above the highest,", GateKept(0.2, 0.5)},
      {"Analysis, Gating, Start at 20 cm, -900000 typed", Gate(0.2, 0.5), kGating, "AnalysisFrm",
       Row("pnStartValue"), Keys("-900000"), "-900000 cm is below the lowest,", GateKept(0.2, 0.5)},
      {"Analysis, Port Z0 at 50 Ohm, 20000 typed", OnChannel([](TRange& c) { c.SetZConversionValue(0, 50); }),
       {"L4", "bt1Fixture"}, "AnalysisFrm", Row("pnPortZ0Value"), Keys("20000"),
       "20000 Ohm is above the highest, 10000 Ohm"},
      {"Scale, Phase Offset at 10 degrees, 400 typed", OnTrace([](TMeasurement& t) { t.SetPhaseOffset(10); }), kScale,
       "MeasViewFrm", Row("pnPhaseOffsetValue"), Keys("400"), "is above the highest, 360"},
      {"Scale, Scale at 10 dB/div, 1000000 typed", OnTrace([](TMeasurement& t) { t.SetScaleDiv(10); }), kScale,
       "MeasViewFrm", Row("pnScaleValue"), Keys("1000000"), "is above the highest,"},
      {"Scale, Reference Value at 10 dB, -1000000 typed", OnTrace([](TMeasurement& t) { t.SetRefValue(10); }), kScale,
       "MeasViewFrm", Row("pnRefValue"), Keys("-1000000"), "is below the lowest,"},
      {"DTF Settings, Velocity at 0.659, 2 typed", [] { Plain(), ScannerModule->SetVelocityFactor(0.659); }, kDtf,
       "DTFSettingsFrm", Row("pnVelocityValue"), Keys("2"), "2 is above the highest, 1"},
      {"DTF Settings, Cable Loss at 0.157 dB/m, 2000 typed", [] { Plain(), ScannerModule->SetCableLoss(0.157); },
       kDtf, "DTFSettingsFrm", Row("pnCableLossValue"), Keys("2000"), "2000 dB/m is above the highest, 1000 dB/m"},
      {"the cable list, Velocity at 0.8, 0 typed", FirstCable(0.8, 0.5, 2000), kCableList, "CableEditFrm",
       Cell(2, 1), Keys("0"), "0 is below the lowest, 0.001"},
      {"the limit table, Begin Response at -16 dB, -1000000 typed", OneLimitSegment, kLimitTable, "LimitEditFrm",
       Cell(3, 1), Keys("-1000000"), "is below the lowest,"},
      // The segment table's next cell shows another unit: 1000 in the start's MHz, then 3000 in
      // the stop's GHz.
      {"Stimulus, Segment Table, Start at 100 MHz, 1000 typed, then 3000 in the Stop cell", OneSegment,
       kSegmentTable, "SegmentListFrm", Cell(1, 1), QStringList(Keys("1000")) << "Right" << Keys("3000"),
       "3000 GHz is above the highest, 14 GHz", SegmentKept(1000, 1500)},
      {"Stimulus, Segment Table, Start at 100 MHz, 10 typed", OneSegment, kSegmentTable, "SegmentListFrm",
       Cell(1, 1), Keys("10"), "10 MHz is below the lowest, 85 MHz", SegmentKept(100, 1500)},
      {"the chart's stop label at 14 GHz, 4560 typed", onSweep(100, 14000), kChart, "MainFrm", ChartLabel(9),
       Keys("4560"), "4560 GHz is above the highest, 14 GHz", SweepKept(100, 14000)},
      {"the chart's start label at 100 MHz, 10 typed", Plain, kChart, "MainFrm", ChartLabel(3), Keys("10"),
       "10 MHz is below the lowest, 85 MHz", SweepKept(100, 3000)},
      {"the chart's time start label at 50 cm, -900000 typed", TransformIn(P::UnitMetres, 0.5, 3, 18), kChart,
       "MainFrm", ChartLabel(11), Keys("-900000"), "-900000 cm is below the lowest,", TransformStartKept(0.5)},
      {"the chart's scale box at 10 dB, 1000000 typed", OnTrace([](TMeasurement& t) { t.SetScaleDiv(10); }), kChart,
       "MainFrm", TitleBox(3), Keys("1000000"), "is above the highest,"},
      {"the chart's reference box at 10 dB, -1000000 typed", OnTrace([](TMeasurement& t) { t.SetRefValue(10); }),
       kChart, "MainFrm", TitleBox(4), Keys("-1000000"), "is below the lowest,"},
      {"the chart's readout of a DTF marker at 1.5 m, 900 typed", MarkerAt(1.5, 18), kChart, "MainFrm", Readout(0),
       Keys("900"), "900 m is above the highest,", MarkerKept(1.5)},
  };
  // The ends of the ranges are in them.
  const std::vector<TCaller> atTheEnds{
      {"Stimulus, Stop at 3 GHz, 14 typed", Plain, kStimulus, "StimulusFrm", Row("pnStopFreqValue"), Keys("14"),
       "14 GHz"},
      {"Stimulus, Start at 100 MHz, 85 typed", Plain, kStimulus, "StimulusFrm", Row("pnStartFreqValue"), Keys("85"),
       "85 MHz"},
      {"the chart's stop label at 3 GHz, 14 typed", Plain, kChart, "MainFrm", ChartLabel(9), Keys("14"), "14 GHz"},
      {"DTF Settings, Velocity at 0.659, 1 typed", [] { Plain(), ScannerModule->SetVelocityFactor(0.659); }, kDtf,
       "DTFSettingsFrm", Row("pnVelocityValue"), Keys("1"), "1"},
      {"Scale, Divisions at 10, 20 typed", [] { DivisionsAt(10); }, kScale, "MeasViewFrm", Row("pnDivisionsValue"),
       Keys("20"), "20"},
      {"Port Extension, Loss 1 at 0.5 dB, -1000 typed", PortExtensionSet, kPortExtension, "PortExtensionFrm",
       Row("pnLoss1Value"), Keys("-1000"), "-1000 dB"},
      // The trace was last in a distance format, which it keeps through Plain's Log Mag.
      {"Marker, Search Target, Target Value at -10 dB, -1000 typed", InReturnLoss(SearchingMarker), kTargetSearch,
       "SearchTargetFrm", Row("pnTargetValueValue"), Keys("-1000"), "-1000 dB"},
      {"Marker, Properties, Stimulus Digits at 8, 10 typed", DefaultDigits, kMarkerProperties, "MarkerPropertiesFrm",
       Row("pnStimDigValue"), Keys("10"), "10"},
      {"the ripple table, Ripple Limit at 1 dB, 2000 typed", InReturnLoss(OneRippleSegment), kRippleTable,
       "RippleEditFrm", Cell(3, 1), Keys("2000"), "2000 dB"},
      // The highest a refusal names ("40 ft is above the highest, 33.42445779697258 ft", Python's
      // (200 / 2.9e9 - 1e-9) * 299792458 * 0.5 / 0.3048): 201 points over 100 MHz to 3 GHz at a
      // velocity of 1, the stop at its own highest.
      {"Stimulus, Time-Domain Start at 2 ft, 33.42445779697258 typed (the highest, as a refusal names it)",
       [] {
         ScannerModule->SetVelocityFactor(1);
         MainFrm->GetActiveChannel()->SetPointCount(201);
         TransformIn(P::UnitFeet, 2, 40)();
       },
       kStimulus, "StimulusFrm", Row("pnMinDistValue"), Keys("33.42445779697258"), "33.424458 ft"},
      // The same in the unit the row opens in below a metre ("900000 cm is above the highest,
      // 386.876942783646 cm", Python's (10 / 373e6 - 1e-9) * 299792458 * 0.5 = 3.8687694278364613
      // m to twelve decimals in cm, the fewest that read back in metres within the last bits Ok
      // forgives; 386.87694278365 does not): 11 points over 100 MHz to 473 MHz at a velocity of 1.
      {"Stimulus, Time-Domain Start at 50 cm, 386.876942783646 typed (the highest, as a refusal names it)",
       [] {
         ScannerModule->SetVelocityFactor(1);
         MainFrm->GetActiveChannel()->SetPointCount(11);
         TransformIn(P::UnitMetres, 0.5, 3)();
         MainFrm->GetActiveChannel()->SetStopFrequency(473);
         MainFrm->GetActiveView()->SetTransformStartInUnit(0.5);
       },
       kStimulus, "StimulusFrm", Row("pnMinDistValue"), Keys("386.876942783646"), "3.868769 m"},
  };
  const bool ran = TRealKeysRig::Run({"DemoMode", "English", "EnableService"}, [&](TRealKeysRig& rig) {
    WalkRefusedCases(rig, refused);
    WalkCallers(rig, atTheEnds);
    OnUi(DefaultDigits);
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

// Digits typed, then a client changes the distance unit (as SYST:DTFU does) or switches the
// reference marker, and Ok comes at once or once the keypad shows the change: refused, said
// what changed, nothing set.
TEST(DigitsKeepTheUnitTheyWereTypedIn, AUnitOrOriginChangedByAClient) {
  using P = TScannerModule;
  const auto toFeet = [] { ScannerModule->SetDistanceUnitsText("FT"); };
  const std::string cmToFt = "The unit changed from cm to ";
  const std::string origin = "What the number counts from changed after it was typed: nothing was set";
  std::vector<TRefusedCase> cases;
  // The markers on a frequency axis first (see above).
  for (const bool later : {false, true}) {
    const std::string when = later ? ", Ok once the keypad shows it" : ", Ok at once";
    cases.push_back({"the chart's readout of Δ1, 300 typed, the reference switched off by a client" + when,
                     MarkerFromReference(1000, 1500), kChart, "MainFrm", Readout(0), Keys("300"), origin,
                     MarkerKept(1000), ReferenceOff, later});
    cases.push_back({"Marker, the row of M1 at 1000 MHz, 100 typed, the reference switched on by a client" + when,
                     MarkerAt(1000), kMarkerList, "MarkerListFrm", Cell(1, 0), Keys("100"), origin, MarkerKept(1000),
                     [] { ReferenceOnAt(1500); }, later});
  }
  for (const bool later : {false, true}) {
    const std::string when = later ? ", Ok once the keypad shows it" : ", Ok at once";
    cases.push_back({"Stimulus, Time-Domain Start at 50 cm, 2 typed, feet set by a client" + when,
                     TransformIn(P::UnitMetres, 0.5, 3), kStimulus, "StimulusFrm", Row("pnMinDistValue"), Keys("2"),
                     cmToFt, TransformStartKept(0.5), toFeet, later});
    cases.push_back({"the chart's time start label at 50 cm, 2 typed, feet set by a client" + when,
                     TransformIn(P::UnitMetres, 0.5, 3, 18), kChart, "MainFrm", ChartLabel(11), Keys("2"), cmToFt,
                     TransformStartKept(0.5), toFeet, later});
    cases.push_back({"Analysis, Gating, Start at 20 cm, 5 typed, feet set by a client" + when, Gate(0.2, 0.5),
                     kGating, "AnalysisFrm", Row("pnStartValue"), Keys("5"), cmToFt, GateKept(0.2, 0.5), toFeet,
                     later});
  }
  const bool ran = TRealKeysRig::Run({"DemoMode", "English", "EnableService"},
                                     [&](TRealKeysRig& rig) { WalkRefusedCases(rig, cases); });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
}

}  // namespace
}  // namespace typedvalues
