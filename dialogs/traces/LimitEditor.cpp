/*
 * TLineEditFrm serves both the limit table and the ripple table. The ripple_ flag, fixed by the
 * two subclasses, picks the line type, the column tables and the column count. RefreshGrid
 * rebuilds the whole grid from the active trace each time. CellEditor fits out a keypad per cell
 * whose getter, basis and setter find their segment again through a TSegmentRef made of trace
 * serial, table edition and row. When that trace is gone or the edition differs, they read 0.0 and
 * write nothing. The type column opens a list through EditType instead, and each button edits the
 * line and then redraws.
 */
#include "dialogs/traces/LimitEditor.h"

#include <cmath>
#include <QPointer>
#include <algorithm>

#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/TranslationKey.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/files/ShellDialogs.h"
#include "dialogs/markers/MarkerTargets.h"
#include "dialogs/picklists/PickLists.h"
#include "display/RangeView.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "traces/LimitLine.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/RippleLine.h"
#include "ui/Shape.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/LbButton.h"

namespace {

// The file kinds passed to SaveTable and RecallTable, one for each table.
constexpr int kLimitFileKind = 7;
constexpr int kRippleFileKind = 8;
// The format of every value cell in both tables.
constexpr const char* kLimitPattern = "####0.0#####";
// Indexed by GetLimitType, so type 0 is OFF. A type outside the table gives an empty word, and the
// type cell is left unset.
constexpr const char* kLimitTypeWords[] = {"OFF", "Min", "Max"};
constexpr const char* kRippleTypeWords[] = {"OFF", "ON"};

// Getters and setters of a value column, by line.
struct TLimitColumn {
  const char* Title;
  double (TLimitLine::*Get)(int) const;
  void (TLimitLine::*Set)(int, double);
  bool Response;
};
// Entry c is grid column c + 1: RefreshGrid writes it there and CellEditor reads it back as column
// - 1, so the order ties the headers to the setters.
constexpr TLimitColumn kLimitColumns[] = {
    {"Begin Stimulus", &TLimitLine::GetBegArgument, &TLimitLine::SetBegArgument, false},
    {"End Stimulus", &TLimitLine::GetEndArgument, &TLimitLine::SetEndArgument, false},
    {"Begin Response", &TLimitLine::GetBegValue, &TLimitLine::SetBegValue, true},
    {"End Response", &TLimitLine::GetEndValue, &TLimitLine::SetEndValue, true},
};
struct TRippleColumn {
  const char* Title;
  double (TRippleLine::*Get)(int) const;
  void (TRippleLine::*Set)(int, double);
  bool Response;
};
// Same layout as kLimitColumns, with one response column in place of two.
constexpr TRippleColumn kRippleColumns[] = {
    {"Begin Stimulus", &TRippleLine::GetBegArgument, &TRippleLine::SetBegArgument, false},
    {"End Stimulus", &TRippleLine::GetEndArgument, &TRippleLine::SetEndArgument, false},
    {"Ripple Limit", &TRippleLine::GetRippleLimit, &TRippleLine::SetRippleLimit, true},
};

}  // namespace

// The column count is a number column plus the value columns plus a type column: 1 + 4 + 1 = 6 for
// limits and 1 + 3 + 1 = 5 for ripple.
TLineEditFrm::TLineEditFrm(QWidget* owner, bool ripple)
    : TTableEditorFrm(owner, ripple ? TranslationKey("Edit Ripple Limit") : TranslationKey("Edit Limit Line"), false),
      ripple_(ripple),
      columns_(ripple ? 5 : 6) {
  SetName(ripple ? "RippleEditFrm" : "LimitEditFrm");
  // Set before any RefreshGrid, which writes up to column columns_ - 1.
  sgList->SetColCount(columns_);
  btAdd = MakeButton(this, "btAdd", TranslateText("Add"));
  btDel = MakeButton(this, "btDel", TranslateText("Delete"));
  btClear = MakeButton(this, "btClear", TranslateText(ripple ? "Clear Ripple Table" : "Clear Limit Table"));
  btSave = MakeButton(this, "btSave", TranslateText(ripple ? "Save Ripple Table" : "Save Limit Table"));
  btRecall = MakeButton(this, "btRecall", TranslateText(ripple ? "Restore Ripple Table" : "Restore Limit Table"));
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));
  BindButton(*btAdd, [this] { btAddMouseDown(); });
  BindButton(*btDel, [this] { btDelMouseDown(); });
  BindButton(*btClear, [this] { btClearMouseDown(); });
  BindButton(*btSave, [this] { btSaveMouseDown(); });
  BindButton(*btRecall, [this] { btRecallMouseDown(); });
  BindButton(*btOk, [this] { OkAction(); });
}

TLimitEditFrm::TLimitEditFrm(QWidget* owner) : TLineEditFrm(owner, false) {
  // By now the TLineEditFrm part is fully built, so the buttons RefreshGrid lays out already
  // exist.
  RefreshGrid();
  // The first value of the first segment is current, so typing edits it at once.
  sgList->SetCurrent(1, 1);
}

TRippleEditFrm::TRippleEditFrm(QWidget* owner) : TLineEditFrm(owner, true) {
  RefreshGrid();
  // The first value of the first segment is current, so typing edits it at once.
  sgList->SetCurrent(1, 1);
}

// Null when the main frame, its active view or that view's trace list is missing.
TMeasurement* TLineEditFrm::Trace() {
  TMainFrm* main = LiveMainFrm();
  TRangeView* view = main != nullptr ? main->GetActiveView() : nullptr;
  return view != nullptr && view->GetTraces() != nullptr ? view->GetTraces()->GetActive() : nullptr;
}

// Edition stays 0 when the matching line is null.
TLineEditFrm::TSegmentRef TLineEditFrm::RefOf(const TMeasurement& trace, int index) const {
  TSegmentRef ref;
  ref.Trace = trace.GetSerial();
  ref.Index = index;
  if (ripple_ && trace.RippleLine != nullptr) ref.Edition = trace.RippleLine->GetEdition();
  if (!ripple_ && trace.LimitLine != nullptr) ref.Edition = trace.LimitLine->GetEdition();
  return ref;
}

// A trace deleted since the ref was made is not found by its serial, and a table with another
// edition fails the comparison. Either way the result is null.
TLimitLine* TLineEditFrm::LimitLineOf(const TSegmentRef& ref) {
  const TMeasurement* t = FindTraceBySerial(ref.Trace);
  TLimitLine* line = t != nullptr ? t->LimitLine : nullptr;
  return line != nullptr && line->GetEdition() == ref.Edition ? line : nullptr;
}

TRippleLine* TLineEditFrm::RippleLineOf(const TSegmentRef& ref) {
  const TMeasurement* t = FindTraceBySerial(ref.Trace);
  TRippleLine* line = t != nullptr ? t->RippleLine : nullptr;
  return line != nullptr && line->GetEdition() == ref.Edition ? line : nullptr;
}

// Zero when the line is absent. Callers rely on this: a count above zero means the line exists.
int TLineEditFrm::SegmentCount(const TMeasurement& trace) const {
  if (ripple_) return trace.RippleLine != nullptr ? trace.RippleLine->GetSegmentCount() : 0;
  return trace.LimitLine != nullptr ? trace.LimitLine->GetSegmentCount() : 0;
}

void TLineEditFrm::InsertSegment(TMeasurement& trace, int index) const {
  if (ripple_) {
    if (trace.RippleLine != nullptr) trace.RippleLine->InsertSegment(index);
  } else if (trace.LimitLine != nullptr) {
    trace.LimitLine->InsertSegment(index);
  }
}

// The width fits a number column, three or four value columns each twelve 'H' wide, a six-'H' type
// column, four margins and 12 pixels. With m = 4 and f = 30, the height is 8 * 30 + 20 + 5 = 265,
// the grid ends at 193, and the button rows start at 197 and 231.
void TLineEditFrm::ArrangeControls() {
  ApplyButtonFont();
  const int m = Margin();
  const int f = FieldHeight();
  const int w3 = NumberColumnWidth();
  const int w12 = ButtonTextWidth(std::string(12, 'H'));
  const int w6 = ButtonTextWidth("HHHHHH");
  const int valueColumns = ripple_ ? 3 : 4;
  const int W = w3 + valueColumns * w12 + w6 + 4 * m + 12;
  SetClientSize(W, 8 * f + 5 * m + 5);
  TopPanel->SetBoundsRect(ui::Rect(m, m, W - m, f + m));
  const ui::Rect grid(m, f + 2 * m, W - 3 * m, 6 * f + 2 * m + 5);
  PlaceGrid(grid, w3, w12);
  // The last column is the type and gets the narrower width.
  sgList->SetColWidth(columns_ - 1, w6);
  // Three buttons per row, separated by one margin each.
  const int t = (W - 4 * m) / 3;
  const int g = grid.Bottom;
  TLbButton* rows[2][3] = {{btAdd, btDel, btClear}, {btSave, btRecall, btOk}};
  for (int r = 0; r < 2; ++r) {
    const int top = g + m + r * (f + m);
    for (int c = 0; c < 3; ++c) {
      const int left = m + c * (t + m);
      rows[r][c]->SetBoundsRect(ui::Rect(left, top, left + t, top + f));
    }
  }
}

// The row count is never below 2, so a table without segments still shows a header and an empty
// row 1. Writing into that row creates the first segment. For example, 0 segments give 2 rows and
// 3 segments give 4 rows.
void TLineEditFrm::RefreshGrid() {
  TMeasurement* trace = Trace();
  const int count = trace != nullptr ? SegmentCount(*trace) : 0;
  sgList->SetRowCount(std::max(2, count + 1));
  sgList->SetCell(0, 0, "");
  // Clears row 1, which is left blank when there are no segments.
  for (int c = 0; c < columns_; ++c) sgList->SetCell(c, 1, "");
  if (ripple_) {
    for (int c = 0; c < 3; ++c) sgList->SetCell(c + 1, 0, TranslateText(kRippleColumns[c].Title));
  } else {
    for (int c = 0; c < 4; ++c) sgList->SetCell(c + 1, 0, TranslateText(kLimitColumns[c].Title));
  }
  sgList->SetCell(columns_ - 1, 0, TranslateText("Type"));
  if (trace != nullptr) {
    const std::string stimulusUnit = trace->GetStimulusUnitText();
    const std::string responseUnit = trace->GetResponseUnitText();
    for (int i = 0; i < count; ++i) {
      sgList->SetCell(0, i + 1, IntToText(i + 1));
      const char* type = "";
      if (ripple_) {
        // Safe to dereference, because count is above zero only when the line exists.
        const TRippleLine& line = *trace->RippleLine;
        for (int c = 0; c < 3; ++c) {
          const TRippleColumn& col = kRippleColumns[c];
          sgList->SetCell(c + 1, i + 1,
                          FormatFloatWithUnit(kLimitPattern, col.Response ? responseUnit : stimulusUnit, (line.*col.Get)(i)));
        }
        type = WordOf(kRippleTypeWords, line.GetRippleType(i));
      } else {
        const TLimitLine& line = *trace->LimitLine;
        for (int c = 0; c < 4; ++c) {
          const TLimitColumn& col = kLimitColumns[c];
          sgList->SetCell(c + 1, i + 1,
                          FormatFloatWithUnit(kLimitPattern, col.Response ? responseUnit : stimulusUnit, (line.*col.Get)(i)));
        }
        type = WordOf(kLimitTypeWords, line.GetLimitType(i));
      }
      // An empty word leaves the type cell as it is.
      if (*type != '\0') sgList->SetCell(columns_ - 1, i + 1, TranslateText(type));
    }
  }
  // Re-laid out and the thumbs moved, because the row count may have changed.
  ArrangeControls();
  UpdateScrollThumbs();
  sgList->Invalidate();
}

bool TLineEditFrm::CellEditor(int column, int record, TCellEditor& editor) {
  TMeasurement* trace = Trace();
  // Column 0 holds the row numbers and cannot be edited.
  if (trace == nullptr || column < 1 || column >= columns_) return false;
  // A cell of the empty row first creates the line's first segment at the first stimulus.
  const int count = SegmentCount(*trace);
  if (record >= count) {
    InsertSegment(*trace, count);
    RefreshGrid();
  }
  // The last column is the type.
  if (column == columns_ - 1) {
    // The type comes from a list, which takes no typing: a typed character opens nothing.
    editor.Open = [this](char32_t firstChar) {
      if (firstChar == 0) EditType();
    };
    return true;
  }
  QPointer<TLineEditFrm> self(this);
  // Captured now, so every later read or write goes to this row of this edition of the table.
  const TSegmentRef ref = RefOf(*trace, RecordIndex());
  // Guarded because the keypad setter may run after this dialog is destroyed.
  const auto refresh = [self] {
    if (self) self->RefreshGrid();
  };
  if (ripple_) {
    const TRippleColumn col = kRippleColumns[column - 1];
    editor.Caption = TranslateText(col.Title);
    editor.UnitKind = ukNone;
    editor.UnitIndex = 0;
    editor.Getter = [ref, col]() -> double {
      const TRippleLine* line = RippleLineOf(ref);
      return line != nullptr ? (line->*col.Get)(ref.Index) : 0.0;
    };
    // The keypad accepts input only while the remembered line is still found.
    editor.Basis = RowRecord([ref] { return RippleLineOf(ref) != nullptr; });
    // A ripple limit outside 0 to the format's whole range would be clamped: the keypad refuses
    // it.
    if (col.Response) {
      editor.Basis = WithinRange(
          [ref] {
            const TRippleLine* line = RippleLineOf(ref);
            // A line that is gone gives an unbounded range. The RowRecord basis that is chained in
            // still rejects the entry.
            return line != nullptr ? line->LimitRange() : std::make_pair(-HUGE_VAL, HUGE_VAL);
          },
          editor.Basis);
    }
    editor.Setter = [ref, refresh, col](double v) {
      // The line ignores an index outside it and a value that is not finite.
      if (TRippleLine* line = RippleLineOf(ref)) (line->*col.Set)(ref.Index, v);
      refresh();
    };
  } else {
    const TLimitColumn col = kLimitColumns[column - 1];
    editor.Caption = TranslateText(col.Title);
    // The stimulus keypads offer the frequency units with MHz preselected on every axis.
    editor.UnitKind = col.Response ? ukNone : ukFrequency;
    editor.UnitIndex = col.Response ? 0 : 1;
    editor.Shown = TShownUnit::Fixed;
    editor.Getter = [ref, col]() -> double {
      const TLimitLine* line = LimitLineOf(ref);
      return line != nullptr ? (line->*col.Get)(ref.Index) : 0.0;
    };
    editor.Basis = RowRecord([ref] { return LimitLineOf(ref) != nullptr; });
    // A response outside the trace's values would be clamped: the keypad refuses it.
    if (col.Response) {
      editor.Basis = WithinRange(
          [ref] {
            const TLimitLine* line = LimitLineOf(ref);
            return line != nullptr ? line->ValueRange() : std::make_pair(-HUGE_VAL, HUGE_VAL);
          },
          editor.Basis);
    }
    editor.Setter = [ref, refresh, col](double v) {
      // Writes nothing when the segment's table is gone or changed, but the grid is still redrawn.
      if (TLimitLine* line = LimitLineOf(ref)) (line->*col.Set)(ref.Index, v);
      refresh();
    };
  }
  return true;
}

// Returns at once when the main frame or trace is missing or the selected row is not a segment.
// The list gets the current type through a reference, and the choice is read back from it.
void TLineEditFrm::EditType() {
  TMainFrm* main = LiveMainFrm();
  const TMeasurement* trace = Trace();
  const int i = RecordIndex();
  if (main == nullptr || trace == nullptr || i < 0 || i >= SegmentCount(*trace)) return;
  const TSegmentRef ref = RefOf(*trace, i);
  // Safe to dereference, because i is below a count above zero, so the line exists.
  int type = ripple_ ? trace->RippleLine->GetRippleType(i) : trace->LimitLine->GetLimitType(i);
  ui::Form& owner = *main;
  const bool ripple = ripple_;
  QPointer<TLineEditFrm> self(this);
  const int result = RunSubDialog(
      [&owner, &type, ripple] { return ripple ? RunRippleList(owner, type) : RunLimitList(owner, type); });
  // A cancelled list, or a dialog destroyed while the list ran, leaves the type unchanged.
  if (result != ui::mrOk || !self) return;
  // Found again: automation may have deleted the trace or changed its table meanwhile.
  if (ripple_) {
    if (TRippleLine* line = RippleLineOf(ref)) line->SetRippleType(ref.Index, type);
  } else if (TLimitLine* line = LimitLineOf(ref)) {
    line->SetLimitType(ref.Index, type);
  }
  RefreshGrid();
}

void TLineEditFrm::btAddMouseDown() {
  // The segment is inserted at the record index of the selected row. Without a trace, only the
  // grid is redrawn.
  if (TMeasurement* trace = Trace()) InsertSegment(*trace, RecordIndex());
  RefreshGrid();
  // The new segment's row, after the selected one.
  if (TMeasurement* trace = Trace(); trace != nullptr && sgList->Row() < SegmentCount(*trace)) {
    sgList->SetRow(sgList->Row() + 1);
  }
}

void TLineEditFrm::btDelMouseDown() {
  if (TMeasurement* trace = Trace()) {
    const int i = RecordIndex();
    if (ripple_) {
      if (trace->RippleLine != nullptr) trace->RippleLine->DeleteSegment(i);
    } else if (trace->LimitLine != nullptr) {
      trace->LimitLine->DeleteSegment(i);
    }
  }
  RefreshGrid();
}

void TLineEditFrm::btClearMouseDown() {
  if (TMeasurement* trace = Trace()) {
    // At most as many deletions as there were segments.
    for (int n = SegmentCount(*trace); n > 0; --n) {
      if (ripple_) {
        trace->RippleLine->DeleteSegment(0);
      } else {
        trace->LimitLine->DeleteSegment(0);
      }
    }
  }
  RefreshGrid();
}

// The save dialog gets the table's title, file kind and extension. The callback looks up the
// active trace only when a path is chosen, and writes nothing if there is none.
void TLineEditFrm::btSaveMouseDown() {
  const bool ripple = ripple_;
  SaveTable(ripple ? TranslationKey("Save Ripple Table") : TranslationKey("Save Limit Table"),
            ripple ? kRippleFileKind : kLimitFileKind, ripple ? ".rlm" : ".lim", [ripple](const std::string& path) {
              if (const TMeasurement* t = Trace()) {
                if (ripple) {
                  t->SaveRippleFile(path);
                } else {
                  t->SaveLimitFile(path);
                }
              }
            });
}

// Like saving, with no extension. A file read this way replaces the table, and the grid shows it
// on the next refresh.
void TLineEditFrm::btRecallMouseDown() {
  const bool ripple = ripple_;
  RecallTable(ripple ? TranslationKey("Restore Ripple Table") : TranslationKey("Restore Limit Table"),
              ripple ? kRippleFileKind : kLimitFileKind, [ripple](const std::string& path) {
                if (TMeasurement* t = Trace()) {
                  if (ripple) {
                    t->LoadRippleFile(path);
                  } else {
                    t->LoadLimitFile(path);
                  }
                }
              });
}
