/*
 * Implements the shared frame of the table editors: it builds a grid with one fixed header row and
 * no fixed columns, routes the grid's paint, double click, key and mouse events into cell editing
 * and drag scrolling, and keeps the scroll thumbs in line with the grid's view. EditCell asks the
 * subclass's CellEditor for the current cell's editor and runs either its Open or the keypad. If
 * the form still exists afterwards, it releases the scroller, calls AfterCellEdit and rebuilds the
 * grid through RefreshGrid. SaveTable and RecallTable wrap the file browser runs so that the grid
 * is rebuilt whether they return or throw.
 */
#include "dialogs/channel/TableEditorFrm.h"

#include <QPointer>

#include "display/ViewProperties.h"
#include "model/Services.h"
#include "ui/Shape.h"
#include <algorithm>

#include "base/NumberText.h"
#include "ui/Shape.h"
#include "widgets/DialogSkin.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/GridDragScroller.h"

TTableEditorFrm::TTableEditorFrm(QWidget* owner, const std::string& title, bool horizontalThumb)
    : TTouchDialogFrm(owner, title) {
  SetKeyHandler(true);
  SetReleaseOnDeactivate(true);
  SetRefocusOwner(true);
  SetPlacement(Placement::MainForm);

  sgList = new TEmiStringGrid(this);
  sgList->SetName("sgList");
  SetKeyHome(sgList);
  sgList->SetFixedCols(0);
  sgList->SetFixedRows(1);
  sgList->SetDefaultDrawing(false);
  sgList->SetHorzLines(true);
  sgList->SetVertLines(true);
  // Every cell paint also repositions the thumbs, so they follow scrolling by keys or by the grid
  // itself, not only drags.
  sgList->OnDrawCell = [this](TEmiStringGrid& grid, int column, int row, const ui::Rect& rect,
                              TGridDrawState state) {
    DrawGridCell(grid, column, row, rect, state);
    UpdateScrollThumbs();
  };
  sgList->OnDblClick = [this](ui::Control&) { sgListDblClick(); };
  sgList->OnKeyPress = [this](ui::Control&, char32_t& key) { sgListKeyPress(key); };
  sgList->OnMouseDown = [this](ui::Control&, ui::MouseButton button, ui::ShiftState, int x, int y) {
    sgListMouseDown(button, x, y);
  };
  sgList->OnMouseMove = [this](ui::Control&, ui::ShiftState shift, int x, int y) { sgListMouseMove(shift, x, y); };
  sgList->OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { sgListMouseUp(); };

  scroller_ = std::make_unique<TGridDragScroller>(*sgList);
  VScrollShape = MakeGridThumb(this, "VScrollShape", ui::clGray);
  // Without horizontalThumb, HScrollShape stays null; PlaceGrid and UpdateScrollThumbs both check
  // for that.
  if (horizontalThumb) HScrollShape = MakeGridThumb(this, "HScrollShape", ui::clGray);
}

TTableEditorFrm::~TTableEditorFrm() = default;

bool TTableEditorFrm::GridDragging() const { return scroller_->Dragging(); }

// The current row minus the header rows: with one fixed row, row 3 gives record 2, and the header
// row gives -1.
int TTableEditorFrm::RecordIndex() const { return sgList->Row() - sgList->FixedRows(); }

void TTableEditorFrm::PlaceGrid(const ui::Rect& rect, int firstColumnWidth, int columnWidth) {
  sgList->SetBoundsRect(rect);
  sgList->SetDefaultRowHeight(FieldHeight());
  sgList->SetDefaultColWidth(columnWidth);
  sgList->SetColWidth(0, firstColumnWidth);
  const int m = Margin();
  // The vertical thumb sits one margin to the right of the grid, one margin wide and as tall as
  // the grid, until UpdateScrollThumbs narrows it to the thumb's position and length.
  VScrollShape->SetBounds(rect.Right + m, rect.Top, m, rect.Height());
  if (HScrollShape) HScrollShape->SetBounds(rect.Left, rect.Bottom + m, rect.Width(), m);
  UpdateScrollThumbs();
}

int TTableEditorFrm::NumberColumnWidth() const {
  // The max with 0 keeps the count from going negative when the grid has fewer rows than fixed
  // rows.
  const int records = std::max(sgList->RowCount() - sgList->FixedRows(), 0);
  const int narrow = ButtonTextWidth("HHH");
  const int number = ButtonTextWidth(IntToText(records));
  // Up to the width of three letters a number shows whole after the cell's left margin, as it
  // always has; a longer one gets the margins on both sides and a pixel for the grid line.
  if (number + Margin() + 1 <= narrow) return narrow;
  return std::max(narrow, number + 2 * Margin() + 2);
}

void TTableEditorFrm::UpdateScrollThumbs() {
  // Only the position and length along the scroll axis change; the cross-axis placement set by
  // PlaceGrid is kept, and when no thumb is reported the shape keeps its bounds.
  if (const auto thumb = GetGridRowThumb(*sgList)) {
    VScrollShape->SetBounds(VScrollShape->Left(), thumb->Position, VScrollShape->Width(), thumb->Length);
  }
  if (HScrollShape) {
    if (const auto thumb = GetGridColThumb(*sgList)) {
      HScrollShape->SetBounds(thumb->Position, HScrollShape->Top(), thumb->Length, HScrollShape->Height());
    }
  }
}

void TTableEditorFrm::sgListDblClick() {
  // The double click ends any drag, so a following mouse move does not scroll the grid.
  scroller_->Release();
  Dragging = false;
  // The grid keeps a value row current when the header is clicked; the header edits nothing.
  if (pressOnHeader_) return;
  EditCell(0);
}

void TTableEditorFrm::sgListKeyPress(char32_t& key) {
  const char32_t c = key;
  const bool opens = (c >= U'0' && c <= U'9') || c == U'-' || c == U'.' || c == U',';
  if (!opens) return;
  // Clearing the key consumes it, so the grid does not also handle the character.
  key = 0;
  // Typing goes to a value: with the record number or the header current (an editor just
  // opened, a row just added) it goes to the first value of the row, or of the first record.
  if (sgList->Col() < 1 || sgList->Row() < sgList->FixedRows()) {
    // For example, column 0 in row 3 becomes (1, 3), and column 2 in the header row becomes (2,
    // 1).
    sgList->SetCurrent(std::max(sgList->Col(), 1), std::max(sgList->Row(), sgList->FixedRows()));
  }
  EditCell(c);
}

TKeypadBasisReader TTableEditorFrm::RowRecord(std::function<bool()> same) {
  return ForRecord([same = std::move(same)] {
    // An empty text means the row still holds what the cell was opened for; otherwise the
    // translated message is the refusal.
    return same() ? std::string() : TranslateText("The row was changed meanwhile: nothing was set");
  });
}

void TTableEditorFrm::EditCell(char32_t firstChar) {
  const int column = sgList->Col();
  const int row = sgList->Row();
  // Column 0 (record numbers) and row 0 (titles) are not editable.
  if (column == 0 || row == 0) return;
  TCellEditor editor;
  if (!CellEditor(column, row - sgList->FixedRows(), editor)) return;
  // The form can be deleted while the editor or keypad runs; self then turns null and nothing
  // after it touches the form.
  QPointer<TTableEditorFrm> self(this);
  if (editor.Open) {
    editor.Open(firstChar);
  } else {
    // Keypad cells open only when the view properties exist and use the digital panel; otherwise
    // nothing is refreshed.
    if (ViewProperties == nullptr || !ViewProperties->UseDigitalPanel) return;
    OpenKeypad(editor.Caption, editor.UnitIndex, editor.UnitKind, std::move(editor.Setter),
               std::move(editor.Getter), firstChar, editor.Shown, std::move(editor.Basis));
  }
  if (!self) return;
  scroller_->Release();
  AfterCellEdit();
  RefreshGrid();
}

void TTableEditorFrm::sgListMouseDown(ui::MouseButton, int x, int y) {
  int column = 0;
  int row = 0;
  // True only when the press maps to a cell in a fixed row; a press outside the cells gives false.
  pressOnHeader_ = sgList->MouseToCell(x, y, column, row) && row < sgList->FixedRows();
  scroller_->Press(x, y);
}

void TTableEditorFrm::sgListMouseMove(ui::ShiftState shift, int x, int y) {
  // Moves without the left or right button held do not scroll.
  if ((shift & (ui::ssLeft | ui::ssRight)) == 0) return;
  // The thumbs are updated only when Move reports a positive amount.
  if (scroller_->Move(x, y) > 0) UpdateScrollThumbs();
}

void TTableEditorFrm::sgListMouseUp() { scroller_->Release(); }

bool TTableEditorFrm::SaveTable(const std::string& title, int kind, const std::string& extension,
                                const std::function<void(const std::string& path)>& write, const TKeptAs& keptAs) {
  QPointer<TTableEditorFrm> self(this);
  bool written = false;
  try {
    written = RunSaveFile(title, kind, extension, false, write, {}, keptAs);
  } catch (...) {
    if (self) RefreshGrid();
    throw;
  }
  if (self) RefreshGrid();
  return written;
}

bool TTableEditorFrm::RecallTable(const std::string& title, int kind,
                                  const std::function<void(const std::string& path)>& read, const TKeptAs& keptAs) {
  QPointer<TTableEditorFrm> self(this);
  bool done = false;
  try {
    done = RunOpenFile(title, kind, read, {}, keptAs);
  } catch (...) {
    if (self) RefreshGrid();
    throw;
  }
  if (self) RefreshGrid();
  return done;
}
