// Keys typed on a real X server while the program's windows change: the whole program in
// demonstration mode on a virtual X display with a window manager (openbox), keys and clicks
// sent through XTEST by xdotool, as a keyboard macro or a scanner types them (5 ms apart) and
// as a person does. Nothing is activated by the test: the window manager and the program move
// the keyboard focus as on a desktop. CTest runs each test through real_input_run.sh (its own
// Xvfb, openbox and TERVAN_REAL_INPUT), one program start per test; elsewhere they are skipped.
// The script beside the program is that of tests/dialogs/RealKeysRig.h.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWindow>
#include <QPointer>
#include <QProcess>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/RegisterDialogs.h"
#include "base/MemIniFile.h"
#include "display/DrawingPlane.h"
#include "display/RangeView.h"
#include "model/Range.h"
#include "model/RunMode.h"
#include "platform/Paths.h"
#include "shell/MainFrm.h"
#include "shell/ProgramRunSupport.h"
#include "shell/ProgramStart.h"
#include "tests/dialogs/RealKeysRig.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "ui/Edit.h"
#include "ui/KeyHandOver.h"
#include "ui/ModalRuns.h"
#include "ui/Panel.h"
#include "widgets/DigitalKeyboardFrm.h"
#include "widgets/DriveListFrm.h"
#include "widgets/EmiStringGrid.h"
#include "widgets/LeftPanel.h"
#include "widgets/RightPanel.h"

// Named apart: the unity build puts this file beside the other real-input test.
namespace realkeys {
namespace {

using namespace realkeysrig;
// Declared here, the rig's names come before those of the other real-input test of the unity build.
using realkeysrig::Back;
using realkeysrig::Front;
using realkeysrig::InFront;
using realkeysrig::OnUi;
using realkeysrig::Up;
namespace fs = std::filesystem;

// The pace of a keyboard macro or a scanner.
constexpr int kMacroPace = 5;

// The start frequency of the first channel that a state file holds, or -1.
double StartInStateFile(const fs::path& file) {
  if (!fs::is_regular_file(file)) return -1;
  TMemIniFile ini;
  ini.LoadFromFile(file.string());
  std::vector<std::string> sections;
  ini.ReadSections(sections);
  for (const std::string& section : sections) {
    if (ini.ValueExists(section, "MinFrequency")) return ini.ReadFloat(section, "MinFrequency", -1);
  }
  return -1;
}

const fs::path& StateFolder() {
  static const fs::path folder = fs::path(platform::Paths::dataRoot()) / "State";
  return folder;
}

// The channel's start for a round, a value no other round has.
double StartOf(int round) { return 1000 + 10 * round; }

void SetStart(double mhz) {
  OnUi([mhz] {
    MainFrm->GetActiveChannel()->SetStartFrequency(mhz);
    return 0;
  });
}

// The chart of the first view, and the middle of a box of its active trace's title row (the
// scale per division, the reference value) on it, once drawn.
QWidget* Chart() { return MainFrm->GetView(0)->DrawingPlane; }
constexpr int kScaleBox = 3;
constexpr int kReferenceBox = 4;
std::optional<QPoint> TitleBox(int box) {
  return OnUi([box]() -> std::optional<QPoint> {
    TRangeView& view = *MainFrm->GetView(0);
    view.DrawingPlane->PaintNow();
    const auto& r = view.Measurements->GetActive()->TitleHotAreas[box].Rect;
    if (r.Right <= r.Left) return std::nullopt;
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  });
}

// The middle of one of the channel's labels on the chart (the IF bandwidth: 6), once drawn.
constexpr int kBandwidthLabel = 6;
std::optional<QPoint> LabelBox(int label) {
  return OnUi([label]() -> std::optional<QPoint> {
    TDrawingPlane& plane = *MainFrm->GetView(0)->DrawingPlane;
    plane.PaintNow();
    const auto& r = plane.LabelHotAreas[static_cast<size_t>(label)].Rect;
    if (r.Right <= r.Left) return std::nullopt;
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  });
}

// Files, Save State's dialog in front.
bool OpenFiles(TRealKeysRig& rig) {
  return rig.SoftKey(true, TLeftPanel::kFiles) && rig.Await([] { return Up("SaveRecallFrm"); }, "Files, Save State");
}

// Keys the hand-over has let go to where the window system would have given them, having held
// them for its whole bound: the machine was too busy to bring up the next window in that time.
// A round in which that happened shows the machine's load, not where the program takes keys:
// it is typed again, a few times at most.
unsigned long KeysPastTheBound() {
  return OnUi([] { return ui::KeyHandOver::KeysPastBound(); });
}
constexpr int kRoundsTypedAgain = 10;

// xdotool key names of a text of letters and digits.
QStringList Letters(const std::string& text) {
  QStringList keys;
  for (char c : text) keys << QString(QChar(c));
  return keys;
}

// Files, Save State, a name typed into the browser as soon as it is up (the first letter opens
// the keyboard), Enter (the keyboard's Ok), Enter (the browser's Ok) and Enter (Yes to the
// question whether to replace the file), 5 ms apart: the file is replaced every time.
TEST(RealKeysReachTheReplaceQuestion, ThirtyOfThirtyReplaced) {
  constexpr int kRounds = 30;
  int replaced = 0;
  int typedAgain = 0;
  std::vector<std::string> wrong;
  const bool ran = TRealKeysRig::Run([&](TRealKeysRig& rig) {
    const fs::path file = StateFolder() / "rq.cfg";
    fs::remove(file);
    if (!OpenFiles(rig)) return;
    for (int round = 0; replaced < kRounds && round <= kRounds + kRoundsTypedAgain; ++round) {
      rig.Round(std::to_string(round) + " (a save of rq.cfg)");
      SetStart(StartOf(round));
      // The question comes once the file is there.
      const bool asked = fs::exists(file);
      const unsigned long pastBefore = KeysPastTheBound();
      if (!rig.Click([] { return Named("btSaveState"); })) return;
      if (!rig.Await([] { return Up("DriveListFrm"); }, "the browser")) return;
      QStringList keys = Letters("rq") << "Return" << "Return";
      if (asked) keys << "Return";
      rig.Type(keys, kMacroPace);
      const bool back = rig.WaitFor([] { return Back("SaveRecallFrm"); });
      const double saved = StartInStateFile(file);
      if (back && saved == StartOf(round)) {
        if (asked) ++replaced;
        continue;
      }
      const std::string what = std::string(back ? "" : "the dialog not back, ") + "the file holds " +
                               std::to_string(saved) + "; " + rig.Where();
      rig.CloseDownTo("SaveRecallFrm");
      if (KeysPastTheBound() != pastBefore && typedAgain < kRoundsTypedAgain) {
        ++typedAgain;
        std::cout << "typed again, the keys went past the bound in " << what << std::endl;
      } else {
        wrong.push_back(what);
      }
    }
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  EXPECT_EQ(kRounds, replaced) << "of " << kRounds << " Yes typed to the replace question";
  EXPECT_EQ(std::vector<std::string>{}, wrong);
}

// Files, Save State, and typed into the browser as soon as it is up: a name with a letter taken
// back by BackSpace, Enter (the keyboard's Ok), Enter (the browser's Ok), 5 ms apart: the state
// is saved under exactly the name meant, every time.
TEST(RealKeysTypeTheBrowserName, SixteenOfSixteenExact) {
  constexpr int kRounds = 16;
  int exact = 0;
  int typedAgain = 0;
  std::vector<std::string> wrong;
  const bool ran = TRealKeysRig::Run([&](TRealKeysRig& rig) {
    std::vector<fs::path> before;
    for (const auto& e : fs::directory_iterator(StateFolder())) before.push_back(e.path());
    if (!OpenFiles(rig)) return;
    for (int round = 0; exact < kRounds && round < kRounds + kRoundsTypedAgain; ++round) {
      const std::string meant = std::string("abce") + static_cast<char>('a' + round);
      rig.Round(std::to_string(round) + " (a save of " + meant + ".cfg)");
      fs::remove(StateFolder() / (meant + ".cfg"));
      SetStart(StartOf(round));
      const unsigned long pastBefore = KeysPastTheBound();
      if (!rig.Click([] { return Named("btSaveState"); })) return;
      if (!rig.Await([] { return Up("DriveListFrm"); }, "the browser")) return;
      rig.Type(QStringList{"a", "b", "c", "x", "BackSpace", "e", QString(QChar('a' + round)), "Return", "Return"},
               kMacroPace);
      const bool back = rig.WaitFor([] { return Back("SaveRecallFrm"); });
      const double saved = StartInStateFile(StateFolder() / (meant + ".cfg"));
      if (back && saved == StartOf(round)) {
        ++exact;
      } else {
        std::string found;
        for (const auto& e : fs::directory_iterator(StateFolder())) {
          if (std::find(before.begin(), before.end(), e.path()) == before.end() &&
              e.path().filename().string().rfind("abce", 0) != 0) {
            found += " " + e.path().filename().string();
          }
        }
        const std::string what =
            std::string(back ? "" : "the dialog not back, ") + "other files:" + found + "; " + rig.Where();
        rig.CloseDownTo("SaveRecallFrm");
        if (KeysPastTheBound() != pastBefore && typedAgain < kRoundsTypedAgain) {
          ++typedAgain;
          std::cout << "typed again, the keys went past the bound for " << what << std::endl;
        } else {
          wrong.push_back(what);
        }
      }
    }
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  EXPECT_EQ(kRounds, exact) << "of " << kRounds << " names typed with a BackSpace";
  EXPECT_EQ(std::vector<std::string>{}, wrong);
}

// "No" to the replace question goes back to the browser with the name given; a click on the
// upper half of its File box (the caption) opens the keyboard on that name. By real clicks.
TEST(ReplaceNoKeepsTheBrowserAndName, ByRealClicks) {
  std::string nameBack;
  bool keyboardOnName = false;
  bool kept = false;
  const bool ran = TRealKeysRig::Run([&](TRealKeysRig& rig) {
    const fs::path file = StateFolder() / "keepme.cfg";
    fs::remove(file);
    if (!OpenFiles(rig)) return;
    SetStart(StartOf(1));
    // First save: the keyboard opened by a click on the upper half of the File box.
    for (int round = 0; round < 2; ++round) {
      rig.Round(std::to_string(round) + " (a save of keepme.cfg)");
      if (!rig.Click([] { return Named("btSaveState"); })) return;
      if (!rig.Await([] { return Up("DriveListFrm"); }, "the browser")) return;
      const auto upperHalf = [] { return Named("pnFile"); };
      const std::optional<QPoint> upper = OnUi([]() -> std::optional<QPoint> {
        QWidget* caption = InFront("pnFile");
        if (caption == nullptr) return std::nullopt;
        return QPoint(caption->width() / 2, caption->height() / 4);
      });
      if (!upper || !rig.Click(upperHalf, {}, 5, upper)) return;
      if (!rig.Await([] { return Up("VirtualKeyboardFrm"); }, "the keyboard from a click on the upper half of the File box")) {
        return;
      }
      rig.Type(Letters("keepme") << "Return", 30);
      if (!rig.Await([] { return Up("DriveListFrm"); }, "the browser after the keyboard's Ok")) return;
      if (!rig.Click([] { return Named("btOk"); })) return;
      if (round == 0 && !rig.Await([] { return Up("SaveRecallFrm"); }, "the dialog after the save")) return;
    }
    // The question: No, by a click.
    rig.Round("the replace question answered No");
    SetStart(StartOf(2));
    if (!rig.Await([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                   "the replace question")) {
      return;
    }
    if (!rig.Click([]() -> QWidget* {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          return box != nullptr ? box->button(QMessageBox::No) : nullptr;
        })) {
      return;
    }
    if (!rig.Await([] { return Up("DriveListFrm"); }, "the browser after No")) return;
    nameBack = OnUi([] { return static_cast<ui::Panel*>(InFront("pnFileValue"))->Caption(); });
    // The keyboard opens on the name kept.
    rig.Round("the keyboard on the name kept");
    if (!rig.Click([] { return Named("pnFileValue"); })) return;
    if (!rig.Await([] { return Up("VirtualKeyboardFrm"); }, "the keyboard")) return;
    keyboardOnName = OnUi([] {
      auto* edit = qobject_cast<ui::Edit*>(InFront("CommonEdit"));
      return edit != nullptr && edit->Text() == "keepme";
    });
    rig.Type({"Escape"}, 30);
    if (!rig.Await([] { return Up("DriveListFrm"); }, "the browser after Escape on the keyboard")) return;
    rig.Type({"Escape"}, 30);
    rig.Await([] { return Up("SaveRecallFrm"); }, "the dialog after Escape on the browser");
    kept = StartInStateFile(file) == StartOf(1);
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  EXPECT_EQ(" keepme ", nameBack) << "the browser comes back with the name given";
  EXPECT_TRUE(keyboardOnName);
  EXPECT_TRUE(kept) << "No replaced nothing";
}

// "No" to the question whether to save under the name kept for the autosave goes back to the
// browser with the name given, as "No" to the replace question does; Ok there asks again, and
// Yes saves under that name. The name typed and Enter by real keys, the answers by real clicks.
TEST(ReservedNameNoKeepsTheBrowserAndName, ByRealKeysAndClicks) {
  std::string nameBack;
  bool writtenAfterNo = true;
  bool savedAfterYes = false;
  const bool ran = TRealKeysRig::Run([&](TRealKeysRig& rig) {
    const fs::path file = StateFolder() / "autosave.cfg";
    fs::remove(file);
    const auto answer = [&rig](QMessageBox::StandardButton button) {
      if (!rig.Await([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                     "the question about the reserved name")) {
        return false;
      }
      return rig.Click([button]() -> QWidget* {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box != nullptr ? box->button(button) : nullptr;
      });
    };
    rig.Round("a save of autosave.cfg answered No");
    if (!OpenFiles(rig)) return;
    SetStart(StartOf(3));
    if (!rig.Click([] { return Named("btSaveState"); })) return;
    if (!rig.Await([] { return Up("DriveListFrm"); }, "the browser")) return;
    rig.Type(Letters("autosave") << "period" << "c" << "f" << "g" << "Return" << "Return", 30);
    if (!answer(QMessageBox::No)) return;
    if (!rig.Await([] { return Up("DriveListFrm"); }, "the browser after No")) return;
    nameBack = OnUi([] {
      auto* value = static_cast<ui::Panel*>(InFront("pnFileValue"));
      return value != nullptr ? value->Caption() : std::string();
    });
    writtenAfterNo = fs::exists(file);
    rig.Round("the browser's Ok, the question answered Yes");
    if (!rig.Click([] { return Named("btOk"); })) return;
    if (!answer(QMessageBox::Yes)) return;
    rig.Await([] { return Up("SaveRecallFrm"); }, "the dialog after the save");
    savedAfterYes = StartInStateFile(file) == StartOf(3);
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  EXPECT_EQ(" autosave.cfg ", nameBack) << "the browser comes back with the name given";
  EXPECT_FALSE(writtenAfterNo) << "No writes nothing";
  EXPECT_TRUE(savedAfterYes) << "Yes to the second question saves under the name";
}

// Keys typed right behind each window change: Escape behind a save (it closes the dialog the
// save goes back to), arrows and Enter behind the click that opens a pick list, and digits with
// Enter behind the clicks that open the keypad of a dialog's value, the chart's value box (a
// modeless keypad) and each table editor (the first digit opens the editor's keypad, or the
// keyboard on a name). 5 ms apart, and at a person's pace.
TEST(RealKeysBehindEveryWindowChange, EscapeDigitsAndEnter) {
  std::vector<std::string> wrong;
  int tried = 0;
  const bool ran = TRealKeysRig::Run([&](TRealKeysRig& rig) {
    for (const int delay : {5, 120}) {
      const std::string pace = " at " + std::to_string(delay) + " ms";
      // Escape behind a save.
      for (int round = 0; round < 6; ++round) {
        ++tried;
        const std::string name = std::string("esc") + static_cast<char>('a' + round) + std::to_string(delay);
        rig.Round("Escape behind the save of " + name + pace);
        fs::remove(StateFolder() / (name + ".cfg"));
        if (!OpenFiles(rig)) return;
        SetStart(StartOf(round));
        if (!rig.Click([] { return Named("btSaveState"); })) return;
        if (!rig.Await([] { return Up("DriveListFrm"); }, "the browser")) return;
        rig.Type(Letters(name) << "Return" << "Return" << "Escape", delay);
        // The dialog the save went back to took the Escape: no modal window is left.
        const bool closed = rig.WaitFor(
            [] { return QApplication::activeModalWidget() == nullptr && !ui::ModalRuns::Any(); });
        if (!closed || StartInStateFile(StateFolder() / (name + ".cfg")) != StartOf(round)) {
          wrong.push_back("the dialog not closed or the file not saved; " + rig.Where());
          rig.CloseAll();
        }
      }
      // A round in which the hand-over let keys go at its bound is typed again (KeysPastTheBound).
      const auto typedUntilHeld = [](const std::function<bool()>& round) {
        bool set = false;
        for (int again = 0; again <= kRoundsTypedAgain; ++again) {
          const unsigned long before = KeysPastTheBound();
          set = round();
          if (set || KeysPastTheBound() == before) break;
        }
        return set;
      };
      // Digits behind the click that opens the keypad of the start frequency.
      for (int round = 0; round < 4; ++round) {
        ++tried;
        const int mhz = 200 + 37 * round + delay;
        bool opened = true;
        std::string where;
        const bool set = typedUntilHeld([&] {
          rig.Round("the start keypad behind its click, " + std::to_string(mhz) + pace);
          // A start the row shows in MHz: the keypad opens in the unit its row shows.
          SetStart(100);
          if (!rig.SoftKey(false, TRightPanel::kStimulus) || !rig.Await([] { return Up("StimulusFrm"); }, "Stimulus")) {
            opened = false;
            return true;
          }
          rig.Click([] { return Named("pnStartFreqValue"); }, Letters(std::to_string(mhz)) << "Return", delay);
          const bool done =
              rig.WaitFor([&] { return Back("StimulusFrm") && MainFrm->GetActiveChannel()->MinFrequency == mhz; });
          if (!done) {
            // Where the digits went: another row's keypad, or none.
            where = OnUi([] {
                      const TRange& channel = *MainFrm->GetActiveChannel();
                      return "the start is " + std::to_string(channel.MinFrequency) + ", the stop " +
                             std::to_string(channel.MaxFrequency) + ", keys seen " +
                             std::to_string(ui::KeyHandOver::KeysSeen());
                    }) +
                    "; " + rig.Where();
          }
          rig.CloseAll();
          return done;
        });
        if (!opened) return;
        if (!set) wrong.push_back("the start not set; " + where);
      }
      // Digits behind the click on the chart's reference value, which opens its value box.
      for (int round = 0; round < 4; ++round) {
        ++tried;
        const int ref = 3 + round + delay / 5;
        const auto area = Chart;
        const std::optional<QPoint> at = TitleBox(kReferenceBox);
        if (!at) {
          wrong.push_back("no reference value on the chart");
          break;
        }
        std::string where;
        const bool set = typedUntilHeld([&] {
          rig.Round("the chart's value box behind its click, " + std::to_string(ref) + pace);
          rig.Click(area, Letters(std::to_string(ref)) << "Return", delay, at);
          const bool done = rig.WaitFor(
              [&] {
                const TMeasurement& trace = *MainFrm->GetView(0)->Measurements->GetActive();
                return trace.GetEntryRefValue() == ref && QApplication::activeModalWidget() == nullptr;
              });
          if (!done) where = rig.Where();
          rig.CloseAll();
          return done;
        });
        if (!set) wrong.push_back("the reference not set; " + where);
      }
      // Digits behind the click that opens each table editor.
      struct TEditor {
        const char* dialog;
        const char* page;  // the dialog's page key, or nullptr
        const char* button;
        const char* editor;
        const char* typed;
        const char* shown;
      };
      const TEditor editors[] = {
          {"TAnalysisFrm", "bt3LimitTest", "btEditLimitLine", "LimitEditFrm", "7", "7.0 MHz"},
          {"TAnalysisFrm", "bt4RippleTest", "btEditRippleLimit", "RippleEditFrm", "7", "7.0 MHz"},
      };
      for (const TEditor& e : editors) {
        ++tried;
        const std::string what = std::string(e.editor) + pace;
        rig.Round("digits behind the click that opens " + what);
        Post([dialog = std::string(e.dialog)] { MainFrm->OpenDialog(*MainFrm, dialog, true); });
        if (!rig.WaitFor([] { return QApplication::activeModalWidget() != nullptr && Front() == QApplication::activeModalWidget(); })) {
          wrong.push_back("no dialog; " + rig.Where());
          rig.CloseAll();
          continue;
        }
        if (e.page != nullptr) rig.Click([page = e.page] { return Named(page); });
        // Another digit at each pace: the second round must change the cell.
        const std::string typed = delay == 5 ? e.typed : "8";
        const std::string shown = delay == 5 ? e.shown : "8.0 MHz";
        QStringList keys = Letters(typed) << "Return";
        rig.Click([button = e.button] { return Named(button); }, keys, delay);
        const bool set = rig.WaitFor(
            [&] {
              if (!Back(e.editor)) return false;
              auto* grid = QApplication::activeModalWidget()->findChild<TEmiStringGrid*>("sgList");
              return grid != nullptr && grid->RowCount() > 1 && grid->Cell(1, 1) == shown;
            });
        if (!set) {
          wrong.push_back("the cell shows " + OnUi([] {
                            QWidget* modal = QApplication::activeModalWidget();
                            auto* grid = modal != nullptr ? modal->findChild<TEmiStringGrid*>("sgList") : nullptr;
                            return grid != nullptr && grid->RowCount() > 1 ? grid->Cell(1, 1) : std::string("-");
                          }) + "; " + rig.Where());
        }
        rig.CloseAll();
      }
      // As a user reaches the segment table: Stimulus, the sweep type's pick list opened by a
      // click with the keys that choose a type typed behind it (Lin, then Segment), and digits
      // behind the click on Segment Table.
      {
        const std::string what = "the segment table" + pace;
        rig.Round("the sweep type's pick list, Lin" + pace);
        if (!rig.SoftKey(false, TRightPanel::kStimulus) || !rig.Await([] { return Up("StimulusFrm"); }, "Stimulus")) {
          return;
        }
        const auto sweepIs = [](int mode) {
          return Back("StimulusFrm") && MainFrm->GetActiveChannel()->SweepMode == mode;
        };
        ++tried;
        rig.Click([] { return Named("pnSweepTypeValue"); }, {"Up", "Up", "Return"}, delay);
        if (!rig.WaitFor([&] { return sweepIs(TRange::Lin); })) {
          wrong.push_back("the sweep not Lin; " + rig.Where());
          rig.CloseDownTo("StimulusFrm");
        }
        ++tried;
        rig.Round("the sweep type's pick list, Segment" + pace);
        rig.Click([] { return Named("pnSweepTypeValue"); }, {"Down", "Down", "Return"}, delay);
        const bool segments = rig.WaitFor([&] { return sweepIs(TRange::Segm); });
        if (!segments) {
          wrong.push_back("the sweep not Segment; " + rig.Where());
          rig.CloseAll();
        }
        ++tried;
        if (!segments) {
          wrong.push_back("no segment sweep to open " + what);
        } else {
          // Inside the instrument's range, so that the segment takes the value as typed.
          const std::string typed = delay == 5 ? "120" : "150";
          rig.Round("digits behind the click that opens " + what);
          rig.Click([] { return Named("btSegmentTable"); }, Letters(typed) << "Return", delay);
          const bool set = rig.WaitFor(
              [&] {
                if (!Back("SegmentListFrm")) return false;
                auto* grid = QApplication::activeModalWidget()->findChild<TEmiStringGrid*>("sgList");
                return grid != nullptr && grid->Cell(1, 1).rfind(typed + " MHz", 0) == 0 &&
                       MainFrm->GetActiveChannel()->GetSegmentStart(0) == std::stod(typed);
              });
          if (!set) {
            wrong.push_back("the cell shows " + OnUi([] {
                              QWidget* modal = QApplication::activeModalWidget();
                              auto* grid = modal != nullptr ? modal->findChild<TEmiStringGrid*>("sgList") : nullptr;
                              return grid != nullptr && grid->RowCount() > 1 ? grid->Cell(1, 1) : std::string("-");
                            }) + "; " + rig.Where());
          }
          rig.CloseAll();
        }
      }
      // As a user reaches the cable table: DTF Settings, then digits behind the click on the
      // cable; the first digit opens the keyboard on the cable's name, Enter is its Ok.
      {
        ++tried;
        const std::string what = "the cable table" + pace;
        rig.Round("digits behind the click that opens " + what);
        if (!rig.SoftKey(false, TRightPanel::kDtfSettings) ||
            !rig.Await([] { return Up("DTFSettingsFrm"); }, "DTF Settings")) {
          return;
        }
        const std::string typed = delay == 5 ? "58" : "213";
        rig.Click([] { return Named("pnCableValue"); }, Letters(typed) << "Return", delay);
        const bool set = rig.WaitFor(
            [&] {
              if (!Back("CableEditFrm")) return false;
              auto* grid = QApplication::activeModalWidget()->findChild<TEmiStringGrid*>("sgList");
              return grid != nullptr && grid->Row() >= 1 && grid->Cell(1, grid->Row()) == typed;
            });
        if (!set) wrong.push_back("the cable's row not named; " + rig.Where());
        rig.CloseAll();
      }
    }
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  EXPECT_GT(tried, 0);
  EXPECT_EQ(std::vector<std::string>{}, wrong) << "of " << tried;
}

// Keys typed while the X keyboard focus has fallen to the pointer root, the pointer on the
// desktop: a window manager that focuses a window of the program late, just as that window goes,
// leaves the focus there (it gives the focus with that fallback), and the X server sends the keys
// to the root until the program takes the focus back. They reach the window up and those that
// open behind it, in the order typed: the file browser (the first letter opens the keyboard on
// the name, Enter is its Ok, Enter the browser's, Escape closes the dialog the save goes back to)
// and a dialog's keypad.
TEST(RealKeysWithTheFocusAtThePointerRoot, ReachTheWindowUp) {
  struct TCase {
    const char* window;
    std::function<bool(TRealKeysRig&)> open;
    QStringList keys;
    std::function<bool()> done;  // on the window's thread
  };
  const std::string name = "rootkeys";
  const fs::path file = StateFolder() / (name + ".cfg");
  const double start = StartOf(7);
  const double typed = 321;
  const TCase cases[] = {
      {"the file browser",
       [&](TRealKeysRig& rig) {
         fs::remove(file);
         if (!OpenFiles(rig)) return false;
         SetStart(start);
         return rig.Click([] { return Named("btSaveState"); }) &&
                rig.Await([] { return Up("DriveListFrm"); }, "the browser");
       },
       Letters(name) << "Return" << "Return" << "Escape",
       [&] {
         return QApplication::activeModalWidget() == nullptr && !ui::ModalRuns::Any() && StartInStateFile(file) == start;
       }},
      {"a dialog's keypad",
       [](TRealKeysRig& rig) {
         // A start the row shows in MHz: the keypad opens in the unit its row shows.
         SetStart(100);
         return rig.SoftKey(false, TRightPanel::kStimulus) && rig.Await([] { return Up("StimulusFrm"); }, "Stimulus") &&
                rig.Click([] { return Named("pnStartFreqValue"); }) && rig.WaitUp("DigitalKeyboardFrm");
       },
       Letters("321") << "Return",
       [&] { return Back("StimulusFrm") && MainFrm->GetActiveChannel()->MinFrequency == typed; }},
  };
  std::vector<std::string> wrong;
  const bool ran = TRealKeysRig::Run([&](TRealKeysRig& rig) {
    for (const TCase& c : cases) {
      rig.Round(std::string("keys at the pointer root, ") + c.window);
      if (!c.open(rig)) return;
      if (!rig.TypeWithTheFocusAtThePointerRoot(c.keys, kMacroPace)) return;
      if (!rig.WaitFor(c.done)) wrong.push_back(std::string(c.window) + ": the keys did not reach it; " + rig.Where());
      rig.CloseAll();
    }
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  EXPECT_EQ(std::vector<std::string>{}, wrong);
}

// Keys typed 5 ms behind a click that the window manager holds back (it raises and focuses the
// window clicked before it lets the press through, and on a busy machine that takes longer than
// the keys): they come to the program before the press, and still reach the window the click
// opens: the chart's value boxes (modeless) and a dialog from a soft key; a digit typed before
// the click, meant for the window up then, stays out of the box. A click inside a dialog that
// opens a window of its own (a row's keypad, a pick list, a table): the dialog has the keys
// before the press, and must not act on them (Return would be its Ok).
TEST(RealKeysOvertakingTheClick, ReachWhatTheClickOpens) {
  struct TCase {
    const char* opens;
    std::function<bool(TRealKeysRig&)> aim;  // the pointer onto what is clicked
    QStringList before;
    QStringList keys;
    std::function<bool()> set;  // on the window's thread
    const char* shown;          // a window the click must have opened, or nullptr
    int holdMs = 0;             // how much longer the window manager holds the click back
    bool busy = false;          // the program busy until the click has gone through (see ClickHeldBack)
  };
  const auto onChart = [](int box) {
    return [box](TRealKeysRig& rig) {
      const std::optional<QPoint> at = TitleBox(box);
      if (!at) rig.Failed("no such box on the chart");
      return at && rig.Aim(Chart, at);
    };
  };
  const auto trace = [] { return MainFrm->GetView(0)->Measurements->GetActive(); };
  const auto settled = [] { return QApplication::activeModalWidget() == nullptr && !ui::ModalRuns::Any(); };
  // Stimulus opened (with the sweep type given), the pointer onto a row of it.
  const auto inStimulus = [](const char* row, int sweep = TRange::Lin) {
    return [row, sweep](TRealKeysRig& rig) {
      OnUi([sweep] {
        MainFrm->GetActiveChannel()->SetSweepType(sweep);
        return 0;
      });
      return rig.SoftKey(false, TRightPanel::kStimulus) && rig.Await([] { return Up("StimulusFrm"); }, "Stimulus") &&
             rig.Aim([row] { return Named(row); });
    };
  };
  const auto softKey = [](int index) {
    return [index](TRealKeysRig& rig) { return rig.AimSoftKey(false, index); };
  };
  // Analysis opened, the Port Z0 keypad opened by a click and closed by Escape, then the
  // pointer onto that row again.
  const auto z0AfterItsKeypad = [](TRealKeysRig& rig) {
    const auto row = [] { return Named("pnPortZ0Value"); };
    return rig.SoftKey(true, TLeftPanel::kAnalysis) && rig.Await([] { return Up("AnalysisFrm"); }, "Analysis") &&
           rig.Click(row) && rig.WaitUp("DigitalKeyboardFrm") && rig.Type({"Escape"}) &&
           rig.Await([] { return Back("AnalysisFrm"); }, "Analysis again") && rig.Aim(row);
  };
  const auto z0 = [] { return MainFrm->GetActiveChannel()->GetZConversionValue(0); };
  const TCase cases[] = {
      {"the chart's reference value box", onChart(kReferenceBox), {}, Letters("17") << "Return",
       [&] { return trace()->GetEntryRefValue() == 17 && settled(); }, nullptr},
      {"the chart's scale box", onChart(kScaleBox), {}, Letters("4") << "Return",
       [&] { return trace()->GetEntryScale() == 4 && settled(); }, nullptr},
      {"the chart's reference value box, a digit typed before the click", onChart(kReferenceBox), Letters("9"),
       Letters("21") << "Return", [&] { return trace()->GetEntryRefValue() == 21 && settled(); }, nullptr},
      {"Stimulus from its soft key", [](TRealKeysRig& rig) { return rig.AimSoftKey(false, TRightPanel::kStimulus); },
       {}, {"Escape"}, settled, "StimulusFrm"},
      {"the start row's keypad in Stimulus", inStimulus("pnStartFreqValue"), {}, Letters("234") << "Return",
       [] { return Back("StimulusFrm") && MainFrm->GetActiveChannel()->MinFrequency == 234; }, nullptr},
      {"the sweep type's pick list in Stimulus", inStimulus("pnSweepTypeValue"), {}, {"Down", "Down", "Return"},
       [] { return Back("StimulusFrm") && MainFrm->GetActiveChannel()->SweepMode == TRange::Segm; }, nullptr},
      {"a cell of the segment table", inStimulus("btSegmentTable", TRange::Segm), {}, Letters("120") << "Return",
       [] {
         if (!Back("SegmentListFrm")) return false;
         auto* grid = QApplication::activeModalWidget()->findChild<TEmiStringGrid*>("sgList");
         return grid != nullptr && grid->Cell(1, 1).rfind("120 MHz", 0) == 0 &&
                MainFrm->GetActiveChannel()->GetSegmentStart(0) == 120;
       },
       nullptr},
      // The window manager slow to let the click through (a busy machine): what the click
      // opens takes the keys, also when it comes up long after them.
      {"Stimulus from its soft key, late", softKey(TRightPanel::kStimulus), {}, {"Escape"}, settled, "StimulusFrm",
       300},
      {"Scale from its soft key, late", softKey(TRightPanel::kScale), {}, {"Escape"}, settled, "MeasViewFrm", 300},
      {"Trace from its soft key, late", softKey(TRightPanel::kTrace), {}, {"Escape"}, settled, "TraceListFrm", 300},
      {"the start row's keypad in Stimulus, late", inStimulus("pnStartFreqValue"), {}, Letters("120") << "Return",
       [] { return Back("StimulusFrm") && MainFrm->GetActiveChannel()->MinFrequency == 120; }, nullptr, 400},
      {"the Port Z0 keypad in Analysis right after it closed, late", z0AfterItsKeypad, {}, Letters("75") << "Return",
       [&] { return Back("AnalysisFrm") && z0() == 75; }, nullptr, 400},
      // The program busy the while: it meets the keys with the button up again, the press and
      // release still on their way behind them.
      {"Stimulus from its soft key, the program busy", softKey(TRightPanel::kStimulus), {}, {"Escape"}, settled,
       "StimulusFrm", 300, true},
      {"the start row's keypad in Stimulus, the program busy", inStimulus("pnStartFreqValue"), {},
       Letters("130") << "Return",
       [] { return Back("StimulusFrm") && MainFrm->GetActiveChannel()->MinFrequency == 130; }, nullptr, 300, true},
  };
  std::vector<std::string> wrong;
  const bool ran = TRealKeysRig::Run([&](TRealKeysRig& rig) {
    for (const TCase& c : cases) {
      rig.Round(std::string("keys overtaking the click that opens ") + c.opens);
      OnUi([&] {
        trace()->SetEntryRefValue(3);
        trace()->SetEntryScale(10);
        // A start the row shows in MHz.
        MainFrm->GetActiveChannel()->SetStartFrequency(100);
        MainFrm->GetActiveChannel()->SetZConversionValue(0, 50);
        return 0;
      });
      const size_t shownBefore = rig.WindowsShown();
      const unsigned long pastBound = OnUi([] { return ui::KeyHandOver::KeysPastBound(); });
      const bool set =
          rig.ClickHeldBack([&] { return c.aim(rig); }, c.before, c.keys, kMacroPace, c.holdMs, c.busy) &&
          rig.WaitFor([&] { return (c.shown == nullptr || rig.ShownSince(shownBefore, c.shown)) && c.set(); });
      if (!set) {
        wrong.push_back("not set by the keys: reference " +
                        std::to_string(OnUi([&] { return trace()->GetEntryRefValue(); })) + ", scale " +
                        std::to_string(OnUi([&] { return trace()->GetEntryScale(); })) + "; " + rig.Where());
      } else if (const unsigned long late = OnUi([] { return ui::KeyHandOver::KeysPastBound(); }) - pastBound;
                 late > 0) {
        // What the click opened was up long before: the keys had no reason to wait that long.
        wrong.push_back(std::to_string(late) + " keys went only once they had waited out the bound; " + rig.Where());
      }
      rig.CloseAll();
    }
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  EXPECT_EQ(std::vector<std::string>{}, wrong);
}

// Keys typed before a press go before it, also when the program, busy from before the keys
// until the button was down, meets them with the button down at the X server: a value typed
// and then the keypad's Ok clicked, a value typed and Return and then the next row pressed.
TEST(RealKeysOvertakingTheClick, TypedBeforeThePressGoFirst) {
  struct TCase {
    const char* what;
    std::function<bool(TRealKeysRig&)> aim;  // the pointer onto what is pressed
    QStringList keys;
    std::function<bool()> set;  // on the window's thread
  };
  const auto channel = [] { return MainFrm->GetActiveChannel(); };
  // Stimulus opened, and the start row's keypad opened by a click.
  const auto startKeypad = [](TRealKeysRig& rig) {
    return rig.SoftKey(false, TRightPanel::kStimulus) && rig.Await([] { return Up("StimulusFrm"); }, "Stimulus") &&
           rig.Click([] { return Named("pnStartFreqValue"); }) && rig.WaitUp("DigitalKeyboardFrm");
  };
  // Whatever shows where the stop row is (the keypad may cover it).
  const auto atStopRow = [] {
    QWidget* stop = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "StimulusFrm" && w->isVisible()) stop = w->findChild<QWidget*>("pnStopFreqValue");
    }
    return stop != nullptr ? QApplication::widgetAt(stop->mapToGlobal(stop->rect().center())) : nullptr;
  };
  const TCase cases[] = {
      {"digits, then a press on the keypad's Ok",
       [&](TRealKeysRig& rig) { return startKeypad(rig) && rig.Aim([] { return Named("btApply"); }); },
       Letters("130"), [&] { return Back("StimulusFrm") && channel()->MinFrequency == 130; }},
      {"digits and Return, then a press on the stop row under the keypad",
       [&](TRealKeysRig& rig) { return startKeypad(rig) && rig.Aim(atStopRow); }, Letters("157") << "Return",
       [&] { return channel()->MinFrequency == 157 && channel()->MaxFrequency == 3000; }},
  };
  std::vector<std::string> wrong;
  const bool ran = TRealKeysRig::Run([&](TRealKeysRig& rig) {
    for (const TCase& c : cases) {
      rig.Round(std::string("keys typed before the press: ") + c.what);
      OnUi([&] {
        channel()->SetSweepType(TRange::Lin);
        channel()->SetStartFrequency(100);
        channel()->SetStopFrequency(3000);
        return 0;
      });
      const bool set = rig.PressAfterKeysWhileBusy([&] { return c.aim(rig); }, c.keys, kMacroPace) &&
                       rig.WaitFor(c.set);
      if (!set) {
        wrong.push_back("start " + std::to_string(OnUi([&] { return channel()->MinFrequency; })) + ", stop " +
                        std::to_string(OnUi([&] { return channel()->MaxFrequency; })) + "; " + rig.Where());
      }
      rig.CloseAll();
    }
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  EXPECT_EQ(std::vector<std::string>{}, wrong);
}

// Keys typed while the button is down go to what the click opens, also where it opens that
// only from its release (a soft key's dialog, the chart's value box), and also with the program
// busy across the click. Keys typed while the button is held where the program has no window
// wait for that press, which never comes: a press on the program after them is not theirs, and
// they go before it (a value typed, then the keypad's Ok pressed: the value is set).
TEST(RealKeysOvertakingTheClick, TypedWhileTheButtonIsDown) {
  struct TCase {
    const char* what;
    std::function<bool(TRealKeysRig&)> act;
    std::function<bool()> set;  // on the window's thread
    const char* shown;          // a window the click must have opened, or nullptr
  };
  const auto trace = [] { return MainFrm->GetView(0)->Measurements->GetActive(); };
  const auto channel = [] { return MainFrm->GetActiveChannel(); };
  const auto settled = [] { return QApplication::activeModalWidget() == nullptr && !ui::ModalRuns::Any(); };
  const auto scaleKey = [](TRealKeysRig& rig) { return rig.AimSoftKey(false, TRightPanel::kScale); };
  const auto referenceBox = [](TRealKeysRig& rig) {
    const std::optional<QPoint> at = TitleBox(kReferenceBox);
    if (!at) rig.Failed("no such box on the chart");
    return at && rig.Aim(Chart, at);
  };
  const auto bandwidthLabel = [](TRealKeysRig& rig) {
    const std::optional<QPoint> at = LabelBox(kBandwidthLabel);
    if (!at) rig.Failed("no bandwidth label on the chart");
    return at && rig.Aim(Chart, at);
  };
  const auto startKeypadOk = [](TRealKeysRig& rig) -> std::optional<QPoint> {
    if (!(rig.SoftKey(false, TRightPanel::kStimulus) && rig.Await([] { return Up("StimulusFrm"); }, "Stimulus") &&
          rig.Click([] { return Named("pnStartFreqValue"); }) && rig.WaitUp("DigitalKeyboardFrm"))) {
      return std::nullopt;
    }
    return OnUi([]() -> std::optional<QPoint> {
      QWidget* ok = Named("btApply");
      if (ok == nullptr || !ok->isVisible()) return std::nullopt;
      return ok->mapToGlobal(ok->rect().center());
    });
  };
  const TCase cases[] = {
      {"Escape while down on the Scale soft key",
       [&](TRealKeysRig& rig) { return rig.KeysWhileDown([&] { return scaleKey(rig); }, {"Escape"}, kMacroPace, false); },
       settled, "MeasViewFrm"},
      {"Escape while down on the Scale soft key, the program busy",
       [&](TRealKeysRig& rig) { return rig.KeysWhileDown([&] { return scaleKey(rig); }, {"Escape"}, kMacroPace, true); },
       settled, "MeasViewFrm"},
      {"-2 and Return while down on the chart's reference value box",
       [&](TRealKeysRig& rig) {
         return rig.KeysWhileDown([&] { return referenceBox(rig); }, QStringList{"minus", "2", "Return"}, kMacroPace, false);
       },
       [&] { return trace()->GetEntryRefValue() == -2 && settled(); }, nullptr},
      // More keys than a few: every one of them.
      {"-1.2345678 and Return while down on the chart's reference value box",
       [&](TRealKeysRig& rig) {
         return rig.KeysWhileDown([&] { return referenceBox(rig); }, QStringList{"minus", "1", "period"} << Letters("2345678") << "Return",
                                  kMacroPace, false);
       },
       [&] { return std::abs(trace()->GetEntryRefValue() + 1.2345678) < 1e-9 && settled(); }, nullptr},
      // Far more: the sign comes first, and is not the one to be forgotten.
      {"a minus, 140 zeros, 7 and Return while down on the chart's reference value box",
       [&](TRealKeysRig& rig) {
         return rig.KeysWhileDown([&] { return referenceBox(rig); },
                                  QStringList{"minus"} << Letters(std::string(140, '0')) << "7" << "Return", kMacroPace, false);
       },
       [&] { return trace()->GetEntryRefValue() == -7 && settled(); }, nullptr},
      // A pick list the chart opens without a run.
      {"Down and Return while down on the chart's IF bandwidth",
       [&](TRealKeysRig& rig) {
         return rig.KeysWhileDown([&] { return bandwidthLabel(rig); }, {"Down", "Return"}, kMacroPace, false);
       },
       [&] { return channel()->CommonIFBW != 10000 && settled(); }, "IFBWListFrm"},
      {"Escape while down on the chart's IF bandwidth, the program busy",
       [&](TRealKeysRig& rig) {
         return rig.KeysWhileDown([&] { return bandwidthLabel(rig); }, {"Escape"}, kMacroPace, true);
       },
       [&] { return channel()->CommonIFBW == 10000 && settled(); }, "IFBWListFrm"},
      {"241 typed with the button held on the desktop, then the keypad's Ok pressed, the program busy",
       [&](TRealKeysRig& rig) {
         const std::optional<QPoint> ok = startKeypadOk(rig);
         return ok && rig.KeysWhileHeldElsewhereThenPress(*ok, Letters("241"), kMacroPace);
       },
       [&] { return Back("StimulusFrm") && channel()->MinFrequency == 241; }, nullptr},
  };
  std::vector<std::string> wrong;
  const bool ran = TRealKeysRig::Run([&](TRealKeysRig& rig) {
    for (const TCase& c : cases) {
      rig.Round(std::string("keys typed while a button is down: ") + c.what);
      OnUi([&] {
        trace()->SetEntryRefValue(3);
        channel()->SetIFBW(10000);
        channel()->SetSweepType(TRange::Lin);
        channel()->SetStartFrequency(100);
        channel()->SetStopFrequency(3000);
        return 0;
      });
      const size_t shownBefore = rig.WindowsShown();
      const bool set = c.act(rig) && rig.WaitFor([&] {
        return (c.shown == nullptr || rig.ShownSince(shownBefore, c.shown)) && c.set();
      });
      if (!set) {
        wrong.push_back("reference " + std::to_string(OnUi([&] { return trace()->GetEntryRefValue(); })) +
                        ", start " + std::to_string(OnUi([&] { return channel()->MinFrequency; })) + "; " +
                        rig.Where());
      }
      rig.CloseAll();
    }
  });
  if (!ran) GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  EXPECT_EQ(std::vector<std::string>{}, wrong);
}

}  // namespace
}  // namespace realkeys
