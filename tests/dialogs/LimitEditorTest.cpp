// The limit and ripple table editors over the running main window: their layouts, the first
// segment of an empty table, Add, Delete and Clear, the type lists, the values the lines clamp,
// the keypads' units, files saved and restored, and lines that change under the keypad.
#include "dialogs/traces/LimitEditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "ChannelDialogRig.h"
#include "base/MeasureUnitTables.h"
#include "common/FileBytes.h"
#include "dialogs/traces/TraceDialogs.h"
#include "platform/Paths.h"
#include "traces/FormatMath.h"
#include "traces/LimitLine.h"
#include "traces/MeasureList.h"
#include "traces/RippleLine.h"
#include "ui/MessageBox.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/EmiStringGrid.h"

namespace {

// Fixture shared by both editor suites: it starts the program, opens an editor modally and scripts
// the forms that editing opens. Each helper that expects a form queues its handler with
// driver.OnNextModal, so it must be called before the press or double click that opens that form.
class LineEditorRig : public ChannelDialogRig {
 protected:
  // Start comes first; the trace dialogs are registered after it, so OpenDialog can then find the
  // editors by their class names.
  void StartEditors() {
    Start();
    RegisterTraceDialogs();
  }
  // OpenDialog blocks in the editor's modal run, where the queued handler runs the checks and then
  // presses Ok to end it. If the form is not a TEditor, the ASSERT leaves only the lambda, so ran
  // stays false and the check after OpenDialog fails as well.
  template <class TEditor>
  void WithEditor(const char* dialogClass, const std::function<void(TEditor&)>& checks) {
    bool ran = false;
    driver.OnNextModal([&](ui::Form& form) {
      auto* editor = dynamic_cast<TEditor*>(&form);
      ASSERT_NE(nullptr, editor);
      checks(*editor);
      ran = true;
      driver.Press(*editor->btOk);
    });
    frm->OpenDialog(*frm, dialogClass, true);
    EXPECT_TRUE(ran);
  }
  struct TKeypadSeen {
    std::string Title;
    int UnitKind = -1;
    int UnitIndex = -1;
  };
  // The handler runs when the next modal form opens, after Keypad has returned, so text, seen and
  // meanwhile are copied into it; a std::to_string temporary passed as text would be gone by then.
  // The form must be the digital keyboard, since the reference dynamic_cast throws otherwise, and
  // seen must outlive the keypad's run.
  void Keypad(const std::string& text, TKeypadSeen* seen = nullptr, const std::function<void()>& meanwhile = {}) {
    driver.OnNextModal([this, text, seen, meanwhile](ui::Form& form) {
      auto& keypad = dynamic_cast<TDigitalKeyboardFrm&>(form);
      // Recorded before meanwhile runs, so it holds what the keypad opened with.
      if (seen) *seen = {keypad.Title, keypad.UnitKind, keypad.UnitIndex};
      // Runs while the keypad is up and before Enter, standing for a change made elsewhere while
      // the user types.
      if (meanwhile) meanwhile();
      keypad.CommonEdit->SetText(text);
      driver.Key(*keypad.CommonEdit, ui::vk::Return);
      // A value its row cannot take is refused and the keypad stays: the user leaves it.
      if (keypad.ModalResult() == ui::mrNone && keypad.isVisible()) driver.Key(*keypad.CommonEdit, ui::vk::Escape);
    });
  }
  // Selects the cell, then double-clicks 3 px inside its top-left corner; an empty rect would put
  // the click outside the cell, so the test stops there instead.
  void EditCell(TLineEditFrm& e, int column, int row) {
    e.sgList->SetCurrent(column, row);
    const ui::Rect cell = e.sgList->CellRect(column, row);
    ASSERT_FALSE(cell.IsEmpty());
    driver.DoubleClick(*e.sgList, cell.Left + 3, cell.Top + 3);
  }
  // Answers the file browser opened by Save or Recall. Pressing pnFileValue opens a keyboard
  // inside the browser's run, so the keyboard's handler is queued from within the browser's
  // handler, before that press; the name is typed over and Enter confirms it, then Ok closes the
  // browser.
  void AnswerBrowser(const std::string& name) {
    driver.OnNextModal([this, name](ui::Form& browser) {
      driver.OnNextModal([this, name](ui::Form& keyboard) {
        auto& edit = driver.Get<ui::Edit>("CommonEdit", &keyboard);
        driver.TypeOver(edit, name);
        driver.Key(edit, ui::vk::Return);
      });
      driver.Press(driver.Get("pnFileValue", &browser));
      driver.Press(driver.Get("btOk", &browser));
    });
  }
  // Each call goes through the active trace again, so after a trace is deleted these reach the
  // line of the trace that became active.
  TLimitLine& Limit() { return *Trace().LimitLine; }
  TRippleLine& Ripple() { return *Trace().RippleLine; }
};

class LimitEditor : public LineEditorRig {};
class RippleEditor : public LineEditorRig {};

TEST_F(LimitEditor, LayoutAndTheFirstSegmentOfAnEmptyTable) {
  StartEditors();
  // With no segment the grid shows only the header row 0 and one blank row 1.
  ASSERT_EQ(0, Limit().GetSegmentCount());
  WithEditor<TLimitEditFrm>("TLimitEditFrm", [&](TLimitEditFrm& e) {
    EXPECT_EQ(435, e.Width());
    EXPECT_EQ(243, e.Height());
    EXPECT_EQ(ui::Rect(6, 38, 417, 173), e.sgList->BoundsRect());
    EXPECT_EQ(ui::Rect(6, 179, 143, 205), e.btAdd->BoundsRect());
    EXPECT_EQ(ui::Rect(292, 211, 429, 237), e.btOk->BoundsRect());
    ASSERT_EQ(2, e.sgList->RowCount());
    EXPECT_EQ("Begin Stimulus", e.sgList->Cell(1, 0));
    EXPECT_EQ("Type", e.sgList->Cell(5, 0));
    EXPECT_EQ("", e.sgList->Cell(1, 1));
    // A double click on the empty row makes a segment at the first stimulus, then its keypad.
    TKeypadSeen seen;
    // Column 3 is Begin Response, as the keypad's title shows; the handler is queued before the
    // double click that opens the keypad.
    Keypad("-3", &seen);
    EditCell(e, 3, 1);
    ASSERT_EQ(1, Limit().GetSegmentCount());
    EXPECT_EQ("Begin Response", seen.Title);
    EXPECT_EQ(ukNone, seen.UnitKind);
    const double first = Limit().GetBegArgument(0);
    // The new segment has zero width: both ends sit at the first stimulus, kept for the Add below.
    EXPECT_EQ(first, Limit().GetEndArgument(0));
    EXPECT_EQ(-3, Limit().GetBegValue(0));
    EXPECT_EQ(0, Limit().GetLimitType(0));
    EXPECT_EQ(1, e.sgList->Row());
    EXPECT_EQ("OFF", e.sgList->Cell(5, 1));
    // Clear of five segments leaves the one empty row; Add into it makes the same first segment.
    for (int i = 0; i < 4; ++i) driver.Press(*e.btAdd);
    EXPECT_EQ(5, Limit().GetSegmentCount());
    EXPECT_EQ(6, e.sgList->RowCount());
    driver.Press(*e.btClear);
    EXPECT_EQ(0, Limit().GetSegmentCount());
    ASSERT_EQ(2, e.sgList->RowCount());
    EXPECT_EQ("", e.sgList->Cell(3, 1));
    EXPECT_EQ("", e.sgList->Cell(0, 1));
    // Add on the empty table makes the same zero-width segment at the first stimulus as the double
    // click did.
    driver.Press(*e.btAdd);
    ASSERT_EQ(1, Limit().GetSegmentCount());
    EXPECT_EQ(first, Limit().GetBegArgument(0));
    EXPECT_EQ(first, Limit().GetEndArgument(0));
  });
}

TEST_F(LimitEditor, TypeListAndResponsesClampedToTheFormat) {
  StartEditors();
  Trace().SetFormat(fmtSwr);
  Limit().InsertSegment(0);
  WithEditor<TLimitEditFrm>("TLimitEditFrm", [&](TLimitEditFrm& e) {
    // Cancel in the type list keeps the type; Max sets it.
    driver.OnNextModal([this](ui::Form& list) { driver.Press(driver.Get("btCancel", &list)); });
    EditCell(e, 5, 1);
    EXPECT_EQ(0, Limit().GetLimitType(0));
    EXPECT_TRUE(e.Visible());
    ChooseInList("Max");
    EditCell(e, 5, 1);
    EXPECT_EQ(2, Limit().GetLimitType(0));
    EXPECT_EQ("Max", e.sgList->Cell(5, 1));
    // SWR is at least 1: a value outside the format's values is refused, one at its ends is set.
    const double begin = Limit().GetBegValue(0);
    // 0.2 is below SWR's 1: refused, the helper escapes the keypad and the begin value stays.
    Keypad("0.2");
    EditCell(e, 3, 1);
    EXPECT_EQ(begin, Limit().GetBegValue(0));
    Keypad("1");
    EditCell(e, 3, 1);
    EXPECT_EQ(1, Limit().GetBegValue(0));
    const double end = Limit().GetEndValue(0);
    // 1e300 lies above kSwrMaxValue and is refused; the maximum itself is then accepted.
    Keypad("1e300");
    EditCell(e, 4, 1);
    EXPECT_EQ(end, Limit().GetEndValue(0));
    Keypad(std::to_string(kSwrMaxValue));
    EditCell(e, 4, 1);
    EXPECT_EQ(kSwrMaxValue, Limit().GetEndValue(0));
    EXPECT_EQ(1, e.sgList->Row());
  });
}

TEST_F(LimitEditor, StimulusKeypadOffersMegahertzOnADistanceTrace) {
  StartEditors();
  Trace().SetFormat(fmtDtfReturnLoss);
  Limit().InsertSegment(0);
  WithEditor<TLimitEditFrm>("TLimitEditFrm", [&](TLimitEditFrm& e) {
    TKeypadSeen seen;
    Keypad("5", &seen);
    // Column 2 is the end stimulus; the keypad offers unit index 1 of the frequency units, and 5
    // typed there is stored as 5.
    EditCell(e, 2, 1);
    EXPECT_EQ(ukFrequency, seen.UnitKind);
    EXPECT_EQ(1, seen.UnitIndex);
    EXPECT_EQ(5, Limit().GetEndArgument(0));
  });
}

TEST_F(LimitEditor, SegmentsDeletedUnderTheKeypadOrTheListWriteNothingElse) {
  StartEditors();
  for (int i = 0; i < 3; ++i) Limit().InsertSegment(i);
  WithEditor<TLimitEditFrm>("TLimitEditFrm", [&](TLimitEditFrm& e) {
    // Row 3 is segment 2; it is deleted while its keypad is up, so -7 must land on neither segment
    // left.
    Keypad("-7", nullptr, [&] { Limit().DeleteSegment(2); });
    EditCell(e, 3, 3);
    EXPECT_EQ(2, Limit().GetSegmentCount());
    for (int i = 0; i < 2; ++i) EXPECT_NE(-7, Limit().GetBegValue(i));
    // The type list for row 2: every segment is cleared while it is open, then Apply must neither
    // write nor recreate one.
    driver.OnNextModal([this](ui::Form& list) {
      Limit().Clear();
      driver.Press(driver.Get("btApply", &list));
    });
    EditCell(e, 5, 2);
    EXPECT_EQ(0, Limit().GetSegmentCount());
    // The trace itself deleted under the keypad: the next active trace is left alone.
    View().GetTraces()->AddMeasurement(0, fmtReturnLoss);
    Limit().InsertSegment(0);
    e.RefreshGrid();
    Keypad("-9", nullptr, [&] {
      // The edited trace goes and the next active trace's line is cleared; -9 must create nothing
      // there, and the grid keeps the two rows of an empty table.
      View().GetTraces()->DeleteActiveMeasurement();
      Limit().Clear();
    });
    EditCell(e, 3, 1);
    EXPECT_EQ(0, Limit().GetSegmentCount());
    EXPECT_EQ(2, e.sgList->RowCount());
  });
}

// The row index alone does not name a segment: when automation deletes the trace (the next
// active one has a segment at the same row) or replaces the rows, Ok of the keypad or of the
// type list changes nothing; the segment still there takes the value.
TEST_F(LimitEditor, KeypadTargetGoneWithItsTraceOrItsRows) {
  StartEditors();
  TMeasureList& traces = *View().GetTraces();
  Limit().InsertSegment(0);
  // Trace 1's segment gets -1, so a stray write to it is seen.
  Limit().SetBegValue(0, -1);
  traces.AddMeasurement(0, fmtLogMag);
  // Trace 2, now active, has its own segment at the same row 1 as trace 1's.
  Limit().InsertSegment(0);
  WithEditor<TLimitEditFrm>("TLimitEditFrm", [&](TLimitEditFrm& e) {
    // Trace 2's segment 1 is edited; trace 2 is deleted meanwhile, trace 1 becomes active.
    Keypad("-7", nullptr, [&] { traces.DeleteActiveMeasurement(); });
    EditCell(e, 3, 1);
    ASSERT_EQ(1, traces.GetCount());
    // Trace 1's segment keeps -1 although its row matches the edited one.
    EXPECT_EQ(-1, Limit().GetBegValue(0));
    // The type list: the same.
    traces.AddMeasurement(0, fmtLogMag);
    Limit().InsertSegment(0);
    e.RefreshGrid();
    driver.OnNextModal([&](ui::Form& form) {
      traces.DeleteActiveMeasurement();
      auto& list = dynamic_cast<TPickListFrm&>(form);
      // Row 2 of the list is Max; the click goes to the vertical middle of its cell before Apply.
      const ui::Rect max = list.sgList->CellRect(0, 2);
      driver.Click(*list.sgList, max.Left + 3, (max.Top + max.Bottom) / 2);
      driver.Press(*list.btApply);
    });
    EditCell(e, 5, 1);
    EXPECT_EQ(0, Limit().GetLimitType(0));
    // The same trace, its rows replaced by as many others.
    e.RefreshGrid();
    Keypad("-9", nullptr, [&] {
      TLimitSegment other;
      other.BegValue = other.EndValue = -2;
      // One segment replaced by one other: the count and row stay the same, but the edited segment
      // is gone, so -9 must not land on the new one.
      Limit().ReplaceSegments({other});
    });
    EditCell(e, 3, 1);
    EXPECT_EQ(-2, Limit().GetBegValue(0));
    // Nothing changed meanwhile: the value arrives.
    Keypad("-9");
    EditCell(e, 3, 1);
    EXPECT_EQ(-9, Limit().GetBegValue(0));
  });
}

TEST_F(RippleEditor, KeypadTargetGoneWithItsTrace) {
  StartEditors();
  TMeasureList& traces = *View().GetTraces();
  Ripple().InsertSegment(0);
  traces.AddMeasurement(0, fmtLogMag);
  Ripple().InsertSegment(0);
  WithEditor<TRippleEditFrm>("TRippleEditFrm", [&](TRippleEditFrm& e) {
    Keypad("0.5", nullptr, [&] { traces.DeleteActiveMeasurement(); });
    EditCell(e, 3, 1);
    ASSERT_EQ(1, traces.GetCount());
    EXPECT_EQ(0, Ripple().GetRippleLimit(0));
  });
}

TEST_F(LimitEditor, SavedTablesRestoreAndBadFilesLeaveTheDialogUp) {
  StartEditors();
  for (int i = 0; i < 3; ++i) Limit().InsertSegment(i);
  // The second and third segments get values unlike the others', so the restore can be checked.
  Limit().SetBegValue(1, -12.5);
  Limit().SetLimitType(2, 1);
  const auto saved = Limit().GetSegments();
  WithEditor<TLimitEditFrm>("TLimitEditFrm", [&](TLimitEditFrm& e) {
    // Saved as mask and recalled as mask.lim; the search below expects the written file under that
    // name.
    AnswerBrowser("mask");
    driver.Press(*e.btSave);
    driver.Press(*e.btClear);
    ASSERT_EQ(0, Limit().GetSegmentCount());
    AnswerBrowser("mask.lim");
    driver.Press(*e.btRecall);
    EXPECT_EQ(saved.size(), Limit().GetSegments().size());
    EXPECT_EQ(-12.5, Limit().GetBegValue(1));
    EXPECT_EQ(1, Limit().GetLimitType(2));
    // 3 segments plus the header row.
    EXPECT_EQ(4, e.sgList->RowCount());
    EXPECT_TRUE(e.Visible());

    std::filesystem::path written;
    // The test does not know where Save wrote, so it searches the whole data root; the last match
    // found wins.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::Paths::dataRoot())) {
      if (entry.path().filename() == "mask.lim") written = entry.path();
    }
    ASSERT_FALSE(written.empty());
    // Fixed seed 11, so the noise bytes are the same on every run.
    std::mt19937 random(11);
    std::string noise(500, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    const std::string whole = testenv::ReadBytes(written);
    // Two unreadable tables: 500 random bytes, and the saved file cut at half its size.
    const std::pair<const char*, std::string> cases[] = {{"noise.lim", noise},
                                                         {"cut.lim", whole.substr(0, whole.size() / 2)}};
    for (const auto& [name, bytes] : cases) {
      // Written next to the saved file, in the folder where the browser found mask.lim.
      testenv::WriteBytes(written.parent_path() / name, bytes);
      // Cleared so Shown() holds only the boxes of this recall.
      driver.Box().ClearLog();
      const auto before = Limit().GetSegments().size();
      AnswerBrowser(name);
      driver.Press(*e.btRecall);
      EXPECT_TRUE(e.Visible()) << name;
      // When a message box reported the file, the table must be as before; a recall without one
      // may have read part of the file, and then only the grid is checked.
      if (!driver.Box().Shown().empty()) {
        EXPECT_EQ(before, Limit().GetSegments().size()) << name;
      }
      // One row per segment plus the header, and at least 2 because an empty table keeps a blank
      // row: 0 segments give 2, 3 give 4.
      EXPECT_EQ(std::max(2, Limit().GetSegmentCount() + 1), e.sgList->RowCount()) << name;
    }
  });
}

TEST_F(RippleEditor, TenAddsGiveElevenEqualRowsAndLimitsInTheResponseUnit) {
  StartEditors();
  Trace().SetFormat(fmtLogMag);
  Ripple().InsertSegment(0);
  Ripple().SetEndArgument(0, Ripple().GetBegArgument(0) + 100);
  WithEditor<TRippleEditFrm>("TRippleEditFrm", [&](TRippleEditFrm& e) {
    EXPECT_EQ(351, e.Width());
    EXPECT_EQ(243, e.Height());
    EXPECT_EQ("Ripple Limit", e.sgList->Cell(3, 0));
    EXPECT_EQ("Type", e.sgList->Cell(4, 0));
    TKeypadSeen seen;
    // The ripple limit in column 3 is typed with no unit kind and shown in the Log Mag response
    // unit, here as "0.5 dB".
    Keypad("0.5", &seen);
    EditCell(e, 3, 1);
    EXPECT_EQ(ukNone, seen.UnitKind);
    EXPECT_EQ(0.5, Ripple().GetRippleLimit(0));
    EXPECT_EQ("0.5 dB", e.sgList->Cell(3, 1));
    Keypad("7", &seen);
    EditCell(e, 1, 1);
    EXPECT_EQ(ukNone, seen.UnitKind);
    EXPECT_EQ(7, Ripple().GetBegArgument(0));
    ChooseInList("ON");
    EditCell(e, 4, 1);
    EXPECT_EQ(1, Ripple().GetRippleType(0));
    // Each Add from row 1 is expected to copy the first segment's begin and end stimulus but to
    // start its limit and type at 0.
    e.sgList->SetRow(1);
    for (int i = 0; i < 10; ++i) driver.Press(*e.btAdd);
    ASSERT_EQ(11, Ripple().GetSegmentCount());
    ASSERT_EQ(12, e.sgList->RowCount());
    for (int i = 1; i < 11; ++i) {
      EXPECT_EQ(Ripple().GetBegArgument(0), Ripple().GetBegArgument(i));
      EXPECT_EQ(Ripple().GetEndArgument(0), Ripple().GetEndArgument(i));
      EXPECT_EQ(0, Ripple().GetRippleLimit(i));
      EXPECT_EQ(0, Ripple().GetRippleType(i));
    }
    for (int r = 0; r < 12; ++r) EXPECT_EQ(e.sgList->RowHeight(0), e.sgList->RowHeight(r)) << r;
    AnswerBrowser("flat");
    driver.Press(*e.btSave);
    driver.Press(*e.btClear);
    EXPECT_EQ(0, Ripple().GetSegmentCount());
    // Saved as flat and recalled as flat.rlm, the first segment's limit and type come back.
    AnswerBrowser("flat.rlm");
    driver.Press(*e.btRecall);
    EXPECT_EQ(11, Ripple().GetSegmentCount());
    EXPECT_EQ(0.5, Ripple().GetRippleLimit(0));
    EXPECT_EQ(1, Ripple().GetRippleType(0));
  });
}

// Typing right after the editor opens, and right after Add, edits a value: the typed digit opens
// the keypad with it as its first key, and Enter there applies it to the segment's stimulus.
TEST_F(LimitEditor, TableEditorTypesAtOnceAfterOpeningAndAdd) {
  StartEditors();
  struct TCase {
    const char* dialogClass;
    bool ripple;
    int segments;  // before the editor opens
  };
  // The limit editor empty and with two segments, and the ripple editor with one.
  for (const TCase c : {TCase{"TLimitEditFrm", false, 0}, TCase{"TLimitEditFrm", false, 2},
                        TCase{"TRippleEditFrm", true, 1}}) {
    SCOPED_TRACE(c.dialogClass + std::string(" with ") + std::to_string(c.segments));
    // The fixture lives through all cases, so each case first empties the line and then inserts
    // its own segments.
    if (c.ripple) {
      while (Ripple().GetSegmentCount() > 0) Ripple().DeleteSegment(0);
      for (int i = 0; i < c.segments; ++i) Ripple().InsertSegment(i);
    } else {
      while (Limit().GetSegmentCount() > 0) Limit().DeleteSegment(0);
      for (int i = 0; i < c.segments; ++i) Limit().InsertSegment(i);
    }
    const auto begin = [&](int i) { return c.ripple ? Ripple().GetBegArgument(i) : Limit().GetBegArgument(i); };
    const auto count = [&] { return c.ripple ? Ripple().GetSegmentCount() : Limit().GetSegmentCount(); };
    std::vector<std::string> firstKeys;
    // Queued before each Type, since the typed digit opens the keypad at once; the keypad's text
    // on opening is recorded to show the digit arrived as its first key, then Enter applies it.
    const auto enterOnKeypad = [&] {
      driver.OnNextModal([&](ui::Form& form) {
        auto& keypad = dynamic_cast<TDigitalKeyboardFrm&>(form);
        firstKeys.push_back(keypad.CommonEdit->Text());
        driver.Key(*keypad.CommonEdit, ui::vk::Return);
        // A value its row cannot take is refused and the keypad stays: the user leaves it.
        if (keypad.ModalResult() == ui::mrNone && keypad.isVisible()) driver.Key(*keypad.CommonEdit, ui::vk::Escape);
      });
    };
    bool ran = false;
    driver.OnNextModal([&](ui::Form& form) {
      auto& e = dynamic_cast<TLineEditFrm&>(form);
      enterOnKeypad();
      driver.Type(*e.sgList, "7");
      // On an empty table the typed digit also makes the first segment.
      ASSERT_GE(count(), 1);
      EXPECT_EQ(7, begin(0));
      const int before = count();
      driver.Press(*e.btAdd);
      driver.Release(*e.btAdd);
      ASSERT_EQ(before + 1, count());
      // RecordIndex is the segment Add just made; the next digit edits it.
      const int added = e.RecordIndex();
      enterOnKeypad();
      driver.Type(*e.sgList, "8");
      EXPECT_EQ(8, begin(added));
      EXPECT_TRUE(e.Visible()) << "the editor stays open";
      ran = true;
      driver.Press(*e.btOk);
    });
    frm->OpenDialog(*frm, c.dialogClass, true);
    EXPECT_TRUE(ran);
    // Both keypads opened holding only their digit.
    EXPECT_EQ((std::vector<std::string>{"7", "8"}), firstKeys);
  }
}

}  // namespace

