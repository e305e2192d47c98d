/*
 * Shows and edits the stimulus of the channel window active at creation: start and stop or centre
 * and span frequencies, time-domain start and stop in the distance unit, points, power and sweep
 * type, plus a button to the segment table. The window and its channel are kept from creation, and
 * View() and Channel() return them only while the main window lives. Frequency and distance rows
 * open keypads whose closures hold a QPointer and look the channel or window up again when run;
 * points, power and sweep type open pick-list sub-dialogs or toggle. Each path ends in
 * RefreshValues.
 */
#include "dialogs/channel/StimulusDialog.h"

#include <QPointer>
#include <cmath>

#include "base/MeasureUnitTables.h"
#include "base/NumberText.h"
#include "base/TranslationKey.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/channel/SegmentListFrm.h"
#include "dialogs/picklists/PickLists.h"
#include "display/RangeView.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "traces/TimeDomainSettings.h"
#include "model/Range.h"
#include "model/RunMode.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

TStimulusFrm::TStimulusFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Stimulus")) {
  SetName("StimulusFrm");
  SetKeyHandler(true);
  SetPlacement(Placement::Owner);
  if (TMainFrm* main = LiveMainFrm()) {
    view_ = main->GetActiveView();
    // The channel is the one shown by the active window at creation; both stay null when there is
    // no main window or view.
    channel_ = view_ != nullptr ? view_->GetRange() : nullptr;
  }
  pnStartFreq = MakeCaptionPanel("pnStartFreq", TranslationKey("Start Frequency"));
  pnStartFreqValue = MakeValuePanel("pnStartFreqValue");
  pnStopFreq = MakeCaptionPanel("pnStopFreq", TranslationKey("Stop Frequency"));
  pnStopFreqValue = MakeValuePanel("pnStopFreqValue");
  pnMinDist = MakeCaptionPanel("pnMinDist", TranslationKey("Time-Domain Start"));
  pnMinDistValue = MakeValuePanel("pnMinDistValue");
  pnMaxDist = MakeCaptionPanel("pnMaxDist", TranslationKey("Time-Domain Stop"));
  pnMaxDistValue = MakeValuePanel("pnMaxDistValue");
  pnPoints = MakeCaptionPanel("pnPoints", TranslationKey("Points"));
  pnPointsValue = MakeValuePanel("pnPointsValue");
  pnPower = MakeCaptionPanel("pnPower", TranslationKey("Power"));
  pnPowerValue = MakeValuePanel("pnPowerValue");
  pnSweepType = MakeCaptionPanel("pnSweepType", TranslationKey("Sweep Type"));
  pnSweepTypeValue = MakeValuePanel("pnSweepTypeValue");
  btSegmentTable = MakeButton(this, "btSegmentTable", TranslateText("Segment Table"));
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));

  BindRow(*pnStartFreq, *pnStartFreqValue, [this] { pnMouseDown(*pnStartFreq); });
  BindRow(*pnStopFreq, *pnStopFreqValue, [this] { pnMouseDown(*pnStopFreq); });
  BindRow(*pnMinDist, *pnMinDistValue, [this] { pnMouseDown(*pnMinDist); });
  BindRow(*pnMaxDist, *pnMaxDistValue, [this] { pnMouseDown(*pnMaxDist); });
  BindRow(*pnPoints, *pnPointsValue, [this] { pnExtMouseDown(*pnPoints); });
  BindRow(*pnPower, *pnPowerValue, [this] { pnExtMouseDown(*pnPower); });
  BindRow(*pnSweepType, *pnSweepTypeValue, [this] { pnExtMouseDown(*pnSweepType); });
  BindButton(*btSegmentTable, [this] { btSegmentTableMouseDown(); });
  BindButton(*btOk, [this] { CloseWith(ui::mrOk); });

  RefreshValues();
  ArrangeControls();
}

// Null after the main window has gone, so the kept pointers are not used after shut-down.
TRangeView* TStimulusFrm::View() const { return LiveMainFrm() != nullptr ? view_ : nullptr; }
TRange* TStimulusFrm::Channel() const { return LiveMainFrm() != nullptr ? channel_ : nullptr; }

// The unit follows the scanner module's metric setting: metres give a metric length at index 0,
// feet an imperial length at index 1, and anything else, or no module, time at index 3.
void TStimulusFrm::DistanceUnit(int& kind, int& index) {
  const int unit = ScannerModule != nullptr ? ScannerModule->MetricSystem : TScannerModule::UnitSeconds;
  switch (unit) {
    case TScannerModule::UnitMetres:
      kind = ukMetricLength;
      index = 0;
      break;
    case TScannerModule::UnitFeet:
      kind = ukImperialLength;
      index = 1;
      break;
    default:
      kind = ukTime;
      index = 3;
      break;
  }
}

void TStimulusFrm::ArrangeControls() {
  ArrangeFrame(9);
  const int w = Width();
  PlaceCaptionPanels(*pnStartFreq, *pnStartFreqValue, RowRect(2, w));
  PlaceCaptionPanels(*pnStopFreq, *pnStopFreqValue, RowRect(3, w));
  PlaceCaptionPanels(*pnMinDist, *pnMinDistValue, RowRect(4, w));
  PlaceCaptionPanels(*pnMaxDist, *pnMaxDistValue, RowRect(5, w));
  PlaceCaptionPanels(*pnPoints, *pnPointsValue, RowRect(6, w));
  PlaceCaptionPanels(*pnPower, *pnPowerValue, RowRect(7, w));
  PlaceCaptionPanels(*pnSweepType, *pnSweepTypeValue, RowRect(8, w));
  btSegmentTable->SetBoundsRect(CellRect(9, w, 1, 2));
  btOk->SetBoundsRect(CellRect(9, w, 2, 2));
}

void TStimulusFrm::RefreshValues() {
  TRange* ch = Channel();
  TRangeView* view = View();
  if (ch == nullptr || view == nullptr) return;
  const bool centre = ch->FreqCenterPriority;
  // With centre priority both frequency rows are relabelled and show centre and span; stored
  // values are multiplied by 1e6 before formatting.
  pnStartFreq->SetCaption(kBlankText + (centre ? TranslateText("Center Frequency") : TranslateText("Start Frequency")));
  pnStopFreq->SetCaption(kBlankText + (centre ? TranslateText("Span Frequency") : TranslateText("Stop Frequency")));
  SetValueText(*pnStartFreqValue,
               FormatKindValue((centre ? ch->GetCenterFrequency() : ch->MinFrequency) * 1e6, ukFrequency));
  SetValueText(*pnStopFreqValue, FormatKindValue((centre ? ch->GetSpan() : ch->MaxFrequency) * 1e6, ukFrequency));

  int kind = ukTime;
  int index = 3;
  DistanceUnit(kind, index);
  // A time is multiplied by 1e-9 before formatting; lengths are formatted as the view gives them.
  const double scale = kind == ukTime ? 1e-9 : 1.0;
  SetValueText(*pnMinDistValue, FormatKindValue(view->GetTransformStartInUnit() * scale, kind));
  SetValueText(*pnMaxDistValue, FormatKindValue(view->GetTransformStopInUnit() * scale, kind));

  // In a segment sweep the points are the segments' together, as the chart's label counts them.
  const bool segments = ch->SweepMode == TRange::Segm && ch->GetSegmentCount() > 0;
  SetValueText(*pnPointsValue, IntToText(segments ? ch->GetTotalSegmentPoints() : ch->NPoints));
  // Low when the 20 dB attenuator is on, else High; when IsVorlaMode() holds and the scanner's
  // signal is off, RF Off replaces both.
  const bool low = ScannerModule != nullptr && ScannerModule->Attenuator20dB;
  std::string power = low ? TranslateText("Low") : TranslateText("High");
  if (IsVorlaMode() && ScannerModule != nullptr && ScannerModule->GetScanner().GetSignalOff()) {
    power = TranslateText("RF Off");
  }
  SetValueText(*pnPowerValue, power);

  // The sweep type of the channel that is active now.
  if (const TRange* active = LiveMainFrm()->GetActiveChannel()) {
    // Channel() was non-null above, so the main window exists here. The segment table button is
    // enabled only for a segment sweep; any other mode leaves text and button as they were.
    switch (active->SweepMode) {
      case TRange::Lin:
        SetValueText(*pnSweepTypeValue, TranslateText("Lin"));
        btSegmentTable->SetEnabled(false);
        break;
      case TRange::Log:
        SetValueText(*pnSweepTypeValue, TranslateText("Log"));
        btSegmentTable->SetEnabled(false);
        break;
      case TRange::Segm:
        SetValueText(*pnSweepTypeValue, TranslateText("Segment"));
        btSegmentTable->SetEnabled(true);
        break;
      default: break;
    }
  }
}

void TStimulusFrm::pnMouseDown(ui::Control& sender) {
  if (Channel() == nullptr) return;
  QPointer<TStimulusFrm> self(this);
  // The closures act on the kept channel and window, and on nothing after the shut-down.
  const auto onChannel = [self](void (TRange::*set)(double)) -> TSetter {
    return [self, set](double v) {
      if (!self) return;
      if (TRange* ch = self->Channel()) (ch->*set)(v);
      self->RefreshValues();
    };
  };
  const auto channelValue = [self](double (*get)(const TRange&)) -> TGetter {
    return [self, get]() -> double {
      const TRange* ch = self ? self->Channel() : nullptr;
      return ch != nullptr ? get(*ch) : 0.0;
    };
  };
  // Read at opening: the keypad edits centre/span or start/stop as the priority was then.
  const bool centre = Channel()->FreqCenterPriority;
  // What the channel's setter takes without a clamp: a value outside is refused in the keypad.
  const auto stimRange = [self](bool second, bool center) {
    return WithGap(
        [self, second, center] {
          const TRange* ch = self ? self->Channel() : nullptr;
          return ch != nullptr ? ch->StimEntryGap(second, center) : std::make_pair(0.0, 0.0);
        },
        WithinRange([self, second, center] {
          const TRange* ch = self ? self->Channel() : nullptr;
          return ch != nullptr ? ch->StimEntryRange(second, center) : std::make_pair(-HUGE_VAL, HUGE_VAL);
        }));
  };
  if (&sender == pnStartFreq) {
    if (centre) {
      OpenKeypad(TranslateText("Center Frequency"), 1, ukFrequency, onChannel(&TRange::SetCenterFrequency),
                 channelValue([](const TRange& c) { return c.GetCenterFrequency(); }), 0, TShownUnit::Scaled,
                 stimRange(false, true));
    } else {
      OpenKeypad(TranslateText("Start Frequency"), 1, ukFrequency, onChannel(&TRange::SetStartFrequency),
                 channelValue([](const TRange& c) { return c.MinFrequency; }), 0, TShownUnit::Scaled,
                 stimRange(false, false));
    }
  } else if (&sender == pnStopFreq) {
    if (centre) {
      OpenKeypad(TranslateText("Span Frequency"), 1, ukFrequency, onChannel(&TRange::SetSpan),
                 channelValue([](const TRange& c) { return c.GetSpan(); }), 0, TShownUnit::Scaled,
                 stimRange(true, true));
    } else {
      OpenKeypad(TranslateText("Stop Frequency"), 1, ukFrequency, onChannel(&TRange::SetStopFrequency),
                 channelValue([](const TRange& c) { return c.MaxFrequency; }), 0, TShownUnit::Scaled,
                 stimRange(true, false));
    }
  } else if (&sender == pnMinDist || &sender == pnMaxDist) {
    const bool start = &sender == pnMinDist;
    int kind = ukTime;
    int index = 3;
    DistanceUnit(kind, index);
    // The keypad value is in the distance unit from DistanceUnit, and the setter hands the number
    // to the view's InUnit setter unchanged.
    OpenKeypad(
        start ? TranslateText("Time-Domain Start") : TranslateText("Time-Domain Stop"), index, kind,
        [self, start](double v) {
          if (!self) return;
          if (TRangeView* view = self->View()) {
            if (start) {
              view->SetTransformStartInUnit(v);
            } else {
              view->SetTransformStopInUnit(v);
            }
          }
          self->RefreshValues();
        },
        [self, start]() -> double {
          const TRangeView* view = self ? self->View() : nullptr;
          if (view == nullptr) return 0.0;
          return start ? view->GetTransformStartInUnit() : view->GetTransformStopInUnit();
        },
        // The keypad follows the distance unit: Ok reads the number in the unit it shows then.
        0, TShownUnit::Scaled, WithinRange(
                                   [self, start] {
                                     const TRangeView* view = self ? self->View() : nullptr;
                                     return TTimeDomainSettings::TransformEntryRangeInUnit(
                                         view != nullptr ? view->GetRange() : nullptr, !start, false);
                                   },
                                   [] {
                                     // DistanceUnit is called each time the basis is read, so a
                                     // unit change while the keypad is open is followed.
                                     TKeypadBasis b;
                                     DistanceUnit(b.UnitKind, b.UnitIndex);
                                     return b;
                                   }));
  }
}

void TStimulusFrm::pnExtMouseDown(ui::Control& sender) {
  if (LiveMainFrm() == nullptr) return;
  // Sub-dialogs are opened over the main window.
  ui::Form& owner = *LiveMainFrm();
  if (&sender == pnPoints) {
    RunSubDialog([&owner] { return RunPointsList(owner); });
  } else if (&sender == pnPower) {
    // In that mode power opens a pick list; otherwise the row toggles the scanner's low-power
    // setting directly.
    if (IsVorlaMode()) {
      RunSubDialog([&owner] { return RunPowerModeList(owner); });
    } else if (ScannerModule != nullptr) {
      ScannerModule->SetLowPower(!ScannerModule->Attenuator20dB);
    }
  } else if (&sender == pnSweepType) {
    RunSubDialog([&owner] { return RunSweepTypeList(owner); });
  }
  // Refreshed after any sub-dialog or toggle, so changed points, power or sweep type show.
  RefreshValues();
}

void TStimulusFrm::btSegmentTableMouseDown() {
  // RefreshValues enables the button only for a segment sweep; while it is disabled this does
  // nothing.
  if (!btSegmentTable->Enabled() || LiveMainFrm() == nullptr) return;
  // The segment table is created as a sub-dialog owned by MainOwner(), and the panels are
  // refreshed afterwards.
  RunSubDialog([](QWidget* owner) -> ui::Form* { return new TSegmentListFrm(owner); }, MainOwner());
  RefreshValues();
}
