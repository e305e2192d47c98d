/*
 * Shows the active channel's segment table in a grid and edits it one cell at a time through the
 * keypad editor that CellEditor fills in for the table-editor base class. Channel() looks the
 * active channel up on each use. ColumnOf maps a grid column to its meaning from the channel's
 * IFBW and delay list flags, and RefreshGrid, CellText and CellEditor all go through it, so
 * toggling a flag shifts columns 4 and 5. Every button, switch and keypad closure ends in
 * RefreshGrid, which resizes, relabels and refills the grid.
 */
#include "dialogs/channel/SegmentListFrm.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "base/MeasureUnitTables.h"
#include "base/NumberText.h"
#include "base/Numbers.h"
#include "base/TranslationKey.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "model/Range.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "ui/Shape.h"
#include "widgets/DialogSkin.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/LbButton.h"

namespace {

// Passed to both Save and Recall, so the two share one file kind.
constexpr int kSegmentFileKind = 6;

}  // namespace

TSegmentListFrm::TSegmentListFrm(QWidget* owner) : TTableEditorFrm(owner, TranslationKey("Segment Table"), true) {
  SetName("SegmentListFrm");
  btAdd = MakeButton(this, "btAdd", TranslateText("Add"));
  btDelete = MakeButton(this, "btDelete", TranslateText("Delete"));
  btSave = MakeButton(this, "btSave", TranslateText("Save"));
  btRecall = MakeButton(this, "btRecall", TranslateText("Recall"));
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));
  pnListIFBW = MakeCaptionPanel("pnListIFBW", TranslationKey("List IFBW"));
  pnListIFBWValue = MakeValuePanel("pnListIFBWValue");
  pnListDelay = MakeCaptionPanel("pnListDelay", TranslationKey("List Delay"));
  pnListDelayValue = MakeValuePanel("pnListDelayValue");

  BindButton(*btAdd, [this] { btAddMouseDown(); });
  BindButton(*btDelete, [this] { btDeleteMouseDown(); });
  BindButton(*btSave, [this] { btSaveMouseDown(); });
  BindButton(*btRecall, [this] { btRecallMouseDown(); });
  BindButton(*btOk, [this] { OkAction(); });
  // Toggles the channel's per-segment IFBW listing; the grid is rebuilt since a column appears or
  // vanishes.
  BindRow(*pnListIFBW, *pnListIFBWValue, [this] {
    if (TRange* ch = Channel()) ch->SetSegmentListIFBW(!ch->SegmentListIFBW);
    RefreshGrid();
  });
  BindRow(*pnListDelay, *pnListDelayValue, [this] {
    if (TRange* ch = Channel()) ch->SetSegmentListDelay(!ch->SegmentListDelay);
    RefreshGrid();
  });

  RefreshGrid();
  ArrangeControls();
  // The first value cell of the first segment is current, so typing edits it at once.
  sgList->SetCurrent(1, 1);
}

// Null when the main window is gone or no channel is active.
TRange* TSegmentListFrm::Channel() {
  TMainFrm* main = LiveMainFrm();
  return main != nullptr ? main->GetActiveChannel() : nullptr;
}

// The record is checked against the current segment count, so a negative or stale row gives null,
// and with no segments every index does.
TRange* TSegmentListFrm::ChannelWith(int record) {
  TRange* ch = Channel();
  if (ch == nullptr || record < 0 || record >= ch->GetSegmentCount()) return nullptr;
  return ch;
}

// Columns 0 to 3 are fixed. Column 4 is the IFBW when listed, else the delay; column 5 is the
// delay only when both are listed. With IFBW off and delay on, column 4 is colDelay and column 5
// colNone.
TSegmentListFrm::TColumn TSegmentListFrm::ColumnOf(int column) const {
  switch (column) {
    case 0: return colNumber;
    case 1: return colStart;
    case 2: return colStop;
    case 3: return colPoints;
    default: break;
  }
  const TRange* ch = Channel();
  if (ch == nullptr) return colNone;
  if (column == 4) {
    if (ch->SegmentListIFBW) return colIFBW;
    if (ch->SegmentListDelay) return colDelay;
  }
  if (column == 5 && ch->SegmentListIFBW && ch->SegmentListDelay) return colDelay;
  return colNone;
}

std::string TSegmentListFrm::CellText(const TRange& ch, TColumn column, int i) const {
  // With centre priority the two frequency columns show centre and span instead of start and stop.
  const bool centre = ch.SegmentCenterPriority;
  switch (column) {
    case colNumber: return IntToText(i + 1);
    case colStart:
      // Stored frequencies are multiplied by 1e6 before formatting; the IF bandwidth is formatted
      // as stored.
      return FormatKindValue((centre ? ch.GetSegmentCenter(i) : ch.GetSegmentStart(i)) * 1e6, ukFrequency);
    case colStop: return FormatKindValue((centre ? ch.GetSegmentSpan(i) : ch.GetSegmentStop(i)) * 1e6, ukFrequency);
    case colPoints: return IntToText(ch.GetSegmentPoints(i));
    case colIFBW: return FormatKindValue(ch.GetSegmentIFBW(i), ukFrequency);
    case colDelay:
      // Rounded to six significant digits and suffixed with "ms".
      return FloatToText(RoundToSignificantDigits(6, ch.GetSegmentDelay(i))) + " " + TranslateText("ms");
    case colNone: break;
  }
  return {};
}

void TSegmentListFrm::RefreshGrid() {
  const TRange* ch = Channel();
  // At least one data row stays besides the header row 0, so the current cell (1, 1) exists even
  // in an empty table.
  const int count = ch != nullptr ? std::max(ch->GetSegmentCount(), 1) : 1;
  columns_ = 4;
  // Four fixed columns plus one per listed extra: both flags on give six.
  if (ch != nullptr) columns_ += (ch->SegmentListIFBW ? 1 : 0) + (ch->SegmentListDelay ? 1 : 0);
  sgList->SetRowCount(count + 1);
  sgList->SetColCount(columns_);
  // Layout is redone after the counts change and before the cells are filled.
  ArrangeControls();
  for (int c = 0; c < columns_; ++c) {
    std::string title;
    const bool centre = ch != nullptr && ch->SegmentCenterPriority;
    switch (ColumnOf(c)) {
      case colStart: title = centre ? TranslateText("Center") : TranslateText("Start"); break;
      case colStop: title = centre ? TranslateText("Span") : TranslateText("Stop"); break;
      case colPoints: title = TranslateText("Points"); break;
      case colIFBW: title = TranslateText("IFBW"); break;
      case colDelay: title = TranslateText("Delay"); break;
      default: break;
    }
    sgList->SetCell(c, 0, title);
  }
  // Without a channel only the titles are written.
  if (ch != nullptr) {
    for (int c = 0; c < columns_; ++c) {
      const TColumn column = ColumnOf(c);
      for (int i = 0; i < ch->GetSegmentCount(); ++i) sgList->SetCell(c, i + 1, CellText(*ch, column, i));
    }
    SetValueText(*pnListIFBWValue, OnOffWord(ch->SegmentListIFBW));
    SetValueText(*pnListDelayValue, OnOffWord(ch->SegmentListDelay));
  }
  UpdateScrollThumbs();
  sgList->Invalidate();
}

void TSegmentListFrm::ArrangeControls() {
  ApplyButtonFont();
  const int m = Margin();
  const int f = FieldHeight();
  const int w3 = NumberColumnWidth();
  const int w12 = ButtonTextWidth(std::string(12, 'H'));
  // The width fits the number column, three columns 12 'H' characters wide, and margins. For w3 =
  // 40, w12 = 120, m = 5: W = 420, t = (420 - 20) / 3 = 133, and the three bottom buttons span
  // 5-138, 143-276 and 281-414.
  const int W = w3 + 3 * w12 + 4 * m;
  SetClientSize(W, 9 * f + 8 * m + 5);
  TopPanel->SetBoundsRect(ui::Rect(m, m, W - m, f + m));
  PlaceGrid(ui::Rect(m, f + 2 * m, W - 3 * m, 6 * f + 2 * m + 5), w3 - 1, w12 - 1);
  // Buttons and switches sit below the bottom of the horizontal scroll shape that PlaceGrid
  // placed.
  const int b = HScrollShape->Top() + HScrollShape->Height();
  const int t = (W - 4 * m) / 3;
  btAdd->SetBoundsRect(ui::Rect(m, b + m, m + t, b + m + f));
  btDelete->SetBoundsRect(ui::Rect(2 * m + t, b + m, 2 * m + 2 * t, b + m + f));
  btSave->SetBoundsRect(ui::Rect(3 * m + 2 * t, b + m, 3 * m + 3 * t, b + m + f));
  PlaceCaptionPanels(*pnListIFBW, *pnListIFBWValue, ui::Rect(m, b + 2 * m + f, 2 * m + 2 * t, b + 2 * m + 2 * f));
  PlaceCaptionPanels(*pnListDelay, *pnListDelayValue,
                     ui::Rect(m, b + 3 * m + 2 * f, 2 * m + 2 * t, b + 3 * m + 3 * f));
  btRecall->SetBoundsRect(ui::Rect(3 * m + 2 * t, b + 2 * m + f, 3 * m + 3 * t, b + 2 * m + 2 * f));
  btOk->SetBoundsRect(ui::Rect(3 * m + 2 * t, b + 3 * m + 2 * f, 3 * m + 3 * t, b + 3 * m + 3 * f));
}

bool TSegmentListFrm::CellEditor(int column, int, TCellEditor& editor) {
  const TRange* ch = Channel();
  // Returns false, so no editor opens, without a channel or for a column ColumnOf gives no editor
  // for.
  if (ch == nullptr) return false;
  const bool centre = ch->SegmentCenterPriority;
  QPointer<TSegmentListFrm> self(this);
  // The closures act on the segment the keypad was opened for: the same row of the same channel
  // while it still holds that segment. Another active channel, or a table that automation
  // replaced or cut meanwhile, takes nothing.
  const int i = CurrentRecord();
  const uint64_t serial = ch->GetSerial();
  // A copy of the segment at opening; an out-of-range row keeps a default TSegment.
  const TSegment kept = ch->GetSegmentCount() > i && i >= 0 ? ch->GetSegment(i) : TSegment();
  // Gives the channel only while the row exists, the channel's serial is unchanged and its segment
  // still equals the copy; otherwise the setters write nothing.
  const auto opened = [i, serial, kept]() -> TRange* {
    TRange* c = ChannelWith(i);
    return c != nullptr && c->GetSerial() == serial && c->GetSegment(i) == kept ? c : nullptr;
  };
  const auto refresh = [self] {
    if (self) self->RefreshGrid();
  };
  // Getters read the row of whichever channel is active now, without the serial check, and give 0
  // when the row is gone.
  const auto getter = [i](double (TRange::*get)(int) const, double scale) -> TGetter {
    return [i, get, scale]() -> double {
      TRange* c = ChannelWith(i);
      return c != nullptr ? (c->*get)(i) * scale : 0.0;
    };
  };
  // The grid is refreshed even when opened() refuses, so the shown cell matches the table.
  const auto setter = [i, opened, refresh](void (TRange::*set)(int, double)) -> TSetter {
    return [i, opened, refresh, set](double v) {
      if (TRange* c = opened()) (c->*set)(i, v);
      refresh();
    };
  };
  const auto intGetter = [i](int32_t (TRange::*get)(int) const) -> TGetter {
    return [i, get]() -> double {
      TRange* c = ChannelWith(i);
      return c != nullptr ? static_cast<double>((c->*get)(i)) : 0.0;
    };
  };
  // Valid only while opened() finds the segment; each column below wraps this basis in its range
  // or list.
  const TKeypadBasisReader row = RowRecord([opened] { return opened() != nullptr; });
  editor.Basis = row;
  // What the segment's setter takes without a clamp: the keypad refuses a value outside.
  const auto within = [i, row](std::function<std::pair<double, double>(const TRange&)> range) {
    return WithinRange(
        [i, range = std::move(range)] {
          const TRange* c = ChannelWith(i);
          // With the row gone the range is unbounded, leaving the refusal to the row basis.
          return c != nullptr ? range(*c) : std::make_pair(-HUGE_VAL, HUGE_VAL);
        },
        row);
  };
  switch (ColumnOf(column)) {
    case colStart:
      editor.Caption = centre ? TranslateText("Center Frequency") : TranslateText("Start Frequency");
      editor.UnitKind = ukFrequency;
      editor.UnitIndex = 1;
      editor.Getter = getter(centre ? &TRange::GetSegmentCenter : &TRange::GetSegmentStart, 1.0);
      editor.Setter = setter(centre ? &TRange::SetSegmentCenter : &TRange::SetSegmentStart);
      editor.Basis = within([i, centre](const TRange& c) { return c.SegmentEntryRange(i, false, centre); });
      return true;
    case colStop:
      editor.Caption = centre ? TranslateText("Span Frequency") : TranslateText("Stop Frequency");
      editor.UnitKind = ukFrequency;
      editor.UnitIndex = 1;
      editor.Getter = getter(centre ? &TRange::GetSegmentSpan : &TRange::GetSegmentStop, 1.0);
      editor.Setter = setter(centre ? &TRange::SetSegmentSpan : &TRange::SetSegmentStop);
      editor.Basis = within([i, centre](const TRange& c) { return c.SegmentEntryRange(i, true, centre); });
      return true;
    case colPoints:
      editor.Caption = TranslateText("Points");
      editor.UnitKind = ukNone;
      editor.UnitIndex = 0;
      editor.Getter = intGetter(&TRange::GetSegmentPoints);
      // Points are whole numbers: a non-finite entry returns at once, without a refresh, and any
      // other is truncated by TruncSat.
      editor.Setter = TWholeSetter{[i, opened, refresh](double v) {
        if (!std::isfinite(v)) return;
        if (TRange* c = opened()) c->SetSegmentPoints(i, TruncSat(v));
        refresh();
      }};
      // When the maximum is below the minimum the range shrinks to the minimum alone.
      editor.Basis = within([i](const TRange& c) {
        return std::make_pair(double(c.GetSegmentMinPoints(i)), double(std::max(c.GetSegmentMinPoints(i), c.GetSegmentMaxPoints(i))));
      });
      return true;
    case colIFBW:
      editor.Caption = TranslateText("IFBW");
      editor.UnitKind = ukFrequency;
      editor.UnitIndex = 3;
      editor.Getter = intGetter(&TRange::GetSegmentIFBW);
      editor.Setter = TWholeSetter{[i, opened, refresh](double v) {
        if (!std::isfinite(v)) return;
        if (TRange* c = opened()) c->SetSegmentIFBW(i, TruncSat(v));
        refresh();
      }};
      // The bandwidths of the list, which the setter takes the nearest of: another is refused.
      editor.Basis = OneOf(TSegment::IFBWChoices(), within([](const TRange&) {
                             // The limits are the list's nearest choices to 0 and to infinity, its
                             // lowest and highest.
                             return std::make_pair(double(TSegment::NearestIFBW(0)),
                                                   double(TSegment::NearestIFBW(HUGE_VAL)));
                           }));
      return true;
    case colDelay:
      editor.Caption = TranslateText("Delay");
      editor.UnitKind = ukTime;
      editor.UnitIndex = 1;
      editor.Shown = TShownUnit::Fixed;
      editor.Getter = getter(&TRange::GetSegmentDelay, 1.0);
      editor.Setter = setter(&TRange::SetSegmentDelay);
      // The setter rounds a delay to its step: one off it is refused, not moved.
      editor.Basis =
          OnStep(TSegment::DelayStep, within([](const TRange&) { return std::make_pair(0.0, TSegment::MaxDelay); }));
      return true;
    default: return false;
  }
}

void TSegmentListFrm::AfterCellEdit() {
  // After an edit the cursor moves down a row unless it is on the last, so a column can be typed
  // from top to bottom.
  if (sgList->Row() < sgList->RowCount() - 1) sgList->SetRow(sgList->Row() + 1);
}

void TSegmentListFrm::btAddMouseDown() {
  // Inserts at the current row through ChannelWith, so an empty table takes no insert from here.
  const int i = RecordIndex();
  if (TRange* ch = ChannelWith(i)) ch->InsertSegment(i);
  RefreshGrid();
}

void TSegmentListFrm::btDeleteMouseDown() {
  const int i = RecordIndex();
  if (TRange* ch = ChannelWith(i)) ch->DeleteSegment(i);
  RefreshGrid();
}

void TSegmentListFrm::btSaveMouseDown() {
  SaveTable(TranslationKey("Save Segment Table"), kSegmentFileKind, ".seg", [](const std::string& path) {
    // The channel is looked up when the path has been chosen, not when the button was pressed.
    if (TRange* ch = Channel()) ch->SaveSegmentTable(path);
  });
}

void TSegmentListFrm::btRecallMouseDown() {
  RecallTable(TranslationKey("Recall"), kSegmentFileKind, [](const std::string& path) {
    if (TRange* ch = Channel()) ch->LoadSegmentTable(path);
  });
}
