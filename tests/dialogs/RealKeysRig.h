#pragma once
// The whole program in demonstration mode on a real X server with a window manager, worked by
// keys and clicks sent through XTEST (xdotool), as a person works it: windows are reached from
// the soft keys, and the window manager and the program move the keyboard focus. CTest runs each
// test through real_input_run.sh (its own Xvfb, openbox and TERVAN_REAL_INPUT), one program start
// per test; elsewhere the tests are skipped.
//
// The script runs on a thread of its own, so that the program's event loop goes on while the
// keys are typed: it reads the program's windows through calls queued to the window's thread and
// waits on conditions with generous bounds, never for a fixed time. Every failure names the
// step (a round), the keys typed last and the windows up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/RegisterDialogs.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "dialogs/instrument/InstrumentDialogs.h"
#include "model/RunMode.h"
#include "shell/MainFrm.h"
#include "shell/ProgramRunSupport.h"
#include "shell/ProgramStart.h"
#include "tests/dialogs/RealInput.h"
#include "ui/Panel.h"
#include "widgets/LeftPanel.h"
#include "widgets/SoftKeyPanel.h"
#include "widgets/RightPanel.h"

namespace realkeysrig {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous for a window to come up on a loaded machine of two cores; the keys never wait.
constexpr auto kWindowWait = 30s;

// Runs `f` on the window's thread and gives its result.
template <typename F>
auto OnUi(F f) -> decltype(f()) {
  if constexpr (std::is_void_v<decltype(f())>) {
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
  } else {
    decltype(f()) result{};
    QMetaObject::invokeMethod(qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kWindowWait) {
  const auto until = Clock::now() + limit;
  while (!OnUi(condition)) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The window the keys go to: the active one, else the modal window.
inline QWidget* Front() {
  QWidget* active = QApplication::activeWindow();
  return active != nullptr ? active : QApplication::activeModalWidget();
}

// The shown widget of that name in the window in front, or nullptr.
inline QWidget* InFront(const char* name) {
  QWidget* front = Front();
  if (front == nullptr) return nullptr;
  QWidget* w = front->objectName() == name ? front : front->findChild<QWidget*>(name);
  return w != nullptr && w->isVisible() ? w : nullptr;
}

// The window of that name is in front, holds the keyboard and no modal window covers it.
inline bool Up(const char* name) {
  QWidget* front = QApplication::activeWindow();
  QWidget* modal = QApplication::activeModalWidget();
  return front != nullptr && front->objectName() == name && (modal == nullptr || modal == front);
}

// The window of that name is the modal window on top, shown.
inline bool Back(const char* name) {
  QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr && modal->objectName() == name && modal->isVisible();
}

// The caption of a value panel of the window in front, trimmed; "-" when there is none.
inline std::string Shown(const char* panel) {
  auto* p = qobject_cast<ui::Panel*>(InFront(panel));
  if (p == nullptr) return "-";
  std::string text = p->Caption();
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What holds the keys now, for a failure's message.
inline std::string Holder() {
  return OnUi([] {
    auto name = [](QObject* o) { return o != nullptr ? o->objectName().toStdString() : std::string("none"); };
    std::string text = "active " + name(QApplication::activeWindow()) + ", modal " +
                       name(QApplication::activeModalWidget()) + ", focus window " + name(QGuiApplication::focusWindow());
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        text += ", a message \"" + box->text().toStdString() + "\"";
      } else if (!w->objectName().isEmpty()) {
        text += ", shown " + w->objectName().toStdString();
      }
    }
    return text;
  });
}

// The script of one test, on its own thread beside the running program.
class TRealKeysRig {
 public:
  // Starts the program with the switches, runs `script` once the program has swept (with its
  // main window in front, unless `mainInFront` is false: a start message may stand over it)
  // and ends the program. False when the test is not to run here.
  static bool Run(const std::vector<std::string>& switches, const std::function<void(TRealKeysRig&)>& script,
                  bool mainInFront = true) {
    if (std::getenv("TERVAN_REAL_INPUT") == nullptr) return false;
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "run it alone: the application must start on xcb";
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Every dialog, as the program registers them.
    RegisterDialogs();
    RegisterInstrumentDialogs();
    RegisterCalibrationDialogs();
    TRealKeysRig rig;
    std::thread thread;
    int swept = 0;
    TProgramStart::OnRunning = [&] {
      CountSweeps(swept);
      thread = std::thread([&] {
        rig.Step("the start");
        if (rig.WaitFor([&] { return swept > 0 && MainFrm->isVisible() && (!mainInFront || Up("MainFrm")); })) {
          script(rig);
        } else {
          rig.Failed("the program never swept with its window in front");
        }
        rig.CloseDownTo(nullptr);
        QMetaObject::invokeMethod(qApp, [] { MainFrm->Close(); }, Qt::QueuedConnection);
      });
    };
    EXPECT_EQ(RunWithSwitches(switches), 0);
    if (thread.joinable()) thread.join();
    TProgramStart::OnRunning = nullptr;
    ResetRunMode();
    return true;
  }

  // Names the step that failures report.
  void Step(const std::string& step) {
    step_ = step;
    keys_.clear();
  }

  // A failure, with the step, the keys typed last and the windows up.
  void Failed(const std::string& what) {
    ADD_FAILURE() << what << "; in " << step_ << ", keys typed: " << (keys_.empty() ? "none" : keys_) << "; "
                  << Holder();
  }

  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kWindowWait) {
    return WaitUntil(condition, limit);
  }

  // Waits for the window of that name to be in front; a failure names it.
  bool WaitUp(const char* name) {
    if (WaitFor([name] { return Up(name) || Back(name); })) return true;
    Failed(std::string(name) + " never came up");
    return false;
  }

  // Aims at the widget's point `local` (its middle when not given) until the program sees the
  // pointer there, then presses (`clicks` times) with the keys (xdotool names) typed right
  // behind, `delayMs` apart.
  bool Click(const std::function<QWidget*()>& find, const QStringList& keys = {}, int delayMs = 30,
             std::optional<QPoint> local = {}, int clicks = 1) {
    const auto until = Clock::now() + kWindowWait;
    while (Clock::now() < until) {
      const std::optional<QPoint> at = OnUi([&]() -> std::optional<QPoint> {
        QWidget* w = find();
        if (w == nullptr || !w->isVisible()) return std::nullopt;
        return w->mapToGlobal(local.value_or(QPoint(w->width() / 2, w->height() / 2)));
      });
      if (!at) {
        std::this_thread::sleep_for(20ms);
        continue;
      }
      // From one pixel beside the point onto it, so the program hears of the move.
      if (!Xdo({"mousemove", "--sync", QString::number(at->x() + 1), QString::number(at->y()), "mousemove", "--sync",
                QString::number(at->x()), QString::number(at->y())})) {
        return false;
      }
      if (WaitUntil(
              [&] {
                QWidget* w = find();
                return w != nullptr && w->underMouse();
              },
              1s)) {
        QStringList arguments{"click"};
        if (clicks > 1) arguments << QStringList{"--repeat", QString::number(clicks), "--delay", "60"};
        arguments << "1";
        if (!keys.isEmpty()) arguments << QStringList{"key", "--delay", QString::number(delayMs)} << keys;
        keys_ = ("click " + keys.join(' ')).toStdString();
        return Xdo(arguments);
      }
    }
    Failed("the pointer never reached its target");
    return false;
  }

  // A click on the shown widget of that name in the window in front.
  bool ClickOn(const char* name, const QStringList& keys = {}, int delayMs = 30) {
    return Click([name] { return InFront(name); }, keys, delayMs);
  }

  // Keys typed where the X server sends them, `delayMs` apart.
  bool Type(const QStringList& keys, int delayMs = 30) {
    keys_ = keys.join(' ').toStdString();
    return Xdo(QStringList{"key", "--delay", QString::number(delayMs)} + keys);
  }

  // The soft key of a column, aimed as a person aims it: once the column shows it as hot.
  bool SoftKey(bool left, int index) {
    const auto panel = [left]() -> TSoftKeyPanel& {
      return left ? static_cast<TSoftKeyPanel&>(*MainFrm->LeftPanel) : *MainFrm->RightPanel;
    };
    const auto until = Clock::now() + kWindowWait;
    while (Clock::now() < until) {
      const std::optional<QPoint> at = OnUi([&]() -> std::optional<QPoint> {
        const ui::Rect r = panel().Button(index).Rect;
        if (r.Width() <= 0 || r.Height() <= 0 || QApplication::activeModalWidget() != nullptr) return std::nullopt;
        return panel().GetPaintBox().mapToGlobal(QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
      });
      if (!at) {
        std::this_thread::sleep_for(20ms);
        continue;
      }
      if (!Xdo({"mousemove", "--sync", QString::number(at->x() + 1), QString::number(at->y()), "mousemove", "--sync",
                QString::number(at->x()), QString::number(at->y())})) {
        return false;
      }
      if (WaitUntil([&] { return panel().GetPaintBox().underMouse() && panel().HotIndex() == index; }, 1s)) {
        keys_ = "a click on soft key " + std::to_string(index) + (left ? " (left)" : " (right)");
        return Xdo({"click", "1"});
      }
    }
    Failed("soft key " + std::to_string(index) + " never became hot");
    return false;
  }

  // Closes what is left open, window by window, until only the one named is up (the main
  // window, with no name); its own failure names what stayed.
  bool CloseDownTo(const char* name) {
    const auto until = Clock::now() + kWindowWait;
    while (Clock::now() < until) {
      const bool done = OnUi([&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (name == nullptr ? modal == nullptr : (modal != nullptr && modal->objectName() == name)) return true;
        if (modal != nullptr) {
          if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->reject();
          } else {
            modal->close();
          }
        }
        return false;
      });
      if (done) return true;
      std::this_thread::sleep_for(50ms);
    }
    Failed("could not close down to " + std::string(name != nullptr ? name : "the main window"));
    return false;
  }

 private:
  bool Xdo(const QStringList& arguments) {
    const std::string error = realinput::Xdotool(arguments);
    if (error.empty()) return true;
    Failed(error);
    return false;
  }

  std::string step_;
  std::string keys_;
};

}  // namespace realkeysrig
