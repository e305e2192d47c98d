/*
 * Builds the touch dialog for a marker's target search. Two caption and value rows open a keypad
 * for the target value and a list for the transition, and three buttons run searches on whichever
 * marker is active when they are pressed. The constructor creates every control, binds the rows
 * and buttons, then fills the values and lays out the rows. RefreshValues looks the marker up
 * again on each call, so the dialog keeps no marker pointer between calls. The keypad callback
 * instead keeps the marker's serial, and keeps the dialog through a guarded pointer.
 */
#include "dialogs/markers/SearchTargetFrm.h"

#include <QPointer>

#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/TranslationKey.h"
#include "dialogs/markers/MarkerDialogs.h"
#include "dialogs/markers/MarkerTargets.h"
#include "dialogs/markers/SearchPeakFrm.h"
#include "dialogs/picklists/PickLists.h"
#include "display/ViewProperties.h"
#include "model/Services.h"
#include "traces/Marker.h"
#include "traces/Measurement.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

TSearchTargetFrm::TSearchTargetFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Search Target")) {
  SetName("SearchTargetFrm");
  SetKeyHandler(true);
  SetReleaseOnDeactivate(true);
  SetBackgroundDrags(true);
  pnTargetValue = MakeCaptionPanel("pnTargetValue", TranslationKey("Target Value"));
  pnTargetValueValue = MakeValuePanel("pnTargetValueValue");
  pnTargetTrans = MakeCaptionPanel("pnTargetTrans", TranslationKey("Target Transition"));
  pnTargetTransValue = MakeValuePanel("pnTargetTransValue");
  btSearchTarget = MakeButton(this, "btSearchTarget", TranslateText(TranslationKey("Search Target")));
  btTargetLeft = MakeButton(this, "btTargetLeft", TranslateText(TranslationKey("Target Left")));
  btTargetRight = MakeButton(this, "btTargetRight", TranslateText(TranslationKey("Target Right")));
  btOk = MakeButton(this, "btOk", TranslateText(TranslationKey("Ok")));

  BindRow(*pnTargetValue, *pnTargetValueValue, [this] { TargetValueClick(); });
  BindRow(*pnTargetTrans, *pnTargetTransValue, [this] { TransitionClick(); });
  // Each button gets its own closure over a code, which is passed unchanged to SearchWith. The
  // active marker is looked up at press time, so a press with no marker does nothing.
  const auto search = [](int code) {
    return [code] {
      if (TMarker* m = ActiveMarker()) m->SearchWith(code);
    };
  };
  BindButton(*btSearchTarget, search(6));
  BindButton(*btTargetLeft, search(7));
  BindButton(*btTargetRight, search(8));
  BindButton(*btOk, [this] { OkAction(); });

  // Filling and layout both dereference the panel and button pointers, so they must come after
  // every control has been made.
  RefreshValues();
  ArrangeControls();
}

void TSearchTargetFrm::ArrangeControls() {
  // The controls take rows 2 to 7 of the seven-row frame.
  ArrangeFrame(7);
  const int w = Width();
  PlaceCaptionPanels(*pnTargetValue, *pnTargetValueValue, RowRect(2, w));
  PlaceCaptionPanels(*pnTargetTrans, *pnTargetTransValue, RowRect(3, w));
  btSearchTarget->SetBoundsRect(RowRect(4, w));
  btTargetLeft->SetBoundsRect(RowRect(5, w));
  btTargetRight->SetBoundsRect(RowRect(6, w));
  btOk->SetBoundsRect(RowRect(7, w));
}

void TSearchTargetFrm::RefreshValues() {
  const TMarkerTargets t = FindMarkerTargets();
  // With no marker, both value panels are emptied rather than left showing an earlier marker's
  // values.
  if (t.Marker == nullptr) {
    SetValueText(*pnTargetValueValue, {});
    SetValueText(*pnTargetTransValue, {});
    return;
  }
  SetValueText(*pnTargetValueValue, FormatNumberWithUnit(ViewProperties->ValueDigits, t.Trace->GetResponseUnitText(),
                                                         t.Marker->TargetValue));
  SetValueText(*pnTargetTransValue, PolarityWord(t.Marker->TargetTrans));
}

void TSearchTargetFrm::TargetValueClick() {
  const TMarker* opened = ActiveMarker();
  if (opened == nullptr) return;
  // The keypad can outlive this dialog. The guarded pointer is null by then, so the refresh is
  // skipped.
  QPointer<TSearchTargetFrm> self(this);
  OpenKeypad(
      TranslateText(TranslationKey("Target Value")), 0, ukNone,
      [self, serial = opened->GetSerial()](double x) {
        if (TMarker* m = FindMarkerBySerial(serial)) m->SetTargetValue(x);
        if (self) self->RefreshValues();
      },
      [] {
        // The keypad's shown value comes from the marker active at the time of reading, or 0 when
        // there is none.
        const TMarker* m = ActiveMarker();
        return m != nullptr ? m->TargetValue : 0.0;
      },
      0, TShownUnit::Scaled, MarkerPresenceWithin(opened->GetSerial(), &TMarker::TargetValueRange));
}

void TSearchTargetFrm::TransitionClick() {
  // Without an active marker the transition list is not opened.
  if (ActiveMarker() == nullptr) return;
  RunSubDialog([this] { return RunTargetTransitionList(ListOwner(*this)); });
}
