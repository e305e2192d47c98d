/*
 * Lists the traces of the active view in a two-column grid, by number and format, and edits the
 * max hold, memory and data math of the active trace. The trace list and the active trace are
 * looked up again at each action, and every action ends with RefreshValues. That call rebuilds the
 * grid and value texts and selects the grid row of the active trace. Dragging the grid runs
 * through a drag scroller, and a vertical thumb shape follows its position.
 */
#include "dialogs/traces/TraceListDialog.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/TranslationKey.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/files/ShellDialogs.h"
#include "dialogs/picklists/PickLists.h"
#include "display/RangeView.h"
#include "display/ViewProperties.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/MemoryList.h"
#include "ui/Shape.h"
#include "widgets/DialogSkin.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/GridDragScroller.h"
#include "widgets/LbButton.h"

namespace {

// Indexed by the trace's DataMath. kDataMathOff is the index of "OFF".
constexpr const char* kDataMathWords[] = {"Data / Mem", "Data * Mem", "Data - Mem", "Data + Mem", "OFF"};
constexpr int kDataMathOff = 4;

}  // namespace

TTraceListFrm::TTraceListFrm(QWidget* owner) : TTouchDialogFrm(owner, TranslationKey("Trace List")) {
  SetName("TraceListFrm");
  SetKeyHandler(true);
  btAddTrace = MakeButton(this, "btAddTrace", TranslateText("Add Trace"));
  btDeleteTrace = MakeButton(this, "btDeleteTrace", TranslateText("Delete Trace"));
  // The grid's callback moves the thumb whenever the grid needs it.
  sgList = MakeListGrid(this, 2, 1, true, [this] { UpdateScrollThumb(); });
  // Owned here and fed by the grid's press, move and release.
  scroller_ = std::make_unique<TGridDragScroller>(*sgList);
  sgList->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int x, int y) {
    scroller_->Press(x, y);
  };
  sgList->OnMouseMove = [this](ui::Control&, ui::ShiftState, int x, int y) {
    // A move that scrolled returns non-zero, and only then is the thumb moved.
    if (scroller_->Move(x, y) != 0) UpdateScrollThumb();
  };
  sgList->OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { scroller_->Release(); };
  sgList->OnClick = [this](ui::Control&) { sgListClick(); };
  sgList->OnDblClick = [this](ui::Control&) { sgListDblClick(); };
  VScrollShape = MakeGridThumb(this, "VScrollShape");
  pnMaxHold = MakeCaptionPanel("pnMaxHold", TranslationKey("Max Hold"));
  pnMaxHoldValue = MakeValuePanel("pnMaxHoldValue");
  pnMemoryTrace = MakeCaptionPanel("pnMemoryTrace", TranslationKey("Memory Trace"));
  pnMemoryTraceValue = MakeValuePanel("pnMemoryTraceValue");
  pnDataMath = MakeCaptionPanel("pnDataMath", TranslationKey("Data Math"));
  pnDataMathValue = MakeValuePanel("pnDataMathValue");
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));

  BindButton(*btAddTrace, [this] {
    if (TMeasureList* traces = Traces()) traces->AddMeasurement(0, 16);
    RefreshValues();
  });
  BindButton(*btDeleteTrace, [this] {
    if (TMeasureList* traces = Traces()) traces->DeleteActiveMeasurement();
    RefreshValues();
  });
  BindSwitchRow(
      *pnMaxHold, *pnMaxHoldValue,
      [] {
        const TMeasurement* t = ActiveTrace();
        return t != nullptr && t->EnableMaxHold;
      },
      [](bool on) {
        if (TMeasurement* t = ActiveTrace()) t->SetMaxHold(on);
      });
  BindRow(*pnMemoryTrace, *pnMemoryTraceValue, [this] {
    if (TMeasurement* t = ActiveTrace(); t != nullptr && t->Memories != nullptr) {
      // A trace holds at most one memory: off deletes it and the data math that used it.
      if (t->Memories->GetCount() > 0) {
        t->Memories->Clear();
        // The data math is turned off together with the memory it needed.
        t->SetDataMath(kDataMathOff);
      } else {
        t->Memories->StoreData();
      }
    }
    RefreshValues();
  });
  BindRow(*pnDataMath, *pnDataMathValue, [this] {
    if (TMainFrm* main = LiveMainFrm()) {
      ui::Form& owner = *main;
      RunSubDialog([&owner] { return RunDataMathList(owner); });
    }
    RefreshValues();
  });
  BindButton(*btOk, [this] { OkAction(); });

  RefreshValues();
  ArrangeControls();
}

TTraceListFrm::~TTraceListFrm() = default;

TMeasureList* TTraceListFrm::Traces() {
  TMainFrm* main = LiveMainFrm();
  TRangeView* view = main != nullptr ? main->GetActiveView() : nullptr;
  return view != nullptr ? view->GetTraces() : nullptr;
}

TMeasurement* TTraceListFrm::ActiveTrace() {
  TMeasureList* traces = Traces();
  return traces != nullptr ? traces->GetActive() : nullptr;
}

// Add and Delete share row 2. The grid starts at row 3 and spans 4 rows, and the three switch rows
// and Ok are placed in the rows below the grid.
void TTraceListFrm::ArrangeControls() {
  ArrangeFrame(10);
  const int w = Width();
  const int m = ViewProperties->Margin;
  const int f = ViewProperties->FieldHeight;
  btAddTrace->SetBoundsRect(GetButtonGridRect(2, w, 1, 2, 0));
  btDeleteTrace->SetBoundsRect(GetButtonGridRect(2, w, 2, 2, 0));
  int rowCounter = 3;
  const ui::Rect list = PlaceListGrid(*sgList, rowCounter, 4, true, w);
  sgList->SetBoundsRect(list);
  const int t4 = ButtonTextWidth("HHHH");
  // The number column is four 'H' wide. The format column takes the rest, one pixel narrower.
  sgList->SetColWidth(0, t4);
  sgList->SetColWidth(1, sgList->Width() - t4 - 1);
  PlaceCaptionPanels(*pnMaxHold, *pnMaxHoldValue, GetButtonGridRectBelow(list.Bottom, 1, w, 1, 1, 0));
  PlaceCaptionPanels(*pnMemoryTrace, *pnMemoryTraceValue, GetButtonGridRectBelow(list.Bottom, 2, w, 1, 1, 0));
  PlaceCaptionPanels(*pnDataMath, *pnDataMathValue, GetButtonGridRectBelow(list.Bottom, 3, w, 1, 1, 0));
  btOk->SetBoundsRect(GetButtonGridRectBelow(list.Bottom, 4, w, 1, 1, 0));
  SetClientSize(w, 10 * f + 8 * m);
  UpdateScrollThumb();
}

// Returns early while the grid or shape does not exist yet.
void TTraceListFrm::UpdateScrollThumb() {
  if (VScrollShape == nullptr || sgList == nullptr) return;
  const int m = ViewProperties->Margin;
  const ui::Rect list = sgList->BoundsRect();
  const std::optional<TThumb> thumb = GetGridRowThumb(*sgList);
  // When there is no thumb or its length is not positive, the shape keeps its place but gets zero
  // height.
  if (!thumb || thumb->Length <= 0) {
    VScrollShape->SetBounds(list.Right + m, list.Top, m, 0);
    return;
  }
  VScrollShape->SetBounds(list.Right + m, thumb->Position, m, thumb->Length);
}

// Does nothing without a trace list, so the texts stay as they were.
void TTraceListFrm::RefreshValues() {
  TMeasureList* traces = Traces();
  if (traces == nullptr) return;
  int count = 0;
  while (traces->GetMeasurement(count) != nullptr) ++count;
  sgList->SetRowCount(std::max(2, count + 1));
  sgList->SetCell(0, 0, "No");
  sgList->SetCell(1, 0, TranslateText("Format"));
  sgList->SetCell(0, 1, "");
  sgList->SetCell(1, 1, "");
  for (int i = 0; i < count; ++i) {
    const TMeasurement* trace = traces->GetMeasurement(i);
    sgList->SetCell(0, i + 1, std::to_string(i + 1));
    sgList->SetCell(1, i + 1, trace != nullptr ? TranslateText(trace->GetFormatCaption()) : std::string());
    // Trace index i is grid row i + 1, so the active trace's row is selected.
    if (i == traces->ActiveMeasurement) sgList->SetRow(i + 1);
  }
  if (const TMeasurement* t = traces->GetActive()) {
    SetValueText(*pnMaxHoldValue, OnOffWord(t->EnableMaxHold));
    SetValueText(*pnMemoryTraceValue, OnOffWord(t->Memories != nullptr && t->Memories->GetCount() > 0));
    if (const char* word = WordOf(kDataMathWords, t->DataMath); *word != '\0') {
      SetValueText(*pnDataMathValue, TranslateText(word));
    }
  }
  UpdateScrollThumb();
}

void TTraceListFrm::sgListClick() {
  // Grid row 1 is trace 0.
  if (TMeasureList* traces = Traces()) traces->SetActive(sgList->Row() - 1);
  RefreshValues();
}

void TTraceListFrm::sgListDblClick() {
  // Ends any drag the double click's presses began, so the grid does not scroll on after the list.
  scroller_->Release();
  Dragging = false;
  TMeasureList* traces = Traces();
  TMainFrm* main = LiveMainFrm();
  if (traces == nullptr || main == nullptr) return;
  const int row = sgList->Row();
  // The row must name an existing trace, so the header and the empty row do nothing.
  if (row < 1 || traces->GetMeasurement(row - 1) == nullptr) return;
  // Over this dialog, which stays visible.
  RunMeasureList(*main);
  // Brought forward and repainted after the list, then refreshed, because the list may have
  // changed the traces.
  BringToFront();
  Repaint();
  RefreshValues();
}
