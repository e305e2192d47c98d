/*
 * Builds the marker-search dialog: five setting rows for the active marker, plus buttons that run
 * the maximum and minimum searches or open the peak and target sub-dialogs. The toggle, range and
 * search handlers look up the active marker at each press, act only if one exists, and then call
 * RefreshValues. RefreshValues reads type, tracking, range flag and bounds from whichever marker
 * is active then. The bound rows use a keypad that remembers its marker by serial, so a value
 * typed after that marker is gone changes nothing.
 */
#include "dialogs/markers/MarkerSearchFrm.h"

#include <QPointer>

#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/TranslationKey.h"
#include "dialogs/markers/MarkerDialogs.h"
#include "dialogs/markers/MarkerTargets.h"
#include "dialogs/markers/SearchPeakFrm.h"
#include "dialogs/markers/SearchTargetFrm.h"
#include "display/ViewProperties.h"
#include "model/Services.h"
#include "traces/Marker.h"
#include "traces/Measurement.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

// Maps a search code to its translated name by indexing the table. For example, code 2 gives "Near
// Peak" and 6 gives "Target". A negative code, or 9 and above, returns an empty string.
std::string TMarkerSearchFrm::SearchTypeText(int code) {
  static const char* const kNames[] = {
      TranslationKey("Maximum"),   TranslationKey("Minimum"),    TranslationKey("Near Peak"),
      TranslationKey("Max Peak"),  TranslationKey("Peak Left"),  TranslationKey("Peak Right"),
      TranslationKey("Target"),    TranslationKey("Target Left"), TranslationKey("Target Right"),
  };
  if (code < 0 || code >= static_cast<int>(std::size(kNames))) return {};
  return TranslateText(kNames[code]);
}

TMarkerSearchFrm::TMarkerSearchFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Marker Search")) {
  SetName("MarkerSearchFrm");
  SetKeyHandler(true);
  SetReleaseOnDeactivate(true);
  SetBackgroundDrags(true);
  pnSearchType = MakeCaptionPanel("pnSearchType", TranslationKey("Search Type"));
  pnSearchTypeValue = MakeValuePanel("pnSearchTypeValue");
  pnTracking = MakeCaptionPanel("pnTracking", TranslationKey("Tracking"));
  pnTrackingValue = MakeValuePanel("pnTrackingValue");
  pnSearchRange = MakeCaptionPanel("pnSearchRange", TranslationKey("Search Range"));
  pnSearchRangeValue = MakeValuePanel("pnSearchRangeValue");
  pnSearchStart = MakeCaptionPanel("pnSearchStart", TranslationKey("Search Start"));
  pnSearchStartValue = MakeValuePanel("pnSearchStartValue");
  pnSearchStop = MakeCaptionPanel("pnSearchStop", TranslationKey("Search Stop"));
  pnSearchStopValue = MakeValuePanel("pnSearchStopValue");
  btSearchMax = MakeButton(this, "btSearchMax", TranslateText(TranslationKey("Search Max")));
  btSearchMin = MakeButton(this, "btSearchMin", TranslateText(TranslationKey("Search Min")));
  btSearchReak = MakeButton(this, "btSearchReak", TranslateText(TranslationKey("Search Peak")));
  btSearchTarget = MakeButton(this, "btSearchTarget", TranslateText(TranslationKey("Search Target")));
  btOk = MakeButton(this, "btOk", TranslateText(TranslationKey("Ok")));

  // Tracking and the search-range flag toggle on the active marker. With no marker, only the
  // refresh runs.
  BindRow(*pnTracking, *pnTrackingValue, [this] {
    if (TMarker* m = ActiveMarker()) m->SetTracking(!m->Tracking);
    RefreshValues();
  });
  BindRow(*pnSearchRange, *pnSearchRangeValue, [this] {
    if (TMarker* m = ActiveMarker()) m->SetSearchRangeOn(!m->SearchRangeOn);
    RefreshValues();
  });
  BindRow(*pnSearchStart, *pnSearchStartValue, [this] { RangeEndClick(true); });
  BindRow(*pnSearchStop, *pnSearchStopValue, [this] { RangeEndClick(false); });
  // Codes 0 and 1 are the table's "Maximum" and "Minimum" entries, run directly on the active
  // marker.
  BindButton(*btSearchMax, [this] { SearchClick(0); });
  BindButton(*btSearchMin, [this] { SearchClick(1); });
  // The peak and target sub-dialogs open only while a marker is active, and they are parented to
  // the main owner rather than to this dialog.
  BindButton(*btSearchReak, [this] {
    if (ActiveMarker() == nullptr) return;
    RunSubDialog([](QWidget* o) -> ui::Form* { return new TSearchPeakFrm(o); }, MainOwner());
  });
  BindButton(*btSearchTarget, [this] {
    if (ActiveMarker() == nullptr) return;
    RunSubDialog([](QWidget* o) -> ui::Form* { return new TSearchTargetFrm(o); }, MainOwner());
  });
  BindButton(*btOk, [this] { OkAction(); });

  RefreshValues();
  ArrangeControls();
}

void TMarkerSearchFrm::ArrangeControls() {
  // Nine rows: the five settings in rows 2 to 6, the four search buttons two per row in rows 7 and
  // 8, and Ok in row 9.
  ArrangeFrame(9);
  const int w = Width();
  PlaceCaptionPanels(*pnSearchType, *pnSearchTypeValue, RowRect(2, w));
  PlaceCaptionPanels(*pnTracking, *pnTrackingValue, RowRect(3, w));
  PlaceCaptionPanels(*pnSearchRange, *pnSearchRangeValue, RowRect(4, w));
  PlaceCaptionPanels(*pnSearchStart, *pnSearchStartValue, RowRect(5, w));
  PlaceCaptionPanels(*pnSearchStop, *pnSearchStopValue, RowRect(6, w));
  btSearchMax->SetBoundsRect(CellRect(7, w, 1, 2));
  btSearchMin->SetBoundsRect(CellRect(7, w, 2, 2));
  btSearchReak->SetBoundsRect(CellRect(8, w, 1, 2));
  btSearchTarget->SetBoundsRect(CellRect(8, w, 2, 2));
  btOk->SetBoundsRect(RowRect(9, w));
}

void TMarkerSearchFrm::RefreshValues() {
  const TMarkerTargets t = FindMarkerTargets();
  ui::Panel* const values[] = {pnSearchTypeValue, pnTrackingValue, pnSearchRangeValue, pnSearchStartValue,
                               pnSearchStopValue};
  // Without an active marker, every value row reads blank.
  if (t.Marker == nullptr) {
    for (ui::Panel* p : values) SetValueText(*p, {});
    return;
  }
  const TMarker& m = *t.Marker;
  // A code without a name shows nothing at all, not even the blank.
  const std::string type = SearchTypeText(m.MarkerSearch);
  if (type.empty()) {
    pnSearchTypeValue->SetCaption({});
  } else {
    SetValueText(*pnSearchTypeValue, type);
  }
  SetValueText(*pnTrackingValue, MarkerOnOffText(m.Tracking));
  SetValueText(*pnSearchRangeValue, MarkerOnOffText(m.SearchRangeOn));
  // A marker is only found through its trace, so t.Trace is non-null here. Start and stop are
  // formatted in that trace's stimulus unit with the global argument digits.
  const int digits = ViewProperties->ArgumentDigits;
  const std::string unit = t.Trace->GetStimulusUnitText();
  SetValueText(*pnSearchStartValue, FormatNumberWithUnit(digits, unit, m.SearchStart));
  SetValueText(*pnSearchStopValue, FormatNumberWithUnit(digits, unit, m.SearchStop));
}

void TMarkerSearchFrm::RangeEndClick(bool start) {
  // With no active marker, no keypad opens and only the refresh below runs.
  if (const TMarker* opened = ActiveMarker()) {
    // The guard lets the setter skip the refresh if this dialog was destroyed before the keypad
    // delivered a value.
    QPointer<TMarkerSearchFrm> self(this);
    // Typed in the stimulus unit the row shows, for the marker the keypad was opened for.
    OpenKeypad(
        TranslateText(start ? TranslationKey("Search Start") : TranslationKey("Search Stop")), 0, ukNone,
        [self, start, serial = opened->GetSerial()](double x) {
          // The value goes to the marker found again by the serial taken at opening. If that
          // marker is gone, nothing is set.
          if (TMarker* m = FindMarkerBySerial(serial)) {
            if (start) {
              m->SetSearchStart(x);
            } else {
              m->SetSearchStop(x);
            }
          }
          if (self) self->RefreshValues();
        },
        [start] {
          // The getter reads whichever marker is active at the time of the call, giving 0.0 when
          // there is none.
          const TMarker* m = ActiveMarker();
          if (m == nullptr) return 0.0;
          return start ? m->SearchStart : m->SearchStop;
        },
        0, TShownUnit::Scaled, MarkerPresenceWithin(opened->GetSerial(), &TMarker::SearchBoundRange));
  }
  RefreshValues();
}

// Runs the search code on the active marker if there is one, then refreshes the rows in either
// case.
void TMarkerSearchFrm::SearchClick(int code) {
  if (TMarker* m = ActiveMarker()) m->SearchWith(code);
  RefreshValues();
}
