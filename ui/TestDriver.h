#pragma once
// Drives forms in tests as a user would: find a control by its name, press, release, click,
// double-click, hover, drag, send keys, and script the forms that run modally.
//
// Presses, moves, releases, wheel turns and keys enter through the window system's entry of the
// GUI application, as the platform delivers a person's input: spontaneous events on the
// control's window, which must be shown and not blocked by a modal window; a press or pointer
// move makes its window the active one first, as a click-to-focus window manager does, a wheel
// turn does not. Keys are never
// aimed: they go to the window the window system holds active, to its focused widget, and the
// driver activates nothing for them. So a press moves the keyboard focus by
// the widgets' focus policies, the widget under the point receives it, a pressed button
// captures the mouse, enter and leave follow the pointer, a second press soon after the first
// is a double click, and keys go to the focused widget of the active window. A press on a
// control that is hidden, covered or in a blocked window is reported as a failure.
// TypeAhead types as a person does who does not wait for the screen: its keys name no target and
// go, queued as a platform hands them over, to whatever window holds the keyboard then.
// ClickThenType queues a click and the keys typed right behind it before the program has handled
// any of them, as a window system hands over what comes in faster than the program takes it.
//
// For its lifetime the driver installs a scripted message box and the modal hook: each modal
// run takes the next scripted action (run by a zero-delay timer inside its loop); a modal run
// with no action left is reported to the failure handler and ended with Cancel, so no test
// blocks. The failure handler of a test is typically
//   [](const std::string& m) { ADD_FAILURE() << m; }
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <memory>
#include <vector>
#include <functional>
#include <string>

#include "ui/Control.h"
#include "ui/Form.h"
#include "ui/ScriptedMessageBox.h"

namespace ui {

class TestDriver {
 public:
  using FailureHandler = std::function<void(const std::string& message)>;

  explicit TestDriver(FailureHandler onFailure = {});
  ~TestDriver();
  TestDriver(const TestDriver&) = delete;
  TestDriver& operator=(const TestDriver&) = delete;

  ScriptedMessageBox& Box() { return box_; }

  // A control with that object name below root (or in any top-level window); nullptr when
  // none is found or it is not a T.
  template <class T = Control>
  T* Find(const std::string& name, QWidget* root = nullptr) const {
    return qobject_cast<T*>(FindWidget(name, root));
  }
  // As Find, but a missing control is a failure (and throws).
  template <class T = Control>
  T& Get(const std::string& name, QWidget* root = nullptr) const {
    T* found = Find<T>(name, root);
    if (!found) Fail("no control named " + name);
    return *found;
  }

  // Mouse, at client coordinates of the control (the centre when none are given).
  void Press(Control& c, MouseButton button = MouseButton::Left, ShiftState shift = 0);
  void Press(Control& c, int x, int y, MouseButton button = MouseButton::Left, ShiftState shift = 0);
  void Release(Control& c, MouseButton button = MouseButton::Left, ShiftState shift = 0);
  void Release(Control& c, int x, int y, MouseButton button = MouseButton::Left, ShiftState shift = 0);
  void Click(Control& c, MouseButton button = MouseButton::Left);
  void Click(Control& c, int x, int y, MouseButton button = MouseButton::Left);
  // A click in the middle of a widget that is no control of ours (a button of Qt's message box).
  void ClickWidget(QWidget& w);
  void DoubleClick(Control& c);
  void DoubleClick(Control& c, int x, int y);
  // A move with no button held (hover), or with the given buttons.
  void Move(Control& c, int x, int y, ShiftState shift = 0);
  void Enter(Control& c);
  void Leave(Control& c);
  // The wheel turned by that angle (120 a notch; positive away from the user) with the pointer
  // at (x, y) of the control (the centre when not given) and the shift keys held: it enters
  // through the window system's entry on the control's window, which need not be the active one
  // and is not made active, and the widget under the pointer gets it. Like a press, a turn on a
  // control that is hidden, covered or in a blocked window is a failure.
  void Wheel(Control& c, int angle, ShiftState shift = 0);
  void Wheel(Control& c, int x, int y, int angle, ShiftState shift = 0);
  // Press at (x, y), move the pointer by (dx, dy) on the screen in that many steps with the left
  // button held, release.
  void Drag(Control& c, int x, int y, int dx, int dy, int steps = 4);

  // A key (virtual key code) down, the character it types, and up, typed on the keyboard: they
  // go to the active window, to its focused control (else the window). The target names where
  // the test means them to go: its window must be the active one (the driver does not activate
  // it), and a target that is not a window must hold the focus, as a person clicks into a field
  // before typing; else it is a failure and no key is sent.
  void Key(Control& target, int virtualKey, ShiftState shift = 0);
  // Types the characters of the UTF-8 text one key at a time.
  void Type(Control& target, const std::string& utf8);
  // Types the text over the field's selected text as a person replaces it (an empty text with
  // Backspace).
  void TypeOver(Control& field, const std::string& utf8);

  // A key as a keyboard sends it: the virtual key with the shift keys held.
  struct KeyStroke {
    int VirtualKey = 0;
    ShiftState Shift = 0;
  };
  // The strokes that type the characters of the UTF-8 text; '\r' is Enter, '\t' Tab, '\x1b'
  // Escape.
  static std::vector<KeyStroke> Strokes(const std::string& utf8);
  // Types the keys as a person does who does not wait for the screen: one every `intervalMs`
  // milliseconds, each released half an interval after its press, from timers of the event loop
  // (which runs meanwhile, also inside the modal runs the keys open). Each key goes through the
  // window system's entry to the window that holds the keyboard when it is pressed, whichever
  // that is; no target is named. As a window manager does, the keyboard passes to a window that
  // asks for it (one just shown) only `handOverMs` after it asked: until then the keys go to the
  // window that held it, and where that one has gone or hides, to the window the window
  // system falls back on. Returns at once; TypingDone tells when the last key was handed on
  // to a window (queued keys are handled in turn, after the timer that typed them).
  void TypeAhead(const std::vector<KeyStroke>& keys, int intervalMs = 5, int handOverMs = 20);
  bool TypingDone() const;
  // A click on the control with keys typed right behind it, faster than the program handles the
  // click: the press, the release and the keys enter the window system's queue together, as a
  // platform queues what comes in at once, the keys for the click's window, which the press
  // makes the active one. Returns once they are queued; the event loop handles them in turn,
  // so a window that the click opens is up while the keys behind it are handled. With an
  // interval, the keys are typed as TypeAhead types them, starting right behind the click.
  void ClickThenType(Control& c, const std::vector<KeyStroke>& keys, int intervalMs = 0);

  // The action for the next modal run that starts (queued in order).
  void OnNextModal(std::function<void(Form& form)> action);
  size_t PendingModalActions() const { return modalActions_.size(); }
  // Drops the actions that no modal run has taken (a test that kept one ready just in case).
  void ClearModalActions() { modalActions_.clear(); }

  // Makes the window of the shown control the active one, as a click-to-focus window manager
  // does at the first input there, and handles what that brings (its first paints). False when
  // it does not become active.
  bool Activate(Control& c);
  // Another window (a passing one of the driver's own, as of another program) takes the
  // activation from the form's window through the window system, and goes; nothing of ours is
  // active after it, so keys go nowhere until a press activates a window again.
  void Deactivate(Form& form);
  // Handles every pending event (posted calls, releases, paints).
  void ProcessEvents();

 private:
  QWidget* FindWidget(const std::string& name, QWidget* root) const;
  void Fail(const std::string& message) const;
  void SendMouse(QWidget& c, int type, int x, int y, MouseButton button, ShiftState shift);
  void SendKey(Control& target, int qtKey, Qt::KeyboardModifiers mods, bool keypad, const QString& text);
  // The shown, unblocked window that input to the control goes to, made active when `activate`
  // is set; nullptr (after a failure) when a person could not reach it.
  QWidget* InputWindow(QWidget& c, const char* what, bool activate = true);
  // Whether the control is what lies at that point of its window (else a failure).
  bool Uncovered(QWidget& c, QWidget& window, QPoint local, const char* what) const;
  bool Activate(QWidget* window);
  void WatchShows();
  // Follows the windows given the keyboard, from the first input on (a driver may be made before
  // the application).
  void WatchKeyboard();
  // The window that a key pressed now goes to (see TypeAhead); nullptr: none of ours.
  QWindow* KeyboardWindow(int handOverMs) const;
  void SendStroke(const KeyStroke& stroke, QEvent::Type type, int handOverMs);
  // Queues the stroke's press or release for the window, as a platform hands a key over.
  static void QueueStroke(QWindow* window, const KeyStroke& stroke, QEvent::Type type);
  // Gives the window system up to `ms` to report the window active (one that has just come up);
  // activates nothing.
  void AwaitActivation(QWidget* window, int ms);

  FailureHandler onFailure_;
  ScriptedMessageBox box_;
  std::deque<std::function<void(Form&)>> modalActions_;
  Form::ModalHook previousHook_;
  Qt::MouseButtons held_;
  // The next press is the second of a double click: it pairs with the press before it.
  bool pairNextPress_ = false;
  // The shown top-level windows, the latest shown last: the one a window manager gives the
  // keyboard to when the window that had it goes.
  std::unique_ptr<QObject> showWatch_;
  std::vector<QPointer<QWidget>> shown_;
  // The windows the keyboard was given, with the time (of clock_) each asked for it.
  struct FocusChange {
    qint64 At = 0;
    QPointer<QWindow> Window;
  };
  std::vector<FocusChange> focusChanges_;
  QElapsedTimer clock_;
  std::unique_ptr<QObject> typist_;
  int typing_ = 0;
  // Keys this driver queued, and the hand-over's count of keys seen when it began.
  unsigned long queued_ = 0;
  unsigned long seenAtStart_ = 0;
};

}  // namespace ui
