/*
 * Edits the vertical scale, reference, divisions, electrical delay and phase offset of the active
 * trace of the channel window that was active at creation. Edits come through keypads opened by
 * pnMouseDown, four press-and-hold steppers and the two auto buttons. View() hands out the kept
 * window only while the main window lives, and Trace() asks that window for its active trace on
 * every call, so each refresh, keypad closure and repeat tick works on whatever trace is active
 * then. Every change ends in RefreshValues, which rewrites the value panels from the trace;
 * closures hold a QPointer to the dialog and check it before use, since they can run after it is
 * gone.
 */
#include "dialogs/channel/ScaleDialog.h"

#include <QPointer>

#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "base/TranslationKey.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/markers/MarkerTargets.h"
#include "display/RangeView.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "traces/FormatMath.h"
#include "traces/MeasureList.h"
#include "traces/FormatList.h"
#include "traces/Measurement.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

namespace {

// At least one integer digit and at most three decimals, used for the scale, reference and phase
// texts.
constexpr const char* kScalePattern = "###0.###";
// The smallest steps of the +/- buttons: 0.01 ns and 0.1 degree.
constexpr double kDelayStepNs = 0.01;
constexpr double kPhaseStepDeg = 0.1;

}  // namespace

TMeasViewFrm::TMeasViewFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Scale")) {
  SetName("MeasViewFrm");
  SetKeyHandler(true);
  if (TMainFrm* main = LiveMainFrm()) view_ = main->GetActiveView();
  btAutoScale = MakeButton(this, "btAutoScale", TranslateText("Auto Scale"));
  btAutoRef = MakeButton(this, "btAutoRef", TranslateText("Auto Ref. Value"));
  pnScale = MakeCaptionPanel("pnScale", TranslationKey("Scale"));
  pnScaleValue = MakeValuePanel("pnScaleValue");
  pnReference = MakeCaptionPanel("pnReference", TranslationKey("Reference Value"));
  pnRefValue = MakeValuePanel("pnRefValue");
  pnDivisions = MakeCaptionPanel("pnDivisions", TranslationKey("Divisions"));
  pnDivisionsValue = MakeValuePanel("pnDivisionsValue");
  pnRefPos = MakeCaptionPanel("pnRefPos", TranslationKey("Ref. Position"));
  pnRefPosValue = MakeValuePanel("pnRefPosValue");
  pnEDelay = MakeCaptionPanel("pnEDelay", TranslationKey("Electrical Delay"));
  pnEDelayValue = MakeValuePanel("pnEDelayValue");
  pnPhaseOffset = MakeCaptionPanel("pnPhaseOffset", TranslationKey("Phase Offset"));
  pnPhaseOffsetValue = MakeValuePanel("pnPhaseOffsetValue");
  btDelayMinus = MakeButton(this, "btDelayMinus", "-");
  btDelayPlus = MakeButton(this, "btDelayPlus", "+");
  btPhaseMinus = MakeButton(this, "btPhaseMinus", "-");
  btPhasePlus = MakeButton(this, "btPhasePlus", "+");
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));

  const std::pair<ui::Panel*, ui::Panel*> rows[] = {{pnScale, pnScaleValue},   {pnReference, pnRefValue},
                                                    {pnDivisions, pnDivisionsValue}, {pnRefPos, pnRefPosValue},
                                                    {pnEDelay, pnEDelayValue}, {pnPhaseOffset, pnPhaseOffsetValue}};
  // Each caption panel and its value panel are bound as one row, and the handler always passes the
  // caption panel, which is what pnMouseDown compares the sender against.
  for (const auto& [caption, value] : rows) {
    ui::Panel* row = caption;
    BindRow(*caption, *value, [this, row] { pnMouseDown(*row); });
  }
  BindButton(*btAutoScale, [this] { btAutoScaleMouseDown(); });
  BindButton(*btAutoRef, [this] { btAutoRefMouseDown(); });
  BindButton(*btOk, [this] { CloseWith(ui::mrOk); });
  TLbButton* const buttons[] = {btDelayMinus, btDelayPlus, btPhaseMinus, btPhasePlus};
  QPointer<TMeasViewFrm> self(this);
  // Button i steps with code i + 1, matching the hb enum: index 0 (delay minus) calls Step(1) =
  // hbDelayMinus, index 3 (phase plus) calls Step(4) = hbPhasePlus. The QPointer keeps a tick from
  // touching a deleted dialog.
  for (int i = 0; i < 4; ++i) {
    repeats_[i] = new TAutoRepeat(*buttons[i], [self, i] {
      if (self) self->Step(i + 1);
    });
  }

  RefreshValues();
  ArrangeControls();
}

TMeasViewFrm::~TMeasViewFrm() {
  // No tick may reach a dialog that is going away.
  for (TAutoRepeat* repeat : repeats_) {
    if (repeat) repeat->Stop();
  }
}

// Null once the main window is gone, so the kept window pointer is not used after shut-down;
// otherwise the window kept at creation, even when another is active now.
TRangeView* TMeasViewFrm::View() const { return LiveMainFrm() != nullptr ? view_ : nullptr; }

// The active trace of the kept window at call time, or null when the window or its trace list is
// gone; every caller checks for null.
TMeasurement* TMeasViewFrm::Trace() const {
  const TRangeView* view = View();
  return view != nullptr && view->GetTraces() != nullptr ? view->GetTraces()->GetActive() : nullptr;
}

bool TMeasViewFrm::IsPolar() const {
  const TMeasurement* trace = Trace();
  return trace != nullptr && IsComplexFormat(trace->TraceFormat);
}

bool TMeasViewFrm::Repeating() const {
  for (const TAutoRepeat* repeat : repeats_) {
    if (repeat && repeat->Running()) return true;
  }
  return false;
}

void TMeasViewFrm::ArrangeControls() {
  ArrangeFrame(9);
  const int w = Width();
  const int m = Margin();
  const int f = FieldHeight();
  btAutoScale->SetBoundsRect(CellRect(2, w, 1, 2));
  btAutoRef->SetBoundsRect(CellRect(2, w, 2, 2));
  PlaceCaptionPanels(*pnScale, *pnScaleValue, RowRect(3, w));
  PlaceCaptionPanels(*pnReference, *pnRefValue, RowRect(4, w));
  PlaceCaptionPanels(*pnDivisions, *pnDivisionsValue, RowRect(5, w));
  PlaceCaptionPanels(*pnRefPos, *pnRefPosValue, RowRect(6, w));
  const struct {
    ui::Panel* caption;
    ui::Panel* value;
    TLbButton* minus;
    TLbButton* plus;
    int row;
  } stepped[] = {{pnEDelay, pnEDelayValue, btDelayMinus, btDelayPlus, 7},
                 {pnPhaseOffset, pnPhaseOffsetValue, btPhaseMinus, btPhasePlus, 8}};
  for (const auto& s : stepped) {
    const ui::Rect r = RowRect(s.row, w);
    // The caption and value panels end 3m + 2f from the right edge, leaving two square buttons of
    // side f. For w = 400, m = 5, f = 40: the panels take 5 to 305, minus 310 to 350, plus 355 to
    // 395, each gap m wide.
    PlaceCaptionPanels(*s.caption, *s.value, ui::Rect(m, r.Top, w - 3 * m - 2 * f, r.Bottom));
    s.minus->SetBoundsRect(ui::Rect(w - 2 * f - 2 * m, r.Top, w - 2 * m - f, r.Bottom));
    s.plus->SetBoundsRect(ui::Rect(w - f - m, r.Top, w - m, r.Bottom));
  }
  btOk->SetBoundsRect(RowRect(9, w));
}

void TMeasViewFrm::RefreshValues() {
  const TRangeView* view = View();
  const TMeasurement* trace = Trace();
  // With no window or trace left the panels keep their old texts.
  if (view == nullptr || trace == nullptr) return;
  const std::string unit = trace->GetResponseUnitText();
  // A polar (complex-format) trace is shown by its full scale alone, with reference, divisions and
  // position blanked, as pnMouseDown ignores those rows then; a Cartesian one shows the scale per
  // division with "/div".
  if (IsComplexFormat(trace->TraceFormat)) {
    SetValueText(*pnScaleValue, FormatFloat(kScalePattern, trace->GetFullScale()) + " " + unit);
    SetValueText(*pnRefValue, "");
    SetValueText(*pnDivisionsValue, "");
    SetValueText(*pnRefPosValue, "");
  } else {
    SetValueText(*pnScaleValue, FormatFloat(kScalePattern, trace->GetScaleDiv()) + " " + unit + TranslateText("/div"));
    SetValueText(*pnRefValue, FormatFloat(kScalePattern, trace->GetRefValue()) + " " + unit);
    SetValueText(*pnDivisionsValue, IntToText(view->GetDivisions()));
    SetValueText(*pnRefPosValue, IntToText(trace->GetRefPosition()));
  }
  // The delay is kept in seconds and formatted as a time; the phase gets a degree sign.
  SetValueText(*pnEDelayValue, FormatKindValue(trace->ElectricalDelay, ukTime));
  SetValueText(*pnPhaseOffsetValue, FormatFloat(kScalePattern, trace->PhaseOffset) + " \u00B0");
}

void TMeasViewFrm::pnMouseDown(ui::Control& sender) {
  if (Trace() == nullptr) return;
  const bool polar = IsPolar();
  // Polar traces have no reference, divisions or reference position, so those rows open nothing.
  if (polar && (&sender == pnReference || &sender == pnDivisions || &sender == pnRefPos)) return;
  QPointer<TMeasViewFrm> self(this);
  // A number is for the trace the keypad was opened for while it is the active one of the window,
  // and a scale's number (scale, reference) for the kind of scale it was typed for: not for a trace
  // that automation made in its place (perhaps at its address) meanwhile, nor a polar value for a
  // Cartesian scale. `lost` says why it can no longer be set; Ok gives that refusal, and the setter
  // writes nothing then, rather than dropping the number unsaid.
  const uint64_t opened = Trace()->GetSerial();
  const auto lost = [self, opened, polar](bool ofScale) -> std::string {
    std::string why = TraceLostText(opened, self ? self->Trace() : nullptr);
    if (why.empty() && ofScale && self && self->IsPolar() != polar) {
      why = TranslateText("The trace's scale changed between polar and Cartesian: nothing was set");
    }
    return why;
  };
  const auto record = [lost](bool ofScale) -> TKeypadBasisReader {
    return ForRecord([lost, ofScale] { return lost(ofScale); });
  };
  // Wraps a trace setter: it writes only while lost() is empty, and refreshes the panels even when
  // refused, so the shown values match the trace.
  const auto traceSetter = [self, lost](bool ofScale, std::function<void(TMeasurement&, double)> set) -> TSetter {
    return [self, lost, ofScale, set = std::move(set)](double v) {
      if (!self) return;
      if (lost(ofScale).empty()) set(*self->Trace(), v);
      self->RefreshValues();
    };
  };
  // What the trace's setter takes without a clamp: the keypad refuses a value outside.
  const auto within = [self, record](std::function<std::pair<double, double>(const TMeasurement&)> range) {
    return WithinRange(
        [self, range = std::move(range)] {
          const TMeasurement* t = self ? self->Trace() : nullptr;
          // With no trace left the range is unbounded, leaving the refusal to the lost text that
          // record(true) gives.
          return t != nullptr ? range(*t) : std::make_pair(-HUGE_VAL, HUGE_VAL);
        },
        record(true));
  };
  const auto traceGetter = [self](std::function<double(const TMeasurement&)> get) -> TGetter {
    return [self, get = std::move(get)]() -> double {
      const TMeasurement* t = self ? self->Trace() : nullptr;
      return t != nullptr ? get(*t) : 0.0;
    };
  };
  if (&sender == pnScale) {
    if (polar) {
      OpenKeypad(TranslateText("Scale"), 0, ukNone,
                 traceSetter(true, [](TMeasurement& t, double v) { t.SetFullScale(v); }),
                 traceGetter([](const TMeasurement& t) { return t.GetFullScale(); }), 0, TShownUnit::Scaled,
                 within([](const TMeasurement& t) { return t.Formats->FullScaleRange(); }));
    } else {
      OpenKeypad(TranslateText("Scale"), 0, ukNone,
                 traceSetter(true, [](TMeasurement& t, double v) { t.SetScaleDiv(v); }),
                 traceGetter([](const TMeasurement& t) { return t.GetScaleDiv(); }), 0, TShownUnit::Scaled,
                 within([](const TMeasurement& t) { return t.Formats->ScaleDivRange(); }));
    }
  } else if (&sender == pnReference) {
    OpenKeypad(TranslateText("Reference Value"), 0, ukNone,
               traceSetter(true, [](TMeasurement& t, double v) { t.SetRefValue(v); }),
               traceGetter([](const TMeasurement& t) { return t.GetRefValue(); }), 0, TShownUnit::Scaled,
               within([](const TMeasurement& t) { return t.Formats->RefValueRange(); }));
  } else if (&sender == pnDivisions) {
    // Divisions belong to the window, not the trace, so this setter has no lost check; IntSetter
    // hands over an int.
    OpenKeypad(
        TranslateText("Divisions"), 0, ukNone,
        IntSetter([self](int n) {
          if (TRangeView* v = self ? self->View() : nullptr) v->SetDivisions(n);
        }),
        [self]() -> double {
          const TRangeView* v = self ? self->View() : nullptr;
          return v != nullptr ? v->GetDivisions() : 0.0;
        },
        0, TShownUnit::Scaled, WithinRange(TRangeView::MinDivisions, TRangeView::MaxDivisions));
  } else if (&sender == pnRefPos) {
    OpenKeypad(TranslateText("Ref. Position"), 0, ukNone, IntSetter([self, lost](int n) {
                 if (self && lost(true).empty()) self->Trace()->SetRefPosition(n);
               }),
               traceGetter([](const TMeasurement& t) { return t.GetRefPosition(); }), 0, TShownUnit::Scaled,
               within([](const TMeasurement& t) { return t.Formats->RefPositionRange(); }));
  } else if (&sender == pnEDelay) {
    // The keypad works in nanoseconds: the getter multiplies the stored seconds by 1e9 and the
    // setter scales back, so 2.5 typed is stored as 2.5e-9 s. Delay and phase pass ofScale false,
    // so only a lost trace refuses them, not a polar/Cartesian change.
    OpenKeypad(TranslateText("Electrical Delay"), 3, ukTime,
               traceSetter(false, [](TMeasurement& t, double v) { t.SetElectricalDelay(v * 1e-9); }),
               traceGetter([](const TMeasurement& t) { return t.ElectricalDelay * 1e9; }), 0,
               TShownUnit::Scaled, WithinRange(-10e9, 10e9, record(false)));
  } else if (&sender == pnPhaseOffset) {
    OpenKeypad(TranslateText("Phase Offset"), 0, ukDegree,
               traceSetter(false, [](TMeasurement& t, double v) { t.SetPhaseOffset(v); }),
               traceGetter([](const TMeasurement& t) { return t.PhaseOffset; }), 0, TShownUnit::Scaled,
               WithinRange(-360.0, 360.0, record(false)));
  }
}

// Acts on the active trace if there is one; the panels are refreshed either way.
void TMeasViewFrm::btAutoScaleMouseDown() {
  if (TMeasurement* t = Trace()) t->AutoScale();
  RefreshValues();
}

void TMeasViewFrm::btAutoRefMouseDown() {
  if (TMeasurement* t = Trace()) t->AutoReference();
  RefreshValues();
}

// The delay is stepped in nanoseconds, with 0.01 as its smallest step, and stored back in seconds;
// the phase is stepped in degrees with 0.1. A code other than 1 to 4 changes nothing but still
// refreshes.
void TMeasViewFrm::Step(int button) {
  TMeasurement* t = Trace();
  if (t == nullptr) return;
  // Only the two plus codes give +1; every other code gives -1.
  const int direction = button == hbDelayPlus || button == hbPhasePlus ? 1 : -1;
  if (button == hbDelayMinus || button == hbDelayPlus) {
    double ns = t->ElectricalDelay * 1e9;
    IncrementBySignificantStep(ns, direction, kDelayStepNs);
    t->SetElectricalDelay(ns * 1e-9);
  } else if (button == hbPhaseMinus || button == hbPhasePlus) {
    double degrees = t->PhaseOffset;
    IncrementBySignificantStep(degrees, direction, kPhaseStepDeg);
    t->SetPhaseOffset(degrees);
  }
  RefreshValues();
}
