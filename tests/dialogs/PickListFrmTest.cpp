// The pick-list frame on its own, measured with fixed metrics ("H" 12 high and 7 wide, so
// FieldHeight 26, margin 6 and ten "H" 70 wide): the rectangles of the three layout forms, the
// scroll thumbs, the drag scrolling of the list, and lists that grow with the button font.
#include <gtest/gtest.h>

#include <QPointer>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calibration/CalKitsModule.h"
#include "dialogs/picklists/PickListMembers.h"
#include "display/ViewProperties.h"
#include "ui/Application.h"
#include "ui/FakeFontMetrics.h"
#include "ui/Keys.h"
#include "ui/Shape.h"
#include "ui/TestDriver.h"
#include "widgets/DialogSkin.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/LbButton.h"

namespace {

// Metrics that grow with the font size: "H" is size * 4 / 3 high and size * 7 / 9 wide, so
// the default button font (9) measures 12 by 7.
class ScaledMetrics : public ui::FontMetrics {
 public:
  // The whole string is multiplied before the division, so ten "H" at size 9 give 90 * 7 / 9 = 70
  // and at size 18 give 140, with no rounding per character.
  int TextWidth(const ui::Font& font, std::string_view utf8) override {
    return static_cast<int>(utf8.size()) * font.Size * 7 / 9;
  }
  // Integer division: size 9 gives 12 and size 18 gives 24, so doubling the font doubles the line
  // height.
  int LineHeight(const ui::Font& font) override { return font.Size * 4 / 3; }
  int Ascent(const ui::Font& font) override { return font.Size; }
};

// Every member with no target: the lists that need one fall back to their default rows.
struct TMaker {
  const char* name;
  // The number of rows the list shows, checked for both the small and the large button font.
  int visible;
  // Builds a new frame on each call, and the caller owns it. Entries that take an integer target
  // get a pointer to the fixture's value.
  std::function<TPickListFrm*()> make;
};

class PickListFrame : public ::testing::Test {
 protected:
  // The application is set up in the constructor, so it exists before SetUp creates the look and
  // before any test builds a form.
  PickListFrame() { ui::Application::ForTests(); }
  void SetUp() override {
    // The look is built on the scaled metrics. The layout tests assert that it gives FieldHeight
    // 26 and Margin 6, and every expected rectangle rests on those two numbers.
    look = std::make_unique<TViewProperties>(&metrics);
    // Frames read the look through this global when they are constructed, so it is set before any
    // test body runs and cleared in TearDown before the look is destroyed.
    ViewProperties = look.get();
    // A folder per process id keeps test processes that run side by side from sharing kit files.
    kitFolder = std::filesystem::temp_directory_path() / ("picklist_frame_kits_" + std::to_string(::getpid()));
    kits = std::make_unique<TCalKitsModule>(kitFolder.string());
    // The calibration module's kit makes the seventeenth.
    kits->GetKits().AddTemporaryKit("ECal");
    // Published only after the temporary kit is added, so a kit list built in a test sees all
    // seventeen rows.
    CalKitsModule = kits.get();
  }
  void TearDown() override {
    // Pending events run first, while both globals still point at live objects, so deferred work
    // of the shown lists does not reach freed ones.
    driver.ProcessEvents();
    // Each global is cleared before the object it points at is released, in the reverse of the
    // order used in SetUp.
    CalKitsModule = nullptr;
    kits.reset();
    std::error_code ec;
    // The error_code overload keeps a missing or locked folder from throwing out of TearDown.
    std::filesystem::remove_all(kitFolder, ec);
    ViewProperties = nullptr;
    look.reset();
  }

  std::vector<TMaker> Makers() {
    // Members that write an integer target share the fixture's value through this pointer, and
    // value outlives every frame a test builds.
    int* v = &value;
    return {
        {"Points", 7, [] { return new TPointsListFrm(nullptr); }},
        {"IFBW", 6, [] { return new TIFBWListFrm(nullptr); }},
        {"SweepType", 3, [] { return new TSweepTypeListFrm(nullptr); }},
        {"PowerMode", 3, [] { return new TPowerModeListFrm(nullptr); }},
        {"Trigger", 3, [] { return new TTriggerListFrm(nullptr); }},
        {"TriggerSource", 3, [] { return new TTriggerSourceListFrm(nullptr); }},
        {"ClockSource", 2, [] { return new TClockSourceListFrm(nullptr); }},
        {"MeasMode", 5, [] { return new TMeasModeListFrm(nullptr); }},
        {"PowerMeter", 2, [v] { return new TPowerMeterListFrm(nullptr, v); }},
        {"SaveType", 4, [] { return new TSaveTypeListFrm(nullptr); }},
        {"PrintColor", 3, [] { return new TPrintColorListFrm(nullptr); }},
        {"TouchStone", 3, [] { return new TTouchStoneListFrm(nullptr); }},
        {"LoadTouchstoneTo", 3, [] { return new TLoadTouchstoneToFrm(nullptr); }},
        {"CalKit", 5, [] { return new TCalKitListFrm(nullptr); }},
        {"State", 7, [v] { return new TStateListFrm(nullptr, v); }},
        {"CharType", 4, [v] { return new TCharTypeFrm(nullptr, v); }},
        {"Orient", 3, [v] { return new TOrientListFrm(nullptr, v); }},
        {"Measure", 7, [] { return new TMeasureListFrm(nullptr); }},
        {"DataMath", 5, [] { return new TDataMathListFrm(nullptr); }},
        {"Conversion", 4, [] { return new TConversionListFrm(nullptr); }},
        {"MarkerNum", 4, [] { return new TMarkerNumListFrm(nullptr, {}, {}); }},
        {"PeakPolarity", 3, [] { return new TPeakPolarityListFrm(nullptr); }},
        {"TargetTransition", 3, [] { return new TTargetTransitionFrm(nullptr); }},
        {"Allign", 3, [] { return new TAllignListFrm(nullptr); }},
        {"Limit", 3, [v] { return new TLimitListFrm(nullptr, v); }},
        {"Ripple", 2, [v] { return new TRippleListFrm(nullptr, v); }},
        {"Method", 3, [v] { return new TMethodListFrm(nullptr, v); }},
        {"GatingType", 2, [v] { return new TGatingTypeFrm(nullptr, v); }},
        {"GatingShape", 4, [v] { return new TGatingShapeFrm(nullptr, v); }},
        {"DTFWindow", 3, [] { return new TDTFWindowListFrm(nullptr); }},
        {"Metric", 3, [] { return new TMetricListFrm(nullptr); }},
    };
  }

  // Shows a list built on the stack where the pointer reaches it. Its opener runs it modally or
  // lets it free itself; held here, a lost activation must not free it.
  static void ShowList(TPickListFrm& list) {
    list.SetReleaseOnDeactivate(false);
    list.Show();
  }

  ScaledMetrics metrics;
  std::unique_ptr<TViewProperties> look;
  std::filesystem::path kitFolder;
  std::unique_ptr<TCalKitsModule> kits;
  // Failures the driver detects are recorded with ADD_FAILURE, so they mark the current test
  // failed without ending it.
  ui::TestDriver driver{[](const std::string& m) { ADD_FAILURE() << m; }};
  int value = 0;
};

class PickListLayout : public PickListFrame {};
class PickListDrag : public PickListFrame {};

TEST_F(PickListLayout, ThreeVisibleRows) {
  ASSERT_EQ(look->FieldHeight, 26);
  ASSERT_EQ(look->Margin, 6);
  TTriggerListFrm list(nullptr);
  // Width: margin 6, two buttons of ten "H" (70 each) with a 6 gap between them, and margin 6, so
  // 6 + 70 + 6 + 70 + 6 = 158.
  EXPECT_EQ(list.ClientWidth(), 158);
  // Height: 6 + top panel 26 + 6 + three rows of 27 (26 plus a grid line) = 81, then + 6 + buttons
  // 26 + 6, which gives 157.
  EXPECT_EQ(list.ClientHeight(), 157);
  EXPECT_EQ(list.TopPanel->BoundsRect(), ui::Rect(6, 6, 152, 32));
  EXPECT_EQ(list.sgList->BoundsRect(), ui::Rect(6, 38, 152, 119));
  // One pixel short of the 146-pixel grid width.
  EXPECT_EQ(list.sgList->ColWidth(0), 145);
  EXPECT_EQ(list.btCancel->BoundsRect(), ui::Rect(6, 125, 76, 151));
  EXPECT_EQ(list.btApply->BoundsRect(), ui::Rect(82, 125, 152, 151));
  EXPECT_EQ(list.sgList->VisibleRowCount(), 3);
}

TEST_F(PickListLayout, PointsListWithItsMoreButton) {
  TPointsListFrm list(nullptr);
  // The More button adds a 26 row and a 6 gap to seven rows of 27: 6 + 26 + 6 + 189 + 6 + 26 + 6 +
  // 26 + 6 = 297.
  EXPECT_EQ(list.ClientHeight(), 297);
  ASSERT_NE(list.btCommand, nullptr);
  EXPECT_EQ(list.btCommand->Name(), "btMore");
  EXPECT_EQ(list.btCommand->BoundsRect(), ui::Rect(6, 233, 152, 259));
  EXPECT_EQ(list.btCancel->BoundsRect(), ui::Rect(6, 265, 76, 291));
  EXPECT_EQ(list.btApply->BoundsRect(), ui::Rect(82, 265, 152, 291));
  EXPECT_EQ(list.sgList->VisibleRowCount(), 7);
}

TEST_F(PickListLayout, SaveTypeListInTheSecondForm) {
  TSaveTypeListFrm list(nullptr);
  EXPECT_EQ(list.ClientHeight(), 180);
  const ui::Rect grid = list.sgList->BoundsRect();
  EXPECT_EQ(grid, ui::Rect(6, 38, 152, 142));
  int rows = 0;
  // Adds each row's height and its grid line. In this form the total equals the grid height of 142
  // - 38 = 104, so the grid is sized to its rows.
  for (int r = 0; r < list.sgList->RowCount(); ++r) rows += list.sgList->RowHeight(r) + list.sgList->GridLineWidth();
  EXPECT_EQ(rows, 104);
  EXPECT_EQ(list.btCancel->BoundsRect(), ui::Rect(6, 148, 76, 174));
  EXPECT_EQ(list.btApply->BoundsRect(), ui::Rect(82, 148, 152, 174));
  EXPECT_EQ(list.sgList->VisibleRowCount(), 4);
}

TEST_F(PickListLayout, CalibrationKitListWithItsThumb) {
  TCalKitListFrm list(nullptr);
  ASSERT_EQ(list.sgList->RowCount(), 17);
  // Width 222: a margin of 6, the grid of 198 (6 to 204), a 6 gap, the 6-wide thumb and a margin
  // of 6.
  EXPECT_EQ(list.ClientWidth(), 222);
  EXPECT_EQ(list.ClientHeight(), 243);
  // Five rows of 27 fill 135 pixels, from 38 to 173.
  EXPECT_EQ(list.sgList->BoundsRect(), ui::Rect(6, 38, 204, 173));
  EXPECT_EQ(list.sgList->ColWidth(0), 28);
  // The second column takes the rest of the 198 pixels after the 28-pixel first column, less 2.
  EXPECT_EQ(list.sgList->ColWidth(1), 198 - 28 - 2);
  ASSERT_NE(list.btCommand, nullptr);
  EXPECT_EQ(list.btCommand->BoundsRect(), ui::Rect(6, 179, 216, 205));
  EXPECT_EQ(list.btCancel->BoundsRect(), ui::Rect(6, 211, 108, 237));
  EXPECT_EQ(list.btApply->BoundsRect(), ui::Rect(114, 211, 216, 237));
  ASSERT_NE(list.VScrollShape, nullptr);
  // The thumb is the visible share of the grid height: 135 * 5 / 17 = 39.7, truncated to 39.
  EXPECT_EQ(list.VScrollShape->BoundsRect(), ui::Rect(210, 38, 216, 38 + 39));
}

TEST_F(PickListLayout, MeasurementListEndsThreeMarginsBeforeTheEdge) {
  TMeasureListFrm list(nullptr);
  // Seven rows of 27 from 38. The grid stops at 140, leaving a 6 gap before the thumb at 146 to
  // 152.
  EXPECT_EQ(list.sgList->BoundsRect(), ui::Rect(6, 38, 140, 38 + 7 * 27));
  ASSERT_NE(list.VScrollShape, nullptr);
  // Seven of ten rows: the thumb is seven tenths of the list.
  EXPECT_EQ(list.VScrollShape->BoundsRect(), ui::Rect(146, 38, 152, 38 + 132));
  // Seven rows, the top panel and the button row at 26 each (9 * 26), four margins (24) and seven
  // grid lines (7) give 265.
  EXPECT_EQ(list.ClientHeight(), 9 * 26 + 24 + 7);
}

TEST_F(PickListLayout, ALargerButtonFontWidensAndHeightensEveryList) {
  for (const TMaker& m : Makers()) {
    SCOPED_TRACE(m.name);
    // Each frame takes its sizes from the look when it is constructed, so the font size is set
    // before each make.
    look->SetButtonFontSize(9);
    std::unique_ptr<TPickListFrm> small(m.make());
    look->SetButtonFontSize(18);
    std::unique_ptr<TPickListFrm> large(m.make());
    EXPECT_GT(large->ClientWidth(), small->ClientWidth());
    EXPECT_GT(large->ClientHeight(), small->ClientHeight());
    for (TPickListFrm* list : {small.get(), large.get()}) {
      // The row count is the same at either size; only the pixel sizes grow.
      EXPECT_EQ(list->sgList->VisibleRowCount(), m.visible);
      // Nothing reaches past the form.
      for (ui::Control* c : list->findChildren<ui::Control*>()) {
        // Only direct, visible children are compared with the client size. Hidden ones and those
        // inside panels are skipped.
        if (c->parentWidget() != list || !c->Visible()) continue;
        EXPECT_LE(c->BoundsRect().Right, list->ClientWidth()) << c->Name();
        EXPECT_LE(c->BoundsRect().Bottom, list->ClientHeight()) << c->Name();
      }
    }
  }
}

// ---- drag scrolling ----------------------------------------------------------------------------

TEST_F(PickListDrag, MovesBelowThePressScrollOnceBeyondTenPixelsFromTheAnchor) {
  // Nine states against seven visible rows leave two rows to scroll.
  TStateListFrm list(nullptr, &value);
  ShowList(list);
  TEmiStringGrid& grid = *list.sgList;
  ASSERT_EQ(grid.RowCount(), 9);
  ASSERT_EQ(grid.VisibleRowCount(), 7);
  ASSERT_EQ(grid.TopRow(), 0);
  // The press sets the anchor at y = 10.
  driver.Press(grid, 20, 10);
  const struct {
    int y;
    int top;
  } steps[] = {{19, 0}, {28, 1}, {37, 1}, {45, 2}};
  for (const auto& s : steps) {
    driver.Move(grid, 20, s.y, ui::ssLeft);
    // The message gives the distance from the press, not from the moved anchor.
    EXPECT_EQ(grid.TopRow(), s.top) << "at " << s.y - 10 << " px";
  }
  driver.Release(grid, 20, 45);
}

TEST_F(PickListDrag, OneLongMoveScrollsOneLineAndTenPixelsNone) {
  TStateListFrm list(nullptr, &value);
  ShowList(list);
  TEmiStringGrid& grid = *list.sgList;
  driver.Press(grid, 20, 10);
  // Exactly 10 px is not beyond the threshold.
  driver.Move(grid, 20, 20, ui::ssLeft);
  EXPECT_EQ(grid.TopRow(), 0) << "exactly 10 px";
  // A 35 px move still scrolls only one row: one line per move, however far.
  driver.Move(grid, 20, 45, ui::ssLeft);
  EXPECT_EQ(grid.TopRow(), 1);
  // Moving up brings earlier rows back.
  driver.Move(grid, 20, 20, ui::ssLeft);
  EXPECT_EQ(grid.TopRow(), 0);
  driver.Release(grid, 20, 20);
}

TEST_F(PickListDrag, FarOffPointersScrollOneLinePerMoveAndMovesWithoutAPressNone) {
  TStateListFrm list(nullptr, &value);
  ShowList(list);
  TEmiStringGrid& grid = *list.sgList;
  // A move with no press scrolls nothing, even 30000 px away.
  driver.Move(grid, 20, 30000);
  EXPECT_EQ(grid.TopRow(), 0);
  TGridDragScroller& scroller = list.DragScroller();
  // Move returns the number of lines scrolled, and without a press that is 0.
  EXPECT_EQ(scroller.Move(0, 30000), 0);
  scroller.Press(0, 0);
  // A 30000 px move still scrolls one line.
  EXPECT_EQ(scroller.Move(30000, 30000), 1);
  EXPECT_EQ(grid.TopRow(), 1);
  EXPECT_EQ(scroller.Move(-30000, -30000), 1);
  EXPECT_EQ(grid.TopRow(), 0);
  // Extreme coordinates, whose distance from the anchor would not fit an int, still give one line
  // per move. After this pair the top row is 1.
  EXPECT_EQ(scroller.Move(INT_MAX, INT_MIN), 1);
  EXPECT_EQ(scroller.Move(INT_MIN, INT_MAX), 1);
  EXPECT_EQ(grid.TopRow(), 1);
  scroller.Release();
  // After Release, moves scroll nothing and the top row stays where it was.
  EXPECT_EQ(scroller.Move(0, 0), 0);
  EXPECT_EQ(grid.TopRow(), 1);
}

TEST_F(PickListDrag, TheKitThumbIsFiveSeventeenthsAndFollowsEveryLine) {
  TCalKitListFrm list(nullptr);
  ShowList(list);
  TEmiStringGrid& grid = *list.sgList;
  ASSERT_EQ(grid.RowCount(), 17);
  // 135 * 5 / 17 = 39, the same height as in the layout test.
  EXPECT_EQ(list.VScrollShape->Height(), 39);
  driver.Press(grid, 20, 10);
  for (int line = 1; line <= 3; ++line) {
    // Each move lands 11 px past the previous one, just beyond the 10 px threshold, so each move
    // scrolls exactly one line.
    driver.Move(grid, 20, 10 + 11 * line, ui::ssLeft);
    grid.PaintNow();  // the thumb follows at every cell paint
    EXPECT_EQ(grid.TopRow(), line);
    EXPECT_EQ(list.VScrollShape->Top(), 38 + 135 * line / 17) << "line " << line;
    EXPECT_EQ(list.VScrollShape->Height(), 39);
  }
  driver.Release(grid, 20, 43);
}

TEST_F(PickListDrag, ListsWithoutDragScrollingIgnoreDrags) {
  TMetricListFrm list(nullptr);
  ShowList(list);
  driver.Press(*list.sgList, 20, 5);
  driver.Move(*list.sgList, 20, 60, ui::ssLeft);
  // A 55 px drag that would scroll a list with drag scrolling leaves this list's scroller not
  // dragging.
  EXPECT_FALSE(list.DragScroller().Dragging());
}

}  // namespace
