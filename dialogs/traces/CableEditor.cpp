/*
 * Shows the scanner module's cable table in a five-column grid and edits its entries in place;
 * every button, keypad and the name keyboard changes the table and then calls RefreshGrid, which
 * rebuilds all rows from it. CellEditor gives the base table editor a getter, a setter and a basis
 * for each column. Setters and the keyboard capture the row index and a copy of the entry as it
 * was at opening, and they write only while that row still compares equal to the copy. Add,
 * Delete, Ok and every accepted edit pass the affected index to SelectCableStd. Save and Recall go
 * through the base class's file dialogs.
 */
#include "dialogs/traces/CableEditor.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/TranslationKey.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "instrument/ScannerModule.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "ui/Keys.h"
#include "ui/Shape.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/LbButton.h"
#include "widgets/VirtualKeyboardFrm.h"

namespace {

// Save and Recall pass this same file kind, so both of their dialogs deal in one kind of file.
constexpr int kCableFileKind = 9;

// The entry when it exists in the table now, else null.
TCableStd* CableAt(int index) {
  // Gives null when the module is absent or the index is outside 0..Count()-1; for example, index
  // 3 of a three-entry table gives null.
  if (ScannerModule == nullptr || index < 0 || index >= ScannerModule->CableStds.Count()) return nullptr;
  return &ScannerModule->CableStds[index];
}

// Entry index while it still equals kept (no other entry took its row).
TCableStd* SameCableAt(int index, const TCableStd& kept) {
  TCableStd* cable = CableAt(index);
  // Compares the whole entry with operator==, so a changed entry in that row counts as gone, while
  // an equal one passes.
  return cable != nullptr && *cable == kept ? cable : nullptr;
}

}  // namespace

TCableEditFrm::TCableEditFrm(QWidget* owner) : TTableEditorFrm(owner, TranslationKey("Cable List"), false) {
  SetName("CableEditFrm");
  // The columns are row number, name, velocity, loss and frequency.
  sgList->SetColCount(5);
  btAdd = MakeButton(this, "btAdd", TranslateText("Add"));
  btDel = MakeButton(this, "btDel", TranslateText("Delete"));
  btApply = MakeButton(this, "btApply", TranslateText("Ok"));
  btSave = MakeButton(this, "btSave", TranslateText("Save Cable List"));
  btRecall = MakeButton(this, "btRecall", TranslateText("Restore Cable List"));
  btCancel = MakeButton(this, "btCancel", TranslateText("Cancel"));
  BindButton(*btAdd, [this] { btAddMouseDown(); });
  BindButton(*btDel, [this] { btDelMouseDown(); });
  BindButton(*btApply, [this] { btApplyMouseDown(); });
  BindButton(*btSave, [this] { btSaveMouseDown(); });
  BindButton(*btRecall, [this] { btRecallMouseDown(); });
  BindButton(*btCancel, [this] { btCancelMouseDown(); });
  // Enter applies; Escape and Cancel (3) close without applying.
  OnKeyDown = [this](ui::Control&, int& key, ui::ShiftState) {
    if (key == ui::vk::Return) {
      // The key is cleared before acting, so it is handled only once.
      key = 0;
      btApplyMouseDown();
    } else if (key == ui::vk::Escape || key == ui::vk::Cancel) {
      key = 0;
      btCancelMouseDown();
    }
  };
  RefreshGrid();
}

void TCableEditFrm::ArrangeControls() {
  ApplyButtonFont();
  const int m = Margin();
  const int f = FieldHeight();
  const int w3 = NumberColumnWidth();
  const int w15 = ButtonTextWidth(std::string(15, 'H'));
  const int w10 = ButtonTextWidth(std::string(10, 'H'));
  // The width adds the number column, a 15-character name column, three 10-character value columns
  // and the margins.
  const int W = w3 + w15 + 3 * w10 + 4 * m + 6;
  // The height works out as follows: the grid runs from f+2m to 6f+2m+5, and the second button row
  // ends at 8f+4m+5, which leaves one margin below it.
  SetClientSize(W, 8 * f + 5 * m + 5);
  TopPanel->SetBoundsRect(ui::Rect(m, m, W - m, f + m));
  const ui::Rect grid(m, f + 2 * m, W - 3 * m, 6 * f + 2 * m + 5);
  PlaceGrid(grid, w3, w10);
  sgList->SetColWidth(1, w15);
  // The button columns are equal, with three widths and four margins across W.
  const int t = (W - 4 * m) / 3;
  const int y1 = grid.Bottom + m;
  const int y2 = y1 + f + m;
  TLbButton* rows[2][3] = {{btAdd, btDel, btApply}, {btSave, btRecall, btCancel}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int left = m + c * (t + m);
      rows[r][c]->SetBoundsRect(ui::Rect(left, r == 0 ? y1 : y2, left + t, (r == 0 ? y1 : y2) + f));
    }
  }
}

void TCableEditFrm::RefreshGrid() {
  const int count = ScannerModule != nullptr ? ScannerModule->CableStds.Count() : 0;
  // There are always at least two rows, the header and one body row, so an empty table still shows
  // one blank row.
  sgList->SetRowCount(std::max(2, count + 1));
  ArrangeControls();
  sgList->SetCell(0, 0, "");
  sgList->SetCell(1, 0, TranslateText("Cable Name"));
  sgList->SetCell(2, 0, TranslateText("Velocity"));
  sgList->SetCell(3, 0, TranslateText("Cable Loss"));
  sgList->SetCell(4, 0, TranslateText("Frequency"));
  // Row 1 is cleared first so that an empty table shows no stale entry; filled rows overwrite it.
  for (int c = 0; c < 5; ++c) sgList->SetCell(c, 1, "");
  for (int i = 0; i < count; ++i) {
    const TCableStd& cable = ScannerModule->CableStds[i];
    sgList->SetCell(0, i + 1, IntToText(i + 1));
    sgList->SetCell(1, i + 1, cable.GetName());
    sgList->SetCell(2, i + 1, FormatFloat("##0.0###", cable.Velocity));
    sgList->SetCell(3, i + 1, FormatKindValue(cable.Loss, ukDecibelPerMetre));
    sgList->SetCell(4, i + 1, FormatKindValue(cable.Frequency, ukFrequency, 1e6));
  }
  // The grid row is the table index plus one because of the header row.
  if (ScannerModule != nullptr && count > 0) sgList->SetRow(ScannerModule->GetCableStdIndex() + 1);
  UpdateScrollThumbs();
  sgList->Invalidate();
}

bool TCableEditFrm::CellEditor(int column, int record, TCellEditor& editor) {
  const TCableStd* opened = CableAt(record);
  // A row with no entry behind it gets no editor.
  if (opened == nullptr) return false;
  // The dialog may close while the keypad runs; the refresh happens only while it still exists.
  QPointer<TCableEditFrm> self(this);
  // The closures act on the entry the keypad was opened for, only while its row still holds
  // it: a list loaded, or rows added or deleted by automation meanwhile, put another entry
  // there. Values the distance readouts divide by are kept inside the settings' ranges.
  const auto apply = [record, self, kept = *opened](auto&& change) {
    return [record, self, kept, change](double v) {
      // A non-finite typed value is dropped without a refresh.
      if (!std::isfinite(v)) return;
      if (TCableStd* cable = SameCableAt(record, kept)) {
        change(*cable, v);
        // Selecting the edited entry makes it the cable in use.
        ScannerModule->SelectCableStd(record);
      }
      if (self) self->RefreshGrid();
    };
  };
  // This basis makes the keypad's Ok refuse once the row no longer holds the entry it was opened
  // for.
  const TKeypadBasisReader row = RowRecord([record, kept = *opened] { return SameCableAt(record, kept) != nullptr; });
  editor.Basis = row;
  const auto read = [record](double TCableStd::*field, double scale) -> TGetter {
    // The getter reads whatever entry sits in the row now, and gives 0 when the row is empty.
    return [record, field, scale]() -> double {
      const TCableStd* cable = CableAt(record);
      return cable != nullptr ? cable->*field * scale : 0.0;
    };
  };
  switch (column) {
    case 1:
      // The name opens the on-screen keyboard instead of the keypad, and the typed first character
      // starts its text.
      editor.Open = [this](char32_t firstChar) { EditName(firstChar); };
      return true;
    case 2:
      editor.Caption = TranslateText("Velocity");
      editor.UnitKind = ukNone;
      editor.UnitIndex = 0;
      editor.Getter = read(&TCableStd::Velocity, 1.0);
      editor.Setter = apply([](TCableStd& c, double v) { c.Velocity = TCableStd::ClampVelocity(v); });
      // The range is checked on top of the row check; the setter also clamps the value.
      editor.Basis = WithinRange(TCableStd::MinVelocity, TCableStd::MaxVelocity, row);
      return true;
    case 3:
      editor.Caption = TranslateText("Cable Loss");
      editor.UnitKind = ukNone;
      editor.UnitIndex = 0;
      editor.Getter = read(&TCableStd::Loss, 1.0);
      editor.Setter = apply([](TCableStd& c, double v) { c.Loss = TCableStd::ClampLoss(v); });
      editor.Basis = WithinRange(TCableStd::MinLoss, TCableStd::MaxLoss, row);
      return true;
    case 4:
      editor.Caption = TranslateText("Frequency");
      editor.UnitKind = ukFrequency;
      editor.UnitIndex = 1;
      editor.Getter = read(&TCableStd::Frequency, 1.0);
      // Frequency is not clamped, and its basis stays the plain row check set above.
      editor.Setter = apply([](TCableStd& c, double v) { c.Frequency = v; });
      return true;
    default: return false;
  }
}

void TCableEditFrm::EditName(char32_t firstChar) {
  const TCableStd* cable = CableAt(RecordIndex());
  TMainFrm* main = LiveMainFrm();
  if (cable == nullptr || main == nullptr) return;
  std::string text = cable->GetName();
  const int i = RecordIndex();
  const TCableStd kept = *cable;
  QPointer<TCableEditFrm> self(this);
  int result = ui::mrCancel;
  {
    // The keyboard lives only in this block, so it is destroyed before the result is used.
    TVirtualKeyboardFrm keyboard(main, text, firstChar);
    keyboard.KeptInALine = true;  // a line of the cable list
    result = keyboard.ShowModal();
  }
  // The dialog itself may have been destroyed while the keyboard was modal.
  if (!self) return;
  if (result == ui::mrOk) {
    // Only the entry the keyboard was opened for: the table may have changed meanwhile.
    if (TCableStd* now = SameCableAt(i, kept)) {
      now->SetName(text);
      ScannerModule->SelectCableStd(i);
    }
  }
  BringToFront();
  Repaint();
  RefreshGrid();
}

void TCableEditFrm::btAddMouseDown() {
  if (ScannerModule != nullptr) {
    const int count = ScannerModule->CableStds.Count();
    // "User Defined" keeps index 0: its row inserts after it.
    const int i = std::clamp(RecordIndex(), 1, std::max(count, 1));
    // A new entry starts with velocity 1.0, loss 0.0 and frequency 1000.0.
    if (ScannerModule->CableStds.Insert(i, TCableStd(TranslateText("New cable"), 1.0, 0.0, 1000.0))) {
      // The insertion can fail; in that case nothing is selected and the grid simply refreshes.
      ScannerModule->SelectCableStd(i);
    }
  }
  RefreshGrid();
}

void TCableEditFrm::btDelMouseDown() {
  const int i = RecordIndex();
  // Index 0 is never deleted, and an empty or out-of-range row does nothing.
  if (i >= 1 && CableAt(i) != nullptr) {
    ScannerModule->CableStds.Delete(i);
    // Index i now holds the entry that followed the deleted one.
    ScannerModule->SelectCableStd(i);
  }
  RefreshGrid();
}

void TCableEditFrm::btApplyMouseDown() {
  const int i = RecordIndex();
  // With no valid row, Ok only closes.
  if (CableAt(i) != nullptr) ScannerModule->SelectCableStd(i);
  CloseWith(ui::mrOk);
}

void TCableEditFrm::btCancelMouseDown() { CloseWith(ui::mrCancel); }

void TCableEditFrm::btSaveMouseDown() {
  // A state and the settings keep the list's name as a line of their files.
  SaveTable(
      TranslationKey("Save Cable List"), kCableFileKind, ".cbl",
      [](const std::string& path) {
        // This runs only if the file dialog chose a path; KeptListRefusal is passed on to
        // SaveTable unchanged.
        if (ScannerModule != nullptr) ScannerModule->SaveCableList(path);
      },
      TScannerModule::KeptListRefusal);
}

void TCableEditFrm::btRecallMouseDown() {
  RecallTable(
      TranslationKey("Restore Cable List"), kCableFileKind,
      [](const std::string& path) {
        // The file may have gone since it was picked: the table stays as it was, and that is said.
        if (ScannerModule != nullptr && !ScannerModule->LoadCableList(path)) {
          // The thrown abort carries this message with the path as its argument.
          throw AbortWith("%1 does not exist any more: the cable list is left as it was", {path});
        }
      },
      TScannerModule::KeptListRefusal);
}
