#include "ui/TestDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <qpa/qwindowsysteminterface.h>
#include <cstdlib>
#include <limits>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "ui/EventLoop.h"
#include "ui/KeyHandOver.h"
#include "ui/ModalWatchdog.h"

// The window system's entry of the GUI application (the one QTest uses): the event is handled
// as the platform plugin hands a person's input over, synchronously.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);
QT_END_NAMESPACE

namespace ui {

namespace {

// Event times of the injected input, in milliseconds: shared by every driver, since the GUI
// application pairs presses into double clicks by their times.
unsigned long& InputClock() {
  static unsigned long clock = 1000000;
  return clock;
}

// A press that starts a click comes well after the input before it, as a person's does: the
// button goes up between two clicks, and that takes time. A press never released (one that
// closes its window) must not pair with the next press, of this test or of the next.
void StartApart() { InputClock() += 1000; }

Qt::MouseButton QtButton(MouseButton b) {
  switch (b) {
    case MouseButton::Right: return Qt::RightButton;
    case MouseButton::Middle: return Qt::MiddleButton;
    case MouseButton::Left: break;
  }
  return Qt::LeftButton;
}

Qt::MouseButtons HeldButtons(ShiftState shift) {
  Qt::MouseButtons b;
  if (shift & ssLeft) b |= Qt::LeftButton;
  if (shift & ssRight) b |= Qt::RightButton;
  if (shift & ssMiddle) b |= Qt::MiddleButton;
  return b;
}

int QtKeyOfChar(char32_t c, bool& shifted) {
  shifted = false;
  if (c >= U'0' && c <= U'9') return Qt::Key_0 + static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'z') return Qt::Key_A + static_cast<int>(c - U'a');
  if (c >= U'A' && c <= U'Z') {
    shifted = true;
    return Qt::Key_A + static_cast<int>(c - U'A');
  }
  switch (c) {
    case U'.': return Qt::Key_Period;
    case U',': return Qt::Key_Comma;
    case U'-': return Qt::Key_Minus;
    case U'+': return Qt::Key_Plus;
    case U' ': return Qt::Key_Space;
    case U'\r':
    case U'\n': return Qt::Key_Return;
    case 8: return Qt::Key_Backspace;
    case 27: return Qt::Key_Escape;
    case U'\t': return Qt::Key_Tab;
    default: return Qt::Key_unknown;
  }
}

// A widget as a failure names it: its object name, else its class.
std::string NameOf(const QWidget& w) {
  return w.objectName().isEmpty() ? std::string(w.metaObject()->className()) : w.objectName().toStdString();
}

// Hands every show and hide of a top-level widget to a callback.
class ShowWatch : public QObject {
 public:
  explicit ShowWatch(std::function<void(QWidget*, bool)> seen) : seen_(std::move(seen)) {}
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
      auto* w = qobject_cast<QWidget*>(object);
      if (w != nullptr && w->isWindow()) seen_(w, event->type() == QEvent::Show);
    }
    return false;
  }

 private:
  std::function<void(QWidget*, bool)> seen_;
};

}  // namespace

namespace {
int WatchdogMs = 60000;
}

void SetModalWatchdogMs(int ms) { WatchdogMs = ms; }
int ModalWatchdogMs() { return WatchdogMs; }

TestDriver::TestDriver(FailureHandler onFailure)
    : onFailure_(std::move(onFailure)), box_([this](const std::string& m) { Fail(m); }) {
  seenAtStart_ = KeyHandOver::KeysSeen();
  previousHook_ = Form::SetModalHook([this](Form& form) {
    if (modalActions_.empty()) {
      Fail("unscripted modal run of the form '" + form.Name() + "'");
      form.SetModalResult(mrCancel);
      return;
    }
    auto action = std::move(modalActions_.front());
    modalActions_.pop_front();
    QPointer<Form> guard(&form);
    const QString name = form.objectName();
    QTimer::singleShot(ModalWatchdogMs(), &form, [this, guard, name] {
      if (guard && guard->IsModal()) {
        Fail("the modal run of the form '" + name.toStdString() + "' did not end");
        guard->SetModalResult(mrCancel);
      }
    });
    action(form);
  });
  if (QCoreApplication::instance() != nullptr) WatchShows();
  clock_.start();
}

void TestDriver::WatchShows() {
  if (showWatch_) return;
  showWatch_ = std::make_unique<ShowWatch>([this](QWidget* w, bool shown) {
    std::erase_if(shown_, [w](const QPointer<QWidget>& p) { return p.isNull() || p == w; });
    if (shown) shown_.emplace_back(w);
  });
  QCoreApplication::instance()->installEventFilter(showWatch_.get());
}

void TestDriver::WatchKeyboard() {
  if (typist_) return;
  typist_ = std::make_unique<QObject>();
  focusChanges_.push_back({std::numeric_limits<qint64>::min() / 2, QGuiApplication::focusWindow()});
  QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, typist_.get(), [this](QWindow* window) {
    focusChanges_.push_back({clock_.elapsed(), window});
    // Only the last changes matter to a key typed now.
    if (focusChanges_.size() > 64) focusChanges_.erase(focusChanges_.begin(), focusChanges_.end() - 32);
  });
}

TestDriver::~TestDriver() {
  // A program run may end its application before its driver: the filter went with it.
  if (showWatch_ && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(showWatch_.get());
  }
  Form::SetModalHook(std::move(previousHook_));
}

void TestDriver::Fail(const std::string& message) const {
  if (onFailure_) {
    onFailure_(message);
    return;
  }
  std::cerr << message << std::endl;
  std::abort();
}

QWidget* TestDriver::FindWidget(const std::string& name, QWidget* root) const {
  const QString n = QString::fromStdString(name);
  if (root) {
    if (root->objectName() == n) return root;
    return root->findChild<QWidget*>(n);
  }
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == n) return top;
    if (QWidget* w = top->findChild<QWidget*>(n)) return w;
  }
  return nullptr;
}

QWidget* TestDriver::InputWindow(QWidget& c, const char* what, bool activate) {
  const std::string name = NameOf(c);
  if (!c.isVisible()) {
    Fail(std::string(what) + " on '" + name + "', which is not shown");
    return nullptr;
  }
  QWidget* window = c.window();
  if (QWidget* modal = QApplication::activeModalWidget()) {
    bool inside = false;
    for (QWidget* w = window; w && !inside; w = w->parentWidget()) inside = w == modal;
    if (!inside) {
      Fail(std::string(what) + " on '" + name + "', whose window is blocked by the modal window '" +
           modal->objectName().toStdString() + "'");
      return nullptr;
    }
  }
  if (activate && !Activate(window)) {
    Fail(std::string(what) + " on '" + name + "', whose window does not become active");
    return nullptr;
  }
  return window;
}

bool TestDriver::Uncovered(QWidget& c, QWidget& window, QPoint local, const char* what) const {
  QWidget* hit = window.childAt(local);
  if (!hit) hit = &window;
  if (hit == &c || c.isAncestorOf(hit)) return true;
  Fail(std::string(what) + " on '" + NameOf(c) + "' lands on '" + NameOf(*hit) + "', which covers it");
  return false;
}

bool TestDriver::Activate(Control& c) {
  if (!c.isVisible() || !Activate(c.window())) return false;
  EventLoop::ProcessPending();
  return true;
}

bool TestDriver::Activate(QWidget* window) {
  if (window->isActiveWindow()) return true;
  window->activateWindow();
  QCoreApplication::processEvents();
  if (!window->isActiveWindow() && QGuiApplication::platformName() == "offscreen") {
    // The offscreen platform keeps a hidden window as the one with the focus, so asking for the
    // activation of a window shown again changes nothing. A window manager hands the focus on
    // when a window goes; a passing window of our own does that here.
    QWindow relay;
    relay.setFlags(Qt::FramelessWindowHint);
    relay.resize(1, 1);
    relay.show();
    QCoreApplication::processEvents();
    relay.hide();
    window->activateWindow();
    QCoreApplication::processEvents();
  }
  // The platform reports the activation through its own queue (an X server: a little later, on a
  // loaded machine much later). The bound only ends a hung test.
  QElapsedTimer waited;
  waited.start();
  while (!window->isActiveWindow() && waited.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // On a loaded X server, a modal dialog that opens and closes over this window can leave the
    // widgets without an active window while the platform's focus stays with this one; the
    // platform then reports no change of focus again. The widgets follow the platform.
    if (!window->isActiveWindow() && QGuiApplication::focusWindow() == window->windowHandle()) {
      QApplication::setActiveWindow(window);
    }
    if (!window->isActiveWindow()) QThread::msleep(2);
  }
  return window->isActiveWindow();
}

void TestDriver::SendMouse(QWidget& c, int type, int x, int y, MouseButton button, ShiftState shift) {
  WatchKeyboard();
  const auto t = static_cast<QEvent::Type>(type);
  const bool press = t == QEvent::MouseButtonPress;
  QWidget* window = nullptr;
  if (press || t == QEvent::MouseMove) {
    window = InputWindow(c, press ? "a press" : "a pointer move");
  } else {
    window = c.window();  // the button that went down is released wherever the pointer is
  }
  if (!window || !window->windowHandle()) return;
  const QPoint local = c.mapTo(window, QPoint(x, y));
  // Aimed at the control: it must be what is there. A point beside it is aimed elsewhere.
  if (press && c.rect().contains(x, y) && !Uncovered(c, *window, local, "a press")) return;
  Qt::MouseButton qb = Qt::NoButton;
  if (press) {
    if (!std::exchange(pairNextPress_, false)) StartApart();
    qb = QtButton(button);
    held_ |= qb;
  } else if (t == QEvent::MouseButtonRelease) {
    qb = QtButton(button);
    held_ &= ~Qt::MouseButtons(qb);
  }
  const Qt::MouseButtons buttons = t == QEvent::MouseMove ? (held_ | HeldButtons(shift)) : held_;
  const QPointF global(window->mapToGlobal(local));
  qt_handleMouseEvent(window->windowHandle(), QPointF(local), global, buttons, qb, t,
                      QtModifiersFromShift(shift), static_cast<int>(InputClock()));
  ++InputClock();
}

void TestDriver::Press(Control& c, MouseButton button, ShiftState shift) {
  Press(c, c.Width() / 2, c.Height() / 2, button, shift);
}

void TestDriver::Press(Control& c, int x, int y, MouseButton button, ShiftState shift) {
  SendMouse(c, QEvent::MouseButtonPress, x, y, button, shift);
}

void TestDriver::Release(Control& c, MouseButton button, ShiftState shift) {
  Release(c, c.Width() / 2, c.Height() / 2, button, shift);
}

void TestDriver::Release(Control& c, int x, int y, MouseButton button, ShiftState shift) {
  SendMouse(c, QEvent::MouseButtonRelease, x, y, button, shift);
}

void TestDriver::Click(Control& c, MouseButton button) { Click(c, c.Width() / 2, c.Height() / 2, button); }

void TestDriver::Click(Control& c, int x, int y, MouseButton button) {
  QPointer<Control> guard(&c);
  Press(c, x, y, button);
  if (guard) Release(c, x, y, button);
}

void TestDriver::ClickWidget(QWidget& w) {
  QPointer<QWidget> guard(&w);
  SendMouse(w, QEvent::MouseButtonPress, w.width() / 2, w.height() / 2, MouseButton::Left, 0);
  if (guard) SendMouse(w, QEvent::MouseButtonRelease, w.width() / 2, w.height() / 2, MouseButton::Left, 0);
}

void TestDriver::DoubleClick(Control& c) { DoubleClick(c, c.Width() / 2, c.Height() / 2); }

void TestDriver::DoubleClick(Control& c, int x, int y) {
  QPointer<Control> guard(&c);
  Press(c, x, y);
  if (!guard) return;
  // The release of the first click keeps the clock, so that the second press pairs with it.
  QWidget* window = c.window();
  if (!window->windowHandle()) return;
  const QPoint local = c.mapTo(window, QPoint(x, y));
  held_ &= ~Qt::MouseButtons(Qt::LeftButton);
  qt_handleMouseEvent(window->windowHandle(), QPointF(local), QPointF(window->mapToGlobal(local)), held_,
                      Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier, static_cast<int>(++InputClock()));
  // A first click that closed the control's window leaves the second to what lies beneath.
  if (!guard || !c.isVisible()) return;
  pairNextPress_ = true;
  Press(c, x, y);
  pairNextPress_ = false;  // also when the press was refused and never sent
  if (guard) Release(c, x, y);
}

void TestDriver::Move(Control& c, int x, int y, ShiftState shift) {
  SendMouse(c, QEvent::MouseMove, x, y, MouseButton::Left, shift);
}

void TestDriver::Enter(Control& c) {
  Move(c, c.Width() / 2, c.Height() / 2);
}

void TestDriver::Leave(Control& c) {
  // The pointer goes to a point of the window beside the control, or off the window.
  QWidget* window = InputWindow(c, "a pointer move");
  if (!window || !window->windowHandle()) return;
  const QRect inWindow(c.mapTo(window, QPoint(0, 0)), c.size());
  QPoint away(-1, -1);
  for (const QPoint p : {QPoint(0, 0), QPoint(window->width() - 1, 0), QPoint(0, window->height() - 1),
                         QPoint(window->width() - 1, window->height() - 1)}) {
    if (!inWindow.contains(p)) {
      away = p;
      break;
    }
  }
  if (away.x() >= 0) {
    qt_handleMouseEvent(window->windowHandle(), QPointF(away), QPointF(window->mapToGlobal(away)), held_,
                        Qt::NoButton, QEvent::MouseMove, Qt::NoModifier, static_cast<int>(++InputClock()));
  } else if (c.underMouse()) {
    // Off the window: the window system moves no pointer there, it only tells the window that
    // the pointer has left it.
    QEvent leave(QEvent::Leave);
    QSpontaneKeyEvent::setSpontaneous(&leave);
    QApplication::sendEvent(&c, &leave);
  }
}

void TestDriver::Wheel(Control& c, int angle, ShiftState shift) {
  Wheel(c, c.Width() / 2, c.Height() / 2, angle, shift);
}

void TestDriver::Wheel(Control& c, int x, int y, int angle, ShiftState shift) {
  // The wheel turns what is under the pointer whether or not its window has the keyboard, and
  // activates nothing.
  QWidget* window = InputWindow(c, "a wheel turn", false);
  if (!window || !window->windowHandle()) return;
  const QPoint local = c.mapTo(window, QPoint(x, y));
  if (c.rect().contains(x, y) && !Uncovered(c, *window, local, "a wheel turn")) return;
  QWindowSystemInterface::handleWheelEvent(window->windowHandle(), InputClock()++, QPointF(local),
                                           QPointF(window->mapToGlobal(local)), QPoint(), QPoint(0, angle),
                                           QtModifiersFromShift(shift));
  // This Qt queues a wheel turn: it is handled now, as the other input of the driver is.
  QWindowSystemInterface::flushWindowSystemEvents();
}

void TestDriver::Drag(Control& c, int x, int y, int dx, int dy, int steps) {
  QPointer<Control> guard(&c);
  // The pointer moves on the screen; a control that moves with it (a window dragged by its
  // title) sees the pointer where it is then.
  const QPoint start = c.mapToGlobal(QPoint(x, y));
  Press(c, x, y);
  if (steps < 1) steps = 1;
  for (int i = 1; i <= steps && guard; ++i) {
    const QPoint at = c.mapFromGlobal(start + QPoint(dx * i / steps, dy * i / steps));
    Move(c, at.x(), at.y(), ssLeft);
  }
  if (!guard) return;
  const QPoint end = c.mapFromGlobal(start + QPoint(dx, dy));
  Release(c, end.x(), end.y());
}

void TestDriver::SendKey(Control& target, int qtKey, Qt::KeyboardModifiers mods, bool keypad, const QString& text) {
  WatchKeyboard();
  const std::string name = NameOf(target);
  if (!target.isVisible()) {
    Fail("a key typed into '" + name + "', which is not shown");
    return;
  }
  // The keyboard goes to the window the window system has made active, whichever it is: a
  // window a person sees but has not clicked into gets none of it. A window that has just come
  // up is given the moment the window system takes to report its activation, as a person waits
  // for it; nothing is activated for the key.
  AwaitActivation(target.window(), 1000);
  QWidget* window = QApplication::activeWindow();
  if (window != target.window()) {
    const std::string active = window ? NameOf(*window) : std::string("none");
    Fail("a key typed into '" + name + "', whose window is not the active one (" + active + " is)");
    return;
  }
  if (!window->windowHandle()) return;
  if (!target.isWindow()) {
    QWidget* focus = window->focusWidget();
    if (focus != target.KeyTarget() && focus != &target) {
      const std::string holder = focus ? NameOf(*focus) : std::string("nothing");
      Fail("a key typed into '" + name + "', which does not hold the focus (" + holder + " does)");
      return;
    }
  }
  if (keypad) mods |= Qt::KeypadModifier;
  QPointer<QWindow> handle(window->windowHandle());
  qt_handleKeyEvent(handle, QEvent::KeyPress, qtKey, mods, text, false, 1);
  if (handle) qt_handleKeyEvent(handle, QEvent::KeyRelease, qtKey, mods, text, false, 1);
}

void TestDriver::Key(Control& target, int virtualKey, ShiftState shift) {
  bool keypad = false;
  int qtKey = QtKeyFromVirtualKey(virtualKey, &keypad);
  QString text = TextOfVirtualKey(virtualKey, shift);
  // The window system's keyboard map makes Shift+Tab a key of its own (back tab), which types
  // nothing.
  if (qtKey == Qt::Key_Tab && (shift & ssShift) != 0) {
    qtKey = Qt::Key_Backtab;
    text.clear();
  }
  SendKey(target, qtKey, QtModifiersFromShift(shift), keypad, text);
}

void TestDriver::Type(Control& target, const std::string& utf8) {
  QPointer<Control> guard(&target);
  const QList<uint> chars = QString::fromStdString(utf8).toUcs4();
  for (uint c : chars) {
    if (!guard) return;
    bool shifted = false;
    const int qtKey = QtKeyOfChar(static_cast<char32_t>(c), shifted);
    const QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    SendKey(target, qtKey, shifted ? Qt::ShiftModifier : Qt::NoModifier, false, text);
  }
}

void TestDriver::TypeOver(Control& field, const std::string& utf8) {
  if (utf8.empty()) {
    Key(field, vk::Back);
  } else {
    Type(field, utf8);
  }
}

void TestDriver::AwaitActivation(QWidget* window, int ms) {
  QElapsedTimer waited;
  waited.start();
  const auto wait = [&](int until) {
    while (QApplication::activeWindow() != window && waited.elapsed() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (QApplication::activeWindow() != window) QThread::msleep(2);
    }
  };
  wait(ms / 4);
  if (QApplication::activeWindow() == window) return;
  // The offscreen platform leaves the keyboard with a window that has gone, or with none of
  // ours, also when that window comes back, where a window manager gives it to the window shown
  // last; that one gets it here, whichever it is.
  QWindow* focus = QGuiApplication::focusWindow();
  if (QGuiApplication::platformName() == "offscreen" &&
      (QApplication::activeWindow() == nullptr || (focus != nullptr && !focus->isVisible()))) {
    QWidget* latest = nullptr;
    for (auto it = shown_.rbegin(); it != shown_.rend() && latest == nullptr; ++it) {
      if (*it && (*it)->isVisible()) latest = it->data();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) latest = modal;
    if (latest != nullptr) Activate(latest);
  }
  wait(ms);
}

void TestDriver::Deactivate(Form& form) {
  AwaitActivation(&form, 1000);
  if (!form.isActiveWindow()) {
    Fail("the window '" + form.Name() + "' loses an activation it does not have");
    return;
  }
  const std::string name = form.Name();
  QPointer<Form> guard(&form);  // the loss of the activation may release it
  QWindow other;
  other.setFlags(Qt::FramelessWindowHint);
  other.resize(1, 1);
  other.show();
  other.requestActivate();
  QElapsedTimer waited;
  waited.start();
  while (guard && guard->isActiveWindow() && waited.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  other.hide();
  QCoreApplication::processEvents();
  if (guard && guard->isActiveWindow()) Fail("the window '" + name + "' kept the activation");
}

std::vector<TestDriver::KeyStroke> TestDriver::Strokes(const std::string& utf8) {
  std::vector<KeyStroke> out;
  for (const uint c : QString::fromStdString(utf8).toUcs4()) {
    KeyStroke k;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
      k.VirtualKey = static_cast<int>(c);
      if (c >= 'A') k.Shift = ssShift;
    } else if (c >= 'a' && c <= 'z') {
      k.VirtualKey = static_cast<int>(c - 'a' + 'A');
    } else {
      switch (c) {
        case '\r': k.VirtualKey = vk::Return; break;
        case '\t': k.VirtualKey = vk::Tab; break;
        case 27: k.VirtualKey = vk::Escape; break;
        case 8: k.VirtualKey = vk::Back; break;
        case ' ': k.VirtualKey = vk::Space; break;
        case '.': k.VirtualKey = vk::OemPeriod; break;
        case ',': k.VirtualKey = vk::OemComma; break;
        case '-': k.VirtualKey = vk::OemMinus; break;
        default: throw std::invalid_argument("no key types the character " + std::to_string(c));
      }
    }
    out.push_back(k);
  }
  return out;
}

QWindow* TestDriver::KeyboardWindow(int handOverMs) const {
  const qint64 now = clock_.elapsed();
  auto it = focusChanges_.rbegin();
  while (it != focusChanges_.rend() && it->At > now - handOverMs) ++it;
  // The window that held the keyboard has gone or hides: the window manager gives it back to
  // the latest window that held it before and is still up.
  for (; it != focusChanges_.rend(); ++it) {
    if (it->Window != nullptr && it->Window->isVisible()) return it->Window.data();
  }
  // None is: the window system gives it to the window on top.
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->windowHandle() != nullptr) {
    return modal->windowHandle();
  }
  QWindow* focus = QGuiApplication::focusWindow();
  return focus != nullptr && focus->isVisible() ? focus : nullptr;
}

void TestDriver::SendStroke(const KeyStroke& stroke, QEvent::Type type, int handOverMs) {
  QWindow* window = KeyboardWindow(handOverMs);
  if (window == nullptr) return;  // the window system has nothing of ours to give it to
  if (KeyHandOver::Installed()) ++queued_;
  QueueStroke(window, stroke, type);
}

void TestDriver::QueueStroke(QWindow* window, const KeyStroke& stroke, QEvent::Type type) {
  bool keypad = false;
  int qtKey = QtKeyFromVirtualKey(stroke.VirtualKey, &keypad);
  QString text = TextOfVirtualKey(stroke.VirtualKey, stroke.Shift);
  if (qtKey == Qt::Key_Tab && (stroke.Shift & ssShift) != 0) {
    qtKey = Qt::Key_Backtab;
    text.clear();
  }
  Qt::KeyboardModifiers mods = QtModifiersFromShift(stroke.Shift);
  if (keypad) mods |= Qt::KeypadModifier;
  // Queued, as a platform hands over what the keyboard sends: the event loop takes it in turn.
  QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, type, qtKey, mods,
                                                                                       text, false, 1);
}

bool TestDriver::TypingDone() const {
  if (typing_ != 0) return false;
  // The last timer only queued its key: the key is done once the hand-over has seen every key
  // queued and holds none (it may hold them while windows change).
  if (!KeyHandOver::Installed()) return true;
  return KeyHandOver::KeysSeen() - seenAtStart_ >= queued_ && KeyHandOver::KeysHeld() == 0;
}

void TestDriver::TypeAhead(const std::vector<KeyStroke>& keys, int intervalMs, int handOverMs) {
  WatchKeyboard();
  for (size_t i = 0; i < keys.size(); ++i) {
    // From 1 ms on, every key on a timer: a single shot of 0 ms is a posted call instead, which
    // the event loop takes from another source than its timers, and on a loaded machine the
    // keys behind it, on timers, were typed before it.
    const int at = 1 + static_cast<int>(i) * intervalMs;
    const KeyStroke k = keys[i];
    typing_ += 2;
    // Each press and release has a timer of its own: a key whose handler runs a modal window
    // holds its own timer's call, while the others go on firing in that window's loop.
    QTimer::singleShot(at, Qt::PreciseTimer, typist_.get(), [this, k, handOverMs] {
      --typing_;
      SendStroke(k, QEvent::KeyPress, handOverMs);
    });
    QTimer::singleShot(at + intervalMs / 2, Qt::PreciseTimer, typist_.get(), [this, k, handOverMs] {
      --typing_;
      SendStroke(k, QEvent::KeyRelease, handOverMs);
    });
  }
}

void TestDriver::ClickThenType(Control& c, const std::vector<KeyStroke>& keys, int intervalMs) {
  WatchKeyboard();
  QWidget* window = InputWindow(c, "a press");
  if (!window || !window->windowHandle()) return;
  const QPoint local = c.mapTo(window, QPoint(c.width() / 2, c.height() / 2));
  if (!Uncovered(c, *window, local, "a press")) return;
  QWindow* handle = window->windowHandle();
  const QPointF global(window->mapToGlobal(local));
  using Queued = QWindowSystemInterface::AsynchronousDelivery;
  StartApart();
  QWindowSystemInterface::handleMouseEvent<Queued>(handle, InputClock()++, QPointF(local), global, Qt::LeftButton,
                                                   Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier);
  QWindowSystemInterface::handleMouseEvent<Queued>(handle, InputClock()++, QPointF(local), global, held_,
                                                   Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier);
  if (intervalMs > 0) {
    TypeAhead(keys, intervalMs);
    return;
  }
  for (const KeyStroke& k : keys) {
    if (KeyHandOver::Installed()) queued_ += 2;
    QueueStroke(handle, k, QEvent::KeyPress);
    QueueStroke(handle, k, QEvent::KeyRelease);
  }
}

void TestDriver::OnNextModal(std::function<void(Form& form)> action) { modalActions_.push_back(std::move(action)); }

void TestDriver::ProcessEvents() { EventLoop::ProcessPending(); }

}  // namespace ui
