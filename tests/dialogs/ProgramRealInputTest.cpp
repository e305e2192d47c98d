// The whole program in demonstration mode on a virtual X display with a window manager, worked
// by real X input (xdotool moves the X pointer and presses its button, as a person's mouse
// does, and real X keys): the on-screen keypad enters a start frequency, takes typed keys after
// its own message closed with a click, the on-screen keyboard names a state file, a name that
// leaves the folder is refused, the state is found again by its bare name, and the limit editor
// takes a number typed as soon as it opens.
// The results are read from the program's own state and files. CTest runs it through
// real_input_run.sh (its own Xvfb, openbox and TERVAN_REAL_INPUT); elsewhere it is skipped.
//
// Every press is aimed before it is made: the pointer is moved onto the key, and the button
// goes down only once the program itself reports the pointer over that key (the widget is under
// the mouse; for a soft key, the column's hot key is that key). Where the window manager has
// the window at that moment, and whether it has placed it yet, then no longer matters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/RegisterDialogs.h"
#include "base/MemIniFile.h"
#include "display/RangeView.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "model/RunMode.h"
#include "platform/Paths.h"
#include "shell/MainFrm.h"
#include "shell/ProgramRunSupport.h"
#include "shell/ProgramStart.h"
#include "tests/dialogs/RealInput.h"
#include "traces/LimitLine.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "ui/Edit.h"
#include "ui/Panel.h"
#include "widgets/LbButton.h"
#include "widgets/LeftPanel.h"
#include "widgets/RightPanel.h"

namespace {

using realinput::Xdotool;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The limit line of the active trace of the active window, or nullptr.
const TLimitLine* ActiveLimitLine() {
  TRangeView* view = MainFrm != nullptr ? MainFrm->GetActiveView() : nullptr;
  const TMeasurement* trace = view != nullptr && view->GetTraces() != nullptr ? view->GetTraces()->GetActive() : nullptr;
  return trace != nullptr ? trace->LimitLine : nullptr;
}

// The window in front: the active one, else the modal window that blocks the others.
QWidget* Front() {
  QWidget* active = QApplication::activeWindow();
  return active != nullptr ? active : QApplication::activeModalWidget();
}

// The shown widget of that name in the window in front (a person acts on what is in front),
// or nullptr.
QWidget* InFront(const char* name) {
  QWidget* active = Front();
  if (active == nullptr) return nullptr;
  QWidget* w = active->objectName() == name ? active : active->findChild<QWidget*>(name);
  return w != nullptr && w->isVisible() ? w : nullptr;
}

// The shown key of the window in front whose caption is that text.
QWidget* KeyInFront(const std::string& caption) { return realinput::KeyCaptioned(Front(), caption); }

// Where a press goes: a point of a widget, and how the program shows that the pointer is there.
struct TTarget {
  QPointer<QWidget> widget;
  QPoint local;
  std::function<bool()> over;
};

// The middle of a widget; the pointer is there once the widget is under the mouse.
std::optional<TTarget> Middle(QWidget* w) {
  if (w == nullptr) return std::nullopt;
  QPointer<QWidget> guarded(w);
  return TTarget{guarded, QPoint(w->width() / 2, w->height() / 2),
                 [guarded] { return guarded != nullptr && guarded->underMouse(); }};
}

// The middle of a soft key of a column, once the column has painted it; the pointer is there
// once the column has made that key its hot key.
std::optional<TTarget> SoftKey(TSoftKeyPanel& panel, int index) {
  const ui::Rect r = panel.Button(index).Rect;
  if (r.Width() <= 0 || r.Height() <= 0) return std::nullopt;
  QPointer<TSoftKeyPanel> guarded(&panel);
  return TTarget{&panel.GetPaintBox(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2), [guarded, index] {
                   return guarded != nullptr && guarded->GetPaintBox().underMouse() && guarded->HotIndex() == index;
                 }};
}

// One press of the script: `target` names it once the program is ready for it (nothing
// until then); `before` runs just before the button goes down.
struct TStep {
  std::string what;
  std::function<std::optional<TTarget>()> target;
  std::function<void()> before;
  // Keys typed on the X keyboard instead of a press (xdotool key names), once `target` names
  // the control that should take them: they go wherever the X server sends them.
  QStringList keys = {};
  // A further press right after this one, at the point (screen coordinates) it names, with no
  // wait for the program: as a person clicks on at once, whatever the screen shows by then.
  std::function<std::optional<QPoint>()> pressOn = {};
};

// The start frequency of the first channel that a state file holds, or -1.
double StartInStateFile(const fs::path& file) {
  TMemIniFile ini;
  ini.LoadFromFile(file.string());
  std::vector<std::string> sections;
  ini.ReadSections(sections);
  for (const std::string& section : sections) {
    if (ini.ValueExists(section, "MinFrequency")) return ini.ReadFloat(section, "MinFrequency", -1);
  }
  return -1;
}

// The recall must find the state, not the start the save left in place.
constexpr double kStartBeforeRecall = 100;

TEST(ProgramRealInput, KeypadKeyboardAndStateFilesByRealClicks) {
  if (std::getenv("TERVAN_REAL_INPUT") == nullptr) {
    GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  }
  ASSERT_EQ(QCoreApplication::instance(), nullptr) << "run it alone: the application must start on xcb";
  qputenv("QT_QPA_PLATFORM", "xcb");
  RegisterDialogs();

  const fs::path stateFolder = fs::path(platform::Paths::dataRoot()) / "State";
  double startAfterKeypad = 0;
  double startAfterRecall = 0;
  std::string refusal;
  std::string browserNameAfterRefusal;
  std::string keypadError;
  double startAfterError = 0;
  int limitSegments = 0;
  double limitBegin = 0;
  std::string failure;

  std::vector<TStep> steps;
  auto press = [&steps](const char* name, std::function<void()> before = {}) {
    steps.push_back({std::string("a press on ") + name, [name] { return Middle(InFront(name)); }, std::move(before)});
  };
  // A key of the window in front by its caption (the keypad's unit keys, the keyboard's keys).
  auto key = [&steps](const std::string& caption) {
    steps.push_back({"the key " + caption, [caption] { return Middle(KeyInFront(caption)); }, {}});
  };
  // A button of a form in front, once that form is in front (a button of the same name may be
  // on the window the form covers).
  auto buttonOf = [&steps](const char* form, const char* button, std::function<void()> before = {}) {
    steps.push_back({std::string(form) + "'s " + button,
                     [form, button]() -> std::optional<TTarget> {
                       QWidget* f = InFront(form);
                       return f != nullptr ? Middle(f->findChild<QWidget*>(button)) : std::nullopt;
                     },
                     std::move(before)});
  };

  // The Ok of the message in front, its text noted just before the press.
  auto messageOk = [&steps](const char* what, std::string& text) {
    steps.push_back({what,
                     []() -> std::optional<TTarget> {
                       auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                       return box != nullptr ? Middle(box->button(QMessageBox::Ok)) : std::nullopt;
                     },
                     [&text] { text = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->text().toStdString(); }});
  };

  // Before the link is up: Files, Save State, and Ok on the browser's own name while the
  // instrument settles its new connection, followed at once by a click on the Stimulus soft key.
  // The browser goes at its Ok and the save runs at once: the click opens nothing, and the file
  // holds the start as it was at the Ok, not the one the keypad sets later.
  int swept = 0;
  double startAtEarlyOk = 0;
  bool stimulusInTheWait = false;
  steps.push_back({"the Files soft key before the link is up", [&swept]() -> std::optional<TTarget> {
                     if (swept > 0 || !MainFrm->isVisible() || QApplication::activeModalWidget() != nullptr) {
                       return std::nullopt;
                     }
                     return SoftKey(*MainFrm->LeftPanel, TLeftPanel::kFiles);
                   },
                   {}});
  press("btSaveState");
  steps.push_back({"the browser's Ok while the connection settles",
                   []() -> std::optional<TTarget> {
                     QWidget* browser =
                         ScannerModule->GetScanner().IsConnecting() ? InFront("DriveListFrm") : nullptr;
                     return browser != nullptr ? Middle(browser->findChild<QWidget*>("btOk")) : std::nullopt;
                   },
                   [&] { startAtEarlyOk = MainFrm->GetActiveChannel()->MinFrequency; },
                   {},
                   []() -> std::optional<QPoint> {
                     TSoftKeyPanel& panel = *MainFrm->RightPanel;
                     const ui::Rect r = panel.Button(TRightPanel::kStimulus).Rect;
                     return panel.GetPaintBox().mapToGlobal(QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
                   }});
  buttonOf("SaveRecallFrm", "btOk");
  // Stimulus, start frequency: 1 . 5 GHz Ok over the shown value, once the instrument has swept.
  steps.push_back({"the Stimulus soft key", [&swept]() -> std::optional<TTarget> {
                     if (swept < 1 || !MainFrm->isVisible() || QApplication::activeModalWidget() != nullptr) {
                       return std::nullopt;
                     }
                     return SoftKey(*MainFrm->RightPanel, TRightPanel::kStimulus);
                   },
                   {}});
  press("pnStartFreqValue");
  for (const char* k : {"bt1", "btPoint", "bt5"}) press(k);
  key("GHz");
  press("btApply");
  buttonOf("StimulusFrm", "btOk", [&] { startAfterKeypad = MainFrm->GetActiveChannel()->MinFrequency; });
  // The keypad's own message on a text that is no number ("-": the back key clears the value to
  // 0, the sign key makes it -0, the back key leaves the lone sign), closed with a click on its
  // Ok: the keys typed then reach the value (Backspace, 2, Enter: 2 GHz, the unit the start
  // shows in).
  steps.push_back({"the Stimulus soft key again", []() -> std::optional<TTarget> {
                     if (QApplication::activeModalWidget() != nullptr) return std::nullopt;
                     return SoftKey(*MainFrm->RightPanel, TRightPanel::kStimulus);
                   },
                   {}});
  press("pnStartFreqValue");
  press("btBackSpace");
  press("btMinus");
  press("btBackSpace");
  press("btApply");
  messageOk("the keypad message's Ok", keypadError);
  steps.push_back({"typing into the keypad after its message",
                   []() -> std::optional<TTarget> {
                     QWidget* keypad = InFront("DigitalKeyboardFrm");
                     if (keypad == nullptr || qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                       return std::nullopt;
                     }
                     return Middle(keypad);
                   },
                   {},
                   {"BackSpace", "2", "Return"}});
  buttonOf("StimulusFrm", "btOk", [&] { startAfterError = MainFrm->GetActiveChannel()->MinFrequency; });
  // Files, Save State: the name typed on the on-screen keyboard over the selected "noname.cfg".
  steps.push_back({"the Files soft key", []() -> std::optional<TTarget> {
                     if (QApplication::activeModalWidget() != nullptr) return std::nullopt;
                     return SoftKey(*MainFrm->LeftPanel, TLeftPanel::kFiles);
                   },
                   {}});
  press("btSaveState");
  press("pnFileValue");
  for (char c : std::string("BENCH")) key(std::string(1, c));
  press("btApply");
  buttonOf("DriveListFrm", "btOk");
  // A name that leads out of the folder: refused with a message, the browser keeps its name.
  press("btSaveState");
  press("pnFileValue");
  for (char c : std::string("../X")) key(std::string(1, c));
  press("btApply");
  messageOk("the refusal's Ok", refusal);
  buttonOf("DriveListFrm", "btCancel", [&] {
    browserNameAfterRefusal = InFront("DriveListFrm")->findChild<ui::Panel*>("pnFileValue")->Caption();
  });
  // Recall State by the bare name, after the start has moved away.
  press("btRecallState", [] { MainFrm->GetActiveChannel()->SetStartFrequency(kStartBeforeRecall); });
  press("pnFileValue");
  for (char c : std::string("BENCH")) key(std::string(1, c));
  press("btApply");
  buttonOf("DriveListFrm", "btOk");
  buttonOf("SaveRecallFrm", "btOk", [&] { startAfterRecall = MainFrm->GetActiveChannel()->MinFrequency; });
  // Analysis, Edit Limit Line: a number typed on the X keyboard as soon as the limit editor is in
  // front, with no click into it, opens the keypad with it; Enter, typed once that keypad is in
  // front (a key typed while the window manager still hands it the keyboard goes to the editor
  // it blocks), puts it into the first cell, and the editor stays open with the new segment.
  steps.push_back({"the Analysis soft key", []() -> std::optional<TTarget> {
                     if (QApplication::activeModalWidget() != nullptr) return std::nullopt;
                     return SoftKey(*MainFrm->LeftPanel, TLeftPanel::kAnalysis);
                   },
                   {}});
  press("bt3LimitTest");
  press("btEditLimitLine");
  steps.push_back({"typing into the limit editor as it opens",
                   [] { return Middle(InFront("LimitEditFrm")); },
                   {},
                   {"7"}});
  steps.push_back({"Enter on the keypad that the typed digit opened",
                   []() -> std::optional<TTarget> {
                     QWidget* keypad = InFront("DigitalKeyboardFrm");
                     auto* value = keypad != nullptr ? keypad->findChild<ui::Edit*>("CommonEdit") : nullptr;
                     return value != nullptr && value->Text() == "7" ? Middle(keypad) : std::nullopt;
                   },
                   {},
                   {"Return"}});
  steps.push_back({"the limit editor's Ok after the typed value",
                   []() -> std::optional<TTarget> {
                     QWidget* editor = InFront("LimitEditFrm");
                     const TLimitLine* line = ActiveLimitLine();
                     if (editor == nullptr || line == nullptr || line->GetSegmentCount() == 0) return std::nullopt;
                     return Middle(editor->findChild<QWidget*>("btOk"));
                   },
                   [&] {
                     limitSegments = ActiveLimitLine()->GetSegmentCount();
                     limitBegin = ActiveLimitLine()->GetBegArgument(0);
                   }});
  buttonOf("AnalysisFrm", "btOk");

  // The pointer is moved onto the target, then the press waits for the program to see it there.
  // The move is made again now and then: a window that the manager was still placing has moved
  // the target since.
  constexpr auto kStepLimit = std::chrono::seconds(20);
  constexpr auto kAimAgain = std::chrono::milliseconds(500);
  size_t done = 0;
  bool aimed = false;
  auto stepStarted = Clock::now();
  auto aimedAt = stepStarted;
  // A failure names the step, the keys typed in it and the windows up.
  auto stop = [&](const std::string& why) {
    const TStep& step = steps[std::min(done, steps.size() - 1)];
    failure = "step " + std::to_string(done) + " (" + step.what + "), keys typed " +
              (step.keys.isEmpty() ? std::string("none") : step.keys.join(' ').toStdString()) + ": " + why + "; " +
              realinput::WindowsUp();
    done = steps.size();
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  };
  TProgramStart::OnRunning = [&] {
    CountSweeps(swept);
    // Only the click right after the early Ok can open the Stimulus dialog before the link is up.
    auto* watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [&stimulusInTheWait] {
      if (ScannerModule->GetScanner().IsConnecting() && InFront("StimulusFrm") != nullptr) stimulusInTheWait = true;
    });
    watch->start(5);
    // The timer keeps ticking inside the modal runs that the presses open.
    auto* tick = new QTimer(QCoreApplication::instance());
    QObject::connect(tick, &QTimer::timeout, [&, tick] {
      const auto now = Clock::now();
      if (done == steps.size()) {
        if (QApplication::activeModalWidget() == nullptr) {
          tick->stop();
          MainFrm->Close();
        } else if (!failure.empty() || now - stepStarted > kStepLimit) {
          // What a failed run left open is closed, so that the program ends.
          if (failure.empty() && now - stepStarted > 2 * kStepLimit) {
            failure = "what the steps left open never closed; " + realinput::WindowsUp();
          }
          QApplication::activeModalWidget()->close();
        }
        return;
      }
      const std::optional<TTarget> target = steps[done].target();
      if (now - stepStarted > kStepLimit) {
        stop(target ? "never had the pointer over it" : "never became ready");
        stepStarted = now;
        return;
      }
      if (!target || target->widget == nullptr) {
        aimed = false;
        return;
      }
      if (!steps[done].keys.isEmpty()) {
        if (steps[done].before) steps[done].before();
        const std::string error = Xdotool(QStringList{"key", "--delay", "30"} + steps[done].keys);
        if (!error.empty()) return stop(error);
        ++done;
        aimed = false;
        stepStarted = now;
        return;
      }
      if (aimed && target->over()) {
        if (steps[done].before) steps[done].before();
        std::string error = Xdotool({"click", "1"});
        if (error.empty() && steps[done].pressOn) {
          if (const std::optional<QPoint> p = steps[done].pressOn()) {
            error = Xdotool({"mousemove", "--sync", QString::number(p->x()), QString::number(p->y()), "click", "1"});
          }
        }
        if (!error.empty()) return stop(error);
        ++done;
        aimed = false;
        stepStarted = now;
        return;
      }
      if (aimed && now - aimedAt < kAimAgain) return;
      // From one pixel beside the point onto it: the pointer moves even when it already rests
      // there, so the program hears of it.
      const QPoint g = target->widget->mapToGlobal(target->local);
      const std::string error =
          Xdotool({"mousemove", "--sync", QString::number(g.x() + 1), QString::number(g.y()), "mousemove", "--sync",
                   QString::number(g.x()), QString::number(g.y())});
      if (!error.empty()) return stop(error);
      aimed = true;
      aimedAt = now;
    });
    tick->start(20);
  };
  EXPECT_EQ(RunWithSwitches({"DemoMode", "English"}), 0);
  TProgramStart::OnRunning = nullptr;
  ResetRunMode();

  ASSERT_EQ(failure, "");
  EXPECT_FALSE(stimulusInTheWait) << "the click right after the early Ok opened the Stimulus dialog";
  EXPECT_DOUBLE_EQ(StartInStateFile(stateFolder / "noname.cfg"), startAtEarlyOk) << "the start at the early Ok";
  EXPECT_NE(startAtEarlyOk, 1500);
  EXPECT_DOUBLE_EQ(startAfterKeypad, 1500) << "1 . 5 GHz Ok over the selected start";
  EXPECT_TRUE(fs::is_regular_file(stateFolder / "BENCH.cfg")) << "the keyboard's name replaces noname.cfg";
  EXPECT_FALSE(fs::exists(stateFolder / "noname.cfgBENCH.cfg"));
  EXPECT_NE(refusal.find("is not a file name of this folder"), std::string::npos) << refusal;
  EXPECT_EQ(" ../X ", browserNameAfterRefusal) << "the refused name stays to be mended";
  EXPECT_EQ("'-' is not a valid floating point value", keypadError);
  EXPECT_DOUBLE_EQ(startAfterError, 2000) << "the keys typed after the keypad's message reached it";
  EXPECT_FALSE(fs::exists(stateFolder.parent_path() / "X.cfg"));
  EXPECT_FALSE(fs::exists(stateFolder.parent_path() / "X"));
  EXPECT_DOUBLE_EQ(startAfterRecall, 2000) << "Recall State by the bare name BENCH: the start it was saved with";
  EXPECT_EQ(limitSegments, 1) << "the digit typed at once into the limit editor made the first segment";
  EXPECT_DOUBLE_EQ(limitBegin, 7) << "7 and Enter typed at once into the limit editor";
}

}  // namespace
