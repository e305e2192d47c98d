#include "ui/KeyHandOver.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <private/qwindow_p.h>
#include <qpa/qwindowsysteminterface_p.h>

#include "ui/ModalRuns.h"
#include "ui/WaitBox.h"

namespace ui {

namespace {

bool TakesKeys(QWindow* window) {
  return window != nullptr && window->isVisible() && !QWindowPrivate::get(window)->blockedByModalWindow;
}

// What the window system does with a key that nobody held: the window it came for when that
// one takes keys, else the modal window on top, else the focus window.
QWindow* Fallback(QWindow* meant) {
  if (TakesKeys(meant)) return meant;
  if (QWindow* modal = QGuiApplication::modalWindow(); modal != nullptr && modal->isVisible()) return modal;
  if (QWindow* focus = QGuiApplication::focusWindow(); TakesKeys(focus)) return focus;
  return meant;
}

}  // namespace

// Every event of the window system passes here, on the user-interface thread, before Qt
// handles it: the queued ones and those a platform hands over at once.
class KeyHandOver::Handler : public QWindowSystemEventHandler {
 public:
  using KeyEvent = QWindowSystemInterfacePrivate::KeyEvent;

  Handler() {
    retry_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, [this] { DeliverHeld(); });
  }

  bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override {
    if (event->type != QWindowSystemInterfacePrivate::Key) {
      const bool sent = QWindowSystemEventHandler::sendEvent(event);
      // A window that shows brings its expose and activation events: the held keys go once the
      // event loop is back, never from inside the call that showed the window (a key that ended
      // a dialog before its loop began would leave that loop running with nothing shown).
      if (!held_.empty()) RetryLater(0);
      return sent;
    }
    auto* key = static_cast<KeyEvent*>(event);
    QWindow* meant = key->nullWindow() ? QGuiApplication::focusWindow() : key->window.data();
    // Keys keep their order: behind one held, every key waits.
    QWindow* to = held_.empty() ? Receiver(meant) : nullptr;
    if (to == nullptr) {
      Hold(*key, meant);
      return true;
    }
    if (to != key->window.data()) {
      key->window = to;
      key->flags &= ~QWindowSystemInterfacePrivate::WindowSystemEvent::NullWindow;
    }
    return QWindowSystemEventHandler::sendEvent(event);
  }

 private:
  struct HeldKey {
    QPointer<QWindow> Meant;
    QEvent::Type Type;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    quint32 ScanCode, VirtualKey, NativeModifiers;
    QString Text;
    bool Repeat;
    ushort Count;
    ulong Time;
  };

  void Hold(const KeyEvent& key, QWindow* meant) {
    if (held_.empty()) heldSince_.start();
    held_.push_back({meant, key.keyType, key.key, key.modifiers, key.nativeScanCode, key.nativeVirtualKey,
                     key.nativeModifiers, key.unicode, key.repeat, key.repeatCount, key.timestamp});
    // Should no event of the window system come, the keys go all the same once the windows
    // have settled.
    RetryLater(kPollMs);
  }

  // Runs from the event loop only. A key whose handler runs a modal window (a digit that opens
  // the keypad) comes back here from that window's loop: the keys behind it go on there, each
  // taken from the front, so none overtakes another.
  void DeliverHeld() {
    while (!held_.empty()) {
      QWindow* to = Receiver(held_.front().Meant.data());
      if (to == nullptr) {
        // The wait that keeps the wait box up ends, and what comes next takes the keys.
        if (WaitBox::Current() != nullptr || heldSince_.elapsed() < kHoldBoundMs) {
          RetryLater(kPollMs);
          return;
        }
        to = Fallback(held_.front().Meant.data());
      }
      const HeldKey k = held_.front();
      held_.pop_front();
      if (held_.empty()) {
        heldSince_.invalidate();
      } else {
        heldSince_.restart();
      }
      if (to == nullptr) continue;  // no window of the program is there at all
      KeyEvent event(to, k.Time, k.Type, k.Key, k.Modifiers, k.ScanCode, k.VirtualKey, k.NativeModifiers, k.Text,
                     k.Repeat, k.Count);
      QWindowSystemEventHandler::sendEvent(&event);
    }
  }

  // One retry at a time, however many keys and events come while keys are held; a sooner one
  // replaces a later one.
  void RetryLater(int ms) {
    if (retry_.isActive() && retry_.remainingTime() <= ms) return;
    retry_.start(ms);
  }

  static constexpr int kPollMs = 20;
  std::deque<HeldKey> held_;
  QElapsedTimer heldSince_;
  // Goes with the handler, and its retry with it.
  QTimer retry_;
};

KeyHandOver::KeyHandOver() : handler_(std::make_unique<Handler>()) {
  QWindowSystemInterfacePrivate::installWindowSystemEventHandler(handler_.get());
}

KeyHandOver::~KeyHandOver() { QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(handler_.get()); }

QWindow* KeyHandOver::Receiver(QWindow* window) {
  if (window == nullptr) window = QGuiApplication::focusWindow();
  if (QWidget* run = ModalRuns::Innermost(); run != nullptr) {
    // The innermost run's window hides: between two windows of its own, or ended with its
    // caller yet to act. The key belongs to the window that shows next, not to one below.
    if (!run->isVisible()) return nullptr;
    if (TakesKeys(window)) return window;
    if (QWindow* handle = run->windowHandle(); TakesKeys(handle)) return handle;
    return nullptr;
  }
  if (TakesKeys(window)) return window;
  if (QWindow* focus = QGuiApplication::focusWindow(); TakesKeys(focus)) return focus;
  return nullptr;
}

}  // namespace ui
