/*
 * Builds the marker-properties dialog: five caption/value rows and an Ok button. A press on a
 * value panel toggles a setting, opens the alignment list or opens a digit keypad. The digit
 * counts come from the global ViewProperties. The view and its trace list are looked up through
 * FindMarkerTargets at each press and each refresh, so a missing view only blanks rows. The two
 * toggles and the digit click end in RefreshValues, which redraws every value text.
 */
#include "dialogs/markers/MarkerPropertiesFrm.h"

#include <string>

#include "base/MeasureUnitTables.h"
#include "base/TranslationKey.h"
#include "dialogs/markers/MarkerDialogs.h"
#include "dialogs/markers/MarkerTargets.h"
#include "dialogs/picklists/PickLists.h"
#include "display/RangeView.h"
#include "display/ViewProperties.h"
#include "model/Services.h"
#include "traces/MeasureList.h"
#include "widgets/DialogSkin.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/LbButton.h"

namespace {

// Attaches the handler to a mouse press on the panel. The button, shift state and coordinates are
// ignored, so any press fires it. Only value panels are bound this way, so the caption panels stay
// inert.
void OnValueMouseDown(ui::Control& value, std::function<void()> handler) {
  value.OnMouseDown = [handler = std::move(handler)](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
    handler();
  };
}

}  // namespace

TMarkerPropertiesFrm::TMarkerPropertiesFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Marker Properties")) {
  SetName("MarkerPropertiesFrm");
  SetKeyHandler(true);
  SetReleaseOnDeactivate(true);
  SetBackgroundDrags(true);
  pnStimDig = MakeCaptionPanel("pnStimDig", TranslationKey("Stimulus Digits"));
  pnStimDigValue = MakeValuePanel("pnStimDigValue");
  pnRespDig = MakeCaptionPanel("pnRespDig", TranslationKey("Response Digits"));
  pnRespDigValue = MakeValuePanel("pnRespDigValue");
  pnActiveOnly = MakeCaptionPanel("pnActiveOnly", TranslationKey("Active Only"));
  pnActiveOnlyValue = MakeValuePanel("pnActiveOnlyValue");
  pnMarkerCouple = MakeCaptionPanel("pnMarkerCouple", TranslationKey("Marker Couple"));
  pnMarkerCoupleValue = MakeValuePanel("pnMarkerCoupleValue");
  pnAllign = MakeCaptionPanel("pnAllign", TranslationKey("Allign"));
  pnAllignValue = MakeValuePanel("pnAllignValue");
  btOk = MakeButton(this, "btOk", TranslateText(TranslationKey("Ok")));

  OnValueMouseDown(*pnStimDigValue, [this] { DigitsClick(true); });
  OnValueMouseDown(*pnRespDigValue, [this] { DigitsClick(false); });
  // The toggle is skipped when no view is active, but the refresh runs either way, so the row then
  // reads blank.
  OnValueMouseDown(*pnActiveOnlyValue, [this] {
    if (TRangeView* v = FindMarkerTargets().View) v->SetOneMeasurementMarkers(!v->OneMeasurementMarkers);
    RefreshValues();
  });
  // Coupling belongs to the view's trace list, not to the view itself. With a view but no list,
  // nothing toggles and the row stays blank.
  OnValueMouseDown(*pnMarkerCoupleValue, [this] {
    if (TMeasureList* l = FindMarkerTargets().Traces) l->SetMarkerCouple(!l->MarkerCouple);
    RefreshValues();
  });
  OnValueMouseDown(*pnAllignValue, [this] {
    // The list writes the view's alignment itself.
    if (FindMarkerTargets().View == nullptr) return;
    RunSubDialog([this] { return RunAllignList(ListOwner(*this)); });
  });
  BindButton(*btOk, [this] { OkAction(); });

  RefreshValues();
  ArrangeControls();
}

void TMarkerPropertiesFrm::ArrangeControls() {
  // Seven rows: rows 2 to 6 take the five settings and row 7 takes the Ok button.
  ArrangeFrame(7);
  const int w = Width();
  PlaceCaptionPanels(*pnStimDig, *pnStimDigValue, RowRect(2, w));
  PlaceCaptionPanels(*pnRespDig, *pnRespDigValue, RowRect(3, w));
  PlaceCaptionPanels(*pnActiveOnly, *pnActiveOnlyValue, RowRect(4, w));
  PlaceCaptionPanels(*pnMarkerCouple, *pnMarkerCoupleValue, RowRect(5, w));
  PlaceCaptionPanels(*pnAllign, *pnAllignValue, RowRect(6, w));
  btOk->SetBoundsRect(RowRect(7, w));
}

void TMarkerPropertiesFrm::RefreshValues() {
  SetValueText(*pnStimDigValue, std::to_string(ViewProperties->ArgumentDigits));
  SetValueText(*pnRespDigValue, std::to_string(ViewProperties->ValueDigits));
  const TMarkerTargets t = FindMarkerTargets();
  // Without an active view the three view-bound rows are blanked. The digit rows above still show
  // the global counts.
  if (t.View == nullptr) {
    SetValueText(*pnActiveOnlyValue, {});
    SetValueText(*pnMarkerCoupleValue, {});
    SetValueText(*pnAllignValue, {});
    return;
  }
  SetValueText(*pnActiveOnlyValue, MarkerOnOffText(t.View->OneMeasurementMarkers));
  SetValueText(*pnMarkerCoupleValue, t.Traces != nullptr ? MarkerOnOffText(t.Traces->MarkerCouple) : std::string());
  // An alignment without a name leaves the text as it was.
  switch (t.View->MarkerAlign) {
    case TRangeView::AlignVert: SetValueText(*pnAllignValue, TranslateText(TranslationKey("Vertical"))); break;
    case TRangeView::AlignHor: SetValueText(*pnAllignValue, TranslateText(TranslationKey("Horizontal"))); break;
    case TRangeView::AlignNone: SetValueText(*pnAllignValue, MarkerOnOffText(false)); break;
    default: break;
  }
}

void TMarkerPropertiesFrm::DigitsClick(bool stimulus) {
  // With the digital panel turned off, the press only refreshes the rows.
  if (ViewProperties->UseDigitalPanel) {
    const std::string title =
        TranslateText(stimulus ? TranslationKey("Stimulus Digits") : TranslationKey("Response Digits"));
    // The setter and getter look up the global on each call. They make no change, or return 0.0,
    // when it is null.
    TSetter setter = IntSetter([stimulus](int digits) {
      if (ViewProperties == nullptr) return;
      if (stimulus) {
        ViewProperties->SetArgumentDigits(digits);
      } else {
        ViewProperties->SetValueDigits(digits);
      }
    });
    TGetter getter = [stimulus]() -> double {
      if (ViewProperties == nullptr) return 0.0;
      return stimulus ? ViewProperties->ArgumentDigits : ViewProperties->ValueDigits;
    };
    // A count of digits the setter would clamp is refused by the keypad.
    const int low = stimulus ? TViewProperties::kMinArgumentDigits : TViewProperties::kMinValueDigits;
    const int high = stimulus ? TViewProperties::kMaxArgumentDigits : TViewProperties::kMaxValueDigits;
    // The keypad lives only for its ShowModal run inside this lambda, and its result code is what
    // RunSubDialog receives.
    RunSubDialog([&]() -> int {
      TDigitalKeyboardFrm keypad(MainOwner(), title, 0, ukNone, setter, getter);
      keypad.FollowBasis(WithinRange(low, high));
      return keypad.ShowModal();
    });
  }
  // Runs whether or not a keypad was shown, so the digit rows match the current counts.
  RefreshValues();
}
