/*
 * Shows the active trace's markers in a two-column grid: numbered markers in order, then the
 * reference as "R" while it is enabled, so with n numbered markers row n stands for the reference
 * tag. Every button and grid action looks up the active marker list anew, acts on it, and ends in
 * RefreshValues, which rebuilds the rows from that list. A click makes the row's marker active,
 * and a double click also opens a keypad for its stimulus. The keypad finds trace and marker again
 * by serial number. Dragging on the grid scrolls it through a TGridDragScroller, and the thumb
 * shape is placed again after every scroll, refresh and layout.
 */
#include "dialogs/markers/MarkerListFrm.h"

#include <QPointer>
#include <algorithm>
#include <optional>
#include <string>

#include "base/MeasureUnitTables.h"
#include "base/TranslationKey.h"
#include "dialogs/markers/MarkerDialogs.h"
#include "dialogs/markers/MarkerMathFrm.h"
#include "dialogs/markers/MarkerPropertiesFrm.h"
#include "dialogs/markers/MarkerSearchFrm.h"
#include "dialogs/markers/MarkerTargets.h"
#include "display/DrawingPlane.h"
#include "display/ViewProperties.h"
#include "instrument/ScannerModule.h"
#include "model/Services.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/Measurement.h"
#include "ui/Shape.h"
#include "widgets/DialogSkin.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/LbButton.h"

namespace {

// Rows that hold a marker: the numbered ones, then the reference while it is on.
int MarkerRows(const TMarkerList& list) { return list.GetMarkerCount() + (list.EnableReference ? 1 : 0); }

}  // namespace

TMarkerListFrm::TMarkerListFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Marker List")) {
  SetName("MarkerListFrm");
  SetKeyHandler(true);
  btAddMarker = MakeButton(this, "btAddMarker", TranslateText(TranslationKey("Add Marker")));
  btDeleteMarker = MakeButton(this, "btDeleteMarker", TranslateText(TranslationKey("Delete Marker")));
  sgList = MakeListGrid(this, 2, 0, false, [this] { UpdateThumb(); });
  sgList->OnClick = [this](ui::Control&) { sgListClick(); };
  sgList->OnDblClick = [this](ui::Control&) { sgListDblClick(); };
  scroller_ = std::make_unique<TGridDragScroller>(*sgList);
  // The scroller is built once the grid exists, and the three mouse handlers forward press, move
  // and release to it. Only a move that actually scrolled (a positive return) places the thumb
  // again.
  sgList->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int x, int y) { scroller_->Press(x, y); };
  sgList->OnMouseMove = [this](ui::Control&, ui::ShiftState, int x, int y) {
    if (scroller_->Move(x, y) > 0) UpdateThumb();
  };
  sgList->OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { scroller_->Release(); };
  VScrollShape = MakeGridThumb(this, "VScrollShape");
  pnReference = MakeCaptionPanel("pnReference", TranslationKey("Reference Marker"));
  pnReferenceValue = MakeValuePanel("pnReferenceValue");
  btSearch = MakeButton(this, "btSearch", TranslateText(TranslationKey("Search")));
  btProperties = MakeButton(this, "btProperties", TranslateText(TranslationKey("Properties")));
  btMath = MakeButton(this, "btMath", TranslateText(TranslationKey("Math")));
  btOk = MakeButton(this, "btOk", TranslateText(TranslationKey("Ok")));

  // With no list the press changes nothing, but the refresh still runs and leaves the grid showing
  // a single empty row.
  BindButton(*btAddMarker, [this] {
    if (TMarkerList* l = ActiveMarkerList()) l->AddMarker();
    RefreshValues();
  });
  BindButton(*btDeleteMarker, [this] {
    if (TMarkerList* l = ActiveMarkerList()) l->DeleteActiveMarker();
    RefreshValues();
  });
  // The reference switch adds or removes the "R" row at the next refresh; the active marker is
  // left as the list has it.
  BindRow(*pnReference, *pnReferenceValue, [this] {
    if (TMarkerList* l = ActiveMarkerList()) l->SetReferenceEnabled(!l->EnableReference);
    RefreshValues();
  });
  BindButton(*btSearch, [this] {
    const TMarkerList* l = ActiveMarkerList();
    // Search needs at least one marker, the same rule RefreshValues uses to enable the button; the
    // three sub-dialogs are opened with the main window as owner.
    if (l == nullptr || l->GetCount() == 0) return;
    RunSubDialog([](QWidget* o) -> ui::Form* { return new TMarkerSearchFrm(o); }, MainOwner());
  });
  BindButton(*btProperties, [this] {
    RunSubDialog([](QWidget* o) -> ui::Form* { return new TMarkerPropertiesFrm(o); }, MainOwner());
  });
  BindButton(*btMath, [this] {
    RunSubDialog([](QWidget* o) -> ui::Form* { return new TMarkerMathFrm(o); }, MainOwner());
  });
  BindButton(*btOk, [this] { OkAction(); });

  RefreshValues();
  ArrangeControls();
}

void TMarkerListFrm::ArrangeControls() {
  ApplyButtonFont();
  const int m = Margin();
  const int f = FieldHeight();
  const int w = FrameWidth();
  // The height covers nine field rows: title, add/delete, the four-row grid, reference, and two
  // button rows. With seven margins and the grid's extra 4 pixels, f = 40 and m = 8 give 360 + 56
  // + 4 = 420.
  SetClientSize(w, 9 * f + 7 * m + 4);
  TopPanel->SetBoundsRect(ui::Rect(m, m, w - m, m + f));
  // Two buttons per row share the width left after three margins (left, middle, right): w = 400
  // and m = 8 give half = 188.
  const int half = (w - 3 * m) / 2;
  const auto place = [&](TLbButton& left, TLbButton& right, int top) {
    left.SetBoundsRect(ui::Rect(m, top, m + half, top + f));
    right.SetBoundsRect(ui::Rect(2 * m + half, top, 2 * m + 2 * half, top + f));
  };
  place(*btAddMarker, *btDeleteMarker, f + 2 * m);
  const int gridTop = 2 * f + 3 * m;
  const int gridBottom = gridTop + 4 * f + 4;
  // The grid stops 3m from the right so the thumb, one margin wide, fits one margin to its right.
  sgList->SetBoundsRect(ui::Rect(m, gridTop, w - 3 * m, gridBottom));
  sgList->SetDefaultRowHeight(f);
  const int first = ButtonTextWidth("HHHH");
  sgList->SetColWidth(0, first);
  // The first column fits "HHHH"; the second takes the rest of the grid, less 2 pixels.
  sgList->SetColWidth(1, sgList->Width() - first - 2);
  PlaceCaptionPanels(*pnReference, *pnReferenceValue, ui::Rect(m, gridBottom + m, w - m, gridBottom + m + f));
  place(*btSearch, *btProperties, gridBottom + f + 2 * m);
  place(*btMath, *btOk, gridBottom + 2 * f + 3 * m);
  UpdateThumb();
}

void TMarkerListFrm::UpdateThumb() {
  const std::optional<TThumb> thumb = GetGridRowThumb(*sgList);
  const ui::Rect list = sgList->BoundsRect();
  const int m = Margin();
  // Without a thumb, or with one of no length, the shape stays at the grid's top with zero height.
  if (!thumb || thumb->Length <= 0) {
    VScrollShape->SetBounds(list.Right + m, list.Top, m, 0);
    return;
  }
  VScrollShape->SetBounds(list.Right + m, thumb->Position, m, thumb->Length);
}

void TMarkerListFrm::RefreshValues() {
  const TMarkerList* l = ActiveMarkerList();
  const int n = l != nullptr ? l->GetMarkerCount() : 0;
  const int rows = l != nullptr ? MarkerRows(*l) : 0;
  // At least one row is kept, and row 0 is blanked first so an empty list shows one empty row.
  // Example: three markers with the reference on give four rows "1", "2", "3", "R".
  sgList->SetRowCount(std::max(1, rows));
  sgList->SetCell(0, 0, {});
  sgList->SetCell(1, 0, {});
  if (l != nullptr) {
    for (int i = 0; i < n; ++i) {
      const TMarker* marker = l->FindMarker(i);
      sgList->SetCell(0, i, std::to_string(i + 1));
      sgList->SetCell(1, i, marker != nullptr ? marker->GetArgumentText() : std::string());
    }
    if (l->EnableReference) {
      const TMarker* reference = l->GetReferenceMarker();
      sgList->SetCell(0, n, "R");
      sgList->SetCell(1, n, reference != nullptr ? reference->GetArgumentText() : std::string());
    }
    // An active reference tag selects row n; any other active marker number is its row.
    sgList->SetRow(l->ActiveMarker == TMarker::ReferenceTag ? n : l->ActiveMarker);
  }
  SetValueText(*pnReferenceValue, MarkerOnOffText(l != nullptr && l->EnableReference));
  btSearch->SetEnabled(l != nullptr && l->GetCount() > 0);
  UpdateThumb();
}

bool TMarkerListFrm::ActivateRow(int row) {
  TMarkerList* l = ActiveMarkerList();
  if (l == nullptr) return false;
  // The list may have changed since the rows were filled: a row without a marker now
  // activates nothing (an active tag without a marker would be read by the next Delete).
  if (row < 0 || row >= MarkerRows(*l)) return false;
  // Example: two markers with the reference on give rows 0–2. Row 2 activates the reference tag,
  // and row 3 returns false.
  l->SetActiveMarker(l->EnableReference && row == l->GetMarkerCount() ? TMarker::ReferenceTag : row);
  return true;
}

void TMarkerListFrm::sgListClick() {
  const TMarkerList* l = ActiveMarkerList();
  if (l == nullptr || MarkerRows(*l) == 0) return;
  // A row that no longer holds a marker leaves the list as it is and refreshes the grid to match
  // it again.
  if (!ActivateRow(sgList->Row())) RefreshValues();
}

void TMarkerListFrm::sgListDblClick() {
  // A double click ends any drag its presses began before anything else runs.
  Dragging = false;
  scroller_->Release();
  if (!ActivateRow(sgList->Row())) return;
  OpenStimulusKeypad();
  RefreshValues();
}

void TMarkerListFrm::OpenStimulusKeypad() {
  const TMarkerTargets t = FindMarkerTargets();
  if (t.Marker == nullptr) return;
  // A distance is typed only while the trace really shows distance: a distance format on a
  // sweep that cannot be transformed still has its stimulus in MHz.
  const auto basis = [trace = t.Trace->GetSerial(), serial = t.Marker->GetSerial()] {
    const TMeasurement* tr = FindTraceBySerial(trace);
    return TDrawingPlane::MarkerKeypadBasis(FindMarkerBySerial(serial), tr != nullptr && tr->IsTransformActive());
  };
  // The basis is taken once for the keypad's units at opening, and the same callable goes to the
  // keypad so it can be asked again later.
  const TKeypadBasis opened = basis();
  // Ok moves the marker the keypad was opened for, wherever its number now stands; the keypad
  // says so when automation deleted it meanwhile (the next active marker is another one). It
  // takes the position as the row shows it: from the reference while the reference is on, and
  // follows the reference switched on or off meanwhile.
  OpenKeypad(
      TranslateText(t.Trace->IsTransformActive() ? TranslationKey("Distance") : TranslationKey("Frequency")), opened.UnitIndex, opened.UnitKind,
      [serial = t.Marker->GetSerial()](double x) {
        if (TMarker* m = FindMarkerBySerial(serial)) m->SetShownArgument(x);
      },
      [serial = t.Marker->GetSerial()] {
        const TMarker* m = FindMarkerBySerial(serial);
        return m != nullptr ? m->GetShownArgument() : 0.0;
      },
      0, TShownUnit::Fixed, basis);
}
