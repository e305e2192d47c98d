// The kit editor, reached as a user reaches it: the calibration dialog's kit row, the kit list's
// "Edit Cal Kit". Values go to the kit in its units and show as typed; any change enables
// Restore, which brings the built-in values and name back; the database switch stays off
// without a file; a missing file changes nothing; a typed digit opens the keypad holding it;
// a drag of more than ten pixels scrolls one line.
#include "dialogs/calibration/CalKitFrm.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/CalStd.h"
#include "dialogs/ProgramRig.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "ui/Panel.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/DriveListFrm.h"
#include "ui/Edit.h"

namespace {

class KitEditor : public ProgramRig {
 protected:
  void SetUp() override {
    ProgramRig::SetUp();
    RegisterCalibrationDialogs();
  }
  void Keypad(const std::string& text, std::string* shown = nullptr) {
    driver.OnNextModal([this, text, shown](ui::Form& form) {
      auto* keypad = qobject_cast<TDigitalKeyboardFrm*>(&form);
      ASSERT_NE(nullptr, keypad);
      if (shown != nullptr) *shown = keypad->CommonEdit->Text();
      if (!text.empty()) keypad->CommonEdit->SetText(text);
      driver.Key(*keypad->CommonEdit, ui::vk::Return);
    });
  }
  // Calibration dialog -> kit row -> kit list -> "Edit Cal Kit" on the selected kit. Escape
  // closes the editor after the checks, unless the checks are to close it themselves.
  void WithEditor(const std::function<void(TCalKitFrm&)>& checks, bool closedByChecks = false) {
    bool ran = false;
    OnNextDialog("TCalibrationFrm", [&](ui::Form& calibration) {
      driver.OnNextModal([&](ui::Form& list) {
        OnNextDialog("TCalKitFrm", [&](ui::Form& form) {
          ran = true;
          checks(static_cast<TCalKitFrm&>(form));
          if (closedByChecks) {
            EXPECT_FALSE(form.isVisible()) << "the editor stays open";
          } else {
            driver.Key(form, ui::vk::Escape);
          }
        });
        Press("btEditKit", list);
        EXPECT_TRUE(list.Visible()) << "the list comes back after the editor";
        driver.Key(list, ui::vk::Escape);
      });
      Press("pnCalKitValue", calibration);
      Press("btCancel", calibration);
    });
    ClickLeft(TLeftPanel::kCalibration);
    EXPECT_TRUE(ran);
  }
  static void Select(TCalKitFrm& d, int column, int row) { d.sgList->SetCurrent(column, row); }
};

TEST_F(KitEditor, ValuesRestoreDatabaseSwitchAndKeys) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    TCalKit& kit = *CalKitsModule->GetKits().GetSelected();
    const std::string builtInName = kit.Name;
    WithEditor([&](TCalKitFrm& d) {
      const int m = TTouchDialogFrm::Margin();
      const int f = TTouchDialogFrm::FieldHeight();
      EXPECT_EQ(5 * m + 9 * f + 6, d.ClientHeight());
      EXPECT_EQ(4 * TTouchForm::ButtonTextWidth("HHHHHHHHHH") + TTouchForm::ButtonTextWidth(std::string(20, 'H')) + 4 * m,
                d.Width());
      EXPECT_FALSE(d.btRestore->Enabled());
      // Open is standard 1 (column 2): C0 in row 1, offset loss in row 11.
      Select(d, 2, 1);
      Keypad("199.51");
      d.sgListDblClick();
      EXPECT_DOUBLE_EQ(1.9951e-13, kit.GetStandard(1)->GetC(0));
      EXPECT_EQ("199.51", d.sgList->Cell(2, 1));
      EXPECT_TRUE(d.btRestore->Enabled());
      Select(d, 2, 11);
      Keypad("0.7");
      d.sgListDblClick();
      EXPECT_DOUBLE_EQ(7e8, kit.GetStandard(1)->GetOffsetLoss());
      EXPECT_EQ("0.7", d.sgList->Cell(2, 11));
      // A typed digit opens the keypad holding it.
      Select(d, 1, 5);
      std::string shown;
      Keypad("", &shown);
      char32_t key = U'7';
      d.sgList->OnKeyPress(*d.sgList, key);
      EXPECT_EQ("7", shown);
      EXPECT_EQ(0u, key) << "the key is consumed";
      EXPECT_DOUBLE_EQ(7e-12, kit.GetStandard(0)->GetL(0));
      // Use Database Std without a file stays OFF.
      Select(d, 3, 13);
      d.sgListDblClick();
      EXPECT_FALSE(kit.GetStandard(2)->GetUseDatabaseStd());
      EXPECT_NE(std::string::npos, d.sgList->Cell(3, 13).find("OFF"));
      // Restore brings back the built-in values and name.
      kit.SetName("Mine");
      d.RefreshValues();
      driver.Press(*d.btRestore);
      EXPECT_EQ(builtInName, kit.Name);
      EXPECT_TRUE(kit.IsUnchanged());
      EXPECT_FALSE(d.btRestore->Enabled());
      // An 11 pixel drag downwards in the grid scrolls one line.
      d.sgList->SetTopRow(1);
      const int top = d.sgList->TopRow();
      driver.Drag(*d.sgList, 50, 40, 0, 11, 1);
      EXPECT_EQ(top + 1, d.sgList->TopRow());
    });
  }));
}

// The Load's impedance typed in the editor, and the Restore button, move the reference
// impedance of the program with the selected kit's Load.
TEST_F(KitEditor, KitEditorLoadMovesReferenceImpedance) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    TCalKit& kit = *CalKitsModule->GetKits().GetSelected();
    ASSERT_EQ(50.0, CalKitsModule->GetReferenceImpedance());
    WithEditor([&](TCalKitFrm& d) {
      // Load is standard 2 (column 3); its offset impedance is in row 10.
      Select(d, 3, 10);
      Keypad("75");
      d.sgListDblClick();
      EXPECT_DOUBLE_EQ(75.0, kit.GetStandard(2)->GetOffsetZ0());
      EXPECT_DOUBLE_EQ(75.0, CalKitsModule->GetReferenceImpedance());
      driver.Press(*d.btRestore);
      EXPECT_TRUE(kit.IsUnchanged());
      EXPECT_DOUBLE_EQ(50.0, CalKitsModule->GetReferenceImpedance());
    });
  }));
}

// Coefficients too large for their row's unit (a kit file may hold them) show their digits.
// The expected texts are Python's exact decimal quotients, 15 significant digits.
TEST_F(KitEditor, HugeValueTextOfCoefficientsStaysFinite) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    TCalStd& open = *CalKitsModule->GetKits().GetSelected()->GetStandard(1);
    open.SetC(0, 1e308);
    open.SetL(3, -1e308);
    WithEditor([&](TCalKitFrm& d) {
      EXPECT_EQ("1e+323", d.sgList->Cell(2, 1));
      EXPECT_EQ("-1e+350", d.sgList->Cell(2, 8));
    });
  }));
}

// The module's temporary kit goes when the module is unplugged (and a kit of the next module
// may take its index): the editor open on it closes with a message at the next press instead of
// failing at every one, and writes into no other kit.
TEST_F(KitEditor, KitEditorModuleGoneClosesWithAMessage) {
  for (const bool replugged : {false, true}) {
    ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
      driver.Box().ClearLog();
      TCalKits& kits = CalKitsModule->GetKits();
      kits.AddTemporaryKit("Module No1");
      kits.SelectKit(kits.GetCount() - 1);
      int result = ui::mrNone;
      WithEditor([&](TCalKitFrm& d) {
        ASSERT_EQ(" Module No1", d.pnCalKitValue->Caption());
        // Unplugged: the kit goes and the user's kit is selected again.
        kits.RemoveTemporaryKit();
        if (replugged) kits.AddTemporaryKit("Module No2");
        const double c0 = kits.GetItem(kits.GetCount() - 1)->GetStandard(1)->GetC(0);
        Select(d, 2, 1);
        // The editor closes as soon as it sees the kit gone: keys and presses after that reach
        // what lies beneath.
        if (d.isVisible()) driver.Key(*d.sgList, '5');
        if (d.isVisible()) driver.Press(*d.btRestore);
        result = d.ModalResult();
        EXPECT_EQ(c0, kits.GetItem(kits.GetCount() - 1)->GetStandard(1)->GetC(0)) << replugged;
      }, true);
      EXPECT_EQ(ui::mrOk, result) << replugged;
      const std::vector<std::string> shown = driver.Box().Shown();
      ASSERT_EQ(1u, shown.size()) << replugged;
      EXPECT_EQ("Calibration kit removed", shown[0]);
      if (replugged) kits.RemoveTemporaryKit();
    }));
  }
}

// The browser of a standard's Touchstone file proposes that file's name.
TEST_F(KitEditor, KitStandardFileNameIsProposedByTheBrowser) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / "kit_open_std.s1p";
    {
      std::ofstream out(file);
      out << "# MHz S RI R 50\n100 0.5 0\n200 0.5 0\n";
    }
    TCalKit& kit = *CalKitsModule->GetKits().GetSelected();
    kit.GetStandard(1)->SetTouchstoneFile(file.string());
    WithEditor([&](TCalKitFrm& d) {
      std::string proposed;
      driver.OnNextModal([&](ui::Form& browser) {
        proposed = driver.Get<ui::Panel>("pnFileValue", &browser).Caption();
        Press("btCancel", browser);
      });
      Select(d, 2, 12);
      const ui::Rect cell = d.sgList->CellRect(2, 12);
      if (cell.IsEmpty()) d.sgList->SetTopRow(12);
      const ui::Rect shownCell = d.sgList->CellRect(2, 12);
      driver.DoubleClick(*d.sgList, shownCell.Left + 3, shownCell.Top + 3);
      EXPECT_NE(std::string::npos, proposed.find("kit_open_std.s1p")) << proposed;
      EXPECT_EQ(std::string::npos, proposed.find("noname")) << proposed;
      // The other standards have no file: the browser's own proposal.
      driver.OnNextModal([&](ui::Form& browser) {
        proposed = driver.Get<ui::Panel>("pnFileValue", &browser).Caption();
        Press("btCancel", browser);
      });
      Select(d, 1, 12);
      const ui::Rect first = d.sgList->CellRect(1, 12);
      driver.DoubleClick(*d.sgList, first.Left + 3, first.Top + 3);
      EXPECT_NE(std::string::npos, proposed.find("noname")) << proposed;
    });
    kit.Restore();
  }));
}

// A standard's Touchstone file picked in the browser by its name as it lies, a name without an
// extension ("thru", a file of measured data the user keeps so): the file picked is the one read
// and the one the kit names, or the standard keeps its file; never a name read as another
// ("thru.s2p", not there), which leaves the standard naming a file it has no data from.
TEST_F(KitEditor, AStandardsFilePickedWithoutExtensionIsTheFileRead) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    TCalKit& kit = *CalKitsModule->GetKits().GetSelected();
    TCalStd& standard = *kit.GetStandard(1);
    const std::string before = standard.GetTouchstoneFile();
    std::string picked;
    WithEditor([&](TCalKitFrm& d) {
      driver.OnNextModal([&](ui::Form& form) {
        auto& browser = dynamic_cast<TDriveListFrm&>(form);
        picked = (std::filesystem::path(browser.Folder) / "thru").string();
        std::ofstream out(picked);
        out << "# MHz S RI R 50\n";
        for (const double f : {0.1, 1.0, 10.0, 100.0, 1000.0, 10000.0, 20000.0, 50000.0})
          out << f << " 0.5 0 0 0 0 0 0.5 0\n";
        out.close();
        driver.OnNextModal([&](ui::Form& keyboard) {
          auto& edit = driver.Get<ui::Edit>("CommonEdit", &keyboard);
          driver.TypeOver(edit, "thru");
          driver.Key(edit, ui::vk::Return);
        });
        Press("pnFileValue", browser);
        Press("btOk", browser);
      });
      Select(d, 2, 12);
      if (d.sgList->CellRect(2, 12).IsEmpty()) d.sgList->SetTopRow(12);
      const ui::Rect cell = d.sgList->CellRect(2, 12);
      driver.DoubleClick(*d.sgList, cell.Left + 3, cell.Top + 3);
    });
    // Taken, it is the file named and read; else the standard keeps its file (as the fixture rows
    // do with a bare name whose ".s2p" is not there), said or not.
    if (standard.GetTouchstoneFile() != before) {
      EXPECT_EQ(picked, standard.GetTouchstoneFile());
      EXPECT_GE(standard.TouchstoneData.GetCount(), 2) << "the standard names a file it read no data from";
    }
    std::error_code ec;
    std::filesystem::remove(picked, ec);
    kit.Restore();
  }));
}

}  // namespace
