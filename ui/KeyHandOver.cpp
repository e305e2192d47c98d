#include "ui/KeyHandOver.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstdint>
#include <algorithm>
#include <deque>
#include <optional>
#include <private/qwindow_p.h>
#include <qpa/qwindowsysteminterface_p.h>

#include "ui/ModalRuns.h"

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

// A window that can hold the X keyboard focus now: shown, mapped, and one of the program's
// ordinary windows (leaving: one that goes, or nullptr).
bool CanHoldFocus(QWindow* window, const QWindow* leaving) {
  if (window == nullptr || window == leaving || !window->isVisible() || !window->isExposed()) return false;
  if (window->handle() == nullptr || window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) return false;
  const Qt::WindowType type = window->type();
  return type == Qt::Window || type == Qt::Dialog;
}

// The window of the program that takes the X keyboard focus from one that goes: the window of
// the innermost run that stays shown (the one the keys are for), else the modal window on top,
// else the window it belongs to, else any shown window of the program.
QWindow* FocusHeir(const QWindow* leaving) {
  for (QWidget* run : ModalRuns::Windows()) {
    if (QWindow* handle = run->windowHandle(); CanHoldFocus(handle, leaving)) return handle;
  }
  if (QWindow* modal = QGuiApplication::modalWindow(); CanHoldFocus(modal, leaving)) return modal;
  if (leaving != nullptr) {
    if (QWindow* parent = leaving->transientParent(); CanHoldFocus(parent, leaving)) return parent;
  }
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (CanHoldFocus(w, leaving)) return w;
  }
  return nullptr;
}

// The program's connection to the X server; nullptr on another platform (offscreen).
xcb_connection_t* XConnection() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_window_t RootOf(xcb_connection_t* connection) {
  if (connection == nullptr) return XCB_NONE;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  if (setup == nullptr) return XCB_NONE;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  return screens.rem > 0 ? screens.data->root : XCB_NONE;
}

}  // namespace

// Keeps the X keyboard focus inside the program while its windows change. A window unmapped
// with the focus leaves it to the window manager, which hands it on some milliseconds later,
// and the keys typed meanwhile go to the manager's own window or to none: no hand-over inside
// the program sees them. So a window of the program that goes while the focus is in the program
// first gives it to the shown window the keys are for, in the same stream of requests to the X
// server as its unmapping; the window manager may have been about to focus the window that goes
// (it was shown a moment ago), so this is done whichever window of the program holds the focus
// then. Every top-level window passes here, whatever kind and whoever hides it: its visibility
// changes before Qt asks the X server to unmap it. Should the focus still fall to nothing, to
// the root or to the window manager's own window while a run is under way or just after a
// window of the program went, it is taken back at once. A key the X server gave to a window
// that has gone since comes to a live one. From then on every key comes to the hand-over, which
// passes it to the window that is up.
class KeyHandOver::FocusKeeper : public QObject, public QAbstractNativeEventFilter {
 public:
  FocusKeeper() {
    connection_ = XConnection();
    if (connection_ == nullptr) return;
    root_ = RootOf(connection_);
    ListenAtTheRoot();
    for (QWindow* w : QGuiApplication::topLevelWindows()) Watch(w);
    qGuiApp->installEventFilter(this);
    qGuiApp->installNativeEventFilter(this);
  }

  ~FocusKeeper() override {
    if (connection_ != nullptr && qGuiApp != nullptr) qGuiApp->removeNativeEventFilter(this);
  }

  bool eventFilter(QObject* object, QEvent* event) override {
    // A window is watched from its first show on: the window system knows it from then.
    if (event->type() == QEvent::Show || event->type() == QEvent::PlatformSurface) {
      if (auto* w = qobject_cast<QWindow*>(object); w != nullptr && w->isTopLevel()) Watch(w);
    }
    return false;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & 0x7F;
    if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) {
      // The X server gave the key to the window that held the focus when it was typed; a form
      // closed since (the keyboard, the browser, a question) has gone with its X window before
      // Qt reads the key, and Qt drops a key for a window it no longer knows. The key comes to
      // the window the keys are for now instead, and the hand-over takes it on from there.
      auto* key = static_cast<xcb_key_press_event_t*>(message);
      // A key the root had (see ListenAtTheRoot) is the program's only while its windows change.
      if (key->event == root_ && !Changing()) return false;
      if (!Ours(key->event)) {
        QWindow* live = FocusHeir(nullptr);
        if (live == nullptr) live = QGuiApplication::focusWindow();
        if (live != nullptr && live->handle() != nullptr) key->event = static_cast<xcb_window_t>(live->winId());
      }
      return false;
    }
    if (kind != XCB_FOCUS_OUT) return false;
    const auto* out = reinterpret_cast<const xcb_focus_out_event_t*>(event);
    if (out->detail == XCB_NOTIFY_DETAIL_INFERIOR || !Ours(out->event)) return false;
    if (!Changing()) return false;
    const xcb_window_t now = FocusNow();
    if (now != XCB_NONE && now != XCB_INPUT_FOCUS_POINTER_ROOT && now != root_ && now != ManagerWindow()) return false;
    if (QWindow* heir = FocusHeir(nullptr)) Give(*heir);
    return false;
  }

 private:
  // Whether the program's windows are changing: a run is under way, or a window of the program
  // went a moment ago.
  bool Changing() const { return ModalRuns::Any() || (lastHide_.isValid() && lastHide_.elapsed() < kSettleMs); }

  // The window manager may move the focus as late as it gets round to it: onto a window of the
  // program that goes a moment later (a window it was asked to activate, or the modal window it
  // sends the focus on to), with the focus falling back to the pointer root as that window goes.
  // Until the focus is taken back, the X server sends the keys to the window under the pointer,
  // which off the program's windows (on the desktop, on a window's frame) is the root or a window
  // of the manager's that passes them on to the root: no window of the program would see them.
  // So the program listens for keys at the root as well (beside what Qt listens for there); such
  // a key is taken only while the windows change, and goes on to the window the keys are for.
  void ListenAtTheRoot() {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_), nullptr);
    if (attributes == nullptr) return;
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    std::free(attributes);
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }

  void Watch(QWindow* window) {
    connect(window, &QWindow::visibleChanged, this, &FocusKeeper::VisibleChanged, Qt::UniqueConnection);
  }

  void VisibleChanged(bool visible) {
    auto* leaving = qobject_cast<QWindow*>(sender());
    if (visible || leaving == nullptr || leaving->handle() == nullptr) return;
    lastHide_.start();
    if (!Ours(FocusNow())) return;
    if (QWindow* heir = FocusHeir(leaving)) Give(*heir);
  }

  void Give(QWindow& heir) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(heir.winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(connection_);
    ++focusPasses_;
  }

  xcb_window_t FocusNow() const {
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const xcb_window_t focus = reply != nullptr ? reply->focus : XCB_NONE;
    std::free(reply);
    return focus;
  }

  // Whether the X window is one of the program's top-level windows.
  static bool Ours(xcb_window_t id) {
    if (id == XCB_NONE || id == XCB_INPUT_FOCUS_POINTER_ROOT) return false;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      if (w->handle() != nullptr && static_cast<xcb_window_t>(w->winId()) == id) return true;
    }
    return false;
  }

  // The window manager's own window (the one it names on the root), looked up once.
  xcb_window_t ManagerWindow() {
    if (managerLooked_) return manager_;
    managerLooked_ = true;
    static const char kName[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, sizeof(kName) - 1, kName), nullptr);
    if (atom == nullptr) return manager_;
    const xcb_atom_t name = atom->atom;
    std::free(atom);
    if (name == XCB_ATOM_NONE) return manager_;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, name, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (property != nullptr && xcb_get_property_value_length(property) >= 4) {
      manager_ = *static_cast<const xcb_window_t*>(xcb_get_property_value(property));
    }
    std::free(property);
    return manager_;
  }

  // How long after a window of the program went a lost focus is still taken back.
  static constexpr int kSettleMs = 1000;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  xcb_window_t manager_ = XCB_NONE;
  bool managerLooked_ = false;
  QElapsedTimer lastHide_;

 public:
  static inline unsigned long focusPasses_ = 0;
};

// Every event of the window system passes here, on the user-interface thread, before Qt
// handles it: the queued ones and those a platform hands over at once.
class KeyHandOver::Handler : public QWindowSystemEventHandler, public QAbstractNativeEventFilter {
 public:
  using KeyEvent = QWindowSystemInterfacePrivate::KeyEvent;

  Handler() {
    connection_ = XConnection();
    root_ = RootOf(connection_);
    if (root_ == XCB_NONE) connection_ = nullptr;
    retry_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, [this] { DeliverHeld(); });
    if (connection_ != nullptr) qGuiApp->installNativeEventFilter(this);
  }

  ~Handler() override {
    if (connection_ != nullptr && qGuiApp != nullptr) qGuiApp->removeNativeEventFilter(this);
  }

  // The mark sent to the program itself comes back here, behind every event the X server sent
  // before it, and goes no further.
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || markAtom_ == XCB_ATOM_NONE) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    if (static_cast<const xcb_client_message_event_t*>(message)->type != markAtom_) return false;
    if (mark_ == Mark::Sent) mark_ = Mark::Back;
    RetryLater(0);
    return true;
  }

  bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override {
    if (event->type != QWindowSystemInterfacePrivate::Key) {
      const auto* mouse = event->type == QWindowSystemInterfacePrivate::Mouse
                              ? static_cast<const QWindowSystemInterfacePrivate::MouseEvent*>(event)
                              : nullptr;
      const unsigned long click = presses_;
      const bool press = mouse != nullptr && mouse->buttonType == QEvent::MouseButtonPress;
      const bool release = mouse != nullptr && mouse->buttonType == QEvent::MouseButtonRelease;
      // A button that went up or down over the program's window is no longer one held
      // elsewhere: the next key waits for its press again.
      if (press || release) waitedOut_ = 0;
      if (press) {
        ++presses_;
        pressTime_ = mouse->timestamp;
        if (pressAwaited_ && !held_.empty()) {
          if (After(mouse->timestamp, held_.front().Time)) {
            // A press done after the keys is not the one they wait for (that one went to
            // another program's window): they go first, as they were typed.
            pressAwaited_ = false;
            DeliverHeld();
          } else {
            // The keys held for this press go once it has been let go, to what it opens.
            BeginClick();
          }
        }
        pressAwaited_ = false;
        TakeBackOvertaken(mouse->timestamp);
      }
      if (release && !clickUnderWay_ && held_.empty()) TakeBackTypedWhileDown();
      if (release && clickUnderWay_ && click_.Press == click) click_.Released = true;
      const bool sent = QWindowSystemEventHandler::sendEvent(event);
      // The release has been handled and opened nothing that is still up: what the click does
      // is done. (One that opened a window and ran it has come back here only after it.)
      if (release && clickUnderWay_ && click_.Press == click) {
        clickUnderWay_ = false;
        // Keys the main window had already go to a window the release left up (the chart's
        // keypad), else nowhere.
        if (ModalRuns::Innermost() == click_.Innermost.data()) DropRetyped();
      }
      // A window that shows brings its expose and activation events: the held keys go once the
      // event loop is back, never from inside the call that showed the window (a key that ended
      // a dialog before its loop began would leave that loop running with nothing shown).
      if (!held_.empty()) RetryLater(0);
      return sent;
    }
    auto* key = static_cast<KeyEvent*>(event);
    ++keysSeen_;
    QWindow* meant = key->nullWindow() ? QGuiApplication::focusWindow() : key->window.data();
    // Keys keep their order: behind one held, every key waits.
    QWindow* to = held_.empty() && !AwaitPress(*key) ? Receiver(meant) : nullptr;
    if (to == nullptr) {
      Hold(*key, meant);
      return true;
    }
    if (to != key->window.data()) {
      key->window = to;
      key->flags &= ~QWindowSystemInterfacePrivate::WindowSystemEvent::NullWindow;
    }
    // Only a key that came while no window of a run was up may be typed again: the main window
    // has no use for a key of its own, where a dialog may have acted on it already.
    const bool noRun = !ModalRuns::Any();
    const bool sent = QWindowSystemEventHandler::sendEvent(event);
    if (noRun) Unused(*key, meant);
    return sent;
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
    // The main window had it already (see TakeBackTypedWhileDown).
    bool Retyped = false;
  };

  // Whether X server time `a` comes after `b` (the times wrap).
  static bool After(unsigned long a, unsigned long b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) > 0;
  }

  // The X server's pointer buttons that are down and that Qt has seen no press of; 0 off X.
  unsigned PressesUnseen() const {
    if (connection_ == nullptr) return 0;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
    if (reply == nullptr) return 0;
    const unsigned mask = reply->mask;
    std::free(reply);
    return Unseen(mask);
  }

  // Of the X server's buttons in `mask`, those Qt has seen no press of.
  static unsigned Unseen(unsigned mask) {
    const Qt::MouseButtons seen = QGuiApplication::mouseButtons();
    unsigned unseen = 0;
    if ((mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0 && !seen.testFlag(Qt::LeftButton)) unseen |= XCB_KEY_BUT_MASK_BUTTON_1;
    if ((mask & XCB_KEY_BUT_MASK_BUTTON_2) != 0 && !seen.testFlag(Qt::MiddleButton)) unseen |= XCB_KEY_BUT_MASK_BUTTON_2;
    if ((mask & XCB_KEY_BUT_MASK_BUTTON_3) != 0 && !seen.testFlag(Qt::RightButton)) unseen |= XCB_KEY_BUT_MASK_BUTTON_3;
    return unseen;
  }

  // Whether a key that comes now waits for a press on its way. The window manager grabs the
  // button to raise and focus the window clicked and lets the press through only then, but not
  // the keys typed behind it: on a busy machine they come first, for the window that was up,
  // and a dialog would act on them (Return is its Ok) before the click opened its keypad or pick
  // list. Meanwhile the X server already counts the button down. The key waits for the press, a
  // bound at most: a button held down on another program's window or on the window manager's
  // frame (a window dragged) never brings a press here, and keys typed meanwhile wait that bound
  // once, not again until the button has gone up or a press or release has come here.
  // The key itself tells which buttons were down when it was typed, and only those it waits
  // for: when the program is busy, the button may be up again by the time it meets the key, the
  // press and release still on their way behind it; or a button may be down by then that went
  // down only after the key was typed, and that press goes behind the key, as it was done.
  bool AwaitPress(const KeyEvent& key) {
    if (pressAwaited_) return true;
    if (connection_ == nullptr) return false;
    const unsigned unseen = Unseen(key.nativeModifiers);
    // Asking the X server costs a round trip: only a button given up on needs it.
    if (waitedOut_ != 0) waitedOut_ &= unseen | PressesUnseen();
    if ((unseen & ~waitedOut_) == 0) return false;
    pressAwaited_ = true;
    pressAwaitedSince_.start();
    mark_ = Mark::None;
    return true;
  }

  // Whether the press the held keys wait for may still come: it has not come, the bound has
  // not passed, and the button is still down, or it went up so lately that its press may still
  // be on its way here.
  bool PressStillAwaited() {
    if (!pressAwaited_) return false;
    const unsigned unseen = PressesUnseen();
    if (pressAwaitedSince_.elapsed() >= kPressBoundMs) {
      waitedOut_ |= unseen;
    } else if (unseen != 0) {
      return true;
    } else if (mark_ == Mark::None) {
      // The button is up at the X server and its press not seen here: the window manager let
      // press and release through together, and Qt has yet to hand them over; or the button
      // went down and up on another program's window. A mark the program sends itself now
      // comes behind every event the server sent before it: once it is back and every event
      // ahead of it handled, the press has come or is not coming.
      if (SendMark()) return true;
    } else if (mark_ == Mark::Sent || QWindowSystemInterfacePrivate::windowSystemEventsQueued() > 0) {
      return true;
    }
    pressAwaited_ = false;
    return false;
  }

  // Sends the mark (see PressStillAwaited) to a window of the program; false when it cannot.
  bool SendMark() {
    if (markAtom_ == XCB_ATOM_NONE) {
      static const char kName[] = "_TERVAN_KEYS_MARK";
      xcb_intern_atom_reply_t* atom =
          xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, sizeof(kName) - 1, kName), nullptr);
      if (atom != nullptr) markAtom_ = atom->atom;
      std::free(atom);
      if (markAtom_ == XCB_ATOM_NONE) return false;
    }
    const auto windows = QGuiApplication::topLevelWindows();
    const auto own = std::find_if(windows.begin(), windows.end(), [](QWindow* w) { return w->handle() != nullptr; });
    if (own == windows.end()) return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>((*own)->winId());
    event.type = markAtom_;
    xcb_send_event(connection_, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
    mark_ = Mark::Sent;
    return true;
  }

  static HeldKey Kept(const KeyEvent& key, QWindow* meant) {
    return {meant, key.keyType, key.key, key.modifiers, key.nativeScanCode, key.nativeVirtualKey,
            key.nativeModifiers, key.unicode, key.repeat, key.repeatCount, key.timestamp};
  }

  // A key the main window had (no run under way) is kept a moment: a click typed before it may
  // still come. The window manager holds back a click on a window (it grabs the button to raise
  // and focus the window, and lets the click through once it has done so) but not the keys typed
  // behind it, so on a busy machine those keys come first, for the window that was up before the
  // click, and the window the click opens never sees them.
  void Unused(const KeyEvent& key, QWindow* meant) {
    unused_.push_back(Kept(key, meant));
    while (unused_.size() > kUnusedKept) {
      forgotten_ = unused_.front().Time;
      unused_.pop_front();
    }
  }

  // The keys typed after the click that is handled now (the X server's time says so) yet handled
  // before it by the main window are typed again behind it, ahead of every key still to come:
  // they go to what the click opens. Until the click has been let go, no held key goes.
  void TakeBackOvertaken(unsigned long pressTime) { TakeBackTypedAfter(pressTime, false); }

  // The keys the main window had that were typed after `time` are held again, ahead of every key
  // held, for what the click under way opens; `retyped` marks them (see DropRetyped).
  void TakeBackTypedAfter(unsigned long time, bool retyped) {
    std::deque<HeldKey> typed;
    for (const HeldKey& k : unused_) {
      if (After(k.Time, time)) typed.push_back(k);
    }
    // Should some of those keys be forgotten already, the rest would make another value than
    // the one typed (a number without its sign): then none is typed again.
    if (forgotten_ && After(*forgotten_, time)) typed.clear();
    unused_.clear();
    forgotten_.reset();
    if (typed.empty()) return;
    for (HeldKey& k : typed) k.Retyped = retyped;
    if (held_.empty()) heldSince_.start();
    keysHeld_ += typed.size();
    held_.insert(held_.begin(), typed.begin(), typed.end());
    BeginClick();
    RetryLater(kPollMs);
  }

  // Keys typed while the button was down on the main window went to it, which has no use for
  // them; what the click opens comes only from its release (a soft key's dialog, the chart's
  // keypad). So at that release they are typed again behind it, for what it opens; should it open
  // nothing, they are not typed to the main window a second time.
  void TakeBackTypedWhileDown() { TakeBackTypedAfter(pressTime_, true); }

  void DropRetyped() {
    const auto before = held_.size();
    std::erase_if(held_, [](const HeldKey& k) { return k.Retyped; });
    keysHeld_ -= before - held_.size();
    if (held_.empty()) heldSince_.invalidate();
  }

  // The held keys wait for what the press just seen does: once it has been let go, for the
  // window it opens, or for its release to have been handled when it opens none. The bound
  // counts anew from here: the program is at work on the click, and the keys wait for that.
  void BeginClick() {
    clickUnderWay_ = true;
    click_ = {presses_, false, ModalRuns::Innermost()};
    heldSince_.start();
  }

  // Whether what the click under way opened is up and takes the keys: a run begun since its
  // press, from its release (a soft key runs its dialog from there, and comes back only once
  // the dialog has closed).
  bool ClickOpened() const {
    if (!click_.Released) return false;
    QWidget* innermost = ModalRuns::Innermost();
    return innermost != nullptr && innermost != click_.Innermost.data() && innermost->isVisible() &&
           Receiver(held_.front().Meant.data()) != nullptr;
  }

  void Hold(const KeyEvent& key, QWindow* meant) {
    if (held_.empty()) heldSince_.start();
    ++keysHeld_;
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
      if (clickUnderWay_ && ClickOpened()) clickUnderWay_ = false;
      const bool pressComing = PressStillAwaited();
      QWindow* to = clickUnderWay_ || pressComing ? nullptr : Receiver(held_.front().Meant.data());
      if (pressComing && heldSince_.elapsed() < kHoldBoundMs) {
        RetryLater(static_cast<int>(
            std::min<qint64>(kPollMs, std::max<qint64>(1, kPressBoundMs - pressAwaitedSince_.elapsed()))));
        return;
      }
      if (to == nullptr) {
        // The wait that keeps the wait box up ends, and what comes next takes the keys; the
        // bound counts from the first key held and covers every key behind it, also while the
        // wait box stands, so that nothing typed waits longer than the bound.
        if (heldSince_.elapsed() < kHoldBoundMs) {
          RetryLater(std::min<qint64>(kPollMs, kHoldBoundMs - heldSince_.elapsed()));
          return;
        }
        to = Fallback(held_.front().Meant.data());
        clickUnderWay_ = false;
        ++keysPastBound_;
      }
      const HeldKey k = held_.front();
      held_.pop_front();
      --keysHeld_;
      if (held_.empty()) heldSince_.invalidate();
      if (to == nullptr) continue;  // no window of the program is there at all
      KeyEvent event(to, k.Time, k.Type, k.Key, k.Modifiers, k.ScanCode, k.VirtualKey, k.NativeModifiers, k.Text,
                     k.Repeat, k.Count);
      // A key that waited for a press that came too late for the bound may still be typed again
      // behind it, as one that never waited.
      const bool noRun = !ModalRuns::Any();
      QWindowSystemEventHandler::sendEvent(&event);
      if (noRun) Unused(event, k.Meant.data());
    }
  }

  // One retry at a time, however many keys and events come while keys are held; a sooner one
  // replaces a later one.
  void RetryLater(int ms) {
    if (retry_.isActive() && retry_.remainingTime() <= ms) return;
    retry_.start(ms);
  }

  static constexpr int kPollMs = 20;
  // How long keys wait at most for a press the X server has seen and the program not yet.
  // A loaded machine took more than one second to let a click through.
  static constexpr int kPressBoundMs = kHoldBoundMs;
  // Key events (a press and a release a key): a value typed while the button is down, every
  // character of it, far beyond what anyone types with a button held.
  static constexpr size_t kUnusedKept = 4096;

 public:
  static inline unsigned long keysSeen_ = 0;
  static inline unsigned long keysHeld_ = 0;
  static inline int installed_ = 0;
  static inline unsigned long keysPastBound_ = 0;

  unsigned long Held() const { return held_.size(); }

 private:
  std::deque<HeldKey> held_;
  // The last keys the main window had (see Unused), and the X server's time of the last one
  // forgotten since they were last taken back.
  std::deque<HeldKey> unused_;
  std::optional<unsigned long> forgotten_;
  // A click that held keys wait for is being handled: its release is still to come, or the
  // window it opens to come up.
  bool clickUnderWay_ = false;
  struct Click {
    unsigned long Press = 0;  // which press (see presses_)
    bool Released = false;    // its release has come
    QPointer<QWidget> Innermost;  // the innermost run at its press
  } click_;
  // Presses seen, and the X server's time of the last one.
  unsigned long presses_ = 0;
  unsigned long pressTime_ = 0;
  // Keys are held for a press the X server has seen and the program not yet (see AwaitPress).
  bool pressAwaited_ = false;
  QElapsedTimer pressAwaitedSince_;
  // Buttons down whose press never came within the bound; no key waits for them again.
  unsigned waitedOut_ = 0;
  // The mark that tells when every event the X server sent before it has come (see
  // PressStillAwaited): none sent for the press awaited, sent, or back.
  enum class Mark { None, Sent, Back } mark_ = Mark::None;
  xcb_atom_t markAtom_ = XCB_ATOM_NONE;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  QElapsedTimer heldSince_;
  // Goes with the handler, and its retry with it.
  QTimer retry_;
};

KeyHandOver::KeyHandOver() : handler_(std::make_unique<Handler>()), focusKeeper_(std::make_unique<FocusKeeper>()) {
  QWindowSystemInterfacePrivate::installWindowSystemEventHandler(handler_.get());
  ++Handler::installed_;
}

unsigned long KeyHandOver::KeysSeen() { return Handler::keysSeen_; }

unsigned long KeyHandOver::KeysHeld() { return Handler::keysHeld_; }

bool KeyHandOver::Installed() { return Handler::installed_ > 0; }

unsigned long KeyHandOver::KeysPastBound() { return Handler::keysPastBound_; }

unsigned long KeyHandOver::FocusPasses() { return FocusKeeper::focusPasses_; }

KeyHandOver::~KeyHandOver() {
  QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(handler_.get());
  --Handler::installed_;
  // Keys still held go with the handler.
  Handler::keysHeld_ -= std::min<unsigned long>(Handler::keysHeld_, handler_->Held());
}

QWindow* KeyHandOver::Receiver(QWindow* window) {
  if (window == nullptr) window = QGuiApplication::focusWindow();
  if (QWidget* run = ModalRuns::Innermost(); run != nullptr) {
    // The innermost run's window hides: between two windows of its own, or ended with its
    // caller yet to act. The key belongs to the window that shows next, not to one below.
    if (!run->isVisible()) return nullptr;
    // A modeless window that takes the keys (opened by a click, and typed at before the window
    // system gave it the keyboard) has them whichever window they came for.
    if (ModalRuns::InnermostIsModeless()) {
      if (QWindow* handle = run->windowHandle(); TakesKeys(handle)) return handle;
    }
    if (TakesKeys(window)) return window;
    if (QWindow* handle = run->windowHandle(); TakesKeys(handle)) return handle;
    return nullptr;
  }
  if (TakesKeys(window)) return window;
  if (QWindow* focus = QGuiApplication::focusWindow(); TakesKeys(focus)) return focus;
  return nullptr;
}

}  // namespace ui
