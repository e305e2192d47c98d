// The whole program in demonstration mode on a virtual X display with a window manager, worked
// by real X input (xdotool moves the X pointer and presses its button or a key, as a person's
// mouse and keyboard do): the on-screen keypad enters a start frequency, the on-screen keyboard
// names a state file, a name that leaves the folder is refused, and the state is found again by
// its bare name. The results are read from the program's own state and files. CTest runs it
// through real_input_run.sh (its own Xvfb, openbox and TERVAN_REAL_INPUT); elsewhere it is
// skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/Range.h"
#include "platform/Paths.h"
#include "ui/Panel.h"
#include "shell/MainFrm.h"
#include "shell/ProgramStart.h"
#include "widgets/LbButton.h"
#include "widgets/LeftPanel.h"
#include "widgets/RightPanel.h"

namespace {

namespace fs = std::filesystem;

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

// The key of the window in front whose caption is that text.
QWidget* KeyInFront(const std::string& caption) {
  QWidget* active = Front();
  if (active == nullptr) return nullptr;
  for (TLbButton* key : active->findChildren<TLbButton*>()) {
    if (key->isVisible() && key->Caption() == caption) return key;
  }
  return nullptr;
}

std::string Xdotool(const QStringList& arguments) {
  QProcess p;
  p.start("xdotool", arguments);
  if (!p.waitForFinished(10000) || p.exitCode() != 0) {
    return "xdotool " + arguments.join(' ').toStdString() + " failed: " + p.readAllStandardError().toStdString();
  }
  return {};
}

// A real click of the X pointer at a point of the widget.
std::string ClickAt(QWidget& w, QPoint local) {
  const QPoint g = w.mapToGlobal(local);
  return Xdotool({"mousemove", "--sync", QString::number(g.x()), QString::number(g.y()), "click", "1"});
}

std::string Click(QWidget& w) { return ClickAt(w, QPoint(w.width() / 2, w.height() / 2)); }

// A soft key of a column, once the column has painted it.
std::string ClickSoftKey(TSoftKeyPanel& panel, int index) {
  const ui::Rect r = panel.Button(index).Rect;
  return ClickAt(panel.GetPaintBox(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
}

// One step of the script: it acts once `ready` holds, and fails when that takes too long.
struct TStep {
  std::string what;
  std::function<bool()> ready;
  std::function<std::string()> act;
};

TEST(ProgramRealInput, KeypadKeyboardAndStateFilesByRealClicks) {
  if (std::getenv("TERVAN_REAL_INPUT") == nullptr) {
    GTEST_SKIP() << "runs under its own X display and window manager through its CTest entry";
  }
  ASSERT_EQ(QCoreApplication::instance(), nullptr) << "run it alone: the application must start on xcb";
  qputenv("QT_QPA_PLATFORM", "xcb");

  const fs::path stateFolder = fs::path(platform::Paths::dataRoot()) / "State";
  double startAfterKeypad = 0;
  double startAfterRecall = 0;
  std::string refusal;
  std::string browserNameAfterRefusal;
  std::string failure;
  size_t done = 0;

  auto typeOnKeyboard = [](std::vector<TStep>& steps, const std::string& keys) {
    for (char c : keys) {
      const std::string caption(1, c);
      steps.push_back({"the keyboard's key " + caption, [caption] { return KeyInFront(caption) != nullptr; },
                       [caption] { return Click(*KeyInFront(caption)); }});
    }
  };
  auto press = [](const char* name) {
    return TStep{std::string("a press on ") + name, [name] { return InFront(name) != nullptr; },
                 [name] { return Click(*InFront(name)); }};
  };

  std::vector<TStep> steps;
  // Stimulus, start frequency: 1 . 5 GHz Ok over the shown value.
  steps.push_back({"the Stimulus soft key",
                   [] {
                     return MainFrm->isVisible() && QApplication::activeModalWidget() == nullptr &&
                            MainFrm->RightPanel->Button(TRightPanel::kStimulus).Rect.Width() > 0;
                   },
                   [] { return ClickSoftKey(*MainFrm->RightPanel, TRightPanel::kStimulus); }});
  steps.push_back(press("pnStartFreqValue"));
  for (const char* key : {"bt1", "btPoint", "bt5"}) steps.push_back(press(key));
  steps.push_back({"the keypad's GHz key", [] { return InFront("DigitalKeyboardFrm") && KeyInFront("GHz"); },
                   [] { return Click(*KeyInFront("GHz")); }});
  steps.push_back(press("btApply"));
  steps.push_back({"the Stimulus dialog's Ok", [] { return InFront("StimulusFrm") != nullptr; },
                   [&] {
                     startAfterKeypad = MainFrm->GetActiveChannel()->MinFrequency;
                     return Click(*InFront("StimulusFrm")->findChild<QWidget*>("btOk"));
                   }});
  // Files, Save State: the name typed on the on-screen keyboard over the selected "noname.cfg".
  steps.push_back({"the Files soft key", [] { return QApplication::activeModalWidget() == nullptr; },
                   [] { return ClickSoftKey(*MainFrm->LeftPanel, TLeftPanel::kFiles); }});
  steps.push_back(press("btSaveState"));
  steps.push_back(press("pnFileValue"));
  typeOnKeyboard(steps, "BENCH");
  steps.push_back(press("btApply"));
  steps.push_back({"the browser's Ok", [] { return InFront("DriveListFrm") != nullptr; },
                   [] { return Click(*InFront("DriveListFrm")->findChild<QWidget*>("btOk")); }});
  // A name that leads out of the folder: refused with a message, the browser keeps its name.
  steps.push_back(press("btSaveState"));
  steps.push_back(press("pnFileValue"));
  typeOnKeyboard(steps, "../X");
  steps.push_back(press("btApply"));
  steps.push_back({"the refusal's message",
                   [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                   [&] {
                     refusal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->text().toStdString();
                     return Xdotool({"key", "Return"});
                   }});
  steps.push_back({"the browser's Cancel", [] { return InFront("DriveListFrm") != nullptr; },
                   [&] {
                     browserNameAfterRefusal =
                         InFront("DriveListFrm")->findChild<ui::Panel*>("pnFileValue")
                             ->Caption();
                     return Click(*InFront("DriveListFrm")->findChild<QWidget*>("btCancel"));
                   }});
  // Recall State by the bare name, after the start has moved away.
  steps.push_back({"Recall State", [] { return InFront("btRecallState") != nullptr; },
                   [] {
                     MainFrm->GetActiveChannel()->SetStartFrequency(100);
                     return Click(*InFront("btRecallState"));
                   }});
  steps.push_back(press("pnFileValue"));
  typeOnKeyboard(steps, "BENCH");
  steps.push_back(press("btApply"));
  steps.push_back({"the browser's Ok", [] { return InFront("DriveListFrm") != nullptr; },
                   [] { return Click(*InFront("DriveListFrm")->findChild<QWidget*>("btOk")); }});
  steps.push_back({"the Files dialog's Ok", [] { return InFront("SaveRecallFrm") != nullptr; },
                   [&] {
                     startAfterRecall = MainFrm->GetActiveChannel()->MinFrequency;
                     return Click(*InFront("SaveRecallFrm")->findChild<QWidget*>("btOk"));
                   }});

  const auto started = std::chrono::steady_clock::now();
  auto stepStarted = started;
  TProgramStart::OnRunning = [&] {
    // The timer keeps ticking inside the modal runs that the clicks open.
    auto* tick = new QTimer(QCoreApplication::instance());
    QObject::connect(tick, &QTimer::timeout, [&, tick] {
      const auto now = std::chrono::steady_clock::now();
      if (done == steps.size()) {
        if (QApplication::activeModalWidget() == nullptr || now - stepStarted > std::chrono::seconds(20)) {
          tick->stop();
          MainFrm->Close();
        }
        return;
      }
      if (now - stepStarted > std::chrono::seconds(20)) {
        QWidget* active = Front();
        std::string front = "nothing";
        if (active != nullptr) {
          front = std::string(active->metaObject()->className()) + " '" + active->objectName().toStdString() + "'";
          if (auto* box = qobject_cast<QMessageBox*>(active)) front += ": " + box->text().toStdString();
        }
        failure = "step " + std::to_string(done) + " (" + steps[done].what + ") never became ready; in front: " + front;
        done = steps.size();
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        return;
      }
      if (!steps[done].ready()) return;
      const std::string error = steps[done].act();
      if (!error.empty()) {
        failure = error;
        done = steps.size();
        return;
      }
      ++done;
      stepStarted = now;
    });
    tick->start(100);
  };
  std::vector<std::string> texts = {"tervan", "DemoMode", "English"};
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  EXPECT_EQ(TProgramStart::Run(static_cast<int>(texts.size()), argv.data()), 0);
  TProgramStart::OnRunning = nullptr;

  ASSERT_EQ(failure, "");
  EXPECT_DOUBLE_EQ(startAfterKeypad, 1500) << "1 . 5 GHz Ok over the selected start";
  EXPECT_TRUE(fs::is_regular_file(stateFolder / "BENCH.cfg")) << "the keyboard's name replaces noname.cfg";
  EXPECT_FALSE(fs::exists(stateFolder / "noname.cfgBENCH.cfg"));
  EXPECT_NE(refusal.find("is not a file name of this folder"), std::string::npos) << refusal;
  EXPECT_EQ(" noname.cfg ", browserNameAfterRefusal);
  EXPECT_FALSE(fs::exists(stateFolder.parent_path() / "X.cfg"));
  EXPECT_FALSE(fs::exists(stateFolder.parent_path() / "X"));
  EXPECT_DOUBLE_EQ(startAfterRecall, 1500) << "Recall State by the bare name BENCH";
}

}  // namespace
