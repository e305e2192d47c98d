// The System dialog in the running program, opened by its soft key: its rows with and without
// "VorlaMode", the system correction switch, the trigger value that follows the program, the
// calibration export and import, the ways out and the status hook that none of them leaves.
#include "dialogs/files/System30Frm.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/EAbort.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "common/FileBytes.h"
#include "dialogs/ProgramRig.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/CalRange.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/ModalWatchdog.h"
#include "widgets/LbButton.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes into one string; a file that cannot be opened gives an empty
// string, so the before-and-after comparison of an export still has something to compare.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Adds nothing to ProgramRig: each test starts the whole program with its switches through
// RunProgram and drives the dialog from inside that run.
class SystemDialogRows : public ProgramRig {};

// Error terms of a one-port calibration at three frequencies.
void GiveTerms(TCalibr& calibration) {
  // The old terms are deleted before new ones are made, because the calibration holds the only
  // pointer to them.
  calibration.Method[0] = cmRO;
  delete calibration.Terms;
  calibration.Terms = TCalRange::CreateFromFrequencies(cmRO, 0, {100.0, 200.0, 300.0});
  // Each of the three points gets its own first term, 1 + 0.1i·i, so the calibration has three
  // points that differ; the import test later counts these three to see that the calibration was
  // kept.
  for (int i = 0; i < 3; ++i) calibration.Terms->GetPoint(i)->A[0] = TComplex{1.0, 0.1 * i};
}

// The program is started afresh for each switch set, so the layout is read from a dialog built
// under that set alone.
TEST_F(SystemDialogRows, EightRowsOrTenWithTheSwitch) {
  for (const bool vorla : {false, true}) {
    std::vector<std::string> switches = {"DemoMode", "English"};
    if (vorla) switches.push_back("VorlaMode");
    int height = 0;
    int expected = 0;
    ui::Rect exportRect;
    ui::Rect okRect;
    ui::Rect lastRow;
    ASSERT_TRUE(RunProgram(switches, [&] {
      OnNextDialog("TSystem30Frm", [&](ui::Form& form) {
        auto& dialog = static_cast<TSystem30Frm&>(form);
        height = dialog.ClientHeight();
        // VorlaMode adds two rows, 10 instead of 8, and the client height must equal the frame
        // height for that row count.
        expected = TTouchDialogFrm::FrameHeight(vorla ? 10 : 8);
        exportRect = dialog.btExportUser->BoundsRect();
        okRect = dialog.btOk->BoundsRect();
        // The last row's rectangle is read for the same width, so the check below finds Ok placed
        // on that last row.
        lastRow = TTouchDialogFrm::RowRect(vorla ? 10 : 8, dialog.Width());
        // Ok ends the dialog's modal run, which lets ClickRight return and RunProgram go on.
        Press("btOk", form);
      });
      ClickRight(TRightPanel::kSystem);
    }));
    EXPECT_EQ(expected, height) << vorla;
    EXPECT_EQ(lastRow, okRect) << vorla;
    if (vorla) {
      EXPECT_GT(exportRect.Width(), 0);
    } else {
      // Without VorlaMode the export button is never placed and keeps a zero rectangle.
      EXPECT_EQ(ui::Rect(0, 0, 0, 0), exportRect);
    }
  }
}

// The caption and the value panel toggle the same setting; the main window's status panel is shown
// only while system correction is off.
TEST_F(SystemDialogRows, SystemCorrectionTogglesTheStatusPanel) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    OnNextDialog("TSystem30Frm", [&](ui::Form& form) {
      EXPECT_EQ(" ON", Value(form, "pnFactoryOffValue"));
      EXPECT_FALSE(MainFrm->pnFactoryOff->Visible());
      Press("pnFactoryOff", form);
      EXPECT_TRUE(CalibratorModule->GetSystemCorrectionOff());
      EXPECT_EQ(" OFF", Value(form, "pnFactoryOffValue"));
      EXPECT_TRUE(MainFrm->pnFactoryOff->Visible());
      Press("pnFactoryOffValue", form);
      EXPECT_FALSE(CalibratorModule->GetSystemCorrectionOff());
      EXPECT_EQ(" ON", Value(form, "pnFactoryOffValue"));
      EXPECT_FALSE(MainFrm->pnFactoryOff->Visible());
      Press("btOk", form);
    });
    ClickRight(TRightPanel::kSystem);
  }));
}

TEST_F(SystemDialogRows, TriggerFollowsTheProgramWhileOpen) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    OnNextDialog("TSystem30Frm", [&](ui::Form& form) {
      EXPECT_EQ(" Continuous", Value(form, "pnTriggerValue"));
      EXPECT_EQ(" Internal", Value(form, "pnTriggerSourceValue"));
      EXPECT_EQ(" Internal", Value(form, "pnClockSourceValue"));
      // A single sweep falls back to hold by itself.
      ScannerModule->SetTriggerMode(TScannerModule::Single);
      EXPECT_EQ(" Single", Value(form, "pnTriggerValue"));
      // WaitFor polls until the program turns the finished single sweep into Hold, and the row is
      // expected to follow without a refresh.
      EXPECT_TRUE(WaitFor([] { return ScannerModule->TriggerMode == TScannerModule::Hold; }));
      EXPECT_EQ(" Hold", Value(form, "pnTriggerValue"));
      // A mode outside the table keeps the text.
      ScannerModule->TriggerMode = 7;
      MainFrm->UpdateTriggerStatus();
      EXPECT_EQ(" Hold", Value(form, "pnTriggerValue"));
      // The valid mode is put back before Ok so the rest of the run does not see 7.
      ScannerModule->TriggerMode = TScannerModule::Hold;
      Press("btOk", form);
    });
    ClickRight(TRightPanel::kSystem);
  }));
}

// The module's preset changes the trigger source without a settings change of its own: the
// status bar must still follow it.
TEST_F(SystemDialogRows, PresetStatusBarReadsTheInternalTrigger) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    // The preset is pressed only once the link is up, so the trigger source it resets is the one
    // the connected instrument uses.
    ASSERT_TRUE(WaitFor([] { return ScannerModule->GetScanner().Connected; }));
    // For each of the two other sources the status bar must first read something other than
    // "Measure", then "Measure" once Preset has set the source back to internal.
    for (const int source : {TScannerModule::SourceExternal, TScannerModule::SourceBus}) {
      ScannerModule->SetTriggerSource(source);
      EXPECT_NE("Measure", MainFrm->lbTrigger->Caption()) << source;
      OnNextDialog("TSystem30Frm", [&](ui::Form& form) {
        Press("btPreset", form);
        Press("btOk", form);
      });
      ClickRight(TRightPanel::kSystem);
      EXPECT_EQ(TScannerModule::SourceInternal, ScannerModule->TriggerSource);
      EXPECT_EQ("Measure", MainFrm->lbTrigger->Caption()) << source;
    }
  }));
}

TEST_F(SystemDialogRows, TheListsSetTheTriggerMode) {
  std::vector<std::string> shown;
  QWidget* owner = nullptr;
  QWidget* mainWindow = nullptr;
  bool visibleAfter = false;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    mainWindow = MainFrm;
    OnNextDialog("TSystem30Frm", [&](ui::Form& form) {
      // Row 1 of the trigger list is scripted and its owner recorded; from Continuous it yields
      // Single.
      PickRow(1, &owner);
      Press("pnTrigger", form);
      shown.push_back(Value(form, "pnTriggerValue"));
      visibleAfter = form.Visible();
      // Hold is set directly first, so the second pick, row 2, has to move the value to Continuous
      // rather than find it already there.
      ScannerModule->SetTriggerMode(TScannerModule::Hold);
      PickRow(2);
      Press("pnTriggerValue", form);
      shown.push_back(Value(form, "pnTriggerValue"));
      Press("btOk", form);
    });
    ClickRight(TRightPanel::kSystem);
  }));
  EXPECT_EQ((std::vector<std::string>{" Single", " Continuous"}), shown);
  EXPECT_EQ(mainWindow, owner) << "the main window owns the System dialog's lists";
  EXPECT_TRUE(visibleAfter);
}

TEST_F(SystemDialogRows, ExportAsksBeforeReplacingAndImportReadsItBack) {
  const fs::path file = fs::path(platform::Paths::dataRoot()) / "State" / "mycal.cal";
  std::string first;
  std::string afterNo;
  std::vector<ui::ScriptedMessageBox::Entry> boxes;
  ASSERT_TRUE(RunProgram({"DemoMode", "English", "VorlaMode"}, [&] {
    // With two channels and the second one active, the export is expected to write that channel's
    // section, "Channel1".
    MainFrm->SetChannelLayout(1);
    MainFrm->SetChannelCount(2);
    MainFrm->SetActiveView(1);
    ASSERT_EQ(1, MainFrm->ActiveViewIndex);
    // Low power is set so the exported file records "Power=Low".
    ScannerModule->SetLowPower(true);
    ASSERT_TRUE(ScannerModule->Attenuator20dB);
    GiveTerms(*CalibratorModule->GetUserCalibr());
    OnNextDialog("TSystem30Frm", [&](ui::Form& form) {
      AnswerBrowser(driver, "mycal");
      Press("btExportUser", form);
      first = ReadText(file);
      // Again: the question with the name in capitals; No leaves the file.
      driver.Box().Answer(ui::mrNo);
      AnswerBrowserThenCancelItsReturn(driver, "mycal");
      Press("btExportUser", form);
      afterNo = ReadText(file);
      // Importing the file just exported shows no box, which is why only two boxes are logged in
      // the end.
      AnswerBrowser(driver, "mycal.cal");
      Press("btImportUser", form);
      EXPECT_TRUE(form.Visible());
      // A file that is no calibration text says why and changes nothing.
      testenv::WriteBytes(file.parent_path() / "junk.cal", "no calibration here\n");
      AnswerBrowser(driver, "junk.cal");
      Press("btImportUser", form);
      EXPECT_TRUE(form.Visible());
      Press("btOk", form);
    });
    ClickRight(TRightPanel::kSystem);
    boxes = driver.Box().Log();
  }));
  EXPECT_NE(std::string::npos, first.find("[Channel1\\Correction\\11]")) << first.substr(0, 300);
  EXPECT_NE(std::string::npos, first.find("Power=Low")) << first.substr(0, 300);
  EXPECT_EQ(first, afterNo);
  ASSERT_EQ(2u, boxes.size()) << "the question and the rejected import";
  EXPECT_FALSE(boxes[1].asked);
  EXPECT_FALSE(boxes[1].text.empty());
  EXPECT_TRUE(boxes[0].asked);
  // The question names the file in capitals without its extension and has an empty caption.
  EXPECT_EQ("MYCAL already exist.\n\rDo you want to replace it?", boxes[0].text);
  EXPECT_EQ("", boxes[0].caption);
}

// Export on a channel without a user calibration writes nothing and says so, before any file is
// chosen; an import of a file that holds no calibration (what such an export used to write) is
// refused with a message and the calibration is kept.
TEST_F(SystemDialogRows, CalImportRefusesPartialAndExportNeedsACalibration) {
  const fs::path folder = fs::path(platform::Paths::dataRoot()) / "State";
  fs::create_directories(folder);
  // The file holds a section header and its plain keys but no error terms, so an import has
  // nothing to load from it.
  testenv::WriteBytes(folder / "empty.cal",
                      "[Channel0\\Correction\\11]\r\nCorName=\r\nDataTime=\r\nKitLabel=\r\nCalIFBW=10000\r\nPower=High\r\n");
  std::vector<ui::ScriptedMessageBox::Entry> boxes;
  int pointsAfter = -1;
  ASSERT_TRUE(RunProgram({"DemoMode", "English", "VorlaMode"}, [&] {
    OnNextDialog("TSystem30Frm", [&](ui::Form& form) {
      // With no terms the export must refuse before a browser opens, so no browser answer is
      // scripted for this press.
      ASSERT_EQ(nullptr, CalibratorModule->GetUserCalibr()->Terms);
      Press("btExportUser", form);
      // Terms are given only after that export, so the refused import has a calibration to keep.
      GiveTerms(*CalibratorModule->GetUserCalibr());
      AnswerBrowser(driver, "empty.cal");
      Press("btImportUser", form);
      const TCalRange* terms = CalibratorModule->GetUserCalibr()->Terms;
      // Zero stands for terms that vanished; three means the import changed nothing.
      pointsAfter = terms != nullptr ? terms->GetCount() : 0;
      Press("btOk", form);
    });
    ClickRight(TRightPanel::kSystem);
    boxes = driver.Box().Log();
  }));
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ("The active channel has no user calibration.", boxes[0].text);
  EXPECT_NE(std::string::npos, boxes[1].text.find("no calibration data")) << boxes[1].text;
  EXPECT_EQ(3, pointsAfter) << "the calibration is kept";
  std::vector<std::string> files;
  // Only .cal files are collected, so any file the refused export wrote would show up beside
  // empty.cal.
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".cal") files.push_back(e.path().filename().string());
  }
  EXPECT_EQ(std::vector<std::string>{"empty.cal"}, files) << "the export wrote nothing";
}

TEST_F(SystemDialogRows, ProgramExitEndsTheProgramOkAndEscapeOnlyClose) {
  struct Case {
    const char* way;
    bool ends;
  };
  // Only btExit is expected to shut the program down; Ok, Escape and Return just close the dialog.
  for (const Case c : {Case{"btOk", false}, Case{"Escape", false}, Case{"Return", false}, Case{"btExit", true}}) {
    int closed = 0;
    bool hookWhileOpen = false;
    bool hookAfter = true;
    bool shutDown = false;
    ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
      auto original = MainFrm->OnClosed;
      // The previous handler is still called, and every shut-down adds one to the count.
      MainFrm->OnClosed = [&closed, original] {
        ++closed;
        if (original) original();
      };
      OnNextDialog("TSystem30Frm", [&](ui::Form& form) {
        // The status hook must be set while the dialog is open and cleared by each way out.
        hookWhileOpen = static_cast<bool>(MainFrm->OnStatusChanged);
        const std::string way = c.way;
        if (way == "Escape") {
          driver.Key(form, ui::vk::Escape);
        } else if (way == "Return") {
          driver.Key(form, ui::vk::Return);
        } else {
          Press(way, form);
        }
      });
      ClickRight(TRightPanel::kSystem);
      hookAfter = static_cast<bool>(MainFrm->OnStatusChanged);
      shutDown = MainFrm->IsShutDown();
    }));
    EXPECT_TRUE(hookWhileOpen) << c.way;
    EXPECT_FALSE(hookAfter) << c.way;
    EXPECT_EQ(c.ends, shutDown) << c.way;
    // Exactly one shut-down: by btExit, or by RunProgram ending the program when the test is done.
    EXPECT_EQ(1, closed) << c.way << ": one shut-down, by the dialog or by the end of the test";
  }
}

TEST_F(SystemDialogRows, AThrowingSubDialogLeavesNoHook) {
  bool hookAfter = true;
  bool visibleAfterThrow = false;
  std::vector<std::string> shown;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    // The factory's own hook: the real System dialog, and a display dialog that fails.
    TMainFrm::DialogOpener = [](TMainFrm& owner, const std::string& dialogClass, bool) -> int {
      if (dialogClass == "TDisplayFrm") throw EAbort("The display dialog failed");
      if (dialogClass != "TSystem30Frm") return 0;
      TSystem30Frm dialog(&owner);
      return dialog.ShowModal();
    };
    OnNextDialog("TSystem30Frm", [&](ui::Form& form) {
      // The exception thrown by the sub-dialog must end up as a message box while the System
      // dialog stays shown.
      Press("btDisplay", form);
      visibleAfterThrow = form.Visible();
      driver.Key(form, ui::vk::Escape);
    });
    ClickRight(TRightPanel::kSystem);
    // The opener is reset inside the run so later dialogs are made the usual way again.
    TMainFrm::DialogOpener = nullptr;
    hookAfter = static_cast<bool>(MainFrm->OnStatusChanged);
    shown = driver.Box().Shown();
  }));
  EXPECT_TRUE(visibleAfterThrow);
  EXPECT_FALSE(hookAfter);
  EXPECT_EQ(std::vector<std::string>{"The display dialog failed"}, shown);
}

}  // namespace

namespace {

TEST_F(SystemDialogRows, TwoThousandRandomPresses) {
  TFuzzReport report;
  // A hundred presses with their sub-windows make one modal run; under the sanitizers on a busy
  // machine that run can outlast the driver's usual 10 s without hanging.
  const TLongModalWatchdog watchdog(60000);
  bool hookAfter = true;
  bool ended = false;
  ASSERT_TRUE(RunProgram({"DemoMode", "English", "VorlaMode"}, [&] {
    const std::string state = PrepareFuzzFiles();
    // Twenty rounds of 100 presses make the 2000 presses checked at the end, each round in a newly
    // opened dialog.
    for (unsigned round = 0; round < 20; ++round) {
      OnNextDialog("TSystem30Frm", [&](ui::Form& form) {
        PressAtRandom(form, 100, 116 + round, state, report);
        // A round whose presses did not close the dialog is closed with Ok, so ClickRight returns
        // before the next round.
        if (form.ModalResult() == ui::mrNone) Press("btOk", form);
      });
      ClickRight(TRightPanel::kSystem);
      // The hook is checked after every round, not only at the end, so a round that leaves it
      // behind is reported.
      if (MainFrm->OnStatusChanged) report.problems.push_back("a hook after the dialog");
    }
    ended = MainFrm->IsShutDown();
    hookAfter = static_cast<bool>(MainFrm->OnStatusChanged);
  }));
  EXPECT_FALSE(ended);
  EXPECT_FALSE(hookAfter);
  EXPECT_EQ(2000, report.presses);
  // More than 100 sub-windows shows that the presses reached the lists, browsers and keypads and
  // did not all fall on inert rows.
  EXPECT_GT(report.subWindows, 100);
  EXPECT_EQ(std::vector<std::string>{}, report.problems);
}

}  // namespace
