// The soft-key columns driven as a user would: rows that fit, presses that click on release,
// sideways drags that collapse and expand, the "Service" key behind its switches, the
// "Run"/"Standby" caption and the width the bars get.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "WidgetTest.h"
#include "base/EAbort.h"
#include "instrument/ScannerModule.h"
#include "model/ITranslation.h"
#include "model/RunMode.h"
#include "model/Services.h"
#include "ui/FakeFontMetrics.h"
#include "ui/Form.h"
#include "ui/Panel.h"
#include "ui/RecordingCanvas.h"
#include "widgets/LeftPanel.h"
#include "widgets/RightPanel.h"

namespace {

using Rec = ui::RecordingCanvas;

// The look's fake metrics make ButtonHeight 44 (2 x Margin + IconSize), so rows are 46 high.
constexpr int kButtonHeight = 44;
// Row pitch of 46: the 44-pixel key plus a 2-pixel gap. Key i starts at i * 46 + 4, so key 3 spans
// y 142 to 186.
constexpr int kStep = kButtonHeight + 2;

// One OnItemClick call, recorded with its sender and index. The defaulted == lets whole vectors of
// events be compared in a single EXPECT_EQ.
struct Event {
  TSoftKeyPanel* sender;
  int index;
  bool operator==(const Event&) const = default;
};

class SoftKeyPanel : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // The Service test changes the run mode from switch text, so the mode is reset before and
    // after every test to keep it from leaking between tests.
    ResetRunMode();
    // Every coordinate below is derived from kButtonHeight, so a look with other metrics must stop
    // the test here instead of producing misleading failures.
    ASSERT_EQ(Look().ButtonHeight, kButtonHeight);
  }
  void TearDown() override {
    form_.Hide();
    ResetRunMode();
    WidgetTest::TearDown();
  }

  // A column in a bar of the given size, measured with 7-pixel characters, painted once.
  template <class T>
  T& Make(int width, int height) {
    // Each call overwrites bar_, so the loops that build a column per case delete bar_ at the end
    // of each case.
    bar_ = new ui::Panel(&form_);
    bar_->SetBounds(0, 0, width, height);
    auto* panel = new T(bar_);
    panel->SetTextMetrics(&metrics_);
    // Column-wide events arrive through the same callback with index -1, as the drag tests show.
    panel->OnItemClick = [this](TSoftKeyPanel& sender, int index) { events_.push_back({&sender, index}); };
    // The first paint lays out the key rectangles; before it no key can be hit, as
    // NothingIsHitBeforeTheFirstPaint shows.
    panel->GetPaintBox().PaintNow();
    // Shown, so that the pointer can reach it.
    if (form_.Width() < width || form_.Height() < height) form_.SetBounds(0, 0, std::max(width, 400), std::max(height, 600));
    form_.Show();
    bar_->SetVisible(true);
    return *panel;
  }
  // Both columns are 160 wide. The default height of 400 holds all seven left rows, since 7 * 46 =
  // 322.
  TLeftPanel& Left(int height = 400) { return Make<TLeftPanel>(160, height); }
  TRightPanel& Right(int height = 400) { return Make<TRightPanel>(160, height); }

  // The middle of key i.
  static int KeyY(int i) { return i * kStep + 4 + kButtonHeight / 2; }
  // Horizontal middle of the 160-pixel column, inside every key, which spans x 4 to 156.
  static constexpr int kKeyX = 80;

  ui::FakeFontMetrics metrics_{12, 7};
  ui::Form form_;
  ui::Panel* bar_ = nullptr;
  std::vector<Event> events_;
};

TEST_F(SoftKeyPanel, FillsItsBarAndFollowsItsSize) {
  TLeftPanel& p = Left(300);
  form_.SetBounds(0, 0, 400, 600);
  form_.Show();
  bar_->SetVisible(true);
  EXPECT_EQ(p.BoundsRect(), ui::Rect(0, 0, 160, 300));
  EXPECT_EQ(p.GetPaintBox().Width(), 160);
  EXPECT_EQ(p.GetPaintBox().Height(), 300);
  // Only the bar is resized, with no repaint, yet the column and its paint box follow it at once.
  bar_->SetBounds(0, 0, 142, 520);
  EXPECT_EQ(p.BoundsRect(), ui::Rect(0, 0, 142, 520));
  EXPECT_EQ(p.GetPaintBox().Width(), 142);
  EXPECT_EQ(p.GetPaintBox().Height(), 520);
}

TEST_F(SoftKeyPanel, ShowsOnlyTheKeysWhoseWholeRowsFit) {
  struct Case {
    int height;
    int shown;
  };
  // A row counts only with its trailing gap: 322 = 7 * 46 shows seven keys but 321 shows six, and
  // 46 shows one key but 45 shows none.
  for (const Case& c : {Case{7 * kStep + 50, 7}, Case{7 * kStep, 7}, Case{7 * kStep - 1, 6}, Case{kStep, 1},
                        Case{kStep - 1, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.height);
    events_.clear();
    TLeftPanel& p = Left(c.height);
    EXPECT_EQ(p.ShownKeyCount(c.height), c.shown);
    for (int i = 0; i < p.KeyCount(); ++i) {
      if (i < c.shown) {
        const int top = i * kStep + 4;
        // Keys are inset 4 pixels on each side of the 160-pixel column.
        EXPECT_EQ(p.Button(i).Rect, ui::Rect(4, top, 156, top + kButtonHeight)) << "key " << i;
      } else {
        EXPECT_EQ(p.Button(i).Rect, ui::Rect()) << "key " << i;
      }
    }
    // A press on the first key that did not fit hits nothing.
    if (c.shown < p.KeyCount() && KeyY(c.shown) < c.height) {
      Driver().Click(p.GetPaintBox(), kKeyX, KeyY(c.shown));
      EXPECT_TRUE(events_.empty());
    }
    // Removes this case's column so the next case's column is the only one under the pointer.
    delete bar_;
  }
}

TEST_F(SoftKeyPanel, KeysThatNoLongerFitAreNotHitAfterTheColumnShrinks) {
  TLeftPanel& p = Left(7 * kStep);
  form_.SetBounds(0, 0, 400, 600);
  form_.Show();
  bar_->SetVisible(true);
  // 3 * 46 = 138 leaves room for keys 0 to 2 only.
  bar_->SetHeight(3 * kStep);
  EXPECT_EQ(p.GetPaintBox().Height(), 3 * kStep);
  // The repaint re-lays out the keys, which empties key 3's rectangle; without it the old
  // rectangles would still be hit.
  p.GetPaintBox().PaintNow();
  EXPECT_EQ(p.Button(3).Rect, ui::Rect());
  Driver().Click(p.GetPaintBox(), kKeyX, KeyY(2));
  Driver().Click(p.GetPaintBox(), kKeyX, KeyY(3));
  EXPECT_EQ(events_, (std::vector<Event>{{&p, 2}}));
}

// Keys not yet laid out have empty rectangles, so a press neither clicks nor sets a hot key.
TEST_F(SoftKeyPanel, NothingIsHitBeforeTheFirstPaint) {
  form_.SetBounds(0, 0, 400, 600);
  form_.Show();
  Driver().ProcessEvents();
  // A column that appears on a shown window is pressed before its first paint has come.
  bar_ = new ui::Panel(&form_);
  bar_->SetBounds(0, 0, 160, 400);
  TLeftPanel p(bar_);
  bar_->SetVisible(true);
  int clicks = 0;
  p.OnItemClick = [&clicks](TSoftKeyPanel&, int) { ++clicks; };
  Driver().Click(p.GetPaintBox(), kKeyX, KeyY(0));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(p.HotIndex(), -1);
}

TEST_F(SoftKeyPanel, WithoutTheDisplayLookTheColumnIsEmpty) {
  TLeftPanel& p = Left();
  ASSERT_FALSE(p.Button(0).Rect.IsEmpty());
  TViewProperties* saved = ViewProperties;
  // With no look, painting gives a plain fill, nothing is hit and GetWidth throws EAbort.
  ViewProperties = nullptr;
  p.GetPaintBox().PaintNow();
  EXPECT_EQ(p.GetPaintBox().KeptCanvas().Pixel(80, KeyY(0)), 0x0F0F0Fu);
  Driver().Click(p.GetPaintBox(), kKeyX, KeyY(0));
  EXPECT_TRUE(events_.empty());
  EXPECT_THROW(p.GetWidth(), EAbort);
  // The checks above are non-fatal EXPECTs, so this restore is reached even when one fails.
  ViewProperties = saved;
}

// Press on a key, drag sideways by dx, release: which event the column reports.
struct DragCase {
  bool right;  // the right column
  int dx;
  // -1 marks a change of Expanded, reported through OnItemClick.
  std::vector<int> events;  // indices reported; -1: Expanded changed
  bool expanded;
};

// Up to 20 pixels sideways is still a click on the pressed key. A drag of 21 or more away from the
// charts collapses the column (left: negative dx, right: positive) and reports -1. Towards the
// charts it does nothing while already expanded.
TEST_F(SoftKeyPanel, SidewaysDragsUpTo20PixelsClickAndLongerOnesCollapseOrExpand) {
  const std::vector<DragCase> cases = {
      {false, 20, {2}, true},   {false, -20, {2}, true}, {false, -21, {-1}, false}, {false, 21, {}, true},
      {true, -20, {2}, true},   {true, 20, {2}, true},   {true, 21, {-1}, false},   {true, -21, {}, true},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(std::string(c.right ? "right" : "left") + " dx " + std::to_string(c.dx));
    events_.clear();
    // Casting to the common base lets one loop drive both columns.
    TSoftKeyPanel& p = c.right ? static_cast<TSoftKeyPanel&>(Right()) : static_cast<TSoftKeyPanel&>(Left());
    Driver().Drag(p.GetPaintBox(), kKeyX, KeyY(2), c.dx, 0, 4);
    std::vector<int> indices;
    for (const Event& e : events_) {
      EXPECT_EQ(e.sender, &p);
      indices.push_back(e.index);
    }
    EXPECT_EQ(indices, c.events);
    EXPECT_EQ(p.Expanded(), c.expanded);
    // A click clears the hot key; after a drag the pointer is tracked again.
    if (c.events == std::vector<int>{2}) {
      EXPECT_EQ(p.HotIndex(), -1);
    }
    delete bar_;
  }
}

TEST_F(SoftKeyPanel, ACollapsedColumnExpandsByADragTowardsTheCharts) {
  TLeftPanel& left = Left();
  left.SetExpanded(false);
  events_.clear();
  // Repaint so the keys are laid out for the collapsed state before the drag.
  left.GetPaintBox().PaintNow();
  // +21 is towards the charts for the left column, one pixel past the click threshold.
  Driver().Drag(left.GetPaintBox(), 20, KeyY(0), 21, 0, 2);
  EXPECT_TRUE(left.Expanded());
  EXPECT_EQ(events_, (std::vector<Event>{{&left, -1}}));
  // A drag that collapses an already collapsed column fires nothing and clicks nothing.
  left.SetExpanded(false);
  events_.clear();
  Driver().Drag(left.GetPaintBox(), 40, KeyY(0), -21, 0, 2);
  EXPECT_FALSE(left.Expanded());
  EXPECT_TRUE(events_.empty());
}

TEST_F(SoftKeyPanel, ReleaseOverAnotherKeyClicksTheKeyPressedFirst) {
  TLeftPanel& p = Left();
  ui::PaintBox& box = p.GetPaintBox();
  Driver().Press(box, kKeyX, KeyY(1));
  EXPECT_EQ(p.HotIndex(), 1);
  // Moving with the left button held must not move the hot key or the hover.
  Driver().Move(box, kKeyX + 10, KeyY(4), ui::ssLeft);
  EXPECT_EQ(p.HotIndex(), 1) << "hover tracking pauses while pressed";
  EXPECT_FALSE(p.Button(4).Hover);
  Driver().Release(box, kKeyX + 10, KeyY(4));
  EXPECT_EQ(events_, (std::vector<Event>{{&p, 1}}));
  EXPECT_EQ(p.HotIndex(), -1);
  // Released below every key, too (the pointer goes there less than 20 pixels sideways: more
  // would be the drag that collapses the column).
  events_.clear();
  Driver().Press(box, kKeyX, KeyY(5));
  // dx of -19 stays under the 20-pixel threshold, and y 399 lies below the last row at 322, so
  // only the pressed key decides the click.
  Driver().Release(box, kKeyX - 19, 399);
  EXPECT_EQ(events_, (std::vector<Event>{{&p, 5}}));
}

TEST_F(SoftKeyPanel, OnlyTheLeftButtonClicks) {
  TRightPanel& p = Right();
  Driver().Click(p.GetPaintBox(), kKeyX, KeyY(3), ui::MouseButton::Right);
  EXPECT_TRUE(events_.empty());
  // A right-button press sets the hot key but fires no click.
  EXPECT_EQ(p.HotIndex(), 3) << "the press still tracks the pointer";
  Driver().Click(p.GetPaintBox(), kKeyX, KeyY(3));
  EXPECT_EQ(events_, (std::vector<Event>{{&p, 3}}));
  // A press between two keys clicks nothing.
  events_.clear();
  // y = 49 lies in the gap between key 0 (ending at 48) and key 1 (starting at 50).
  Driver().Click(p.GetPaintBox(), kKeyX, 4 + kButtonHeight + 1);
  EXPECT_TRUE(events_.empty());
}

TEST_F(SoftKeyPanel, HoverLightsOneKeyAndLeavingClearsItButKeepsTheHotIndex) {
  TLeftPanel& p = Left();
  ui::PaintBox& box = p.GetPaintBox();
  Driver().Move(box, kKeyX, KeyY(2));
  EXPECT_TRUE(p.Button(2).Hover);
  EXPECT_EQ(p.HotIndex(), 2);
  EXPECT_EQ(box.GetCursor(), ui::Cursor::HandPoint);
  Driver().Move(box, kKeyX, KeyY(3));
  EXPECT_FALSE(p.Button(2).Hover);
  EXPECT_TRUE(p.Button(3).Hover);
  EXPECT_EQ(p.HotIndex(), 3);
  Driver().Leave(box);
  EXPECT_FALSE(p.Button(3).Hover);
  // Leaving drops the hover highlight but keeps the hot index.
  EXPECT_EQ(p.HotIndex(), 3);
  // (1, 1) is in the 4-pixel margin outside every key, which clears the hot index and restores the
  // default cursor.
  Driver().Move(box, 1, 1);
  EXPECT_EQ(p.HotIndex(), -1);
  EXPECT_EQ(box.GetCursor(), ui::Cursor::Default);
}

// SetExpanded reports -1 only when the state actually changes, and a change clears the hot key.
TEST_F(SoftKeyPanel, SetExpandedReportsOnlyChanges) {
  TRightPanel& p = Right();
  Driver().Move(p.GetPaintBox(), kKeyX, KeyY(1));
  ASSERT_EQ(p.HotIndex(), 1);
  p.SetExpanded(true);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(p.HotIndex(), 1);
  p.SetExpanded(false);
  EXPECT_EQ(events_, (std::vector<Event>{{&p, -1}}));
  EXPECT_EQ(p.HotIndex(), -1);
  p.SetExpanded(false);
  EXPECT_EQ(events_.size(), 1u);
  p.SetExpanded(true);
  EXPECT_EQ(events_.size(), 2u);
  // Without a listener the change still happens.
  p.OnItemClick = nullptr;
  p.SetExpanded(false);
  EXPECT_FALSE(p.Expanded());
}

TEST_F(SoftKeyPanel, WidthIsASquareKeyCollapsedAndTwelveLettersMoreExpanded) {
  TLeftPanel& left = Left();
  TRightPanel& right = Right();
  // 44 + twelve "H" of 7 pixels + Margin 6 + 8.
  EXPECT_EQ(left.GetWidth(), 44 + 84 + 6 + 8);
  EXPECT_EQ(right.GetWidth(), 142);
  left.SetExpanded(false);
  EXPECT_EQ(left.GetWidth(), 44 + 8);
  EXPECT_EQ(right.GetWidth(), 142);
  // The width follows the look's ButtonHeight (the button font's line).
  ui::FakeFontMetrics tall(30, 7);
  // The width is read from the global look at call time, so swapping ViewProperties changes it
  // without a relayout: 70 collapsed and 62 + 84 + 6 + 8 = 160 expanded.
  TViewProperties look(&tall);
  TViewProperties* saved = ViewProperties;
  ViewProperties = &look;
  EXPECT_EQ(look.ButtonHeight, 62);
  EXPECT_EQ(left.GetWidth(), 62 + 8);
  EXPECT_EQ(right.GetWidth(), 62 + 84 + 6 + 8);
  ViewProperties = saved;
}

TEST_F(SoftKeyPanel, ServiceKeyOnlyUnderTheServiceOrFactorySwitch) {
  struct Case {
    const char* arguments;
    bool shown;
  };
  // Only EnableService or FactoryMode adds the eighth key. Other switches such as DemoMode leave
  // it out.
  for (const Case& c : {Case{"", false}, Case{"DemoMode English", false}, Case{"EnableService", true},
                        Case{"FactoryMode", true}}) {
    SCOPED_TRACE(c.arguments);
    SetRunModeFromText(c.arguments);
    events_.clear();
    // 10 rows of height leave room for the eighth key, so only the switch decides whether it is
    // shown.
    TRightPanel& p = Right(10 * kStep);  // room for more than eight rows
    EXPECT_EQ(p.KeyLimit(), c.shown ? 8 : 7);
    const int service = TRightPanel::kService;
    // A hidden Service key has an empty rectangle, so it is neither drawn nor clicked.
    EXPECT_EQ(p.Button(service).Rect.IsEmpty(), !c.shown);
    Rec rec(160, 10 * kStep);
    p.GetPaintBox().PaintTo(rec);
    bool drawn = false;
    // Looks for a text call drawing "Service" in the recorded paint.
    for (const Rec::Call& t : rec.CallsOf(Rec::Op::Text)) drawn = drawn || t.text == "Service";
    EXPECT_EQ(drawn, c.shown);
    Driver().Click(p.GetPaintBox(), kKeyX, KeyY(service));
    const std::vector<Event> expected = c.shown ? std::vector<Event>{{&p, service}} : std::vector<Event>{};
    EXPECT_EQ(events_, expected);
    delete bar_;
    ResetRunMode();
  }
}

TEST_F(SoftKeyPanel, RunOrStandbyFollowsTheInstrumentAtEveryPaint) {
  TRightPanel& p = Right();
  bool standby = true;
  // The query is read only during paint: true (standby) gives the caption "Run", false gives
  // "Standby".
  p.StandbyQuery = [&standby] { return standby; };
  p.GetPaintBox().PaintNow();
  EXPECT_EQ(p.Button(TRightPanel::kRunStandby).Caption, "Run");
  standby = false;
  EXPECT_EQ(p.Button(TRightPanel::kRunStandby).Caption, "Run") << "only a paint reads the state";
  p.GetPaintBox().PaintNow();
  EXPECT_EQ(p.Button(TRightPanel::kRunStandby).Caption, "Standby");

  // Without a query the scanner of the program's sweep module is asked; a fresh one is in
  // standby, and without a module the instrument counts as in standby too.
  p.StandbyQuery = nullptr;
  p.GetPaintBox().PaintNow();
  EXPECT_EQ(p.Button(TRightPanel::kRunStandby).Caption, "Run");
  TScannerModule module;
  TScannerModule* saved = ScannerModule;
  ScannerModule = &module;
  // Blanking the caption proves the next paint writes "Run" itself instead of leaving the earlier
  // value.
  p.Button(TRightPanel::kRunStandby).Caption.clear();
  p.GetPaintBox().PaintNow();
  EXPECT_EQ(p.Button(TRightPanel::kRunStandby).Caption, "Run");
  ScannerModule = saved;
}

// Wraps every text in angle brackets, so a translated caption is visible in the checks.
class Brackets : public ITranslation {
 public:
  std::string Translate(const std::string& english) const override { return "<" + english + ">"; }
  std::string TranslateAnsi(const std::string& english) const override { return Translate(english); }
  bool IsEnglish() const override { return false; }
};

TEST_F(SoftKeyPanel, CaptionsAreTranslated) {
  Brackets brackets;
  TScopedServices services;
  services->LangModule = &brackets;
  TLeftPanel& left = Left();
  TRightPanel& right = Right();
  const std::vector<std::string> leftCaptions = {"<Measurement>", "<Calibration>", "<Average>", "<Marker>",
                                                 "<Analysis>",    "<Files>",       "<Print>"};
  ASSERT_EQ(left.KeyCount(), TLeftPanel::kKeyCount);
  for (int i = 0; i < left.KeyCount(); ++i) EXPECT_EQ(left.Button(i).Caption, leftCaptions[static_cast<size_t>(i)]);
  const std::vector<std::string> rightCaptions = {"<Stimulus>", "<Scale>",  "<Channels>", "<Trace>",
                                                  "<DTF Settings>", "<System>", "<Run>",      "<Service>"};
  ASSERT_EQ(right.KeyCount(), TRightPanel::kKeyCount);
  for (int i = 0; i < right.KeyCount(); ++i) {
    EXPECT_EQ(right.Button(i).Caption, rightCaptions[static_cast<size_t>(i)]);
  }
}

TEST_F(SoftKeyPanel, IconsSitTowardsTheChartsAndEveryKeyHasOne) {
  TLeftPanel& left = Left();
  TRightPanel& right = Right();
  for (int i = 0; i < left.KeyCount(); ++i) {
    // Left icons sit at the right of each key and right icons at the left, in both cases towards
    // the charts.
    EXPECT_FALSE(left.Button(i).IconLeft);
    EXPECT_FALSE(left.Icon(i).isNull()) << "left " << i;
  }
  for (int i = 0; i < right.KeyCount(); ++i) {
    EXPECT_TRUE(right.Button(i).IconLeft);
    EXPECT_FALSE(right.Icon(i).isNull()) << "right " << i;
  }
  // Left: (R - 38, T + 6, R - 6, T + 38); right: (L + 6, T + 6, L + 38, T + 38).
  Rec rec(160, 400);
  left.GetPaintBox().PaintTo(rec);
  std::vector<Rec::Call> icons = rec.CallsOf(Rec::Op::CopyRect);
  // Seven icon copies for the left column's seven keys. The right column also paints seven because
  // its Service key is hidden without the switch.
  ASSERT_EQ(icons.size(), 7u);
  // Key 1 of the left column spans x 4 to 156 and y 50 to 94. Its 32-pixel icon is inset 6 from
  // the right edge and the top: x 118 to 150, y 56 to 88.
  EXPECT_EQ(icons[1].rect, ui::Rect(156 - 38, kStep + 4 + 6, 156 - 6, kStep + 4 + 38));
  EXPECT_EQ(icons[1].source, ui::Rect(0, 0, 32, 32));
  rec.Clear();
  right.GetPaintBox().PaintTo(rec);
  icons = rec.CallsOf(Rec::Op::CopyRect);
  ASSERT_EQ(icons.size(), 7u);
  EXPECT_EQ(icons[0].rect, ui::Rect(4 + 6, 4 + 6, 4 + 38, 4 + 38));
}

TEST_F(SoftKeyPanel, CollapsedKeysShowNoCaption) {
  TLeftPanel& p = Left();
  Rec rec(160, 400);
  p.GetPaintBox().PaintTo(rec);
  // One caption per key while expanded. Collapsed, only the seven icons are drawn.
  EXPECT_EQ(rec.CallsOf(Rec::Op::Text).size(), 7u);
  p.SetExpanded(false);
  rec.Clear();
  p.GetPaintBox().PaintTo(rec);
  EXPECT_TRUE(rec.CallsOf(Rec::Op::Text).empty());
  EXPECT_EQ(rec.CallsOf(Rec::Op::CopyRect).size(), 7u);
  EXPECT_FALSE(p.Button(0).ShowCaption);
}

TEST_F(SoftKeyPanel, TheColumnIsFilledWithTheBackgroundColour) {
  // Set before Make so the first paint already uses this colour.
  Look().UndegroundColor = 0x102030;
  TLeftPanel& p = Left(7 * kStep + 30);
  const ui::Canvas& c = p.GetPaintBox().KeptCanvas();
  EXPECT_EQ(c.Pixel(1, 1), 0x102030u);
  // y = 7 * 46 + 20 = 342 lies below the last row but inside the 352-pixel bar.
  EXPECT_EQ(c.Pixel(80, 7 * kStep + 20), 0x102030u) << "below the last row";
  EXPECT_EQ(c.Pixel(158, KeyY(3)), 0x102030u) << "beside the keys";
  Look().SetInverseColor(true);
  p.GetPaintBox().PaintNow();
  // The inverse colour takes each channel from 255: 0x10 becomes 0xEF, 0x20 becomes 0xDF and 0x30
  // becomes 0xCF.
  EXPECT_EQ(c.Pixel(1, 1), 0xEFDFCFu);
}

}  // namespace
