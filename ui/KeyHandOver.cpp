#include "ui/KeyHandOver.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <deque>
#include <private/qwindow_p.h>
#include <qpa/qwindowsysteminterface_p.h>

#include "ui/Form.h"
#include "ui/WaitBox.h"

namespace ui {

namespace {

bool TakesKeys(QWindow* window) {
  return window != nullptr && window->isVisible() && !QWindowPrivate::get(window)->blockedByModalWindow;
}

// A modal run goes on while its window hides (it opened another window that has just gone, and
// is about to show itself again) and no modal window is up, or only the wait box that stands in
// for a run the user has ended: keys typed now belong to the window that comes next, not to a
// window below that the run blocks again as soon as it shows, nor to the box.
bool BetweenWindows() {
  if (QWindow* modal = QGuiApplication::modalWindow(); modal != nullptr) {
    const WaitBox* box = WaitBox::Current();
    return box != nullptr && box->windowHandle() == modal;
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* form = qobject_cast<Form*>(w);
    if (form != nullptr && form->IsModal() && form->isHidden()) return true;
  }
  return false;
}

}  // namespace

// Every event of the window system passes here, on the user-interface thread, before Qt
// handles it: the queued ones and those a platform hands over at once.
class KeyHandOver::Handler : public QWindowSystemEventHandler {
 public:
  using KeyEvent = QWindowSystemInterfacePrivate::KeyEvent;

  Handler() {
    retry_.setSingleShot(true);
    retry_.setInterval(50);
    QObject::connect(&retry_, &QTimer::timeout, [this] { DeliverHeld(); });
  }

  bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override {
    if (event->type != QWindowSystemInterfacePrivate::Key) {
      const bool sent = QWindowSystemEventHandler::sendEvent(event);
      // A window that shows again brings its expose and activation events.
      DeliverHeld();
      return sent;
    }
    auto* key = static_cast<KeyEvent*>(event);
    QWindow* meant = key->nullWindow() ? nullptr : key->window.data();
    // Keys keep their order: behind one held, every key waits.
    if (!held_.empty() || BetweenWindows()) {
      Hold(*key, meant);
      return true;
    }
    Aim(*key, Receiver(meant));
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

  static void Aim(KeyEvent& key, QWindow* to) {
    if (to == nullptr || to == key.window.data()) return;
    key.window = to;
    key.flags &= ~QWindowSystemInterfacePrivate::WindowSystemEvent::NullWindow;
  }

  void Hold(const KeyEvent& key, QWindow* meant) {
    held_.push_back({meant, key.keyType, key.key, key.modifiers, key.nativeScanCode, key.nativeVirtualKey,
                     key.nativeModifiers, key.unicode, key.repeat, key.repeatCount, key.timestamp});
    // Should no event of the window system come, the keys go all the same once the windows
    // have settled.
    RetryLater();
  }

  void DeliverHeld() {
    if (delivering_) return;
    delivering_ = true;
    while (!held_.empty()) {
      if (BetweenWindows()) {
        RetryLater();
        break;
      }
      const HeldKey k = held_.front();
      held_.pop_front();
      QWindow* to = Receiver(k.Meant.data());
      QWindow* target = to != nullptr ? to : k.Meant.data();
      if (target == nullptr) continue;
      KeyEvent event(target, k.Time, k.Type, k.Key, k.Modifiers, k.ScanCode, k.VirtualKey, k.NativeModifiers, k.Text,
                     k.Repeat, k.Count);
      QWindowSystemEventHandler::sendEvent(&event);
    }
    delivering_ = false;
  }

  // One retry at a time, however many keys and events come while keys are held.
  void RetryLater() {
    if (!retry_.isActive()) retry_.start();
  }

  std::deque<HeldKey> held_;
  bool delivering_ = false;
  // Goes with the handler, and its retry with it.
  QTimer retry_;
};

KeyHandOver::KeyHandOver() : handler_(std::make_unique<Handler>()) {
  QWindowSystemInterfacePrivate::installWindowSystemEventHandler(handler_.get());
}

KeyHandOver::~KeyHandOver() { QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(handler_.get()); }

QWindow* KeyHandOver::Receiver(QWindow* window) {
  if (window == nullptr) window = QGuiApplication::focusWindow();
  if (TakesKeys(window)) return window;
  if (QWindow* modal = QGuiApplication::modalWindow(); modal != nullptr && modal->isVisible()) return modal;
  if (QWindow* focus = QGuiApplication::focusWindow(); TakesKeys(focus)) return focus;
  return nullptr;
}

}  // namespace ui
