// The Files dialog in the running program, opened by its soft key: the reserved autosave name,
// the replace questions, the Touchstone type, recalls into trace memories and into the
// channel, files that hold nothing usable, the autosave switch and a damaged state.
#include "dialogs/files/SaveRecallFrm.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "common/FileBytes.h"
#include "dialogs/ProgramRig.h"
#include "display/RangeView.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/MemoryList.h"
#include "traces/MemoryTrace.h"
#include "traces/TraceCodes.h"
#include "ui/ModalWatchdog.h"
#include "ui/WaitBox.h"
#include "widgets/DriveListFrm.h"

// The window system's entry for the mouse (the one the test driver uses).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

namespace fs = std::filesystem;
using testenv::ReadBytes;
using testenv::WriteBytes;

namespace {

fs::path KindFolder(int kind) { return fs::path(platform::Paths::folder(TDriveListFrm::KindFolder(kind))); }

const char* const kReservedQuestion =
    "Name \"Autosave.cfg\" is reserved. It is needed for \"AutoSave\" programm feature.\n\rSave anyway?";

// A one-port network of one constant value over the whole band.
const char* const kConstantS1p = "! constant\n# MHz S RI R 50\n1 0.5 0.25\n50000 0.5 0.25\n";

class FilesDialog : public ProgramRig {
 protected:
  // A press and release on a soft key sent through the window system's entry as a person's
  // mouse makes them, with no check of the driver's: a window that a modal one blocks drops it.
  static void PressBlind(TSoftKeyPanel& panel, int index) {
    panel.GetPaintBox().PaintNow();
    const ui::Rect r = panel.Button(index).Rect;
    QWidget* window = panel.window();
    const QPointF local(panel.GetPaintBox().mapTo(window, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2)));
    const QPointF global(window->mapToGlobal(local));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
      qt_handleMouseEvent(window->windowHandle(), local, global, held, Qt::LeftButton, type, Qt::NoModifier, 0);
    }
  }

  // The active channel's points as a sweep leaves them (the demonstration's link may still be
  // being made).
  static void MeasureEveryPoint() {
    TRange& channel = *MainFrm->GetActiveChannel();
    for (int i = 0; i < channel.GetCount(); ++i) channel.SetPointData(0, i, {0.5, 0.25});
  }
  // Opens the Files dialog by its soft key, runs the action in it and closes it with Ok.
  void InFiles(const std::function<void(ui::Form&)>& action) {
    OnNextDialog("TSaveRecallFrm", [this, action](ui::Form& form) {
      action(form);
      Press("btOk", form);
    });
    ClickLeft(TLeftPanel::kFiles);
  }
};

TEST_F(FilesDialog, TheReservedNameIsAskedForBeforeAnythingElse) {
  const fs::path state = KindFolder(2);
  std::vector<ui::ScriptedMessageBox::Entry> log;
  std::string autosave;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    WriteBytes(state / "Autosave.cfg", "old");
    InFiles([&](ui::Form& form) {
      // No goes back to the browser with the name, where Cancel ends the save.
      driver.Box().Answer(ui::mrNo);
      AnswerBrowserThenCancelItsReturn(driver, "autosave.CFG");
      Press("btSaveState", form);
      AnswerBrowser(driver, "autosave");
      Press("btSaveState", form);
      driver.Box().Answer(ui::mrYes);
      AnswerBrowser(driver, "Autosave.cfg");
      Press("btSaveState", form);
      autosave = ReadBytes(state / "Autosave.cfg");
    });
    log = driver.Box().Log();
  }));
  ASSERT_EQ(2u, log.size());
  for (const auto& entry : log) {
    EXPECT_EQ(kReservedQuestion, entry.text);
    EXPECT_EQ("", entry.caption);
    EXPECT_EQ(ui::MessageBox::Buttons::YesNo, entry.buttons);
  }
  EXPECT_FALSE(fs::exists(state / "autosave.CFG")) << "No writes nothing";
  EXPECT_TRUE(fs::exists(state / "autosave.cfg")) << "not the reserved name: written at once";
  EXPECT_NE("old", autosave);
  EXPECT_GT(autosave.size(), 100u) << "a whole state";
}

// A name without its extension is checked as it will be written: "Autosave" writes the
// autosave file itself.
TEST_F(FilesDialog, ReservedNameWithoutExtensionIsAsked) {
  const fs::path state = KindFolder(2);
  std::vector<ui::ScriptedMessageBox::Entry> log;
  std::string afterNo;
  std::string afterYes;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    WriteBytes(state / "Autosave.cfg", "old");
    InFiles([&](ui::Form& form) {
      driver.Box().Answer(ui::mrNo);
      AnswerBrowserThenCancelItsReturn(driver, "Autosave");
      Press("btSaveState", form);
      afterNo = ReadBytes(state / "Autosave.cfg");
      driver.Box().Answer(ui::mrYes);
      AnswerBrowser(driver, "Autosave");
      Press("btSaveState", form);
      afterYes = ReadBytes(state / "Autosave.cfg");
    });
    log = driver.Box().Log();
  }));
  ASSERT_EQ(2u, log.size());
  for (const auto& entry : log) EXPECT_EQ(kReservedQuestion, entry.text);
  EXPECT_EQ("old", afterNo) << "No writes nothing";
  EXPECT_NE("old", afterYes);
  EXPECT_GT(afterYes.size(), 100u) << "a whole state";
}

TEST_F(FilesDialog, TheReplaceQuestionsNameTheFile) {
  struct Case {
    const char* button;
    int kind;
    const char* existing;
    const char* typed;
    const char* question;
  };
  const Case cases[] = {
      {"btSaveState", 2, "mystate.cfg", "mystate.cfg", "MYSTATE.CFG already exist."},
      {"btSaveState", 2, "mystate.cfg", "mystate", "MYSTATE already exist."},
      {"btSaveCalibration", 10, "MyCal.cal", "MyCal", "MyCal already exist."},
      {"btSaveTouchstone", 0, "MyTs.s1p", "MyTs", "MyTs already exist."},
      {"btSaveData", 1, "MyData.csv", "MyData", "MyData already exist."},
  };
  std::vector<ui::ScriptedMessageBox::Entry> log;
  bool unchanged = true;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    for (const Case& c : cases) WriteBytes(KindFolder(c.kind) / c.existing, "kept");
    InFiles([&](ui::Form& form) {
      for (const Case& c : cases) {
        driver.Box().Answer(ui::mrNo);
        AnswerBrowserThenCancelItsReturn(driver, c.typed);
        Press(c.button, form);
        unchanged = unchanged && ReadBytes(KindFolder(c.kind) / c.existing) == "kept";
      }
    });
    log = driver.Box().Log();
  }));
  EXPECT_TRUE(unchanged);
  ASSERT_EQ(std::size(cases), log.size());
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(std::string(cases[i].question) + "\n\rDo you want to replace it?", log[i].text);
  }
}

TEST_F(FilesDialog, TheTypeTogglesAndDecidesTheTouchstoneFile) {
  std::vector<std::string> values;
  int typeAfter = -1;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    MeasureEveryPoint();
    InFiles([&](ui::Form& form) {
      values.push_back(Value(form, "pnTypeValue"));
      Press("pnType", form);
      values.push_back(Value(form, "pnTypeValue"));
      AnswerBrowser(driver, "x");
      Press("btSaveTouchstone", form);
      Press("pnTypeValue", form);
      values.push_back(Value(form, "pnTypeValue"));
      typeAfter = MainFrm->TouchType;
    });
  }));
  EXPECT_EQ((std::vector<std::string>{" S1P", " S2P", " S1P"}), values);
  EXPECT_EQ(0, typeAfter);
  const std::string file = ReadBytes(KindFolder(4) / "x.s2p");
  EXPECT_NE(std::string::npos, file.find("# ")) << "a two-port Touchstone file";
  EXPECT_FALSE(fs::exists(KindFolder(0) / "x.s1p"));
}

// A channel whose points have changed since its last sweep has nothing to save yet: both saves
// of trace data say so, and write nothing.
TEST_F(FilesDialog, TraceDataNotMeasuredIsNotSaved) {
  std::vector<ui::ScriptedMessageBox::Entry> log;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    MeasureEveryPoint();
    ScannerModule->SetTriggerMode(TScannerModule::Hold);
    MainFrm->GetActiveChannel()->SetStartFrequency(123.0);
    ScannerModule->StopSweep();
    InFiles([&](ui::Form& form) {
      AnswerBrowser(driver, "stale");
      Press("btSaveTouchstone", form);
      AnswerBrowser(driver, "stale");
      Press("btSaveData", form);
    });
    log = driver.Box().Log();
  }));
  ASSERT_EQ(2u, log.size());
  for (const auto& entry : log) {
    EXPECT_EQ("The trace holds points not measured since its sweep or correction changed: nothing was written.", entry.text);
  }
  EXPECT_FALSE(fs::exists(KindFolder(0) / "stale.s1p"));
  EXPECT_FALSE(fs::exists(KindFolder(1) / "stale.csv"));
}

TEST_F(FilesDialog, RecallIntoEveryTraceMemoryAndIntoTheChannel) {
  int memories[3] = {};
  TComplex values[3];
  bool replaced = false;
  int triggerAfter = -1;
  TComplex pointAfter;
  std::vector<std::string> shown;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    WriteBytes(KindFolder(0) / "flat.s1p", kConstantS1p);
    TRangeView* view = MainFrm->GetActiveView();
    TMeasureList* traces = view->GetTraces();
    while (traces->GetCount() < 3) traces->AddMeasurement(tracecodes::S11, 0);
    ASSERT_EQ(3, traces->GetCount());
    // The first trace has a memory of its own data already.
    ASSERT_TRUE(traces->GetMeasurement(0)->Memories->StoreData());
    const TComplex old = traces->GetMeasurement(0)->Memories->GetMemory(0)->GetDataPoint(0);
    replaced = std::abs(old.Re - 0.5) > 1e-6 || std::abs(old.Im - 0.25) > 1e-6;
    InFiles([&](ui::Form& form) {
      MainFrm->TouchstoneRecallTo = 1;
      AnswerBrowser(driver, "flat.s1p");
      Press("btRecallTouchstone", form);
      for (int i = 0; i < 3; ++i) {
        TMemoryList* list = traces->GetMeasurement(i)->Memories;
        memories[i] = list->GetCount();
        if (list->GetCount() > 0) values[i] = list->GetMemory(0)->GetDataPoint(0);
      }
      // Into the channel: the continuous sweep is put on hold first.
      ASSERT_EQ(TScannerModule::Continuous, ScannerModule->TriggerMode);
      MainFrm->TouchstoneRecallTo = 2;
      AnswerBrowser(driver, "flat.s1p");
      Press("btRecallTouchstone", form);
      triggerAfter = ScannerModule->TriggerMode;
      pointAfter = view->GetRange()->GetPointData(0, 0);
    });
    shown = driver.Box().Shown();
  }));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(1, memories[i]) << i;
    EXPECT_NEAR(0.5, values[i].Re, 1e-9) << i;
    EXPECT_NEAR(0.25, values[i].Im, 1e-9) << i;
  }
  EXPECT_TRUE(replaced) << "the measured memory differed from the file";
  EXPECT_EQ(TScannerModule::Hold, triggerAfter);
  EXPECT_NEAR(0.5, pointAfter.Re, 1e-6);
  EXPECT_NEAR(0.25, pointAfter.Im, 1e-6);
  EXPECT_TRUE(shown.empty());
}

// A file gives S11 values only: the memories of traces of other parameters are not filled, and
// one that exists stays; the message names the parameters once each.
TEST_F(FilesDialog, MemoryRecallRefusedForTracesTheFileHoldsNoValuesFor) {
  const int modes[4] = {tracecodes::S11, tracecodes::AbsA, tracecodes::Power, tracecodes::AbsA};
  int memories[4] = {};
  bool kept = false;
  TComplex recalled;
  std::vector<std::string> shown;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    WriteBytes(KindFolder(0) / "flat.s1p", kConstantS1p);
    TRangeView* view = MainFrm->GetActiveView();
    TMeasureList* traces = view->GetTraces();
    while (traces->GetCount() < 4) traces->AddMeasurement(tracecodes::S11, 0);
    ASSERT_EQ(4, traces->GetCount());
    for (int i = 0; i < 4; ++i) traces->GetMeasurement(i)->SetMeasMode(modes[i]);
    ASSERT_TRUE(traces->GetMeasurement(1)->Memories->StoreData());
    const TMemoryTrace* own = traces->GetMeasurement(1)->Memories->GetMemory(0);
    InFiles([&](ui::Form& form) {
      MainFrm->TouchstoneRecallTo = 1;
      AnswerBrowser(driver, "flat.s1p");
      Press("btRecallTouchstone", form);
      for (int i = 0; i < 4; ++i) memories[i] = traces->GetMeasurement(i)->Memories->GetCount();
      kept = traces->GetMeasurement(1)->Memories->GetMemory(0) == own;
      if (memories[0] > 0) recalled = traces->GetMeasurement(0)->Memories->GetMemory(0)->GetDataPoint(0);
    });
    shown = driver.Box().Shown();
  }));
  EXPECT_EQ(1, memories[0]);
  EXPECT_NEAR(0.5, recalled.Re, 1e-9);
  EXPECT_NEAR(0.25, recalled.Im, 1e-9);
  EXPECT_EQ(1, memories[1]);
  EXPECT_TRUE(kept) << "the Abs A trace's own memory was replaced";
  EXPECT_EQ(0, memories[2]);
  EXPECT_EQ(0, memories[3]);
  ASSERT_EQ(1u, shown.size()) << ::testing::PrintToString(shown);
  EXPECT_NE(std::string::npos, shown[0].find("flat.s1p")) << shown[0];
  EXPECT_NE(std::string::npos, shown[0].find("Abs A, Power trace")) << shown[0];
}

TEST_F(FilesDialog, TheListsSetTypeFormatAndTarget) {
  std::vector<std::string> shown;
  std::vector<QWidget*> owners(3, nullptr);
  QWidget* dialog = nullptr;
  int saveType = -1;
  int format = -1;
  int target = -1;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    InFiles([&](ui::Form& form) {
      dialog = &form;
      PickRow(3, &owners[0]);
      Press("pnSaveType", form);
      shown.push_back(Value(form, "pnSaveTypeValue"));
      PickRow(2, &owners[1]);
      Press("pnFormatValue", form);
      shown.push_back(Value(form, "pnFormatValue"));
      PickRow(1, &owners[2]);
      Press("pnRecallTo", form);
      shown.push_back(Value(form, "pnRecallToValue"));
      saveType = MainFrm->SaveType;
      format = MainFrm->TouchFormat;
      target = MainFrm->TouchstoneRecallTo;
    });
  }));
  EXPECT_EQ((std::vector<std::string>{" All", " dB-Angle", " All Traces Memory"}), shown);
  EXPECT_EQ(3, saveType);
  EXPECT_EQ(2, format);
  EXPECT_EQ(1, target);
  EXPECT_EQ(std::vector<QWidget*>(3, dialog), owners) << "the Files dialog owns its lists";
}

TEST_F(FilesDialog, AFileWithoutDataChangesNothingAndSaysSo) {
  const char* const bad[] = {"garbage\n", "# MHz S RI R 50\n100 0.5 0.25\n", ""};
  std::vector<std::string> shown;
  bool memoryKept = true;
  bool sweepKept = true;
  int pointsKept = 0;
  std::string path;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    TRangeView* view = MainFrm->GetActiveView();
    TMeasureList* traces = view->GetTraces();
    ASSERT_TRUE(traces->GetActive()->Memories->StoreData());
    const TMemoryTrace* memory = traces->GetActive()->Memories->GetMemory(0);
    const int points = view->GetRange()->GetCount();
    path = (KindFolder(0) / "bad.s1p").string();
    InFiles([&](ui::Form& form) {
      for (const char* bytes : bad) {
        WriteBytes(path, bytes);
        for (int target : {0, 1, 2}) {
          MainFrm->TouchstoneRecallTo = target;
          AnswerBrowser(driver, "bad.s1p");
          Press("btRecallTouchstone", form);
          memoryKept = memoryKept && traces->GetActive()->Memories->GetMemory(0) == memory;
          sweepKept = sweepKept && ScannerModule->TriggerMode == TScannerModule::Continuous;
          pointsKept += view->GetRange()->GetCount() == points ? 1 : 0;
        }
      }
      EXPECT_TRUE(form.Visible());
    });
    shown = driver.Box().Shown();
  }));
  EXPECT_TRUE(memoryKept);
  EXPECT_TRUE(sweepKept);
  EXPECT_EQ(9, pointsKept);
  // Each message names the file and why: the line before the option line, the one frequency,
  // the file without data.
  ASSERT_EQ(9u, shown.size()) << ::testing::PrintToString(shown);
  const char* const why[] = {"line 1", "one frequency", "holds no usable data"};
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_NE(std::string::npos, shown[i].find(path)) << shown[i];
    EXPECT_NE(std::string::npos, shown[i].find(why[i / 3])) << shown[i];
  }
}

class TouchstoneLoadRefusedInFiles : public FilesDialog {};

// A file with one line that is no point was read without it; now it is refused, the line is
// named, and the memories and the channel's sweep stay.
TEST_F(TouchstoneLoadRefusedInFiles, ALineThatIsNoPointKeepsMemoriesAndSweep) {
  std::vector<std::string> shown;
  bool memoriesKept = true;
  bool sweepKept = true;
  std::string path;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    TRangeView* view = MainFrm->GetActiveView();
    TMeasureList* traces = view->GetTraces();
    while (traces->GetCount() < 2) traces->AddMeasurement(tracecodes::S11, 0);
    for (int i = 0; i < traces->GetCount(); ++i) ASSERT_TRUE(traces->GetMeasurement(i)->Memories->StoreData());
    const TMemoryTrace* first = traces->GetMeasurement(0)->Memories->GetMemory(0);
    path = (KindFolder(0) / "broken.s1p").string();
    WriteBytes(path, "# MHz S RI R 50\n1 0.5 0.25\n25000 0.5 0.25 7\n50000 0.5 0.25\n");
    InFiles([&](ui::Form& form) {
      for (int target : {0, 1, 2}) {
        MainFrm->TouchstoneRecallTo = target;
        AnswerBrowser(driver, "broken.s1p");
        Press("btRecallTouchstone", form);
        for (int i = 0; i < traces->GetCount(); ++i)
          memoriesKept = memoriesKept && traces->GetMeasurement(i)->Memories->GetCount() == 1;
        memoriesKept = memoriesKept && traces->GetMeasurement(0)->Memories->GetMemory(0) == first;
        // Into the channel the sweep would be held before the points are replaced.
        sweepKept = sweepKept && ScannerModule->TriggerMode == TScannerModule::Continuous;
      }
    });
    shown = driver.Box().Shown();
  }));
  EXPECT_TRUE(memoriesKept);
  EXPECT_TRUE(sweepKept);
  ASSERT_EQ(3u, shown.size()) << ::testing::PrintToString(shown);
  for (const std::string& message : shown) {
    EXPECT_NE(std::string::npos, message.find(path)) << message;
    EXPECT_NE(std::string::npos, message.find("line 3")) << message;
  }
}

TEST_F(FilesDialog, BadFilesGiveAMessageAndChangeNothing) {
  std::vector<std::string> shown;
  bool visible = true;
  bool memoryKept = false;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    // A calibration text where the binary form is expected.
    WriteBytes(KindFolder(10) / "text.cal", "[Channel0\\Correction\\11]\nCorName=\n");
    // A Touchstone file beyond the size any network can have.
    const fs::path huge = KindFolder(0) / "huge.s1p";
    WriteBytes(huge, "# MHz S RI R 50\n");
    fs::resize_file(huge, 65ull << 20);
    // A target whose folder is a file.
    WriteBytes(KindFolder(2) / "plain", "a file, not a folder");
    TMeasureList* traces = MainFrm->GetActiveView()->GetTraces();
    ASSERT_TRUE(traces->GetActive()->Memories->StoreData());
    const TComplex before = traces->GetActive()->Memories->GetMemory(0)->GetDataPoint(0);
    InFiles([&](ui::Form& form) {
      AnswerBrowser(driver, "text.cal");
      Press("btRecallCalibration", form);
      visible = visible && form.Visible();
      MainFrm->TouchstoneRecallTo = 0;
      AnswerBrowser(driver, "huge.s1p");
      Press("btRecallTouchstone", form);
      visible = visible && form.Visible();
      AnswerBrowser(driver, "plain/inside");
      Press("btSaveState", form);
      visible = visible && form.Visible();
    });
    const TComplex after = traces->GetActive()->Memories->GetMemory(0)->GetDataPoint(0);
    memoryKept = after.Re == before.Re && after.Im == before.Im;
    shown = driver.Box().Shown();
  }));
  EXPECT_TRUE(visible);
  EXPECT_TRUE(memoryKept);
  // The name that leads into "plain" is refused as it is typed and again on Ok; the browser is
  // left with Cancel.
  ASSERT_EQ(4u, shown.size()) << ::testing::PrintToString(shown);
  EXPECT_NE(std::string::npos, shown[0].find("text.cal")) << shown[0];
  EXPECT_NE(std::string::npos, shown[1].find((KindFolder(0) / "huge.s1p").string())) << shown[1];
  EXPECT_NE(std::string::npos, shown[1].find("larger than")) << shown[1];
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_NE(std::string::npos, shown[i].find("\"plain/inside\" is not a file name of this folder")) << shown[i];
  }
  EXPECT_FALSE(fs::exists(KindFolder(2) / "plain" / "inside.cfg"));
  EXPECT_EQ("a file, not a folder", ReadBytes(KindFolder(2) / "plain"));
}

TEST_F(FilesDialog, AutosaveOffDeletesTheFileAtOnce) {
  const fs::path autosave = TMainFrm::AutosavePath();
  std::vector<std::string> values;
  std::vector<bool> exists;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    MainFrm->SetAutosave(true);
    MainFrm->SaveState(autosave.string());  // the autosave as the program writes it
    InFiles([&](ui::Form& form) {
      values.push_back(Value(form, "pnAutosaveValue"));
      Press("pnAutosave", form);
      values.push_back(Value(form, "pnAutosaveValue"));
      exists.push_back(fs::exists(autosave));
      Press("pnAutosaveValue", form);
      values.push_back(Value(form, "pnAutosaveValue"));
      exists.push_back(fs::exists(autosave));
    });
  }));
  EXPECT_EQ((std::vector<std::string>{" ON", " OFF", " ON"}), values);
  EXPECT_EQ((std::vector<bool>{false, false}), exists) << "deleted at once; written only at the shut-down";
}

TEST_F(FilesDialog, ADamagedStateChangesNothing) {
  const std::string damaged[] = {"just some text\n", std::string("\0\x01[Network\xff\xfe", 12)};
  std::vector<std::string> shown;
  int countBefore = 0;
  int countAfter = 0;
  bool visible = true;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    countBefore = MainFrm->ChannelCount;
    InFiles([&](ui::Form& form) {
      for (const std::string& bytes : damaged) {
        WriteBytes(KindFolder(2) / "damaged.cfg", bytes);
        AnswerBrowser(driver, "damaged.cfg");
        Press("btRecallState", form);
        visible = visible && form.Visible();
      }
    });
    countAfter = MainFrm->ChannelCount;
    shown = driver.Box().Shown();
  }));
  EXPECT_TRUE(visible);
  EXPECT_EQ(countBefore, countAfter);
  ASSERT_EQ(std::size(damaged), shown.size());
  for (const std::string& text : shown) EXPECT_NE(std::string::npos, text.find("damaged.cfg")) << text;
}

// A state file picked by a name without an extension, where that very file is there, is the
// file recalled: the browser's open takes the bare name as it is when it finds a file, and the
// state read is that file, not one with ".cfg" added that may be another state or none.
TEST_F(FilesDialog, RecallStateReadsTheFilePickedWithoutAnExtension) {
  std::vector<std::string> shown;
  std::vector<int> formats;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    MainFrm->SetTouchFormat(2);
    MainFrm->SaveState((KindFolder(2) / "picked.cfg").string());
    for (const char* name : {"plain", ".dotted"}) {
      fs::copy_file(KindFolder(2) / "picked.cfg", KindFolder(2) / name, fs::copy_options::overwrite_existing);
    }
    fs::remove(KindFolder(2) / "picked.cfg");
    InFiles([&](ui::Form& form) {
      for (const char* name : {"plain", ".dotted"}) {
        MainFrm->SetTouchFormat(0);
        AnswerBrowser(driver, name);
        Press("btRecallState", form);
        formats.push_back(MainFrm->TouchFormat);
      }
    });
    shown = driver.Box().Shown();
  }));
  EXPECT_EQ((std::vector<int>{2, 2}), formats) << "the state picked was not recalled";
  EXPECT_TRUE(shown.empty()) << shown[0];
}

// Save State confirmed while the instrument is still connecting (the demonstration settles its
// link for a few seconds at start): the browser goes at its Ok and the file is written at once,
// before the link is up, with the state as it was at the Ok; nothing else takes a click meanwhile
// (the Stimulus key pressed right after the Ok opens nothing), and a start changed afterwards is
// not in the file.
TEST_F(FilesDialog, SaveDuringConnectTakesTheStateAtOk) {
  const fs::path file = KindFolder(2) / "atok.cfg";
  double startAtOk = 0, startAfter = 0, startInFile = 0;
  bool connectingAtOk = false, browserGone = false, savedWhileConnecting = false, blockGoneAfter = false,
       connected = false;
  size_t actionsLeftAfterGap = 0;
  // The start changed through the Stimulus dialog and its keypad.
  const auto changeStart = [this] {
    OnNextDialog("TStimulusFrm", [this](ui::Form& form) {
      driver.OnNextModal([this](ui::Form& keypad) { EnterText(driver, keypad, "1234"); });
      Press("pnStartFreqValue", form);
      Press("btOk", form);
    });
  };
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    const TScanner& scanner = ScannerModule->GetScanner();
    InFiles([&](ui::Form& files) {
      driver.OnNextModal([&](ui::Form& browser) {
        driver.OnNextModal([&](ui::Form& keyboard) { EnterText(driver, keyboard, "atok"); });
        driver.Press(driver.Get("pnFileValue", &browser));
        // Ok is pressed once the instrument's link is connecting. The poll outlives this action:
        // what it reads of the action's own is copied.
        auto* poll = new QTimer(&browser);
        const auto started = std::chrono::steady_clock::now();
        QObject::connect(poll, &QTimer::timeout, [&, poll, started] {
          const bool late = std::chrono::steady_clock::now() - started > std::chrono::seconds(15);
          if (!scanner.IsConnecting() && !late) return;
          poll->stop();
          connectingAtOk = scanner.IsConnecting();
          startAtOk = MainFrm->GetActiveChannel()->MinFrequency;
          driver.Press(driver.Get("btOk", &browser));
          browserGone = !browser.isVisible();
          // A person's click on the Stimulus soft key, as the window system brings it.
          changeStart();
          PressBlind(*MainFrm->RightPanel, TRightPanel::kStimulus);
          actionsLeftAfterGap = driver.PendingModalActions();
        });
        poll->start(5);
      });
      Press("btSaveState", files);
      savedWhileConnecting = fs::exists(file) && scanner.IsConnecting();
      blockGoneAfter = ui::WaitBox::Current() == nullptr;
    });
    connected = ScannerModule->GetScanner().Connected;
    // Afterwards the Stimulus dialog opens and changes the start; the file keeps the one at Ok.
    ClickRight(TRightPanel::kStimulus);
    startAfter = MainFrm->GetActiveChannel()->MinFrequency;
    MainFrm->LoadState(file.string());
    startInFile = MainFrm->GetActiveChannel()->MinFrequency;
  }));
  EXPECT_TRUE(connectingAtOk) << "Ok came while the link was connecting";
  EXPECT_TRUE(connected);
  EXPECT_TRUE(browserGone) << "the browser goes at its Ok";
  EXPECT_TRUE(savedWhileConnecting) << "the save ran at its Ok, without waiting for the link";
  EXPECT_EQ(1u, actionsLeftAfterGap) << "the Stimulus dialog opened in the gap";
  EXPECT_TRUE(blockGoneAfter);
  EXPECT_DOUBLE_EQ(1234, startAfter);
  EXPECT_DOUBLE_EQ(startAtOk, startInFile);
}

}  // namespace

namespace {

TEST_F(FilesDialog, TwoThousandRandomPresses) {
  TFuzzReport report;
  // A hundred presses with their sub-windows make one modal run; under the sanitizers on a busy
  // machine that run can outlast the driver's usual 10 s without hanging.
  const TLongModalWatchdog watchdog(60000);
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    const std::string state = PrepareFuzzFiles();
    for (unsigned round = 0; round < 20; ++round) {
      InFiles([&](ui::Form& form) { PressAtRandom(form, 100, 117 + round, state, report); });
    }
  }));
  EXPECT_EQ(2000, report.presses) << ::testing::PrintToString(report.messages);
  EXPECT_GT(report.subWindows, 300);
  EXPECT_EQ(std::vector<std::string>{}, report.problems);
}

}  // namespace
