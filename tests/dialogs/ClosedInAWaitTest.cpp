// Every kind of window the user ends while a wait runs inside its modal run (the instrument
// settling after it connects, a sweep a client waits for), worked by presses in the running
// program: the window goes at the press, a wait box keeps every other window from input until
// the run has returned and its caller has acted, and then the box goes and the caller's action
// is there. Saves and recalls of every kind through their file browser, a question in Qt's own
// message box, the on-screen keyboard, the keypad, a pick list and a settings dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/ProgramRig.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "display/RangeView.h"
#include "model/Range.h"
#include "platform/NestedWait.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/MemoryList.h"
#include "ui/EventLoop.h"
#include "ui/MessageBox.h"
#include "ui/WaitBox.h"

namespace fs = std::filesystem;

namespace {

class ClosedInAWait : public ProgramRig {
 protected:
  // What was seen right after the closing press, inside the wait.
  struct TSeen {
    std::string form;
    bool inWait = false;
    bool gone = false;
    bool blocked = false;
  };

  // Whether the wait box is up in front of every window, also after the window system asked it
  // to close (as a window manager's close does).
  static bool BlockedEvenAfterAClose() {
    ui::WaitBox* box = ui::WaitBox::Current();
    if (box == nullptr || !box->isVisible()) return false;
    box->windowHandle()->close();
    return box->isVisible() && QApplication::activeModalWidget() == box;
  }

  // The next modal run (of that class) is ended by `close` inside a wait that begins in it, as
  // a client's sweep wait does; the wait ends right after the press.
  void CloseNextInAWait(const char* formClass, std::function<void(ui::Form&)> close) {
    driver.OnNextModal([this, formClass, close = std::move(close)](ui::Form& form) {
      seen_.form = form.metaObject()->className();
      EXPECT_EQ(formClass, seen_.form);
      bool pressed = false;
      QTimer::singleShot(0, [&] {
        seen_.inWait = platform::NestedWait::Depth() > 0;
        close(form);
        seen_.gone = !form.isVisible();
        seen_.blocked = BlockedEvenAfterAClose();
        pressed = true;
      });
      ui::EventLoop::WaitUntil([&] { return pressed; }, 10000);
    });
  }

  // The next question of Qt's own message box is answered with that button inside a wait that
  // begins in its run.
  void AnswerNextQuestionInAWait(QMessageBox::StandardButton answer) {
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [this, poll, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isActiveWindow()) return;
      poll->deleteLater();
      poll->stop();
      seen_.form = box->metaObject()->className();
      bool pressed = false;
      QTimer::singleShot(0, [&, box] {
        seen_.inWait = platform::NestedWait::Depth() > 0;
        QPointer<QMessageBox> alive(box);
        driver.ClickWidget(*box->button(answer));
        seen_.gone = alive == nullptr || !alive->isVisible();
        seen_.blocked = BlockedEvenAfterAClose();
        pressed = true;
      });
      ui::EventLoop::WaitUntil([&] { return pressed; }, 10000);
    });
    poll->start(5);
  }

  // Opens the Files dialog, arranges the answers, presses the button and closes the dialog.
  void InFiles(const char* button, const std::function<void()>& arrange) {
    OnNextDialog("TSaveRecallFrm", [this, button, arrange](ui::Form& files) {
      arrange();
      Press(button, files);
      Press("btOk", files);
    });
    ClickLeft(TLeftPanel::kFiles);
  }
  // The same for the Stimulus dialog and a control of it.
  void InStimulus(const char* control, const std::function<void()>& arrange) {
    OnNextDialog("TStimulusFrm", [this, control, arrange](ui::Form& stimulus) {
      arrange();
      Press(control, stimulus);
      Press("btOk", stimulus);
    });
    ClickRight(TRightPanel::kStimulus);
  }
  // The browser opened next is named and confirmed inside a wait.
  void NameInAWait(const std::string& name) {
    CloseNextInAWait("TDriveListFrm", [this, name](ui::Form& b) { NameAndOk(driver, b, name); });
  }

  TSeen seen_;
};

fs::path Folder(int kind) { return fs::path(platform::Paths::folder(TDriveListFrm::KindFolder(kind))); }

TRange& ActiveChannelOfProgram() { return *MainFrm->GetActiveChannel(); }

TEST_F(ClosedInAWait, EveryKindKeepsTheBlockUntilItsCallerActed) {
  struct TMember {
    const char* what;
    // Runs in the running program: opens the window (with CloseNextInAWait set up) and closes
    // what it opened from.
    std::function<void()> run;
    // The caller's action is there.
    std::function<bool()> acted;
  };
  std::vector<TMember> members;
  // The Files dialog's button opens a browser that is ended in the wait.
  const auto browserOf = [&](const char* what, const char* button, std::function<bool()> acted,
                             const std::string& name) {
    members.push_back({what, [this, button, name] { InFiles(button, [this, name] { NameInAWait(name); }); },
                       std::move(acted)});
  };
  const auto written = [](int kind, const char* name) { return [=] { return fs::exists(Folder(kind) / name); }; };
  browserOf("Save State", "btSaveState", written(2, "held.cfg"), "held.cfg");
  // With no calibration of the user's the save's action is its message.
  browserOf("Save Calibration", "btSaveCalibration", [this] {
    const auto& shown = driver.Box().Shown();
    return !shown.empty() && shown.back().find("no error terms") != std::string::npos;
  }, "held.cal");
  browserOf("Save Touchstone", "btSaveTouchstone", written(0, "held.s1p"), "held.s1p");
  browserOf("Save Trace Data", "btSaveData", written(1, "held.csv"), "held.csv");
  double startBeforeRecall = 0;
  members.push_back({"Recall State",
                     [&] {
                       ActiveChannelOfProgram().SetStartFrequency(ActiveChannelOfProgram().MinFrequency + 1);
                       startBeforeRecall = ActiveChannelOfProgram().MinFrequency;
                       InFiles("btRecallState", [this] { NameInAWait("held.cfg"); });
                     },
                     [&] { return ActiveChannelOfProgram().MinFrequency == startBeforeRecall - 1; }});
  members.push_back({"Recall Touchstone", [this] { InFiles("btRecallTouchstone", [this] { NameInAWait("held.s1p"); }); },
                     [] {
                       const TMeasurement* trace = MainFrm->GetActiveView()->GetTraces()->GetActive();
                       return trace != nullptr && trace->Memories->GetCount() > 0;
                     }});
  // The replace question of a save, in Qt's own message box.
  members.push_back({"a question",
                     [this] {
                       std::ofstream(Folder(2) / "held.cfg", std::ios::trunc) << "old";
                       ui::MessageBox* scripted = ui::MessageBox::Install(nullptr);
                       InFiles("btSaveState", [this] {
                         driver.OnNextModal([this](ui::Form& b) { NameAndOk(driver, b, "held.cfg"); });
                         AnswerNextQuestionInAWait(QMessageBox::Yes);
                       });
                       ui::MessageBox::Install(scripted);
                     },
                     [] { return fs::file_size(Folder(2) / "held.cfg") > 100; }});
  members.push_back({"the keyboard",
                     [this] {
                       InFiles("btSaveState", [this] {
                         driver.OnNextModal([this](ui::Form& browser) {
                           CloseNextInAWait("TVirtualKeyboardFrm", [this](ui::Form& k) { EnterText(driver, k, "typed.cfg"); });
                           driver.Press(driver.Get("pnFileValue", &browser));
                           driver.Press(driver.Get("btOk", &browser));
                         });
                       });
                     },
                     [] { return fs::exists(Folder(2) / "typed.cfg"); }});
  members.push_back({"the keypad",
                     [this] {
                       InStimulus("pnStartFreqValue", [this] {
                         CloseNextInAWait("TDigitalKeyboardFrm", [this](ui::Form& k) { EnterText(driver, k, "321"); });
                       });
                     },
                     [] { return ActiveChannelOfProgram().MinFrequency == 321; }});
  members.push_back({"a pick list",
                     [this] {
                       InStimulus("pnSweepTypeValue", [this] {
                         CloseNextInAWait("TPickListFrm", [this](ui::Form& form) {
                           auto& list = static_cast<TPickListFrm&>(form);
                           const ui::Rect r = list.sgList->CellRect(0, 1);
                           driver.Click(*list.sgList, r.Left + 3, (r.Top + r.Bottom) / 2);
                           driver.Press(*list.btApply);
                         });
                       });
                     },
                     [] { return ActiveChannelOfProgram().GetSweepTypeText() != "Lin"; }});
  members.push_back({"a settings dialog",
                     [this] {
                       CloseNextInAWait("TStimulusFrm", [this](ui::Form& stimulus) {
                         driver.OnNextModal([this](ui::Form& k) { EnterText(driver, k, "432"); });
                         Press("pnStartFreqValue", stimulus);
                         Press("btOk", stimulus);
                       });
                       ClickRight(TRightPanel::kStimulus);
                     },
                     [] { return ActiveChannelOfProgram().MinFrequency == 432; }});

  std::vector<std::string> failures;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    // The instrument's connect sequence is over before the walk.
    ASSERT_TRUE(WaitFor([] { return ScannerModule->GetScanner().Connected && !ScannerModule->GetScanner().IsConnecting(); }));
    for (const TMember& m : members) {
      seen_ = {};
      m.run();
      driver.ProcessEvents();
      std::string fault;
      if (!seen_.inWait) fault += " not closed inside a wait;";
      if (!seen_.gone) fault += " stayed on the screen;";
      if (!seen_.blocked) fault += " left the other windows free;";
      if (ui::WaitBox::Current() != nullptr) fault += " the wait box stayed;";
      if (!m.acted()) fault += " the caller's action is missing;";
      if (!fault.empty()) failures.push_back(std::string(m.what) + " (" + seen_.form + "):" + fault);
    }
  }));
  EXPECT_EQ(std::vector<std::string>{}, failures);
}

}  // namespace
