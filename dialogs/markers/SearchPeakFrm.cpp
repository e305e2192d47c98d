/*
 * Builds the peak-search dialog for the active marker: excursion and polarity rows plus four
 * buttons that run search codes 2 to 5 on it. The excursion row opens a keypad tied to the
 * marker's serial, and the polarity row opens a pick list. RefreshValues reads both values again
 * from whichever marker is active. PolarityWord turns a polarity code into the text shown.
 */
#include "dialogs/markers/SearchPeakFrm.h"

#include <QPointer>

#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/TranslationKey.h"
#include "dialogs/markers/MarkerDialogs.h"
#include "dialogs/markers/MarkerTargets.h"
#include "dialogs/picklists/PickLists.h"
#include "display/ViewProperties.h"
#include "model/Services.h"
#include "traces/Marker.h"
#include "traces/Measurement.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

// Codes 0, 1 and 2 give Positive, Negative and Both. Any other code returns an empty string.
std::string PolarityWord(int code) {
  switch (code) {
    case 0: return TranslateText(TranslationKey("Positive"));
    case 1: return TranslateText(TranslationKey("Negative"));
    case 2: return TranslateText(TranslationKey("Both"));
    default: return {};
  }
}

TSearchPeakFrm::TSearchPeakFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Search Peak")) {
  SetName("SearchPeakFrm");
  SetKeyHandler(true);
  SetReleaseOnDeactivate(true);
  SetBackgroundDrags(true);
  pnPeakExcursion = MakeCaptionPanel("pnPeakExcursion", TranslationKey("Peak Excursion"));
  pnPeakExcursionValue = MakeValuePanel("pnPeakExcursionValue");
  pnPeakPolarity = MakeCaptionPanel("pnPeakPolarity", TranslationKey("Peak Polarity"));
  pnPeakPolarityValue = MakeValuePanel("pnPeakPolarityValue");
  btSearchPeak = MakeButton(this, "btSearchPeak", TranslateText(TranslationKey("Search Peak")));
  btMaxPeak = MakeButton(this, "btMaxPeak", TranslateText(TranslationKey("Max Peak")));
  btPeakLeft = MakeButton(this, "btPeakLeft", TranslateText(TranslationKey("Peak Left")));
  btPeakRight = MakeButton(this, "btPeakRight", TranslateText(TranslationKey("Peak Right")));
  btOk = MakeButton(this, "btOk", TranslateText(TranslationKey("Ok")));

  BindRow(*pnPeakExcursion, *pnPeakExcursionValue, [this] { ExcursionClick(); });
  BindRow(*pnPeakPolarity, *pnPeakPolarityValue, [this] { PolarityClick(); });
  // The searches move the marker only: the values shown stay as they are.
  const auto search = [](int code) {
    return [code] {
      if (TMarker* m = ActiveMarker()) m->SearchWith(code);
    };
  };
  BindButton(*btSearchPeak, search(2));
  BindButton(*btMaxPeak, search(3));
  BindButton(*btPeakLeft, search(4));
  BindButton(*btPeakRight, search(5));
  BindButton(*btOk, [this] { OkAction(); });

  RefreshValues();
  ArrangeControls();
}

void TSearchPeakFrm::ArrangeControls() {
  // Eight rows: the two settings in rows 2 and 3, the four search buttons one per row in rows 4 to
  // 7, and Ok in row 8.
  ArrangeFrame(8);
  const int w = Width();
  PlaceCaptionPanels(*pnPeakExcursion, *pnPeakExcursionValue, RowRect(2, w));
  PlaceCaptionPanels(*pnPeakPolarity, *pnPeakPolarityValue, RowRect(3, w));
  btSearchPeak->SetBoundsRect(RowRect(4, w));
  btMaxPeak->SetBoundsRect(RowRect(5, w));
  btPeakLeft->SetBoundsRect(RowRect(6, w));
  btPeakRight->SetBoundsRect(RowRect(7, w));
  btOk->SetBoundsRect(RowRect(8, w));
}

void TSearchPeakFrm::RefreshValues() {
  const TMarkerTargets t = FindMarkerTargets();
  if (t.Marker == nullptr) {
    SetValueText(*pnPeakExcursionValue, {});
    SetValueText(*pnPeakPolarityValue, {});
    return;
  }
  // The excursion is shown in the trace's response unit with the global value digits. t.Trace is
  // always set whenever t.Marker is.
  SetValueText(*pnPeakExcursionValue, FormatNumberWithUnit(ViewProperties->ValueDigits, t.Trace->GetResponseUnitText(),
                                                           t.Marker->PeakExcursion));
  SetValueText(*pnPeakPolarityValue, PolarityWord(t.Marker->PeakPolarity));
}

void TSearchPeakFrm::ExcursionClick() {
  const TMarker* opened = ActiveMarker();
  // With no marker, nothing opens and, unlike the search dialog's range rows, no refresh runs.
  if (opened == nullptr) return;
  QPointer<TSearchPeakFrm> self(this);
  OpenKeypad(
      TranslateText(TranslationKey("Peak Excursion")), 0, ukNone,
      [self, serial = opened->GetSerial()](double x) {
        // Written to the marker recorded at opening, found again by serial. The dialog refreshes
        // only if it still exists.
        if (TMarker* m = FindMarkerBySerial(serial)) m->SetPeakExcursion(x);
        if (self) self->RefreshValues();
      },
      [] {
        const TMarker* m = ActiveMarker();
        return m != nullptr ? m->PeakExcursion : 0.0;
      },
      0, TShownUnit::Scaled, MarkerPresenceWithin(opened->GetSerial(), &TMarker::PeakExcursionRange));
}

void TSearchPeakFrm::PolarityClick() {
  // The list opens only while a marker is active, and it is owned through ListOwner of this
  // dialog.
  if (ActiveMarker() == nullptr) return;
  RunSubDialog([this] { return RunPeakPolarityList(ListOwner(*this)); });
}
