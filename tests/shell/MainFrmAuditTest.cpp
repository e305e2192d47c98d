// The main window's destruction without a close before it, and the windowed size that leaves
// room for seven soft-key rows above the status bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "instrument/CmdReply.h"
#include "shell/MainFrmRig.h"
#include "shell/StateFileSample.h"
#include "ui/ImageCanvas.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/Screen.h"
#include "widgets/LeftPanel.h"
#include "widgets/RightPanel.h"

namespace fs = std::filesystem;

namespace {

class MainFrmAudit : public MainFrmRig {
 protected:
  // A work area larger than any font's window, so the least size is the layout's own.
  void UseRoomyWorkArea() {
    previousArea = ui::Screen::SetWorkAreaHook([] { return ui::Rect(0, 0, 4000, 3000); });
    hooked = true;
  }
  void TearDown() override {
    if (hooked) ui::Screen::SetWorkAreaHook(previousArea);
    MainFrmRig::TearDown();
  }
  // The font size as the display dialog sets it: the chart font and the button font.
  static void SetAuditFontSize(int size) {
    ViewProperties->SetFontSize(size);
    ViewProperties->SetButtonFontSize(size);
  }

 private:
  ui::Screen::WorkAreaHook previousArea;
  bool hooked = false;
};

TEST_F(MainFrmAudit, DestructionAloneRunsTheShutdownAndWritesTheAutosave) {
  const std::string autosave = TMainFrm::AutosavePath();
  statefile::Write(autosave, 2, 2);
  Build("DemoMode");
  RunDelayedStart();
  ASSERT_TRUE(frm->AutosaveEnabled);
  frm->SetChannelLayout(5);
  frm->SetChannelCount(3);
  frm.reset();
  ASSERT_TRUE(fs::exists(autosave));
  EXPECT_FALSE(statefile::HasStrayKey(autosave)) << "the autosave was written anew";
  EXPECT_EQ(statefile::ReadInt(autosave, "ChannelLayout"), 5);
  EXPECT_EQ(statefile::ReadInt(autosave, "ChannelCount"), 3);
  EXPECT_TRUE(driver.Box().Shown().empty());
}

TEST_F(MainFrmAudit, WindowedModeKeepsRoomForSevenRowsAndTheStatusBar) {
  Build("");
  ui::ImageCanvas canvas(1, 1);
  canvas.SetFont(frm->lbDataTime->GetFont());
  const int row = std::max(2 * canvas.TextHeight("H"), 40) + 4;
  const ui::Rect area = ui::Screen::WorkArea();
  const int wanted = 7 * row + frm->pnBottomBar->Height();
  ASSERT_LT(wanted, area.Height()) << "the screen is too small for this case";
  // A small client grows to the seven rows (or to the channel area's own minimum, if larger).
  frm->SetClientSize(300, 100);
  frm->SetFullScreen(false);
  const int least = frm->ClientHeight();
  EXPECT_GE(least, wanted);
  EXPECT_GE(frm->plGraphArea->Height(), TMainFrm::kGraphAreaMinimum);
  // A taller client within the work area stays as it is.
  const int taller = std::min(least + 17, area.Height());
  const int width = std::min(frm->ClientWidth() + 11, area.Width());
  frm->SetClientSize(width, taller);
  frm->SetFullScreen(false);
  EXPECT_EQ(frm->ClientHeight(), taller);
  EXPECT_EQ(frm->ClientWidth(), width);
}

// At the least size the window allows, both soft-key columns show every key at each font, and
// the least size follows the font back down.
TEST_F(MainFrmAudit, LeastSizeShowsEverySoftKey) {
  UseRoomyWorkArea();
  BuildOnHold();
  frm->Show();
  int firstLeast = -1;
  for (const int size : {9, 16, 20, 24, 9}) {
    SCOPED_TRACE(size);
    SetAuditFontSize(size);
    frm->SetClientSize(1, 1);
    ASSERT_EQ(frm->minimumHeight(), frm->ClientHeight());
    ASSERT_EQ(frm->minimumWidth(), frm->ClientWidth());
    EXPECT_EQ(frm->LeftPanel->KeyLimit(), frm->LeftPanel->ShownKeyCount(frm->KeyBarLeft->Height()));
    EXPECT_EQ(frm->RightPanel->KeyLimit(), frm->RightPanel->ShownKeyCount(frm->KeyBarRight->Height()));
    EXPECT_EQ(frm->ClientWidth(), frm->KeyBarRight->Left() + frm->KeyBarRight->Width());
    EXPECT_GE(frm->plGraphArea->Height(), TMainFrm::kGraphAreaMinimum);
    if (firstLeast < 0) {
      firstLeast = frm->ClientHeight();
    } else if (size == 9) {
      EXPECT_EQ(firstLeast, frm->ClientHeight()) << "the least size follows the smaller font";
    }
  }
}

// Each status-bar text is a whole line of its font inside its panel, and each panel inside the
// bar at the window's bottom, at every font the settings allow and at the least and a tall size.
TEST_F(MainFrmAudit, StatusBarTextsWholeAtEveryFont) {
  UseRoomyWorkArea();
  BuildOnHold();
  frm->Show();
  for (int size = TViewProperties::kMinFontSize; size <= TViewProperties::kMaxFontSize; ++size) {
    SetAuditFontSize(size);
    for (const int height : {1, 1500}) {
      SCOPED_TRACE(testing::Message() << "font " << size << ", height " << height);
      frm->SetClientSize(1, height);
      ui::Panel& bar = *frm->pnBottomBar;
      EXPECT_EQ(frm->ClientHeight(), bar.Top() + bar.Height());
      for (ui::Panel* panel : frm->StatusPanels()) {
        if (!panel->Visible()) continue;
        EXPECT_GE(panel->Top(), 0);
        EXPECT_LE(panel->Top() + panel->Height(), bar.Height()) << panel->Name();
        auto* label = panel->findChild<ui::Label*>(QString(), Qt::FindDirectChildrenOnly);
        if (label == nullptr) continue;
        ui::ImageCanvas canvas(1, 1);
        canvas.SetFont(label->GetFont());
        EXPECT_EQ(size, label->GetFont().Size) << label->Name();
        EXPECT_GE(label->Height(), canvas.TextHeight(label->Caption())) << label->Name();
        EXPECT_GE(label->Top(), 0) << label->Name();
        EXPECT_LE(label->Top() + label->Height(), panel->Height()) << label->Name();
      }
    }
  }
}

// The temperature unit is a degree sign and the Cyrillic capital Es, as the status bar always had.
TEST_F(MainFrmAudit, TemperatureLabelKeepsItsUnit) {
  Build("EnableService");
  const std::string unit = "\u00B0\u0421";
  // The panel is blank until the instrument reports a temperature.
  scanner().Connected = true;
  scanner().DecodeReply(TCmdReply::Temperature(4 * 25));
  const std::string text = frm->lbTemperature->Caption();
  ASSERT_GE(text.size(), unit.size());
  EXPECT_EQ(text.substr(text.size() - unit.size()), unit) << text;
}

}  // namespace
