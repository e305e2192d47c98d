/*
 * Edits one calibration kit's standards in a grid. Each standard (Short, Open, Load, Thru) has a
 * column; the rows hold eleven C, L and offset coefficients in scaled units, then the Touchstone
 * file and the database flag. A kit name row, Restore and Ok sit around the grid. The kit is held
 * by index and serial, and Kit() looks it up again on every access. If the kit is removed, or
 * another kit takes its index, CloseIfKitGone tells the user and closes the editor. Edits go
 * straight into the kit's standards. Typing a digit, a minus sign or a separator on the grid opens
 * the keypad with that character.
 */
#include "dialogs/calibration/CalKitFrm.h"

#include <QPointer>
#include <filesystem>

#include "base/MeasureUnitTables.h"
#include "base/NumberText.h"
#include "base/TranslationKey.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "ui/Keys.h"
#include "ui/MessageBox.h"
#include "ui/Panel.h"
#include "widgets/DialogSkin.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/GridDragScroller.h"
#include "widgets/LbButton.h"
#include "widgets/VirtualKeyboardFrm.h"

namespace {

// Row titles in grid order. The bracketed unit of each of the first eleven rows matches its entry
// in kScales: C0, for example, is in e-15 F.
const char* const kKitRowTitles[TCalKitFrm::kRows] = {
    "C0 [e-15 F]",      "C1 [e-27 F/Hz]",    "C2 [e-36 F/Hz^2]",  "C3 [e-45 F/Hz^3]",     "L0 [e-12 H]",
    "L1 [e-24 H/Hz]",   "L2 [e-33 H/Hz^2]",  "L3 [e-42 H/Hz^3]",  "Offset Delay [ps]",    "Offset Z0 [Ohm]",
    "Offset Loss [GOhm/s]", "Touchstone File", "Use Database Std"};
// Stored value of one shown unit for rows 1 to 11: a C0 cell of 30 stands for 30e-15, and an
// Offset Loss cell of 2 stands for 2e9.
constexpr double kScales[11] = {1e-15, 1e-27, 1e-36, 1e-45, 1e-12, 1e-24, 1e-33, 1e-42, 1e-12, 1, 1e9};
// Grid rows count the header as row 0, so each is one more than its title index: Touchstone File
// is title 11 and grid row 12.
constexpr int kTouchstoneRow = 12;
constexpr int kDatabaseRow = 13;

}  // namespace

TCalKitFrm::TCalKitFrm(QWidget* owner, int kitIndex)
    : TTouchDialogFrm(owner, TranslationKey("Calibration Kit Editor")), kitIndex_(kitIndex) {
  SetName("CalKitFrm");
  // The serial is taken only when a kit exists at that index; Kit() later compares it to find the
  // same kit.
  if (CalKitsModule != nullptr && kitIndex >= 0 && kitIndex < CalKitsModule->GetKits().GetCount()) {
    kitSerial_ = CalKitsModule->GetKits().GetItem(kitIndex)->GetSerial();
  }
  SetKeyHandler(true);
  pnCalKit = MakeCaptionPanel("pnCalKit", TranslationKey("Calibration Kit Name"));
  pnCalKitValue = MakeValuePanel("pnCalKitValue");
  BindRow(*pnCalKit, *pnCalKitValue, [this] { pnCalKitMouseDown(); });

  sgList = new TEmiStringGrid(this);
  sgList->SetName("sgList");
  SetKeyHome(sgList);
  sgList->SetColCount(5);
  sgList->SetRowCount(kRows + 1);
  sgList->SetFixedCols(1);
  sgList->SetFixedRows(1);
  sgList->SetDefaultDrawing(false);
  // Cells are drawn by DrawGridCell instead of the grid's default drawing.
  sgList->OnDrawCell = [](TEmiStringGrid& grid, int column, int row, const ui::Rect& rect, TGridDrawState state) {
    DrawGridCell(grid, column, row, rect, state);
  };
  sgList->SetCell(0, 0, TranslateText("Standart Type"));
  const char* heads[4] = {"Short", "Open", "Load", "Thru"};
  for (int c = 0; c < 4; ++c) sgList->SetCell(c + 1, 0, TranslateText(heads[c]));
  for (int r = 0; r < kRows; ++r) sgList->SetCell(0, r + 1, TranslateText(kKitRowTitles[r]));
  // Starts at the Short column's first coefficient, past the fixed header row and title column.
  sgList->SetCurrent(1, 1);
  sgList->OnDblClick = [this](ui::Control&) { sgListDblClick(); };
  sgList->OnKeyPress = [this](ui::Control&, char32_t& key) {
    // The character is cleared so that the grid does not take it, and it becomes the keypad's
    // first input.
    if ((key >= U'0' && key <= U'9') || key == U'-' || key == U'.' || key == U',') {
      const char32_t first = key;
      key = 0;
      sgListDblClick(first);
    }
  };
  scroller_ = std::make_unique<TGridDragScroller>(*sgList);
  // Press, move and release on the grid go to the drag scroller.
  sgList->OnMouseDown = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int x, int y) { scroller_->Press(x, y); };
  sgList->OnMouseMove = [this](ui::Control&, ui::ShiftState, int x, int y) { scroller_->Move(x, y); };
  sgList->OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { scroller_->Release(); };

  btRestore = MakeButton(this, "btRestore", TranslateText("Restore"));
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));
  BindButton(*btRestore, [this] {
    // The restore itself tells nobody; the kit's change event lets the reference impedance
    // follow a Load brought back, as it follows an edit.
    if (TCalKit* kit = Kit(); kit != nullptr && !kit->IsUnchanged()) {
      kit->Restore();
      kit->NotifyChange(kit);
    }
    RefreshValues();
  });
  BindButton(*btOk, [this] { OkAction(); });

  RefreshValues();
  ArrangeControls();
  // From here on, CloseIfKitGone may show its message and close the editor.
  built_ = true;
}

TCalKitFrm::~TCalKitFrm() = default;

TCalKit* TCalKitFrm::Kit() const {
  if (CalKitsModule == nullptr || kitSerial_ == 0) return nullptr;
  const TCalKits& kits = CalKitsModule->GetKits();
  if (kitIndex_ < 0 || kitIndex_ >= kits.GetCount()) return nullptr;
  TCalKit* kit = kits.GetItem(kitIndex_);
  // Both index and serial must match, so a different kit that moved to the same index is not
  // edited.
  return kit->GetSerial() == kitSerial_ ? kit : nullptr;
}

bool TCalKitFrm::CloseIfKitGone() {
  if (Kit() != nullptr) return false;
  // Not while the constructor runs: the caller shows the editor only after it.
  if (built_ && !goneShown_) {
    goneShown_ = true;
    QPointer<TCalKitFrm> self(this);
    ui::MessageBox::Get().Show(TranslateText("Calibration kit removed"));
    if (self) CloseWith(ui::mrOk);
  }
  return true;
}

// Only the coefficient rows 1 to 11 have a scale.
double TCalKitFrm::RowScale(int row) { return row >= 1 && row <= 11 ? kScales[row - 1] : 0.0; }

double TCalKitFrm::StoredValue(int row, int column) const {
  const TCalKit* kit = Kit();
  // Columns 1 to 4 are standards 0 to 3; a missing kit or standard reads as 0.
  const TCalStd* s = kit != nullptr ? kit->GetStandard(column - 1) : nullptr;
  if (s == nullptr || row < 1 || row > 11) return 0.0;
  // Rows 1 to 4 are C0 to C3, rows 5 to 8 are L0 to L3, and rows 9 to 11 are offset delay, Z0 and
  // loss. Row 6, for example, gives GetL(1).
  if (row <= 4) return s->GetC(row - 1);
  if (row <= 8) return s->GetL(row - 5);
  if (row == 9) return s->GetOffsetDelay();
  if (row == 10) return s->GetOffsetZ0();
  return s->GetOffsetLoss();
}

double TCalKitFrm::CellValue(int row, int column) const { return StoredValue(row, column) / RowScale(row); }

std::string TCalKitFrm::CellText(int row, int column) const {
  // Divided in the text: a coefficient too large for its row's unit still shows its digits.
  return QuotientToGeneralText(StoredValue(row, column), RowScale(row));
}

void TCalKitFrm::SetCellValue(int row, int column, double value) {
  TCalKit* kit = Kit();
  TCalStd* s = kit != nullptr ? kit->GetStandard(column - 1) : nullptr;
  if (s == nullptr || row < 1 || row > 11) return;
  // Scaled back to the stored unit: typing 30 in an L0 cell stores 30e-12.
  const double stored = value * RowScale(row);
  if (row <= 4) s->SetC(row - 1, stored);
  else if (row <= 8) s->SetL(row - 5, stored);
  else s->SetOffset(row - 9, stored);
}

void TCalKitFrm::ArrangeControls() {
  ApplyButtonFont();
  const int m = Margin();
  const int f = FieldHeight();
  // Widths follow the button font: a value column fits ten H characters and the title column
  // twenty.
  const int w1 = ButtonTextWidth(std::string(10, 'H'));
  const int w2 = ButtonTextWidth(std::string(20, 'H'));
  // Four value columns plus the title column, with margins.
  const int width = 4 * w1 + w2 + 4 * m;
  SetClientSize(width, 5 * m + 9 * f + 6);
  TopPanel->SetBounds(m, m, width - 2 * m, f);
  PlaceCaptionPanels(*pnCalKit, *pnCalKitValue, ui::Rect(m, f + 2 * m, width - m, 2 * (f + m)));
  const ui::Rect grid(m, 2 * f + 3 * m, width - 3 * m, 8 * f + 3 * m + 6);
  sgList->SetBoundsRect(grid);
  sgList->SetDefaultRowHeight(f);
  sgList->SetColWidth(0, w2 - 1);
  for (int c = 1; c < 5; ++c) sgList->SetColWidth(c, w1 - 1);
  // The buttons sit one margin below the grid's bottom, Restore in the left half and Ok in the
  // right.
  const int g = grid.Bottom;
  const int e = (width - 3 * m) / 2;
  btRestore->SetBoundsRect(ui::Rect(m, g + m, m + e, g + m + f));
  btOk->SetBoundsRect(ui::Rect(2 * m + e, g + m, 2 * m + 2 * e, g + m + f));
}

void TCalKitFrm::RefreshValues() {
  // Returns before Kit() is dereferenced below, since every value shown needs a living kit.
  if (CloseIfKitGone()) return;
  const TCalKit* kit = Kit();
  SetValueText(*pnCalKitValue, kit->Name);
  for (int c = 1; c <= 4; ++c) {
    const TCalStd* s = kit->GetStandard(c - 1);
    // A kit with fewer than four standards leaves the extra columns blank.
    for (int r = 1; r <= 11; ++r) sgList->SetCell(c, r, s != nullptr ? CellText(r, c) : std::string());
    // Only the file name is shown, without its folder.
    sgList->SetCell(c, kTouchstoneRow,
                    s != nullptr ? std::filesystem::path(s->GetTouchstoneFile()).filename().string() : std::string());
    sgList->SetCell(c, kDatabaseRow, s != nullptr ? OnOffWord(s->GetUseDatabaseStd()) : std::string());
  }
  // Restore is offered only while the kit differs from its unchanged state.
  btRestore->SetEnabled(!kit->IsUnchanged());
}

void TCalKitFrm::pnCalKitMouseDown() {
  if (CloseIfKitGone()) return;
  TCalKit* kit = Kit();
  // The name is edited as a copy. The kit takes it only on Ok, and only if the kit still exists
  // once the keyboard closes.
  std::string name = kit->Name;
  QPointer<TCalKitFrm> self(this);
  int result = ui::mrCancel;
  {
    TVirtualKeyboardFrm keyboard(MainOwner(), name);
    // A line of the kit file; a longer name than its reader takes would make the next start set
    // the file aside.
    keyboard.KeptInALine = true;
    keyboard.MaxBytes = TCalKit::MaxTextBytes;
    result = keyboard.ShowModal();
  }
  // The keyboard runs modally, so the dialog may be gone by now.
  if (!self) return;
  if (result == ui::mrOk) {
    if (TCalKit* again = Kit()) again->SetName(name);
  }
  RefreshValues();
}

void TCalKitFrm::sgListDblClick(char32_t firstChar) {
  const int row = sgList->Row();
  const int column = sgList->Col();
  if (CloseIfKitGone()) return;
  TCalKit* kit = Kit();
  // Clicks on the header row, the title column, or a column past the kit's standards do nothing.
  if (row < 1 || column < 1 || column > kit->GetStandardCount()) return;
  if (row == kTouchstoneRow) {
    // Typed characters only edit the numeric rows; they open no file browser.
    if (firstChar != 0) return;
    QPointer<TCalKitFrm> self(this);
    // The browser proposes the standard's own file, by its name alone.
    const std::string proposed = std::filesystem::path(kit->GetStandard(column - 1)->GetTouchstoneFile())
                                     .filename()
                                     .string();
    RunOpenFile(
        TranslateText("Load Touchstone File"), 0,
        [self, column](const std::string& path) {
          // The path is taken only for an existing regular file, and only while both the dialog
          // and the kit are still there.
          if (!std::filesystem::is_regular_file(path) || !self) return;
          TCalKit* target = self->Kit();
          if (TCalStd* s = target != nullptr ? target->GetStandard(column - 1) : nullptr) s->SetTouchstoneFile(path);
        },
        proposed, KeptAsTouchstoneFile);  // a line of the kit file
    // The dialog may be gone after the browser; the refresh below needs it alive.
    if (!self) return;
  } else if (row == kDatabaseRow) {
    if (firstChar != 0) return;
    TCalStd* s = kit->GetStandard(column - 1);
    // Each double click flips the standard's database flag.
    s->SetUseDatabaseStd(!s->GetUseDatabaseStd());
  } else {
    QPointer<TCalKitFrm> self(this);
    // A value typed for a kit that went meanwhile goes nowhere: SetCellValue finds no kit.
    OpenKeypad(
        "", 0, ukNone,
        [self, row, column](double v) {
          if (!self) return;
          self->SetCellValue(row, column, v);
          self->RefreshValues();
        },
        [self, row, column]() -> double { return self ? self->CellValue(row, column) : 0.0; }, firstChar);
  }
  // Refreshes at once; a keypad entry refreshes again when it arrives.
  RefreshValues();
}
