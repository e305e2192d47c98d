// The Display dialog, opened through the main window's factory as the System dialog opens it:
// the font size and line width entries with the look's limits, the switches, Preset, and the
// caption switch that stays with the window kept at creation.
#include "dialogs/channel/DisplayDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "ChannelDialogRig.h"
#include "shell/MainFrm.h"
#include "ui/Screen.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/LbButton.h"
#include "widgets/LeftPanel.h"
#include "widgets/RightPanel.h"

namespace {

// Metrics that grow with the font: the character height and 0.6 of it as the width.
class TScaledMetrics : public ui::FontMetrics {
 public:
  int TextWidth(const ui::Font& font, std::string_view utf8) override {
    return static_cast<int>(utf8.size()) * font.PixelSize() * 6 / 10;
  }
  int LineHeight(const ui::Font& font) override { return font.PixelSize(); }
  int Ascent(const ui::Font& font) override { return font.PixelSize(); }
};

class DisplayDialog : public ChannelDialogRig {
 protected:
  void WithDialog(const std::function<void(TDisplayFrm&)>& checks) {
    WithModalDialog<TDisplayFrm>([this] { EXPECT_EQ(ui::mrOk, frm->OpenDialog("TDisplayFrm", true)); }, checks);
  }
};

TEST_F(DisplayDialog, FontSizeSetsBothFontsWithinTheLimitsAndTheDialogGrows) {
  TScaledMetrics scaled;
  lookMetrics = &scaled;
  Start();
  WithDialog([&](TDisplayFrm& d) {
    const int width = d.Width();
    const int height = d.Height();
    std::string title;
    // A size outside the look's limits is refused in the keypad, nothing set.
    for (const auto& [typed, said] : {std::pair{"30", "30 is above the highest, 24"},
                                      std::pair{"7", "7 is below the lowest, 8"}}) {
      driver.Box().ClearLog();
      Keypad(typed, &title);
      driver.Press(*d.pnFontSizeValue);
      EXPECT_EQ("Font Size", title);
      EXPECT_EQ(9, Look().GetFontSize());
      EXPECT_EQ(9, Look().GetButtonFontSize());
      ASSERT_EQ(1u, driver.Box().Shown().size());
      EXPECT_NE(std::string::npos, driver.Box().Shown()[0].find(said)) << driver.Box().Shown()[0];
    }
    Keypad("24");
    driver.Press(*d.pnFontSizeValue);
    EXPECT_EQ(24, Look().GetFontSize());
    EXPECT_EQ(24, Look().GetButtonFontSize());
    EXPECT_EQ(" 24", d.pnFontSizeValue->Caption());
    EXPECT_GT(d.Width(), width);
    EXPECT_GT(d.Height(), height);
    EXPECT_EQ(d.Height(), 7 * Look().FieldHeight + 8 * Look().Margin);
    Keypad("8");
    driver.Press(*d.pnFontSize);
    EXPECT_EQ(8, Look().GetFontSize());
    EXPECT_EQ(8, Look().GetButtonFontSize());
    // A size equal to the data font's does nothing, even with another button font.
    Look().SetButtonFontSize(12);
    Keypad("8.9");
    driver.Press(*d.pnFontSize);
    EXPECT_EQ(8, Look().GetFontSize());
    EXPECT_EQ(12, Look().GetButtonFontSize());
  });
}

// The soft-key columns of the largest fonts ask for more width than the screen has: the window
// stays on the work area, and goes back to its own size when the fonts shrink again.
TEST_F(DisplayDialog, FontSizeWindowBoundToTheScreenAndBackAfterwards) {
  TScaledMetrics scaled;
  lookMetrics = &scaled;
  const ui::Rect area(0, 0, 900, 700);
  struct TAreaHook {
    ui::Screen::WorkAreaHook previous;
    ~TAreaHook() { ui::Screen::SetWorkAreaHook(previous); }
  } hook{ui::Screen::SetWorkAreaHook([area] { return area; })};
  Start();
  frm->SetClientSize(800, 600);
  frm->move(0, 0);
  const int width = frm->ClientWidth();
  const int height = frm->ClientHeight();
  WithDialog([&](TDisplayFrm& d) {
    Keypad("24");
    driver.Press(*d.pnFontSizeValue);
    ASSERT_EQ(24, Look().GetFontSize());
    ASSERT_GT(frm->LeftPanel->GetWidth() + frm->RightPanel->GetWidth() + TMainFrm::kGraphAreaMinimum, area.Width())
        << "the columns fit the screen: nothing to bound";
    const QRect frame = frm->frameGeometry();
    EXPECT_LE(frame.width(), area.Width());
    EXPECT_LE(frame.height(), area.Height());
    EXPECT_GE(frame.x(), area.Left);
    EXPECT_LE(frame.x() + frame.width(), area.Right);
    EXPECT_LE(frame.y() + frame.height(), area.Bottom);
    Keypad("8");
    driver.Press(*d.pnFontSizeValue);
    ASSERT_EQ(8, Look().GetFontSize());
    EXPECT_EQ(width, frm->ClientWidth());
    EXPECT_EQ(height, frm->ClientHeight());
  });
  // A size chosen while the fonts were large stays when they shrink.
  WithDialog([&](TDisplayFrm& d) {
    Keypad("24");
    driver.Press(*d.pnFontSizeValue);
    frm->SetClientSize(area.Width(), 650);
    Keypad("8");
    driver.Press(*d.pnFontSizeValue);
    EXPECT_EQ(area.Width(), frm->ClientWidth());
    EXPECT_EQ(650, frm->ClientHeight());
  });
}

TEST_F(DisplayDialog, LineWidthIsTruncatedAndRefusedOutsideTheLimits) {
  Start();
  WithDialog([&](TDisplayFrm& d) {
    EXPECT_EQ(222, d.Width());
    EXPECT_EQ(7 * 26 + 8 * 6, d.Height());
    EXPECT_EQ(ui::Rect(6, 198, 108, 224), d.btPreset->BoundsRect());
    EXPECT_EQ(ui::Rect(114, 198, 216, 224), d.btOk->BoundsRect());
    struct Case {
      const char* typed;
      double width;
      const char* shown;
    };
    // A width outside the look's limits, or a fraction the setter would cut, is refused in the
    // keypad and the width stays.
    for (const Case& c : {Case{"4", 4, " 4"}, Case{"2.9", 4, " 4"}, Case{"0", 4, " 4"}, Case{"9", 4, " 4"},
                          Case{"-1e300", 4, " 4"}, Case{"1e300", 4, " 4"}, Case{"1", 1, " 1"}}) {
      std::string title;
      driver.Box().ClearLog();
      Keypad(c.typed, &title);
      driver.Press(*d.pnLineWidth);
      EXPECT_EQ(" Line Width", title);
      EXPECT_EQ(c.width, Look().GetDataWidth()) << c.typed;
      EXPECT_EQ(c.shown, d.pnLineWidthValue->Caption()) << c.typed;
      const bool refused = std::string(c.typed) != "4" && std::string(c.typed) != "1";
      EXPECT_EQ(refused ? 1u : 0u, driver.Box().Shown().size()) << c.typed;
    }
  });
}

TEST_F(DisplayDialog, PresetRestoresTheLookButKeepsTheCaption) {
  Start();
  WithDialog([&](TDisplayFrm& d) {
    driver.Press(*d.pnFullScreen);
    EXPECT_TRUE(Look().FullScreen);
    EXPECT_EQ(" ON", d.pnFullScreenValue->Caption());
    driver.Press(*d.pnInverseColorValue);
    EXPECT_TRUE(Look().InverseColor);
    driver.Press(*d.pnCaption);
    const bool caption = View().GetShowCaption();
    Keypad("3");
    driver.Press(*d.pnLineWidth);
    Look().SetFontSize(14);
    driver.Press(*d.btPreset);
    EXPECT_FALSE(Look().FullScreen);
    EXPECT_FALSE(Look().InverseColor);
    EXPECT_EQ(9, Look().GetFontSize());
    EXPECT_EQ(9, Look().GetButtonFontSize());
    EXPECT_EQ(1, Look().GetDataWidth());
    EXPECT_TRUE(Look().UseDigitalPanel);
    EXPECT_EQ(800, frm->ClientWidth());
    EXPECT_EQ(600, frm->ClientHeight());
    EXPECT_EQ(caption, View().GetShowCaption());
    EXPECT_EQ(" OFF", d.pnFullScreenValue->Caption());
    EXPECT_EQ(" OFF", d.pnInverseColorValue->Caption());
    EXPECT_EQ(" 1", d.pnLineWidthValue->Caption());
  });
}

TEST_F(DisplayDialog, CaptionSwitchesTheKeptWindowAfterAnotherBecameActive) {
  Start();
  frm->SetChannelLayout(1);
  frm->SetChannelCount(2);
  TRangeView& kept = View();
  WithDialog([&](TDisplayFrm& d) {
    frm->SetActiveView(1);
    ASSERT_NE(&kept, frm->GetActiveView());
    const bool keptBefore = kept.GetShowCaption();
    const bool otherBefore = frm->GetActiveView()->GetShowCaption();
    driver.Press(*d.pnCaptionValue);
    EXPECT_NE(keptBefore, kept.GetShowCaption());
    EXPECT_EQ(otherBefore, frm->GetActiveView()->GetShowCaption());
    EXPECT_EQ(kept.GetShowCaption() ? " ON" : " OFF", d.pnCaptionValue->Caption());
  });
}

TEST_F(DisplayDialog, WithoutTheDigitalPanelTheNumberRowsOpenNothing) {
  Start();
  Look().UseDigitalPanel = false;
  WithDialog([&](TDisplayFrm& d) {
    for (ui::Panel* p : {d.pnFontSize, d.pnFontSizeValue, d.pnLineWidth, d.pnLineWidthValue}) driver.Press(*p);
    EXPECT_EQ(0u, driver.PendingModalActions());
  });
  EXPECT_FALSE(Look().UseDigitalPanel);
}

TEST_F(DisplayDialog, AfterTheMainWindowsShutDownNothingActs) {
  Start();
  WithDialog([&](TDisplayFrm& d) {
    frm->Shutdown();
    const int size = Look().GetFontSize();
    for (ui::Panel* p : {d.pnFontSize, d.pnLineWidthValue, d.pnCaption, d.pnFullScreen, d.pnInverseColor}) {
      driver.Press(*p);
    }
    driver.Press(*d.btPreset);
    EXPECT_EQ(0u, driver.PendingModalActions());
    EXPECT_FALSE(Look().FullScreen);
    EXPECT_EQ(size, Look().GetFontSize());
  });
}

}  // namespace
