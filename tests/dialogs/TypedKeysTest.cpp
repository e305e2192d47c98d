// Keys typed at a person's pace while windows change in the running program: they reach the
// window that opens in the order typed, and the grids of the table editors keep them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/ProgramRig.h"
#include "dialogs/calibration/CalibrationDialogs.h"

namespace fs = std::filesystem;

namespace {

using Stroke = ui::TestDriver::KeyStroke;

class TypedKeys : public ProgramRig {
 protected:
  // Types the keys at 5 ms a key into whatever holds the keyboard, with the editor up, and
  // waits until the last key is handled and the editor is the window on top again. The window
  // that the first key opens (a keypad, the keyboard) runs unscripted: the keys alone act in
  // it. Gives the text that window held as it opened: its first key.
  std::string TypeIntoEditor(ui::Form& editor, const std::vector<Stroke>& keys) {
    std::string firstKey = "<nothing opened>";
    driver.OnNextModal([&](ui::Form& opened) {
      if (auto* edit = driver.Find<ui::Edit>("CommonEdit", &opened)) firstKey = edit->Text();
    });
    driver.TypeAhead(keys);
    EXPECT_TRUE(WaitFor([&] { return driver.TypingDone() && QApplication::activeModalWidget() == &editor; }))
        << "the editor did not come back on top";
    driver.ClearModalActions();
    return firstKey;
  }
};

std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Digits and Enter typed into a table editor that has just opened, before the window system has
// given it the keyboard: the first digit opens the keypad, the others and Enter follow it there,
// and the value lands in the first cell; the editor stays open. Then a name and two Enters into
// Save State: the keyboard takes the name, the first Enter closes it, the second the browser,
// and the state is saved under that name.
TEST_F(TypedKeys, KeysAcrossWindowChangeKeepOrder) {
  struct TCase {
    const char* dialogClass;
    const char* typed;
    const char* shown;  // the first value cell afterwards
    int argument = -1;  // the factory's (the kit's number)
  };
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    RegisterCalibrationDialogs();
    for (const TCase c : {TCase{"TLimitEditFrm", "1500\r", "1500.0 MHz"}, TCase{"TRippleEditFrm", "2345\r", "2345.0 MHz"},
                          TCase{"TSegmentListFrm", "2345\r", "2.345 GHz"}, TCase{"TCalKitFrm", "-2.5\r", "-2.5", 0}}) {
      SCOPED_TRACE(c.dialogClass);
      OnNextDialog(c.dialogClass, [&](ui::Form& form) {
        auto& grid = Get<TEmiStringGrid>("sgList", form);
        const std::string typed = c.typed;
        EXPECT_EQ(typed.substr(0, 1), TypeIntoEditor(form, ui::TestDriver::Strokes(typed)));
        EXPECT_TRUE(form.Visible()) << "Enter went to the editor";
        EXPECT_EQ(c.shown, grid.Cell(1, 1));
        form.SetModalResult(ui::mrOk);
      });
      MainFrm->OpenDialog(*MainFrm, c.dialogClass, true, c.argument);
    }
    const fs::path folder(platform::Paths::folder("State"));
    const auto stateFiles = [&] {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    };
    std::vector<std::string> expected = stateFiles();
    expected.push_back("Keyed25.cfg");
    std::sort(expected.begin(), expected.end());
    OnNextDialog("TSaveRecallFrm", [&](ui::Form& files) {
      OnNextDialog("TDriveListFrm", [&](ui::Form& browser) {
        // The keyboard opens on the press; the name, its Ok and the browser's Ok are typed.
        driver.OnNextModal([&](ui::Form&) { driver.TypeAhead(ui::TestDriver::Strokes("Keyed25\r\r")); });
        Press("pnFileValue", browser);
      });
      Press("btSaveState", files);
      EXPECT_TRUE(WaitFor([&] { return driver.TypingDone() && QApplication::activeModalWidget() == &files; }));
      EXPECT_EQ(0u, driver.PendingModalActions());
      Press("btOk", files);
    });
    ClickLeft(TLeftPanel::kFiles);
    // The one file written has the whole name typed.
    EXPECT_EQ(expected, stateFiles());
  }));
}

// After the editor's own file browser closes, by a key or a button, and after Tab and Shift+Tab
// in the grid, a typed digit opens the keypad with it and Enter applies there: the grid still
// holds the keys, and the editor stays open.
TEST_F(TypedKeys, TableEditorKeepsKeysAfterBrowserAndTab) {
  enum class TWay { BrowserEscape, BrowserCancel, BrowserOk, Tab, BackTab };
  struct TCase {
    const char* dialogClass;
    int argument;
    TWay way;
  };
  const std::vector<TCase> cases = {
      {"TLimitEditFrm", -1, TWay::BrowserEscape}, {"TLimitEditFrm", -1, TWay::BrowserCancel},
      {"TLimitEditFrm", -1, TWay::BrowserOk},     {"TLimitEditFrm", -1, TWay::Tab},
      {"TLimitEditFrm", -1, TWay::BackTab},       {"TRippleEditFrm", -1, TWay::BrowserEscape},
      {"TRippleEditFrm", -1, TWay::BrowserOk},    {"TRippleEditFrm", -1, TWay::Tab},
      {"TRippleEditFrm", -1, TWay::BackTab},      {"TSegmentListFrm", -1, TWay::BrowserEscape},
      {"TSegmentListFrm", -1, TWay::BrowserCancel}, {"TSegmentListFrm", -1, TWay::BrowserOk},
      {"TSegmentListFrm", -1, TWay::Tab},         {"TSegmentListFrm", -1, TWay::BackTab},
      {"TCableEditFrm", -1, TWay::Tab},           {"TCableEditFrm", -1, TWay::BackTab},
      {"TCalKitFrm", 0, TWay::BrowserEscape},     {"TCalKitFrm", 0, TWay::BrowserCancel},
      {"TCalKitFrm", 0, TWay::Tab},               {"TCalKitFrm", 0, TWay::BackTab},
  };
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    RegisterCalibrationDialogs();
    for (size_t i = 0; i < cases.size(); ++i) {
      const TCase& c = cases[i];
      SCOPED_TRACE(std::string(c.dialogClass) + " way " + std::to_string(static_cast<int>(c.way)));
      const bool kit = std::string(c.dialogClass) == "TCalKitFrm";
      OnNextDialog(c.dialogClass, [&](ui::Form& form) {
        auto& grid = Get<TEmiStringGrid>("sgList", form);
        std::vector<Stroke> before;
        if (c.way == TWay::Tab) before = {Stroke{ui::vk::Tab, 0}};
        if (c.way == TWay::BackTab) before = {Stroke{ui::vk::Tab, ui::ssShift}};
        if (c.way == TWay::BrowserEscape || c.way == TWay::BrowserCancel || c.way == TWay::BrowserOk) {
          OnNextDialog("TDriveListFrm", [&](ui::Form& browser) {
            if (c.way == TWay::BrowserEscape) {
              driver.TypeAhead(ui::TestDriver::Strokes("\x1b"));
            } else {
              Press(c.way == TWay::BrowserOk ? "btOk" : "btCancel", browser);
            }
          });
          if (kit) {
            // The Touchstone row of the first standard opens the browser; the row above takes
            // a number.
            const int row = grid.RowCount() - 2;
            grid.SetTopRow(row - 3);
            const ui::Rect cell = grid.CellRect(1, row);
            driver.DoubleClick(grid, cell.Left + 3, cell.Top + 3);
            before = {Stroke{ui::vk::Up, 0}};
          } else {
            // The press opens the browser; the button comes up while the browser is there.
            Press(c.way == TWay::BrowserEscape ? "btRecall" : "btSave", form);
          }
          ASSERT_EQ(0u, driver.PendingModalActions()) << "no browser";
          ASSERT_TRUE(form.Visible());
        }
        EXPECT_EQ("7", TypeIntoEditor(form, before + ui::TestDriver::Strokes("7\r")));
        EXPECT_TRUE(form.Visible()) << "Enter closed the editor";
        form.SetModalResult(ui::mrOk);
      });
      MainFrm->OpenDialog(*MainFrm, c.dialogClass, true, c.argument);
    }
  }));
}

// A digit typed on the name column of the cable list opens the name keyboard with the digit as
// its first key: the typed name replaces the old one whole. A digit on the type column of the
// limit table, which a list edits, opens nothing.
TEST_F(TypedKeys, CableNameTakesTypedDigit) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_GE(ScannerModule->CableStds.Count(), 3);
    OnNextDialog("TCableEditFrm", [&](ui::Form& form) {
      auto& grid = Get<TEmiStringGrid>("sgList", form);
      const ui::Rect cell = grid.CellRect(1, 3);
      driver.Click(grid, cell.Left + 3, cell.Top + 3);
      ASSERT_EQ(3, grid.Row());
      EXPECT_EQ("2", TypeIntoEditor(form, ui::TestDriver::Strokes("25m\r")));
      EXPECT_EQ("25m", ScannerModule->CableStds[2].GetName());
      EXPECT_EQ("25m", grid.Cell(1, 3));
      Press("btCancel", form);
    });
    MainFrm->OpenDialog(*MainFrm, "TCableEditFrm", true);

    OnNextDialog("TLimitEditFrm", [&](ui::Form& form) {
      auto& grid = Get<TEmiStringGrid>("sgList", form);
      driver.Click(Get("btAdd", form));
      const int typeColumn = grid.ColCount() - 1;
      const ui::Rect cell = grid.CellRect(typeColumn, 1);
      driver.Click(grid, cell.Left + 3, cell.Top + 3);
      const std::string before = grid.Cell(typeColumn, 1);
      EXPECT_EQ("<nothing opened>", TypeIntoEditor(form, ui::TestDriver::Strokes("3")));
      EXPECT_EQ(before, grid.Cell(typeColumn, 1));
      Press("btOk", form);
    });
    MainFrm->OpenDialog(*MainFrm, "TLimitEditFrm", true);
  }));
}

}  // namespace
