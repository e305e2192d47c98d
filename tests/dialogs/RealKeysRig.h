#pragma once
// The whole program in demonstration mode on a real X server with a window manager, worked by
// keys and clicks sent through XTEST (xdotool), as a person works it: windows are reached from
// the soft keys, and the window manager and the program move the keyboard focus. CTest runs each
// test through real_input_run.sh (its own Xvfb, openbox and TERVAN_REAL_INPUT), one program start
// per test; elsewhere the tests are skipped.
//
// The script runs on a thread of its own, so that the program's event loop goes on while the
// keys are typed: it reads the program's windows through calls queued to the window's thread and
// waits on conditions with generous bounds (for a window to come up, never between the keys it
// types), never for a fixed time. Every failure names the round the script is in, the keys
// typed in it (with their pace) and the windows up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <xcb/xcb.h>

#include "app/RegisterDialogs.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "dialogs/instrument/InstrumentDialogs.h"
#include "model/RunMode.h"
#include "shell/MainFrm.h"
#include "shell/ProgramRunSupport.h"
#include "shell/ProgramStart.h"
#include "tests/dialogs/RealInput.h"
#include "ui/KeyHandOver.h"
#include "ui/ModalRuns.h"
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

// Posts `f` to the window's thread without waiting for it (it may run a modal window).
inline void Post(std::function<void()> f) { QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection); }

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

inline QWidget* Named(const char* name) { return InFront(name); }

// The run under way innermost is that of the window (none for the main window): no run above
// it is still to return (its window hidden, the next one yet to show), which would take the
// keys from it and drop the clicks on it.
inline bool InnermostRun(QWidget* window) {
  QWidget* innermost = ui::ModalRuns::Innermost();
  return window == MainFrm ? innermost == nullptr : innermost == window;
}

// The window of that name is in front, holds the keyboard and no modal window covers it.
inline bool Up(const char* name) {
  QWidget* front = QApplication::activeWindow();
  QWidget* modal = QApplication::activeModalWidget();
  return front != nullptr && front->objectName() == name && (modal == nullptr || modal == front) && InnermostRun(front);
}

// The window of that name is the modal window on top, shown: the keys go to it (the hand-over
// takes them there even before the window system makes it the active one).
inline bool Back(const char* name) {
  QWidget* modal = QApplication::activeModalWidget();
  return modal != nullptr && modal->objectName() == name && modal->isVisible() && InnermostRun(modal);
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

// The windows up and what holds the keys now, for a failure's message.
inline std::string Holder() { return OnUi(realinput::WindowsUp); }

// What the program's windows have had: the presses of a mouse button and the windows shown, by
// name. Read on the window's thread.
class TInputLog : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress && o->isWindowType()) {
      ++presses;
    } else if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) {
      shown.push_back(o->objectName().toStdString());
    }
    return false;
  }
  unsigned long presses = 0;
  std::vector<std::string> shown;
};

// The script of one test, on its own thread beside the running program.
class TRealKeysRig {
 public:
  // Starts the program with the switches, runs `script` once the program has swept (with its
  // main window in front, unless `mainInFront` is false: a start message may stand over it),
  // closes what the script left open and ends the program. False when the test is not to run
  // here.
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
      qApp->installEventFilter(&rig.log_);
      thread = std::thread([&] {
        rig.Round("before the script");
        if (rig.Await([&] { return swept > 0 && MainFrm->isVisible() && (!mainInFront || Up("MainFrm")); },
                      mainInFront ? "the program's first sweep with its window in front" : "the program's first sweep")) {
          script(rig);
        }
        rig.Round("after the script");
        rig.CloseDownTo(nullptr);
        Post([] { MainFrm->Close(); });
      });
    };
    EXPECT_EQ(RunWithSwitches(switches), 0);
    if (thread.joinable()) thread.join();
    TProgramStart::OnRunning = nullptr;
    ResetRunMode();
    return true;
  }

  // The program in demonstration mode, in English.
  static bool Run(const std::function<void(TRealKeysRig&)>& script) { return Run({"DemoMode", "English"}, script); }

  // Names the round the script is in, for every failure's message; the keys typed are counted
  // from here.
  void Round(std::string what) {
    round_ = std::move(what);
    typed_.clear();
  }
  void Step(const std::string& step) { Round(step); }

  // Where the script is, for a failure's message: the round, the keys typed in it (with their
  // pace) and the windows up.
  std::string Where() const {
    return "round " + round_ + ", keys typed " + (typed_.empty() ? std::string("none") : typed_) + "; " + Holder();
  }

  // A failure, with where the script is.
  void Failed(const std::string& what) const { ADD_FAILURE() << what << "; " << Where(); }

  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kWindowWait) {
    return WaitUntil(condition, limit);
  }

  // As WaitFor, and a failure naming what never came.
  bool Await(const std::function<bool()>& condition, const std::string& what) {
    if (WaitUntil(condition)) return true;
    Failed(what + " never came");
    return false;
  }

  // Waits for the window of that name to be in front; a failure names it.
  bool WaitUp(const char* name) {
    return Await([name] { return Up(name) || Back(name); }, std::string(name) + " in front");
  }

  // Moves the pointer onto the widget's point `local` (its middle when not given) and waits
  // until the program sees it there; nothing is pressed.
  bool Aim(const std::function<QWidget*()>& find, std::optional<QPoint> local = {}) {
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
      if (!MoveTo(*at)) return false;
      if (WaitUntil(
              [&] {
                QWidget* w = find();
                return w != nullptr && w->underMouse();
              },
              1s) &&
          OnTheScreenUnderThePointer(find)) {
        return true;
      }
    }
    Failed("the pointer never reached its target " + lastUnderPointer_);
    return false;
  }

  // Aims at the target, then presses there (`clicks` times) with the keys (xdotool key names)
  // typed right behind the press, `delayMs` apart, in one go.
  bool Click(const std::function<QWidget*()>& find, const QStringList& keys = {}, int delayMs = 30,
             std::optional<QPoint> local = {}, int clicks = 1) {
    if (!Aim(find, local)) return false;
    QStringList arguments{"click"};
    if (clicks > 1) arguments << QStringList{"--repeat", QString::number(clicks), "--delay", "60"};
    arguments << "1";
    if (!keys.isEmpty()) {
      arguments << QStringList{"key", "--delay", QString::number(delayMs)} << keys;
      Note(keys, delayMs, clicks > 1 ? " behind a click of " + std::to_string(clicks) : " behind a click");
    }
    return Xdo(arguments);
  }

  // A click on the shown widget of that name in the window in front.
  bool ClickOn(const char* name, const QStringList& keys = {}, int delayMs = 30) {
    return Click([name] { return InFront(name); }, keys, delayMs);
  }

  // Keys typed where the X server sends them, `delayMs` apart.
  bool Type(const QStringList& keys, int delayMs = 30) {
    Note(keys, delayMs, "");
    return Xdo(QStringList{"key", "--delay", QString::number(delayMs)} + keys);
  }

  // The soft key of a column, aimed as a person aims it: once the column shows it as hot.
  bool AimSoftKey(bool left, int index) {
    const auto panel = [left]() -> TSoftKeyPanel& {
      return left ? static_cast<TSoftKeyPanel&>(*MainFrm->LeftPanel) : *MainFrm->RightPanel;
    };
    // What kept it from being hot, for the failure's message.
    std::string seen = "no look yet";
    const auto until = Clock::now() + kWindowWait;
    while (Clock::now() < until) {
      const std::optional<QPoint> at = OnUi([&]() -> std::optional<QPoint> {
        const ui::Rect r = panel().Button(index).Rect;
        if (r.Width() <= 0 || r.Height() <= 0) {
          seen = "the key not laid out";
        } else if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
          seen = "a modal window over it: " + modal->objectName().toStdString();
        } else {
          return panel().GetPaintBox().mapToGlobal(QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
        }
        return std::nullopt;
      });
      if (!at) {
        std::this_thread::sleep_for(20ms);
        continue;
      }
      if (!MoveTo(*at)) return false;
      if (WaitUntil([&] { return panel().GetPaintBox().underMouse() && panel().HotIndex() == index; }, 1s)) {
        Note({"a click on soft key " + QString::number(index) + (left ? " (left)" : " (right)")}, 0, "");
        return true;
      }
      seen = OnUi([&] {
        QWidget* under = QApplication::widgetAt(QCursor::pos());
        return std::string("the pointer at ") + std::to_string(QCursor::pos().x()) + "," +
               std::to_string(QCursor::pos().y()) + " over " +
               (under != nullptr ? under->objectName().toStdString() + " of " + under->window()->objectName().toStdString()
                                 : std::string("no window of the program")) +
               ", the hot key " + std::to_string(panel().HotIndex()) + ", buttons down in the program " +
               std::to_string(static_cast<int>(QGuiApplication::mouseButtons()));
      });
    }
    Failed(std::string("the ") + (left ? "left" : "right") + " column's soft key " + std::to_string(index) +
           " never became hot (" + seen + ")");
    return false;
  }

  bool SoftKey(bool left, int index) { return AimSoftKey(left, index) && Xdo({"click", "1"}); }

  // Once `aim` has put the pointer on its target, a click there with `keys` typed behind it,
  // `delayMs` apart (and `before` typed ahead of it, a moment earlier by the X server's clock),
  // while the window manager is stopped, until the program has had every key. The manager
  // grabs the button to raise and focus the window clicked and lets the press through only
  // once it has done so, not the keys: the keys come before the press, as on a busy machine.
  // The manager stays stopped `holdMs` longer once the program has had the keys (a machine
  // that takes that long to raise the window). False, with a failure, when they did not come first.
  // With `busy`, the program is busy (its window thread at other work) from before the click
  // until `holdMs` after the manager has let the click through: the program meets the keys when
  // the button is already up again, with the press and release behind them.
  bool ClickHeldBack(const std::function<bool()>& aim, const QStringList& before, const QStringList& keys,
                     int delayMs, int holdMs = 0, bool busy = false) {
    const char* manager = std::getenv("TERVAN_WINDOW_MANAGER_PID");
    if (manager == nullptr) {
      Failed("no window manager to stop");
      return false;
    }
    if (!aim()) return false;
    const unsigned long seen = OnUi([] { return ui::KeyHandOver::KeysSeen(); });
    const unsigned long presses = OnUi([this] { return log_.presses; });
    QStringList arguments;
    const QString delay = QString::number(delayMs);
    if (!before.isEmpty()) {
      arguments << QStringList{"key", "--delay", delay} << before << QStringList{"sleep", "0.1"};
      Note(before, delayMs, " before a click");
    }
    arguments << QStringList{"click", "1", "key", "--delay", delay} << keys;
    Note(keys, delayMs,
         " behind a click the window manager held back" +
             (holdMs > 0 ? " " + std::to_string(holdMs) + " ms more" : std::string()) +
             (busy ? ", the program busy meanwhile" : ""));
    const pid_t pid = static_cast<pid_t>(std::atol(manager));
    if (busy) return ClickWhileBusy(pid, arguments, holdMs);
    if (!StopManager(pid)) return false;
    // A press and a release a key.
    const unsigned long all = 2 * static_cast<unsigned long>(before.size() + keys.size());
    const bool came = Xdo(arguments) && WaitUntil([&] { return ui::KeyHandOver::KeysSeen() >= seen + all; });
    if (came && holdMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    const bool pressLater = OnUi([this] { return log_.presses; }) == presses;
    ::kill(pid, SIGCONT);
    if (!came) Failed("the keys never came while the window manager held the click back");
    if (came && !pressLater) Failed("the click came before the keys although the window manager was stopped");
    return came && pressLater;
  }

  // Stops the window manager, at a moment when it does not hold the X server to itself (it does
  // so a moment while it takes on a window): stopped then, it would leave every other client
  // waiting, the program and xdotool too, until it goes on. False, with a failure, when no such
  // moment came.
  bool StopManager(pid_t manager) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      ::kill(manager, SIGSTOP);
      QProcess probe;
      probe.start("xdotool", {"getmouselocation"});
      if (probe.waitForFinished(2000)) return true;
      ::kill(manager, SIGCONT);
      probe.kill();
      probe.waitForFinished(2000);
      std::this_thread::sleep_for(50ms);
    }
    Failed("the window manager held the X server each time it was stopped");
    return false;
  }

  // Keeps the window thread at other work until `letGo` (a window's wait at most); returns once
  // it is at it.
  void KeepBusy(const std::atomic<bool>& letGo) {
    std::atomic<bool> busyNow{false};
    Post([&busyNow, &letGo] {
      busyNow = true;
      for (const auto until = Clock::now() + kWindowWait; !letGo && Clock::now() < until;) {
        std::this_thread::sleep_for(1ms);
      }
    });
    while (!busyNow) std::this_thread::sleep_for(1ms);
  }

  // See ClickHeldBack.
  bool ClickWhileBusy(pid_t manager, const QStringList& arguments, int holdMs) {
    std::atomic<bool> letGo{false};
    KeepBusy(letGo);
    const bool sent = StopManager(manager) && Xdo(arguments);
    ::kill(manager, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    letGo = true;
    // The window thread is free again once this call comes through.
    OnUi([] {});
    return sent;
  }

  // Once `aim` has put the pointer on its target, `keys` typed `delayMs` apart and then the
  // button pressed there, all while the program is busy (its window thread at other work); the
  // program goes on while the button is still down, and the button goes up a moment later.
  // The program meets the keys with the button down at the X server, although none was down
  // when they were typed.
  bool PressAfterKeysWhileBusy(const std::function<bool()>& aim, const QStringList& keys, int delayMs) {
    if (!aim()) return false;
    Note(keys, delayMs, " before a press, the program busy from before the keys until the button was down");
    std::atomic<bool> letGo{false};
    KeepBusy(letGo);
    const bool sent = Xdo(QStringList{"key", "--delay", QString::number(delayMs)} + keys +
                          QStringList{"sleep", "0.05", "mousedown", "1"});
    std::this_thread::sleep_for(50ms);
    letGo = true;
    std::this_thread::sleep_for(120ms);
    return Xdo({"mouseup", "1"}) && sent;
  }

  // Once `aim` has put the pointer on its target: the button pressed there, `keys` typed
  // `delayMs` apart while it is down, then let go. With `busy`, the program is busy from before
  // the press until after the release.
  bool KeysWhileDown(const std::function<bool()>& aim, const QStringList& keys, int delayMs, bool busy) {
    if (!aim()) return false;
    Note(keys, delayMs, busy ? " while the button was down, the program busy" : " while the button was down");
    std::atomic<bool> letGo{false};
    if (busy) KeepBusy(letGo);
    const bool sent = Xdo(QStringList{"mousedown", "1", "sleep", "0.05", "key", "--delay", QString::number(delayMs)} +
                          keys + QStringList{"sleep", "0.05", "mouseup", "1"});
    letGo = true;
    // A chain cut short leaves the button down for the rounds to come.
    if (!sent) realinput::Xdotool({"mouseup", "1"});
    return sent;
  }

  // The button held down where no window of the program is (the desktop) while `keys` are
  // typed; then, the program busy, the button let go there and pressed on `at` (a point of the
  // program's window, found before); the program goes on with the button down, which goes up a
  // moment later.
  bool KeysWhileHeldElsewhereThenPress(const QPoint& at, const QStringList& keys, int delayMs) {
    const std::optional<QPoint> away = OnTheDesktop();
    if (!away) return false;
    Note(keys, delayMs, " with the button held on the desktop, then a press on the program, the program busy");
    // The window manager takes the keyboard for itself at a press on the desktop, and the
    // program takes it back (a run is under way); keys typed before then went to the desktop, as
    // a person's do, and no program ever sees them. The keys are typed once it is back.
    bool sent = MoveTo(*away) && Xdo({"mousedown", "1"}) && KeyboardBackAtTheProgram() &&
                Xdo(QStringList{"key", "--delay", QString::number(delayMs)} + keys);
    std::this_thread::sleep_for(300ms);
    std::atomic<bool> letGo{false};
    KeepBusy(letGo);
    sent = Xdo({"mouseup", "1", "mousemove", QString::number(at.x()), QString::number(at.y()), "mousedown", "1"}) && sent;
    std::this_thread::sleep_for(50ms);
    letGo = true;
    std::this_thread::sleep_for(120ms);
    return Xdo({"mouseup", "1"}) && sent;
  }

  // `keys` typed `delayMs` apart with the X keyboard focus fallen to the pointer root and the
  // pointer on the desktop, where the window manager leaves it when it focuses a window of the
  // program late, just as that window goes: the keys go to the window under the pointer, the
  // root. The manager is stopped and the program busy meanwhile (both too slow to take the focus
  // anywhere else before the keys are typed); then both go on.
  bool TypeWithTheFocusAtThePointerRoot(const QStringList& keys, int delayMs) {
    const char* manager = std::getenv("TERVAN_WINDOW_MANAGER_PID");
    if (manager == nullptr) {
      Failed("no window manager to stop");
      return false;
    }
    const std::optional<QPoint> away = OnTheDesktop();
    if (!away || !MoveTo(*away)) return false;
    Note(keys, delayMs, " with the focus at the pointer root, the pointer on the desktop, the program busy");
    const pid_t pid = static_cast<pid_t>(std::atol(manager));
    if (!StopManager(pid)) return false;
    std::atomic<bool> letGo{false};
    KeepBusy(letGo);
    const bool fallen = FocusToThePointerRoot();
    const bool sent = fallen && Xdo(QStringList{"key", "--delay", QString::number(delayMs)} + keys);
    ::kill(pid, SIGCONT);
    letGo = true;
    OnUi([] {});
    return fallen && sent;
  }

  // Presses the mouse button on the target and keeps it down while `keys` are typed, `delayMs`
  // apart; lets it go once the program has seen the press and every key (which need not have
  // reached anything). False, with a failure, when the press or the keys never came.
  bool TypeWhileHeld(const std::function<QWidget*()>& find, const QStringList& keys, int delayMs = 30) {
    if (!Aim(find)) return false;
    const unsigned long presses = OnUi([this] { return log_.presses; });
    if (!Xdo({"mousedown", "1"})) return false;
    const bool down = Await(
        [&] { return log_.presses > presses && (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0; },
        "the press on the held button");
    const unsigned long seen = OnUi([] { return ui::KeyHandOver::KeysSeen(); });
    Note(keys, delayMs, " while the button was held");
    // A press and a release a key.
    const unsigned long all = 2 * static_cast<unsigned long>(keys.size());
    const bool came = down && Xdo(QStringList{"key", "--delay", QString::number(delayMs)} + keys) &&
                      Await([&] { return ui::KeyHandOver::KeysSeen() >= seen + all; },
                            "the keys typed while the button was held");
    return Xdo({"mouseup", "1"}) && came;
  }

  // The windows shown so far, by name (see ShownSince).
  size_t WindowsShown() { return OnUi([this] { return log_.shown.size(); }); }
  // Whether the window of that name was shown after the first `from` windows; on the window's
  // thread.
  bool ShownSince(size_t from, const char* name) const {
    for (size_t i = from; i < log_.shown.size(); ++i) {
      if (log_.shown[i] == name) return true;
    }
    return false;
  }

  // Closes what is left open, window by window, until only the one named is up (or the main
  // window, with no name) and no run is under way above it; its own failure names what stayed.
  // A run whose window hides is still under way: it opens a window of its own next (a question
  // answered, the browser back after No), or has ended and its caller is yet to act, perhaps by
  // opening one; a round that began in that moment would meet that window later. A window goes
  // only when the program comes round to it, on a loaded machine as late as one comes up: the
  // bound is that of a window coming up, not a count of tries.
  bool CloseDownTo(const char* name = nullptr) {
    for (const auto until = Clock::now() + kWindowWait; Clock::now() < until;) {
      const bool done = OnUi([&] {
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* innermost = ui::ModalRuns::Innermost();
        if (name != nullptr && modal != nullptr && modal->objectName() == name && innermost == modal) return true;
        if (name == nullptr && modal == nullptr && !ui::ModalRuns::Any()) return true;
        // Above the modal window, or with none, a modeless window that takes the keys (the
        // chart's value box) may be left open as well.
        QWidget* top = innermost != nullptr && innermost->isVisible() && ui::ModalRuns::InnermostIsModeless()
                           ? innermost
                           : modal;
        if (top != nullptr) {
          if (auto* box = qobject_cast<QMessageBox*>(top)) {
            box->reject();
          } else {
            top->close();
          }
        }
        return false;
      });
      if (done) return true;
      std::this_thread::sleep_for(100ms);
    }
    Failed("could not close what was left open down to " + std::string(name != nullptr ? name : "the main window"));
    return false;
  }

  void CloseAll() { CloseDownTo(nullptr); }

 private:
  // Whether the X server has the target's window under the pointer (a second at most). A window
  // shown again under a pointer that stays where it was counts the pointer as over it at once,
  // while the window manager may map it on the screen only later on a busy machine: a click sent
  // before then lands on the window beneath, as a person's would on what the screen still shows.
  // Asked over a connection of the rig's own (Qt's belongs to the window thread), comparing the
  // windows at the top of the tree below the root: the window manager's frame around each.
  bool OnTheScreenUnderThePointer(const std::function<QWidget*()>& find) {
    const WId target = OnUi([&]() -> WId {
      QWidget* w = find();
      return w != nullptr && w->window() != nullptr ? w->window()->winId() : WId(0);
    });
    if (target == 0) return false;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(x.get()) != 0) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
    // The window right below the root that holds `w`, or none.
    const auto topOf = [&](xcb_window_t w) -> xcb_window_t {
      for (int depth = 0; depth < 16 && w != XCB_NONE; ++depth) {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), w), nullptr), &std::free);
        if (!tree) return XCB_NONE;
        if (tree->parent == root) return w;
        w = tree->parent;
      }
      return XCB_NONE;
    };
    const xcb_window_t frame = topOf(static_cast<xcb_window_t>(target));
    const auto until = Clock::now() + 1s;
    for (;;) {
      std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
          xcb_query_pointer_reply(x.get(), xcb_query_pointer(x.get(), root), nullptr), &std::free);
      if (frame != XCB_NONE && pointer && pointer->child == frame) {
        lastUnderPointer_.clear();
        // Mapped and on top where the pointer is.
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), static_cast<xcb_window_t>(target)),
                                            nullptr),
            &std::free);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) return true;
      }
      if (Clock::now() > until) {
        lastUnderPointer_ = "(the X server has another window under the pointer)";
        return false;
      }
      std::this_thread::sleep_for(20ms);
    }
  }

  // A point on the screen off the program's windows and their frames (the desktop); a failure
  // when there is none.
  std::optional<QPoint> OnTheDesktop() const {
    const QPoint away = OnUi([] {
      const QRect screen = QGuiApplication::primaryScreen()->geometry();
      for (const QPoint p : {screen.bottomRight() - QPoint(8, 8), screen.bottomLeft() + QPoint(8, -8),
                             screen.topRight() + QPoint(-8, 8)}) {
        bool covered = false;
        for (QWidget* w : QApplication::topLevelWidgets()) {
          covered = covered || (w->isVisible() && w->frameGeometry().adjusted(-30, -30, 30, 30).contains(p));
        }
        if (!covered) return p;
      }
      return QPoint(-1, -1);
    });
    if (away.x() >= 0) return away;
    Failed("no place on the screen free of the program's windows");
    return std::nullopt;
  }

  // Sets the X keyboard focus to the pointer root over a connection of the rig's own, as the X
  // server does when a window that holds the focus given with that fallback goes; false, with a
  // failure, when the server does not report it so.
  bool FocusToThePointerRoot() const {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(x.get()) != 0) {
      Failed("no connection to the X server");
      return false;
    }
    xcb_set_input_focus(x.get(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr), &std::free);
    if (focus && focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) return true;
    Failed("the X server did not put the focus at the pointer root");
    return false;
  }

  // Whether the X server gives the keys to a window of the program again (ten seconds at most);
  // a failure says so. Asked over a connection of the rig's own.
  bool KeyboardBackAtTheProgram() {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> x(xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(x.get()) != 0) {
      Failed("no connection to the X server");
      return false;
    }
    const auto until = Clock::now() + 10s;
    for (;;) {
      std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
          xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr), &std::free);
      const xcb_window_t at = focus ? focus->focus : XCB_NONE;
      const bool ours = at != XCB_NONE && OnUi([at] {
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
          if (w->handle() != nullptr && static_cast<xcb_window_t>(w->winId()) == at) return true;
        }
        return false;
      });
      if (ours) return true;
      if (Clock::now() > until) {
        Failed("the keyboard never came back to the program from the desktop");
        return false;
      }
      std::this_thread::sleep_for(20ms);
    }
  }

  // From one pixel beside the point onto it, so the program hears of the move.
  bool MoveTo(const QPoint& at) {
    return Xdo({"mousemove", "--sync", QString::number(at.x() + 1), QString::number(at.y()), "mousemove", "--sync",
                QString::number(at.x()), QString::number(at.y())});
  }

  bool Xdo(const QStringList& arguments) {
    const std::string error = realinput::Xdotool(arguments);
    if (error.empty()) return true;
    Failed(error);
    return false;
  }

  void Note(const QStringList& keys, int delayMs, const std::string& how) {
    if (!typed_.empty()) typed_ += ", then ";
    typed_ += keys.join(' ').toStdString() + (delayMs > 0 ? " " + std::to_string(delayMs) + " ms apart" : "") + how;
  }

  std::string lastUnderPointer_;
  std::string round_ = "none";
  std::string typed_;
  TInputLog log_;
};

}  // namespace realkeysrig
