// The cable list editor reached from the DTF Settings dialog's Cable row: the layout, the row
// of the cable in use, Add and Delete around "User Defined", the values it keeps inside the
// settings' ranges, the keyboard for names, the ways it closes, and tables that change while
// its keypad is open.
#include "dialogs/traces/CableEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ChannelDialogRig.h"
#include "base/MemIniFile.h"
#include "common/FileBytes.h"
#include "dialogs/traces/DtfSettingsDialog.h"
#include "dialogs/traces/TraceDialogs.h"
#include "instrument/ScannerModule.h"
#include "platform/Paths.h"
#include "ui/MessageBox.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/DriveListFrm.h"
#include "widgets/RightPanel.h"
#include "widgets/VirtualKeyboardFrm.h"

namespace {

class CableEditor : public ChannelDialogRig {
 protected:
  void StartCables() {
    Start();
    RegisterTraceDialogs();
  }
  TCableStds& Cables() { return ScannerModule->CableStds; }
  // The DTF dialog opens the editor from its Cable row; checks run in the editor, which they
  // close themselves (or Ok closes it afterwards).
  void WithEditor(const std::function<void(TCableEditFrm&)>& checks, int* result = nullptr) {
    bool ran = false;
    driver.OnNextModal([&](ui::Form& form) {
      auto& dtf = dynamic_cast<TDTFSettingsFrm&>(form);
      driver.OnNextModal([&](ui::Form& inner) {
        auto* editor = dynamic_cast<TCableEditFrm*>(&inner);
        ASSERT_NE(nullptr, editor);
        checks(*editor);
        ran = true;
        if (inner.ModalResult() == 0) driver.Press(*editor->btApply);
      });
      driver.Press(*dtf.pnCable);
      if (result) *result = 0;
      driver.Press(*dtf.btOk);
    });
    frm->RightPanelClick(TRightPanel::kDtfSettings);
    EXPECT_TRUE(ran);
  }
  void Keypad(const std::string& text, const std::function<void()>& meanwhile = {}) {
    driver.OnNextModal([this, text, meanwhile](ui::Form& form) {
      auto& keypad = dynamic_cast<TDigitalKeyboardFrm&>(form);
      if (meanwhile) meanwhile();
      keypad.CommonEdit->SetText(text);
      driver.Key(*keypad.CommonEdit, ui::vk::Return);
      // A value its row cannot take is refused and the keypad stays: the user leaves it.
      if (keypad.ModalResult() == ui::mrNone && keypad.isVisible()) driver.Key(*keypad.CommonEdit, ui::vk::Escape);
    });
  }
  // The browser's answer: the name typed on its keyboard, then Ok.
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
  static std::filesystem::path CableFolder() { return std::filesystem::path(platform::Paths::dataRoot()) / "Cable"; }
  void EditCell(TCableEditFrm& e, int column, int row) {
    e.sgList->SetCurrent(column, row);
    const ui::Rect cell = e.sgList->CellRect(column, row);
    ASSERT_FALSE(cell.IsEmpty());
    driver.DoubleClick(*e.sgList, cell.Left + 3, cell.Top + 3);
  }
};

TEST_F(CableEditor, OpensOnTheCableInUseWithItsLayout) {
  StartCables();
  ASSERT_GE(Cables().Count(), 5);
  ScannerModule->SelectCableStd(3);
  WithEditor([&](TCableEditFrm& e) {
    EXPECT_EQ(366, e.Width());
    EXPECT_EQ(243, e.Height());
    EXPECT_EQ(ui::Rect(6, 38, 348, 173), e.sgList->BoundsRect());
    EXPECT_EQ(ui::Rect(6, 179, 6 + 114, 205), e.btAdd->BoundsRect());
    EXPECT_EQ(ui::Rect(246, 211, 360, 237), e.btCancel->BoundsRect());
    EXPECT_EQ(4, e.sgList->Row());
    EXPECT_EQ(Cables().Count() + 1, e.sgList->RowCount());
    EXPECT_EQ("User Defined", e.sgList->Cell(1, 1));
    EXPECT_EQ("Cable Name", e.sgList->Cell(1, 0));
    EXPECT_EQ(Cables()[3].GetName(), e.sgList->Cell(1, 4));
  });
}

TEST_F(CableEditor, AddAndDeleteKeepUserDefinedFirst) {
  StartCables();
  const int count = Cables().Count();
  WithEditor([&](TCableEditFrm& e) {
    // Add on row 3 inserts there and selects it.
    const std::string third = Cables()[2].GetName();
    e.sgList->SetRow(3);
    driver.Press(*e.btAdd);
    EXPECT_EQ(count + 1, Cables().Count());
    EXPECT_EQ("New cable", Cables()[2].GetName());
    EXPECT_EQ(third, Cables()[3].GetName());
    EXPECT_EQ(1.0, Cables()[2].Velocity);
    EXPECT_EQ(0.0, Cables()[2].Loss);
    EXPECT_EQ(1000.0, Cables()[2].Frequency);
    EXPECT_EQ(3, e.sgList->Row());
    EXPECT_EQ(2, ScannerModule->GetCableStdIndex());
    // Row 1: Delete does nothing, Add inserts after "User Defined".
    e.sgList->SetRow(1);
    driver.Press(*e.btDel);
    EXPECT_EQ(count + 1, Cables().Count());
    EXPECT_EQ("User Defined", Cables()[0].GetName());
    e.sgList->SetRow(1);
    driver.Press(*e.btAdd);
    EXPECT_EQ(count + 2, Cables().Count());
    EXPECT_EQ("User Defined", Cables()[0].GetName());
    EXPECT_EQ("New cable", Cables()[1].GetName());
    EXPECT_EQ(2, e.sgList->Row());
    // Delete on the last row selects the new last row.
    e.sgList->SetRow(Cables().Count());
    driver.Press(*e.btDel);
    EXPECT_EQ(count + 1, Cables().Count());
    EXPECT_EQ(Cables().Count(), e.sgList->Row());
    EXPECT_EQ(Cables().Count() + 1, e.sgList->RowCount());
  });
}

TEST_F(CableEditor, TypedValuesStayInsideTheSettingsRanges) {
  StartCables();
  WithEditor([&](TCableEditFrm& e) {
    struct Case {
      int column;
      const char* typed;
      double TCableStd::*field;
      double stored;
      const char* shown;
    };
    const Case cases[] = {
        // Values outside the settings' ranges are refused: the cell keeps what it held.
        {2, "0.7", &TCableStd::Velocity, 0.7, "0.7"},
        {2, "0", &TCableStd::Velocity, 0.7, "0.7"},
        {2, "1.5", &TCableStd::Velocity, 0.7, "0.7"},
        {2, "-1", &TCableStd::Velocity, 0.7, "0.7"},
        {2, "1e300", &TCableStd::Velocity, 0.7, "0.7"},
        {2, "0.66", &TCableStd::Velocity, 0.66, "0.66"},
        {3, "0.25", &TCableStd::Loss, 0.25, "0.25 dB/m"},
        {3, "2000", &TCableStd::Loss, 0.25, "0.25 dB/m"},
        {3, "-1", &TCableStd::Loss, 0.25, "0.25 dB/m"},
        {3, "0.5", &TCableStd::Loss, 0.5, "0.5 dB/m"},
        {4, "0", &TCableStd::Frequency, 0, "0 Hz"},
        // Typed in the unit the cell shows: Hz behind "0 Hz" and "-5 Hz".
        {4, "-5", &TCableStd::Frequency, -5e-6, "-5 Hz"},
        {4, "2000", &TCableStd::Frequency, 0.002, "2 kHz"},
    };
    for (const Case& c : cases) {
      Keypad(c.typed);
      EditCell(e, c.column, 3);
      EXPECT_DOUBLE_EQ(c.stored, Cables()[2].*c.field) << c.column << " " << c.typed;
      EXPECT_EQ(c.shown, e.sgList->Cell(c.column, 3)) << c.column << " " << c.typed;
      EXPECT_EQ(2, ScannerModule->GetCableStdIndex());
    }
    EXPECT_DOUBLE_EQ(0.66, ScannerModule->VelocityFactor);
    EXPECT_DOUBLE_EQ(0.5, ScannerModule->CableLoss);
  });
}

TEST_F(CableEditor, NamesComeFromTheKeyboardCutToTheField) {
  StartCables();
  Look().SetUseDigitalPanel(false);
  WithEditor([&](TCableEditFrm& e) {
    // (A name with a line break is refused by the keyboard: ValuesNeverBreakALine.)
    const std::string cases[] = {std::string(200, 'x'), std::string(38, 'y') + "\xF0\x9F\x98\x80", ""};
    for (const std::string& typed : cases) {
      driver.OnNextModal([this, typed](ui::Form& form) {
        auto& keyboard = dynamic_cast<TVirtualKeyboardFrm&>(form);
        keyboard.CommonEdit->SetText(typed);
        driver.Press(*keyboard.btApply);
      });
      EditCell(e, 1, 4);
      EXPECT_EQ(TCableStd::FitName(typed), Cables()[3].GetName());
      EXPECT_EQ(Cables()[3].GetName(), e.sgList->Cell(1, 4));
      EXPECT_EQ(3, ScannerModule->GetCableStdIndex());
    }
    EXPECT_EQ(std::string(39, 'x'), TCableStd::FitName(std::string(200, 'x')));
    EXPECT_EQ(std::string(38, 'y'), TCableStd::FitName(cases[1]));
  });
}

TEST_F(CableEditor, CancelKeepsEditsEnterAppliesEscapeCancels) {
  StartCables();
  ScannerModule->SelectCableStd(1);
  int result = -1;
  WithEditor([&](TCableEditFrm& e) {
    Keypad("0.5");
    EditCell(e, 2, 4);
    EXPECT_EQ(0.5, Cables()[3].Velocity);
    e.sgList->SetRow(2);
    driver.Press(*e.btCancel);
    EXPECT_EQ(ui::mrCancel, e.ModalResult());
  }, &result);
  EXPECT_EQ(0.5, Cables()[3].Velocity);
  EXPECT_EQ(3, ScannerModule->GetCableStdIndex());
  EXPECT_EQ(0.5, ScannerModule->VelocityFactor);

  WithEditor([&](TCableEditFrm& e) {
    e.sgList->SetRow(6);
    driver.Key(e, ui::vk::Return);
    EXPECT_EQ(ui::mrOk, e.ModalResult());
  });
  EXPECT_EQ(5, ScannerModule->GetCableStdIndex());

  WithEditor([&](TCableEditFrm& e) {
    e.sgList->SetRow(2);
    driver.Key(e, ui::vk::Escape);
    EXPECT_EQ(ui::mrCancel, e.ModalResult());
  });
  EXPECT_EQ(5, ScannerModule->GetCableStdIndex());
}

TEST_F(CableEditor, CablesDeletedWhileTheKeypadIsOpenWriteNothingElse) {
  StartCables();
  WithEditor([&](TCableEditFrm& e) {
    // The last cable's row is edited; automation deletes that cable meanwhile.
    const int last = Cables().Count() - 1;
    const TCableStds before = [&] {
      TCableStds copy = Cables();
      copy.Delete(last);
      return copy;
    }();
    Keypad("0.5", [&] { Cables().Delete(last); });
    EditCell(e, 2, last + 1);
    EXPECT_EQ(before, Cables());
    // The whole table emptied under the keyboard.
    Look().SetUseDigitalPanel(false);
    driver.OnNextModal([this](ui::Form& form) {
      auto& keyboard = dynamic_cast<TVirtualKeyboardFrm&>(form);
      Cables().Clear();
      keyboard.CommonEdit->SetText("gone");
      driver.Press(*keyboard.btApply);
    });
    EditCell(e, 1, 2);
    EXPECT_EQ(0, Cables().Count());
    EXPECT_EQ(2, e.sgList->RowCount());
    driver.Press(*e.btDel);
    driver.Press(*e.btApply);
  });
}

// A list loaded by automation while the keypad or the keyboard is open puts other cables on the
// rows: Ok changes none of them.
TEST_F(CableEditor, KeypadTargetGoneWhenANewListIsLoaded) {
  StartCables();
  const TCableStds original = Cables();
  ASSERT_GT(original.Count(), 4);
  Cables().Delete(1);
  std::filesystem::create_directories(CableFolder());
  const std::string other = (CableFolder() / "other.cbl").string();
  ScannerModule->SaveCableList(other);
  Cables() = original;
  WithEditor([&](TCableEditFrm& e) {
    TCableStds loaded;
    const auto load = [&] {
      ScannerModule->LoadCableList(other);
      loaded = Cables();
    };
    Keypad("0.5", load);
    EditCell(e, 2, 3);
    EXPECT_EQ(loaded, Cables());
    Cables() = original;
    e.RefreshGrid();
    Look().SetUseDigitalPanel(false);
    driver.OnNextModal([&](ui::Form& form) {
      auto& keyboard = dynamic_cast<TVirtualKeyboardFrm&>(form);
      load();
      keyboard.CommonEdit->SetText("renamed");
      driver.Press(*keyboard.btApply);
    });
    EditCell(e, 1, 3);
    EXPECT_EQ(loaded, Cables());
    // Nothing loaded meanwhile: the entry takes the name.
    driver.OnNextModal([&](ui::Form& form) {
      auto& keyboard = dynamic_cast<TVirtualKeyboardFrm&>(form);
      keyboard.CommonEdit->SetText("renamed");
      driver.Press(*keyboard.btApply);
    });
    EditCell(e, 1, 3);
    EXPECT_EQ("renamed", Cables()[2].GetName());
  });
}

TEST_F(CableEditor, SavedListsRestoreWholeAndBadFilesChangeNothing) {
  StartCables();
  WithEditor([&](TCableEditFrm& e) {
    e.sgList->SetRow(2);
    driver.Press(*e.btAdd);
    Cables()[0].Velocity = 0.7;
    const TCableStds saved = Cables();
    AnswerBrowser("mine");
    driver.Press(*e.btSave);
    ASSERT_TRUE(std::filesystem::exists(CableFolder() / "mine.cbl"));
    EXPECT_TRUE(e.Visible());
    // Restoring replaces every entry, the built-in ones too.
    Cables().Delete(3);
    Cables()[1].SetName("changed");
    AnswerBrowser("mine.cbl");
    driver.Press(*e.btRecall);
    EXPECT_EQ(saved, Cables());
    EXPECT_EQ(saved.Count() + 1, e.sgList->RowCount());

    std::mt19937 random(7);
    std::string noise(600, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    const std::string whole = testenv::ReadBytes(CableFolder() / "mine.cbl");
    struct Case {
      const char* name;
      std::string bytes;
    };
    const Case cases[] = {{"noise.cbl", noise}, {"cut.cbl", whole.substr(0, whole.size() / 2)}};
    for (const Case& c : cases) {
      testenv::WriteBytes(CableFolder() / c.name, c.bytes);
      const TCableStds before = Cables();
      driver.Box().ClearLog();
      AnswerBrowser(c.name);
      driver.Press(*e.btRecall);
      EXPECT_TRUE(e.Visible()) << c.name;
      if (!driver.Box().Shown().empty()) {
        EXPECT_EQ(1u, driver.Box().Shown().size()) << c.name;
        EXPECT_EQ(before, Cables()) << c.name;
      }
      ASSERT_GE(Cables().Count(), 1) << c.name;
      for (const TCableStd& cable : Cables()) {
        EXPECT_GE(cable.Velocity, TCableStd::MinVelocity) << c.name;
        EXPECT_LE(cable.Loss, TCableStd::MaxLoss) << c.name;
      }
      EXPECT_EQ(Cables().Count() + 1, e.sgList->RowCount()) << c.name;
    }
  });
}

// A frequency held in MHz beyond what Hz can hold is shown in GHz, not as an infinity.
TEST_F(CableEditor, HugeValueTextOfTheFrequencyStaysFinite) {
  StartCables();
  ASSERT_GE(Cables().Count(), 3);
  Cables()[1].Frequency = 1e308;
  Cables()[2].Frequency = -1e308;
  WithEditor([&](TCableEditFrm& e) {
    EXPECT_EQ("1E305 GHz", e.sgList->Cell(4, 2));
    EXPECT_EQ("-1E305 GHz", e.sgList->Cell(4, 3));
    EXPECT_EQ("1 GHz", e.sgList->Cell(4, 1));
  });
}

// A list picked in the window's browser is taken wherever it lies, through the user's links too.
// The state names it so that the state's own load finds it: below the data root (through a link
// there, which a load that is not a client's follows); one outside is looked for in the cable
// folder, as every name a state gives outside the data root is. A state whose list is not found
// keeps its own choice of cable for when the list is back, and meanwhile selects no cable of
// another list.
TEST_F(CableEditor, OwnFileWindowsPickCableListNameHasOnePlace) {
  namespace fs = std::filesystem;
  StartCables();
  const fs::path root = platform::Paths::dataRoot();
  const fs::path outside = root.parent_path() / "cable-pick-outside-the-data-root";
  struct Case {
    const char* name;
    std::vector<std::string> folders;  // the browser's rows entered from the cable folder
    fs::path file;                     // as the browser reaches it
    bool stateFinds;                   // the state's own load finds the list
    fs::path link = {};                // made a link to the list outside the data root
  };
  const std::vector<Case> cases = {
      {"a folder of the data root", {"..", "sub"}, root / "sub" / "mine.cbl", true},
      {"the cable folder", {}, root / "Cable" / "mine.cbl", true},
      {"outside the data root", {"..", "..", outside.filename().string()}, outside / "mine.cbl", false},
      {"a link in the cable folder to a list outside", {}, root / "Cable" / "mine.cbl", true,
       root / "Cable" / "mine.cbl"},
      {"a folder of the data root that is a link outside", {"..", "sub"}, root / "sub" / "mine.cbl", true,
       root / "sub"},
  };
  const std::string list =
      "[CableList]\nCableCount=3\nCableName0=User Defined\nVelocity0=1\nCableLoss0=0\n"
      "CableName1=First\nVelocity1=0.5\nCableLoss1=0\nCableName2=Odd\nVelocity2=0.6\nCableLoss2=0\n";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::error_code ec;
    fs::remove_all(root / "sub", ec);
    fs::remove_all(outside, ec);
    fs::remove(root / "Cable" / "mine.cbl", ec);
    if (k.link.empty()) {
      fs::create_directories(k.file.parent_path());
      testenv::WriteBytes(k.file, list);
    } else {
      // The list lies outside; the link to it (or to its folder) below the data root.
      fs::create_directories(outside);
      testenv::WriteBytes(outside / "mine.cbl", list);
      fs::create_directories(k.link.parent_path());
      fs::create_symlink(k.link == k.file ? outside / "mine.cbl" : outside, k.link);
    }
    ScannerModule->Preset();
    const TCableStds before = Cables();
    driver.Box().ClearLog();
    WithEditor([&](TCableEditFrm& e) {
      driver.OnNextModal([&](ui::Form& form) {
        auto& browser = dynamic_cast<TDriveListFrm&>(form);
        for (const std::string& folder : k.folders) {
          const auto at = std::find(browser.Folders.begin(), browser.Folders.end(), folder);
          ASSERT_NE(at, browser.Folders.end()) << folder;
          const int row = static_cast<int>(at - browser.Folders.begin());
          browser.sgList->SetRow(row);
          const ui::Rect cell = browser.sgList->CellRect(0, row);
          ASSERT_FALSE(cell.IsEmpty()) << folder;
          driver.DoubleClick(*browser.sgList, cell.Left + 3, cell.Top + 3);
        }
        ASSERT_EQ(k.file.parent_path().lexically_normal(), fs::path(browser.Folder).lexically_normal());
        driver.OnNextModal([this](ui::Form& keyboard) {
          auto& edit = driver.Get<ui::Edit>("CommonEdit", &keyboard);
          driver.TypeOver(edit, "mine.cbl");
          driver.Key(edit, ui::vk::Return);
        });
        driver.Press(driver.Get("pnFileValue", &browser));
        driver.Press(driver.Get("btOk", &browser));
      });
      driver.Press(*e.btRecall);
    });
    EXPECT_TRUE(driver.Box().Shown().empty()) << driver.Box().Shown()[0];
    ASSERT_EQ("Odd", Cables()[2].GetName());
    if (!k.stateFinds) {
      // Taken where it lies, and written there.
      EXPECT_EQ(k.file.string(), ScannerModule->CableListFile);
      ScannerModule->SetCableLoss(0.5);
      TMemIniFile state;
      EXPECT_TRUE(ScannerModule->SaveState(state).ok);
      EXPECT_EQ(k.file.string(), state.ReadString("ScannerModule", "CableListFile", ""));
      EXPECT_NE(std::string::npos, testenv::ReadBytes(k.file).find("CableLoss0=0.5"));
      continue;
    }
    ScannerModule->SelectCableStd(2);
    TMemIniFile state;
    ScannerModule->SaveState(state);
    EXPECT_EQ(k.file.lexically_relative(root).string(), state.ReadString("ScannerModule", "CableListFile", ""));
    // The state's own load finds the list, as a start does with its autosave.
    std::vector<std::string> notes;
    ScannerModule->Note = [&](const TReason& r) { notes.push_back(r.English); };
    ScannerModule->Preset();
    ScannerModule->LoadState(state);
    EXPECT_TRUE(notes.empty()) << notes[0];
    EXPECT_EQ(k.file.string(), ScannerModule->CableListFile);
    EXPECT_EQ("Odd", Cables()[ScannerModule->GetCableStdIndex()].GetName());
    if (!k.link.empty()) {
      // The user's own link is written through, to its target, and stays a link.
      ScannerModule->SetCableLoss(0.5);
      TMemIniFile written;
      EXPECT_TRUE(ScannerModule->SaveState(written).ok);
      EXPECT_TRUE(fs::is_symlink(k.link));
      EXPECT_NE(std::string::npos, testenv::ReadBytes(outside / "mine.cbl").find("CableLoss0=0.5"));
    }
    // The list gone: no cable of the table in use is taken for the state's, and a state saved
    // meanwhile names the list and its cable again.
    fs::remove(k.file);
    ScannerModule->Preset();
    Cables() = before;
    notes.clear();
    ScannerModule->LoadState(state);
    EXPECT_EQ(1u, notes.size());
    EXPECT_EQ(0, ScannerModule->GetCableStdIndex());
    TMemIniFile again;
    ScannerModule->SaveState(again);
    EXPECT_EQ(k.file.lexically_relative(root).string(), again.ReadString("ScannerModule", "CableListFile", ""));
    EXPECT_EQ(2, again.ReadInteger("ScannerModule", "CableStdIndex", -1));
    ScannerModule->Note = nullptr;
  }
  std::error_code ec;
  fs::remove_all(root / "sub", ec);
  fs::remove_all(outside, ec);
  fs::remove(root / "Cable" / "mine.cbl", ec);
}


// A hand-written list whose entries carry a name longer than an entry holds, a velocity outside
// the allowed range, spellings of their own and keys of the user's: Delete and Add in the
// editor, above those entries, and a state save. Each entry keeps its lines, whatever its number
// now: only the number in each of its keys changes (its own keys go with it), a deleted entry's
// lines go, a new entry's lines follow the entry before it, comments stay where they were.
TEST_F(CableEditor, RewriteKeepsEachEntryWithItsLines) {
  namespace fs = std::filesystem;
  StartCables();
  const std::string longName(60, 'L');
  const std::string br = "\r\n";
  // Each entry's lines, '#' standing for its number; -1 and -2 are the comments above entries 1
  // and 3, -3 a new entry.
  const std::vector<std::vector<std::string>> entries = {
      {"CableName#=User Defined", "Velocity#=1", "CableLoss#=0", "Frequency#=1000"},
      {"CableName#=Short one", "Velocity#=0.66", "CableLoss#=0.2", "Frequency#=1000"},
      {"CableName#=" + longName, "Velocity#=1.7", "CableLoss#=-5", "Frequency#=1000", "owner#=lab"},
      {"CableName# = Spare", "  Velocity#=0.6590", "CableLoss#=1.574", "Frequency#=1e3"},
      {"CableName#=Last", "Velocity#=0.5", "CableLoss#=0.1", "Frequency#=2000", "Bench#=3"},
  };
  const std::vector<std::string> added = {"CableName#=New cable", "Velocity#=1", "CableLoss#=0", "Frequency#=1000"};
  const std::string comments[] = {"; bench 3 only", "; the spare"};
  constexpr int kBench = -1, kSpare = -2, kNew = -3;
  // The list of these lines in this order, the entries numbered as they come.
  const auto list = [&](const std::vector<int>& order) {
    const auto count = std::count_if(order.begin(), order.end(), [](int k) { return k >= 0 || k == kNew; });
    std::string text = "; the lab's cables" + br + "[CableList]" + br + "Version=1" + br + "CableCount=" +
                       std::to_string(count) + br;
    int n = 0;
    for (const int k : order) {
      if (k == kBench || k == kSpare) {
        text += comments[k == kBench ? 0 : 1] + br;
        continue;
      }
      for (std::string line : k == kNew ? added : entries[static_cast<size_t>(k)]) {
        line.replace(line.find('#'), 1, std::to_string(n));
        text += line + br;
      }
      ++n;
    }
    return text + br + "[Other]" + br + "Kept=yes" + br;
  };
  struct Step {
    bool add;  // Add, else Delete
    int row;   // the row selected first (the entry's number + 1)
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<int> order;  // the lines of the list written; empty: written whole
    std::string after = {};  // a line of the user's after the last entry's
  };
  const std::vector<int> asRead = {0, kBench, 1, 2, kSpare, 3, 4};
  const std::vector<Case> cases = {
      {"the entry above them deleted", {{false, 2}}, {0, kBench, 2, kSpare, 3, 4}},
      {"a cable added above them", {{true, 3}}, {0, kBench, 1, kNew, 2, kSpare, 3, 4}},
      {"one deleted, one added further down: they move up and down again",
       {{false, 2}, {true, 4}},
       {0, kBench, 2, kSpare, 3, kNew, 4}},
      {"one further down deleted, one added first", {{false, 4}, {true, 2}}, {0, kNew, kBench, 1, 2, kSpare, 4}},
      // A line past the count that the added entry's key meets: kept as it is, it would read
      // as the new cable's name. The list is written whole instead, and that is said.
      {"an added cable meets a line of the user's", {{true, 2}}, {}, "CableName5=Ghost" + br},
      // The same for a key of the user's own: the last entry, moved down by the cable added,
      // would take the user's line past the count as a second "Bench5", which the reader takes.
      {"a moved cable's own key meets a line of the user's", {{true, 2}}, {}, "Bench5=old" + br},
  };
  const fs::path path = CableFolder() / "hand.cbl";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(CableFolder());
    std::string asWritten = list(asRead);
    asWritten.insert(asWritten.find("Bench4=3" + br) + 8 + br.size(), c.after);
    testenv::WriteBytes(path, asWritten);
    ScannerModule->Preset();
    driver.Box().ClearLog();
    WithEditor([&](TCableEditFrm& e) {
      AnswerBrowser("hand.cbl");
      driver.Press(*e.btRecall);
      ASSERT_EQ(5, Cables().Count());
      for (const Step& step : c.steps) {
        e.sgList->SetRow(step.row);
        driver.Press(step.add ? *e.btAdd : *e.btDel);
      }
    });
    EXPECT_TRUE(driver.Box().Shown().empty()) << driver.Box().Shown()[0];
    std::vector<std::string> notes;
    ScannerModule->Note = [&](const TReason& r) { notes.push_back(r.English); };
    TMemIniFile state;
    EXPECT_TRUE(ScannerModule->SaveState(state).ok);
    ScannerModule->Note = nullptr;
    if (c.order.empty()) {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_NE(notes[0].find("written whole"), std::string::npos) << notes[0];
      EXPECT_EQ(testenv::ReadBytes(path).substr(0, 2), "\xFF\xFE") << "not the program's form";
    } else {
      EXPECT_TRUE(notes.empty()) << notes[0];
      EXPECT_EQ(testenv::ReadBytes(path), list(c.order));
    }
    // And the list reads back as the table stood.
    const TCableStds table = Cables();
    ASSERT_TRUE(ScannerModule->LoadCableList("hand"));
    EXPECT_EQ(table, Cables());
  }
  std::error_code ec;
  fs::remove(path, ec);
}

// A cable's name is cut to the 39 characters an entry holds. A name typed with a blank as its
// 39th character ("Semi-rigid 0.141 in from the lab shelf 1 m, blue") is cut to one that ends in
// a blank, which no line keeps (the reader trims it): written line by line, the list would not
// read back as the table, so the user's hand-written list is written whole, its comments and
// keys of its own gone, said as a line of the user's meeting a moved cable's keys; and the name
// reads back as another after a new start. The cut name is one a line keeps, and the list keeps
// its lines.
TEST_F(CableEditor, ANameTypedAndCutBeforeABlankKeepsTheListLineByLine) {
  namespace fs = std::filesystem;
  StartCables();
  const std::string longName = "Semi-rigid 0.141 in from the lab shelf 1 m, blue";
  ASSERT_EQ(' ', longName[TCableStd::MaxNameLength - 1]);
  const std::string br = "\r\n";
  const std::string list = "; the lab's cables" + br + "[CableList]" + br + "Version=1" + br + "CableCount=3" + br +
                           "CableName0=User Defined" + br + "Velocity0=1" + br + "CableLoss0=0" + br +
                           "Frequency0=1000" + br + "; from the shelf" + br + "CableName1=Coax" + br +
                           "Velocity1=0.7" + br + "CableLoss1=0.3" + br + "Frequency1=1000" + br + "Owner1=lab" +
                           br + "CableName2=Spare" + br + "Velocity2=0.66" + br + "CableLoss2=0.2" + br +
                           "Frequency2=1000" + br;
  const fs::path path = CableFolder() / "hand.cbl";
  fs::create_directories(CableFolder());
  testenv::WriteBytes(path, list);
  ScannerModule->Preset();
  driver.Box().ClearLog();
  WithEditor([&](TCableEditFrm& e) {
    AnswerBrowser("hand.cbl");
    driver.Press(*e.btRecall);
    ASSERT_EQ(3, Cables().Count());
    driver.OnNextModal([&](ui::Form& keyboard) {
      auto& edit = driver.Get<ui::Edit>("CommonEdit", &keyboard);
      driver.TypeOver(edit, longName);
      driver.Key(edit, ui::vk::Return);
    });
    EditCell(e, 1, 3);
  });
  EXPECT_TRUE(driver.Box().Shown().empty()) << driver.Box().Shown()[0];
  std::vector<std::string> notes;
  ScannerModule->Note = [&](const TReason& r) { notes.push_back(r.English); };
  TMemIniFile state;
  EXPECT_TRUE(ScannerModule->SaveState(state).ok);
  ScannerModule->Note = nullptr;
  EXPECT_TRUE(notes.empty()) << notes[0];
  const std::string written = testenv::ReadBytes(path);
  for (const std::string line : {"; the lab's cables", "; from the shelf", "Owner1=lab", "CableName1=Coax"}) {
    EXPECT_NE(written.find(line + br), std::string::npos) << line << " is gone";
  }
  // And the list reads back as the table stood, the name as the table shows it.
  const TCableStds table = Cables();
  ASSERT_TRUE(ScannerModule->LoadCableList("hand"));
  EXPECT_EQ(::testing::PrintToString(table[2].GetName()), ::testing::PrintToString(Cables()[2].GetName()));
  std::error_code ec;
  fs::remove(path, ec);
}

// A list picked in the window is kept in a state by its path ("Cable/ old lab.cbl"): a file name
// that begins with a blank is inside that line, which keeps it as written, as a state's own file
// name may begin with a blank. Such a list is taken, and the state's load finds it again.
TEST_F(CableEditor, AListWhoseFileNameBeginsWithABlankIsTakenFromTheWindow) {
  namespace fs = std::filesystem;
  StartCables();
  const std::string br = "\r\n";
  fs::create_directories(CableFolder());
  const fs::path path = CableFolder() / " old lab.cbl";
  testenv::WriteBytes(path, "[CableList]" + br + "CableCount=2" + br + "CableName0=User Defined" + br + "Velocity0=1" +
                                br + "CableLoss0=0" + br + "Frequency0=1000" + br + "CableName1=Odd" + br +
                                "Velocity1=0.7" + br + "CableLoss1=0.3" + br + "Frequency1=1000" + br);
  ScannerModule->Preset();
  driver.Box().ClearLog();
  WithEditor([&](TCableEditFrm& e) {
    AnswerBrowser(" old lab.cbl");
    driver.Press(*e.btRecall);
  });
  EXPECT_TRUE(driver.Box().Shown().empty()) << driver.Box().Shown()[0];
  ASSERT_EQ(2, Cables().Count());
  EXPECT_EQ("Odd", Cables()[1].GetName());
  ScannerModule->SelectCableStd(1);
  TMemIniFile state;
  EXPECT_TRUE(ScannerModule->SaveState(state).ok);
  std::vector<std::string> notes;
  ScannerModule->Note = [&](const TReason& r) { notes.push_back(r.English); };
  ScannerModule->Preset();
  ScannerModule->LoadState(state);
  ScannerModule->Note = nullptr;
  EXPECT_TRUE(notes.empty()) << notes[0];
  EXPECT_EQ(path.string(), ScannerModule->CableListFile);
  std::error_code ec;
  fs::remove(path, ec);
}

// The state keeps a list by its path relative to the data folder ("Cable/lab.cbl"), and a list
// picked in another folder of it by that folder's name first: one whose name begins with a blank
// (" Bench", reached by ".." from the cable folder) begins that line. Saved or restored in the
// window, the list must be found again by the state's load, not "Bench/lab.cbl" (another list,
// which a later save would write over).
TEST_F(CableEditor, AListPickedInAFolderBeginningWithABlankIsFoundAgainByTheState) {
  namespace fs = std::filesystem;
  StartCables();
  const fs::path root = platform::Paths::dataRoot();
  const std::string br = "\r\n";
  const auto list = [&](const fs::path& path, const std::string& second) {
    fs::create_directories(path.parent_path());
    testenv::WriteBytes(path, "[CableList]" + br + "CableCount=2" + br + "CableName0=User Defined" + br +
                                  "Velocity0=1" + br + "CableLoss0=0" + br + "Frequency0=1000" + br + "CableName1=" +
                                  second + br + "Velocity1=0.7" + br + "CableLoss1=0.3" + br + "Frequency1=1000" + br);
  };
  const fs::path path = root / " Bench" / "lab.cbl";
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "Save" : "Restore");
    std::error_code ec;
    fs::remove_all(root / " Bench", ec);
    fs::create_directories(root / " Bench");
    if (!save) list(path, "Picked");
    list(root / "Bench" / "lab.cbl", "Decoy");
    fs::create_directories(CableFolder());
    ScannerModule->Preset();
    if (save) {
      // A table of its own to save.
      list(CableFolder() / "start.cbl", "Saved");
      ASSERT_TRUE(ScannerModule->LoadCableList("start"));
    }
    driver.Box().ClearLog();
    WithEditor([&](TCableEditFrm& e) {
      driver.OnNextModal([&](ui::Form& form) {
        auto& b = dynamic_cast<TDriveListFrm&>(form);
        const auto rowOf = [&](const std::string& name) {
          for (size_t i = 0; i < b.Folders.size(); ++i)
            if (b.Folders[i] == name) return static_cast<int>(i);
          for (size_t i = 0; i < b.Files.size(); ++i)
            if (b.Files[i] == name) return static_cast<int>(b.Folders.size() + i);
          ADD_FAILURE() << name << " is not listed";
          return 0;
        };
        const auto twice = [&](int row) {
          const ui::Rect r = b.sgList->CellRect(0, row);
          ASSERT_GT(r.Height(), 0) << "row " << row << " is not in view";
          driver.DoubleClick(*b.sgList, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        };
        twice(rowOf(".."));
        twice(rowOf(" Bench"));
        if (save) {
          driver.OnNextModal([&](ui::Form& keyboard) {
            auto& edit = driver.Get<ui::Edit>("CommonEdit", &keyboard);
            driver.TypeOver(edit, "lab");
            driver.Key(edit, ui::vk::Return);
          });
          driver.Press(*b.pnFileValue);
        } else {
          twice(rowOf("lab.cbl"));
        }
        if (b.ModalResult() == ui::mrNone) driver.Press(*b.btOk);
      });
      driver.Press(save ? *e.btSave : *e.btRecall);
    });
    if (!driver.Box().Shown().empty()) {
      // Refused where it is picked, and said, is one right answer: nothing taken.
      EXPECT_NE(path.string(), ScannerModule->CableListFile);
      continue;
    }
    ASSERT_EQ(path.string(), ScannerModule->CableListFile);
    const auto names = [&] {
      std::vector<std::string> all;
      for (const TCableStd& c : Cables()) all.push_back(c.GetName());
      return all;
    };
    const std::vector<std::string> taken = names();
    ScannerModule->SelectCableStd(1);
    TMemIniFile state;
    EXPECT_TRUE(ScannerModule->SaveState(state).ok);
    // As a state file holds it, written and read again.
    TMemIniFile file;
    file.LoadFromBytes(state.SaveToBytes());
    std::vector<std::string> notes;
    ScannerModule->Note = [&](const TReason& r) { notes.push_back(r.English); };
    ScannerModule->Preset();
    ScannerModule->LoadState(file);
    ScannerModule->Note = nullptr;
    EXPECT_TRUE(notes.empty()) << notes[0];
    EXPECT_EQ(path.string(), ScannerModule->CableListFile);
    EXPECT_EQ(taken, names());
  }
  std::error_code ec;
  fs::remove_all(root / " Bench", ec);
  fs::remove_all(root / "Bench", ec);
  fs::remove(CableFolder() / "start.cbl", ec);
}

// A list the user keeps without the extension ("lab", beside or without a "lab.cbl" of another
// list), in the cable folder or in a folder outside the data folder, picked in the window by its
// name as it lies: the file picked is the one read and the one the state names, or the pick is
// refused and said; never another file, nor nothing in silence.
TEST_F(CableEditor, AListPickedByANameWithoutExtensionIsTheFilePicked) {
  namespace fs = std::filesystem;
  StartCables();
  const std::string br = "\r\n";
  const auto list = [&](const fs::path& path, const std::string& second) {
    testenv::WriteBytes(path, "[CableList]" + br + "CableCount=2" + br + "CableName0=User Defined" + br +
                                  "Velocity0=1" + br + "CableLoss0=0" + br + "Frequency0=1000" + br + "CableName1=" +
                                  second + br + "Velocity1=0.7" + br + "CableLoss1=0.3" + br + "Frequency1=1000" + br);
  };
  const fs::path outside = fs::path(platform::Paths::dataRoot()).parent_path() / "cable-pick-without-extension";
  struct Case {
    const char* name;
    fs::path folder;
    std::vector<std::string> enter;  // the browser's rows entered from the cable folder
    bool besideAnother;
  };
  const std::vector<Case> cases = {
      {"in the cable folder, alone", CableFolder(), {}, false},
      {"in the cable folder, beside lab.cbl", CableFolder(), {}, true},
      {"outside the data folder, alone", outside, {"..", "..", outside.filename().string()}, false},
      {"outside the data folder, beside lab.cbl", outside, {"..", "..", outside.filename().string()}, true},
  };
  fs::create_directories(CableFolder());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::error_code ec;
    fs::remove_all(outside, ec);
    fs::remove(CableFolder() / "lab", ec);
    fs::remove(CableFolder() / "lab.cbl", ec);
    fs::create_directories(k.folder);
    const fs::path picked = k.folder / "lab";
    list(picked, "Picked");
    if (k.besideAnother) list(k.folder / "lab.cbl", "Other");
    ScannerModule->Preset();
    const TCableStds before = Cables();
    driver.Box().ClearLog();
    WithEditor([&](TCableEditFrm& e) {
      driver.OnNextModal([&](ui::Form& form) {
        auto& browser = dynamic_cast<TDriveListFrm&>(form);
        for (const std::string& folder : k.enter) {
          const auto at = std::find(browser.Folders.begin(), browser.Folders.end(), folder);
          ASSERT_NE(at, browser.Folders.end()) << folder;
          const int row = static_cast<int>(at - browser.Folders.begin());
          browser.sgList->SetRow(row);
          const ui::Rect cell = browser.sgList->CellRect(0, row);
          ASSERT_FALSE(cell.IsEmpty()) << folder;
          driver.DoubleClick(*browser.sgList, cell.Left + 3, cell.Top + 3);
        }
        ASSERT_EQ(k.folder.lexically_normal(), fs::path(browser.Folder).lexically_normal());
        driver.OnNextModal([this](ui::Form& keyboard) {
          auto& edit = driver.Get<ui::Edit>("CommonEdit", &keyboard);
          driver.TypeOver(edit, "lab");
          driver.Key(edit, ui::vk::Return);
        });
        driver.Press(driver.Get("pnFileValue", &browser));
        driver.Press(driver.Get("btOk", &browser));
      });
      driver.Press(*e.btRecall);
    });
    if (!driver.Box().Shown().empty()) {
      // Refused where it is picked, and said: nothing taken.
      EXPECT_EQ(before, Cables());
      continue;
    }
    if (Cables().Count() != 2) {
      ADD_FAILURE() << "nothing read and nothing said";
      continue;
    }
    EXPECT_EQ("Picked", Cables()[1].GetName());
    EXPECT_EQ(picked.string(), ScannerModule->CableListFile);
  }
  std::error_code ec;
  fs::remove_all(outside, ec);
  fs::remove(CableFolder() / "lab", ec);
  fs::remove(CableFolder() / "lab.cbl", ec);
}

// A list whose file name holds a backslash ("old\lab.cbl", a name a Linux folder holds as it
// is), picked in the window from the cable folder's rows: the state names it, and the state's
// load must find that list again, not "old/lab.cbl" (another list, which a later save would
// write over), or the pick is refused where it is made, and said.
TEST_F(CableEditor, AListWhoseNameHoldsABackslashIsFoundAgainByTheState) {
  namespace fs = std::filesystem;
  StartCables();
  const std::string br = "\r\n";
  const auto list = [&](const fs::path& path, const std::string& second) {
    fs::create_directories(path.parent_path());
    testenv::WriteBytes(path, "[CableList]" + br + "CableCount=2" + br + "CableName0=User Defined" + br +
                                  "Velocity0=1" + br + "CableLoss0=0" + br + "Frequency0=1000" + br + "CableName1=" +
                                  second + br + "Velocity1=0.7" + br + "CableLoss1=0.3" + br + "Frequency1=1000" + br);
  };
  const fs::path path = CableFolder() / "old\\lab.cbl";
  list(path, "Picked");
  list(CableFolder() / "old" / "lab.cbl", "Decoy");
  ScannerModule->Preset();
  driver.Box().ClearLog();
  WithEditor([&](TCableEditFrm& e) {
    driver.OnNextModal([&](ui::Form& form) {
      auto& b = dynamic_cast<TDriveListFrm&>(form);
      const auto at = std::find(b.Files.begin(), b.Files.end(), "old\\lab.cbl");
      ASSERT_NE(at, b.Files.end()) << "the list is not listed";
      const int row = static_cast<int>(b.Folders.size() + (at - b.Files.begin()));
      b.sgList->SetRow(row);
      const ui::Rect r = b.sgList->CellRect(0, row);
      ASSERT_GT(r.Height(), 0) << "row " << row << " is not in view";
      driver.DoubleClick(*b.sgList, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
      if (b.ModalResult() == ui::mrNone) driver.Press(*b.btOk);
    });
    driver.Press(*e.btRecall);
  });
  if (driver.Box().Shown().empty()) {
    ASSERT_EQ(path.string(), ScannerModule->CableListFile);
    ASSERT_EQ("Picked", Cables()[1].GetName());
    ScannerModule->SelectCableStd(1);
    TMemIniFile state;
    EXPECT_TRUE(ScannerModule->SaveState(state).ok);
    TMemIniFile file;
    file.LoadFromBytes(state.SaveToBytes());
    std::vector<std::string> notes;
    ScannerModule->Note = [&](const TReason& r) { notes.push_back(r.English); };
    ScannerModule->Preset();
    ScannerModule->LoadState(file);
    ScannerModule->Note = nullptr;
    EXPECT_TRUE(notes.empty()) << notes[0];
    EXPECT_EQ(path.string(), ScannerModule->CableListFile);
    EXPECT_EQ("Picked", Cables()[ScannerModule->GetCableStdIndex()].GetName());
  } else {
    // Refused where it is picked, and said: nothing taken.
    EXPECT_NE(path.string(), ScannerModule->CableListFile);
  }
  std::error_code ec;
  fs::remove(path, ec);
  fs::remove_all(CableFolder() / "old", ec);
}

}  // namespace
