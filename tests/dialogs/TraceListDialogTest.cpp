// The Trace List dialog opened by the right soft key "Trace" of the running main window: the
// rows it lists, adding and deleting traces, drag scrolling with its thumb, the memory and max
// hold switches and the Measurement list of a double-clicked row.
#include "dialogs/traces/TraceListDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ChannelDialogRig.h"
#include "dialogs/traces/TraceDialogs.h"
#include "traces/FormatMath.h"
#include "traces/MemoryList.h"
#include "ui/Shape.h"
#include "widgets/RightPanel.h"

namespace {

// Fixture that opens the Trace List from the running main window; each test calls StartList before
// WithDialog, so the trace dialogs are registered before the Trace soft key opens one modally and
// the checks run inside it.
class TraceListDialog : public ChannelDialogRig {
 protected:
  void StartList() {
    Start();
    RegisterTraceDialogs();
  }
  void WithDialog(const std::function<void(TTraceListFrm&)>& checks) {
    WithModalDialog<TTraceListFrm>([this] { frm->RightPanelClick(TRightPanel::kTrace); }, checks);
  }
  // Counts traces by asking for indices 0, 1, 2, … until GetMeasurement gives null, so the count
  // is right only while the traces have no gaps.
  int TraceCount() {
    int n = 0;
    while (View().GetTraces()->GetMeasurement(n) != nullptr) ++n;
    return n;
  }
  // Clicks column 1 a few pixels in from the left, halfway down the row; an off-screen row gives
  // an empty rect, and the assertion then ends only this helper, not the calling test.
  void ClickRow(TTraceListFrm& d, int row) {
    const ui::Rect r = d.sgList->CellRect(1, row);
    ASSERT_FALSE(r.IsEmpty()) << "row " << row << " not shown";
    driver.Click(*d.sgList, r.Left + 3, (r.Top + r.Bottom) / 2);
  }
};

TEST_F(TraceListDialog, OneTraceShowsTwoRowsAndCannotBeDeleted) {
  StartList();
  ASSERT_EQ(1, TraceCount());
  WithDialog([&](TTraceListFrm& d) {
    EXPECT_EQ(222, d.Width());
    // The height works out to 10 * 26 + 8 * 6 = 308 pixels.
    EXPECT_EQ(10 * 26 + 8 * 6, d.Height());
    EXPECT_EQ(25, d.sgList->RowHeight(1));
    // One row per trace plus the header row, so a single trace gives 2 rows.
    ASSERT_EQ(2, d.sgList->RowCount());
    EXPECT_EQ("No", d.sgList->Cell(0, 0));
    EXPECT_EQ("Format", d.sgList->Cell(1, 0));
    EXPECT_EQ("1", d.sgList->Cell(0, 1));
    EXPECT_EQ(Trace().GetFormatCaption(), d.sgList->Cell(1, 1));
    // Delete is pressed with only one trace left; the count, the rows and the numbering must all
    // stay as they were.
    driver.Press(*d.btDeleteTrace);
    EXPECT_EQ(1, TraceCount());
    EXPECT_EQ(2, d.sgList->RowCount());
    EXPECT_EQ("1", d.sgList->Cell(0, 1));
  });
}

TEST_F(TraceListDialog, AddsUpToFourReturnLossTracesAndDeletingTheThirdMakesTheSecondActive) {
  StartList();
  WithDialog([&](TTraceListFrm& d) {
    for (int click = 1; click <= 4; ++click) {
      driver.Press(*d.btAddTrace);
      // Each click adds one trace to the starting one, up to four: click 1 gives 2 and click 3
      // gives 4, while click 4 gives min(4, 5) = 4, so the fourth press adds nothing.
      const int expected = std::min(4, click + 1);
      EXPECT_EQ(expected, TraceCount());
      EXPECT_EQ(expected + 1, d.sgList->RowCount());
      EXPECT_EQ(expected, d.sgList->Row());
      EXPECT_EQ("Return Loss", Trace().GetFormatCaption());
      EXPECT_EQ(0, Trace().MeasMode);
      EXPECT_EQ("Return Loss", d.sgList->Cell(1, expected));
      EXPECT_EQ(25, d.sgList->RowHeight(expected));
    }
    // Trace 3 of 4 active, then deleted.
    d.sgList->SetTopRow(1);
    ClickRow(d, 3);
    // Grid row 3 is trace index 2; after the delete, index 1 (grid row 2) is active and the
    // remaining rows are renumbered 1 to 3.
    EXPECT_EQ(2, View().GetTraces()->ActiveMeasurement);
    driver.Press(*d.btDeleteTrace);
    EXPECT_EQ(3, TraceCount());
    EXPECT_EQ(1, View().GetTraces()->ActiveMeasurement);
    EXPECT_EQ(2, d.sgList->Row());
    ASSERT_EQ(4, d.sgList->RowCount());
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(std::to_string(r), d.sgList->Cell(0, r));
  });
}

TEST_F(TraceListDialog, FourTracesScrollByDraggingAndMoveTheThumb) {
  StartList();
  // Three added to the starting trace make 4, so 5 rows including the header, more than the list
  // shows at once.
  for (int i = 0; i < 3; ++i) View().GetTraces()->AddMeasurement(0, fmtLogMag);
  View().GetTraces()->SetActive(0);
  WithDialog([&](TTraceListFrm& d) {
    EXPECT_EQ(1, d.sgList->TopRow());
    const ui::Rect thumbAtTop = d.VScrollShape->BoundsRect();
    EXPECT_GT(thumbAtTop.Height(), 0);
    // Downwards brings the later rows into view, as the pick lists do; upwards back again.
    driver.Press(*d.sgList, 20, 30);
    // A 15-pixel drag down moves TopRow from 1 to 2 and the thumb down with it; dragging back to y
    // = 30 restores both exactly.
    driver.Move(*d.sgList, 20, 45, ui::ssLeft);
    EXPECT_EQ(2, d.sgList->TopRow());
    EXPECT_GT(d.VScrollShape->BoundsRect().Top, thumbAtTop.Top);
    EXPECT_EQ(5, d.sgList->RowCount());
    driver.Move(*d.sgList, 20, 30, ui::ssLeft);
    driver.Release(*d.sgList, 20, 30);
    EXPECT_EQ(1, d.sgList->TopRow());
    EXPECT_EQ(thumbAtTop, d.VScrollShape->BoundsRect());
  });
}

TEST_F(TraceListDialog, MemoryTraceSwitchTurnsDataMathOffWithTheMemory) {
  StartList();
  ASSERT_TRUE(Trace().Memories->StoreData());
  Trace().SetDataMath(0);
  ASSERT_EQ(0, Trace().DataMath);
  WithDialog([&](TTraceListFrm& d) {
    EXPECT_EQ(" ON", d.pnMemoryTraceValue->Caption());
    EXPECT_EQ(" Data / Mem", d.pnDataMathValue->Caption());
    // Turning the memory trace off clears the stored memory and sets DataMath to 4, shown as OFF.
    // Turning it back on stores one memory again but leaves DataMath at 4.
    driver.Press(*d.pnMemoryTrace);
    EXPECT_EQ(0, Trace().Memories->GetCount());
    EXPECT_EQ(4, Trace().DataMath);
    EXPECT_EQ(" OFF", d.pnMemoryTraceValue->Caption());
    EXPECT_EQ(" OFF", d.pnDataMathValue->Caption());
    driver.Press(*d.pnMemoryTraceValue);
    EXPECT_EQ(1, Trace().Memories->GetCount());
    EXPECT_EQ(4, Trace().DataMath);
    EXPECT_EQ(" ON", d.pnMemoryTraceValue->Caption());
    EXPECT_EQ(" OFF", d.pnDataMathValue->Caption());
    // Max hold flips at each click.
    driver.Press(*d.pnMaxHold);
    EXPECT_TRUE(Trace().EnableMaxHold);
    EXPECT_EQ(" ON", d.pnMaxHoldValue->Caption());
    driver.Press(*d.pnMaxHoldValue);
    EXPECT_FALSE(Trace().EnableMaxHold);
    EXPECT_EQ(" OFF", d.pnMaxHoldValue->Caption());
    // Data math through its list, over a memory.
    std::string list;
    // Scripts the pick list that the Data Math value opens to choose "Data - Mem", which DataMath
    // then reads as 2.
    ChooseInList("Data - Mem", &list);
    driver.Press(*d.pnDataMathValue);
    EXPECT_EQ(2, Trace().DataMath);
    EXPECT_EQ(" Data - Mem", d.pnDataMathValue->Caption());
    EXPECT_TRUE(d.Visible());
  });
}

TEST_F(TraceListDialog, DoubleClickOpensTheMeasurementListOverTheVisibleDialog) {
  StartList();
  View().GetTraces()->AddMeasurement(0, fmtPhase);
  View().GetTraces()->SetActive(0);
  WithDialog([&](TTraceListFrm& d) {
    std::string preselected;
    bool dialogVisible = false;
    driver.OnNextModal([&](ui::Form& form) {
      auto* list = dynamic_cast<TPickListFrm*>(&form);
      ASSERT_NE(nullptr, list);
      // Visibility is read inside the modal callback, while the pick list is up, to show that the
      // Trace List stays open beneath it.
      preselected = list->sgList->Cell(0, list->GetSelectedIndex());
      dialogVisible = d.Visible();
      TEmiStringGrid& grid = *list->sgList;
      for (int r = 0; r < grid.RowCount(); ++r) {
        if (grid.Cell(0, r) == "SWR") {
          // Scrolls the SWR row to the top before taking its rect, so that the click lands on a
          // row that is shown.
          grid.SetTopRow(r);
          const ui::Rect rect = grid.CellRect(0, r);
          driver.Click(grid, rect.Left + 3, (rect.Top + rect.Bottom) / 2);
        }
      }
      driver.Press(*list->btApply);
    });
    const ui::Rect r = d.sgList->CellRect(1, 2);
    // Row 2 is the added Phase trace: the double-click makes it active (index 1) and the choice
    // changes only its format, leaving row 1 as Return Loss.
    driver.DoubleClick(*d.sgList, r.Left + 3, (r.Top + r.Bottom) / 2);
    EXPECT_EQ("Phase", preselected);
    EXPECT_TRUE(dialogVisible);
    EXPECT_EQ(1, View().GetTraces()->ActiveMeasurement);
    EXPECT_EQ("SWR", Trace().GetFormatCaption());
    EXPECT_EQ("Return Loss", d.sgList->Cell(1, 1));
    EXPECT_EQ("SWR", d.sgList->Cell(1, 2));
  });
}

}  // namespace
