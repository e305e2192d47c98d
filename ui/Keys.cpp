/*
 * Translates between Qt key codes and modifiers and the virtual-key codes and shift flags the form
 * handlers use, works out the character a key event types, and puts a made-up key back into the
 * event queue. Digits, letters, keypad keys and function keys are mapped by arithmetic on ranges
 * that run in the same order in both code sets. Every other key goes through the single table
 * kKeys, in both directions. PostKey uses the reverse conversions to build a press and a release,
 * and it picks their receiver only when the queued call runs.
 */
#include "ui/Keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

// One Qt key and the virtual key it stands for.
struct Pair {
  int qt;
  int vk;
};

// Several Qt keys share one virtual key: Backtab and Tab give Tab, Enter and Return give Return,
// Equal and Plus give OemPlus. QtKeyFromVirtualKey returns the first pair that matches, so vk::Tab
// maps back to Key_Tab, vk::Return to Key_Return and vk::OemPlus to Key_Plus.
constexpr Pair kKeys[] = {
    {Qt::Key_Cancel, vk::Cancel},   {Qt::Key_Backspace, vk::Back}, {Qt::Key_Tab, vk::Tab},
    {Qt::Key_Backtab, vk::Tab},     {Qt::Key_Return, vk::Return},  {Qt::Key_Enter, vk::Return},
    {Qt::Key_Shift, vk::Shift},     {Qt::Key_Control, vk::Control}, {Qt::Key_Alt, vk::Menu},
    {Qt::Key_Pause, vk::Pause},     {Qt::Key_Escape, vk::Escape},  {Qt::Key_Space, vk::Space},
    {Qt::Key_PageUp, vk::Prior},    {Qt::Key_PageDown, vk::Next},  {Qt::Key_End, vk::End},
    {Qt::Key_Home, vk::Home},       {Qt::Key_Left, vk::Left},      {Qt::Key_Up, vk::Up},
    {Qt::Key_Right, vk::Right},     {Qt::Key_Down, vk::Down},      {Qt::Key_Insert, vk::Insert},
    {Qt::Key_Delete, vk::Delete},   {Qt::Key_Plus, vk::OemPlus},   {Qt::Key_Equal, vk::OemPlus},
    {Qt::Key_Comma, vk::OemComma},  {Qt::Key_Minus, vk::OemMinus}, {Qt::Key_Period, vk::OemPeriod},
};

}  // namespace

int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  // The keypad is checked first so that keypad digits become numeric-pad codes rather than
  // '0'..'9'. For example, Key_7 with KeypadModifier gives Numpad0 + 7 = 0x67. Keypad keys that
  // the switch does not name fall through to the plain mapping below.
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  if (keypad) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return vk::Numpad0 + (qtKey - Qt::Key_0);
    switch (qtKey) {
      case Qt::Key_Asterisk: return vk::Multiply;
      case Qt::Key_Plus: return vk::Add;
      case Qt::Key_Minus: return vk::Subtract;
      case Qt::Key_Period:
      case Qt::Key_Comma: return vk::Decimal;
      case Qt::Key_Slash: return vk::Divide;
      default: break;
    }
  }
  // Ctrl+Pause has to be caught here, before the table turns it into vk::Pause.
  if (qtKey == Qt::Key_Pause && modifiers.testFlag(Qt::ControlModifier)) return vk::Cancel;
  // Qt's codes for digits and capital letters are their ASCII values, which are also the
  // virtual-key values, so they pass through unchanged.
  if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) return qtKey;
  // F1..F24 are contiguous in both sets: Key_F5 gives 0x70 + 4 = 0x74.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return vk::F1 + (qtKey - Qt::Key_F1);
  for (const Pair& p : kKeys) {
    if (p.qt == qtKey) return p.vk;
  }
  return 0;
}

// keypad may be null. When it is given, it is cleared first so that every return path leaves it
// set correctly.
int QtKeyFromVirtualKey(int virtualKey, bool* keypad) {
  if (keypad) *keypad = false;
  if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) return virtualKey;
  // This range, 0x60..0x6F, also holds codes that the switch does not name. Such a code clears
  // keypad again and gives Key_unknown.
  if (virtualKey >= vk::Numpad0 && virtualKey <= vk::Divide) {
    if (keypad) *keypad = true;
    // Numpad0 + 9 is 0x69. For example, 0x63 gives Key_3 with keypad set.
    if (virtualKey <= vk::Numpad0 + 9) return Qt::Key_0 + (virtualKey - vk::Numpad0);
    switch (virtualKey) {
      case vk::Multiply: return Qt::Key_Asterisk;
      case vk::Add: return Qt::Key_Plus;
      case vk::Subtract: return Qt::Key_Minus;
      case vk::Decimal: return Qt::Key_Period;
      case vk::Divide: return Qt::Key_Slash;
      default: if (keypad) *keypad = false; return Qt::Key_unknown;
    }
  }
  // Covers 24 codes, 0x70..0x87, to match Key_F1..Key_F24 above.
  if (virtualKey >= vk::F1 && virtualKey < vk::F1 + 24) return Qt::Key_F1 + (virtualKey - vk::F1);
  for (const Pair& p : kKeys) {
    if (p.vk == virtualKey) return p.qt;
  }
  return Qt::Key_unknown;
}

// Mouse buttons go into the same flag set as the modifiers. ssDouble is never set here.
ShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  ShiftState s = 0;
  if (modifiers.testFlag(Qt::ShiftModifier)) s |= ssShift;
  if (modifiers.testFlag(Qt::AltModifier)) s |= ssAlt;
  if (modifiers.testFlag(Qt::ControlModifier)) s |= ssCtrl;
  if (buttons.testFlag(Qt::LeftButton)) s |= ssLeft;
  if (buttons.testFlag(Qt::RightButton)) s |= ssRight;
  if (buttons.testFlag(Qt::MiddleButton)) s |= ssMiddle;
  return s;
}

// Only Shift, Alt and Ctrl come back. Button flags have no Qt modifier and are dropped.
Qt::KeyboardModifiers QtModifiersFromShift(ShiftState shift) {
  Qt::KeyboardModifiers m;
  if (shift & ssShift) m |= Qt::ShiftModifier;
  if (shift & ssAlt) m |= Qt::AltModifier;
  if (shift & ssCtrl) m |= Qt::ControlModifier;
  return m;
}

char32_t CharFromKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
  // Ctrl+letter wins over the event's text. Ctrl+C gives Key_C - Key_A + 1 = 3.
  if (ctrl && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<char32_t>(qtKey - Qt::Key_A + 1);
  if (ctrl && (qtKey == Qt::Key_Pause || qtKey == Qt::Key_Cancel)) return 3;
  if (!text.isEmpty()) {
    const QList<uint> ucs = text.toUcs4();
    // A text whose first code point is 0 or 0x7F counts as no text, so the key switch below
    // decides instead.
    if (!ucs.isEmpty() && ucs.front() != 0 && ucs.front() != 0x7F) return static_cast<char32_t>(ucs.front());
  }
  // These keys are mapped to their control characters for events that carry no usable text.
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Cancel: return 3;
    default: return 0;
  }
}

QString TextOfVirtualKey(int virtualKey, ShiftState shift) {
  // Letters come out lower-case unless ssShift is set: 'A' with no shift gives "a". Digits ignore
  // shift.
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    const char c = static_cast<char>((shift & ssShift) ? virtualKey : virtualKey - 'A' + 'a');
    return QString(QChar(c));
  }
  if (virtualKey >= '0' && virtualKey <= '9') return QString(QChar(virtualKey));
  // Keypad digits type their plain digit: 0x65 gives "5".
  if (virtualKey >= vk::Numpad0 && virtualKey <= vk::Numpad0 + 9) return QString(QChar('0' + virtualKey - vk::Numpad0));
  switch (virtualKey) {
    case vk::Return: return QStringLiteral("\r");
    case vk::Escape: return QString(QChar(27));
    case vk::Back: return QString(QChar(8));
    case vk::Tab: return QStringLiteral("\t");
    case vk::Space: return QStringLiteral(" ");
    case vk::Cancel: return QString(QChar(3));
    case vk::Subtract:
    case vk::OemMinus: return QStringLiteral("-");
    case vk::Decimal:
    case vk::OemPeriod: return QStringLiteral(".");
    case vk::OemComma: return QStringLiteral(",");
    case vk::Add:
    case vk::OemPlus: return QStringLiteral("+");
    case vk::Multiply: return QStringLiteral("*");
    case vk::Divide: return QStringLiteral("/");
    default: return QString();
  }
}

void PostKey(int virtualKey, ShiftState shift) {
  // The call is queued, so it runs after the input already waiting in the queue. The receiver is
  // chosen at that moment, not when PostKey is called.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [virtualKey, shift] {
        // The receiver is the active modal widget, else the active window. Within that window it
        // is the focus widget, or the window itself. With no window it is the application's focus
        // widget. With none of these the key is dropped.
        QWidget* window = QApplication::activeModalWidget();
        if (!window) window = QApplication::activeWindow();
        QWidget* receiver = window ? window->focusWidget() : QApplication::focusWidget();
        if (!receiver) receiver = window;
        if (!receiver) return;
        bool keypad = false;
        const int qtKey = QtKeyFromVirtualKey(virtualKey, &keypad);
        Qt::KeyboardModifiers mods = QtModifiersFromShift(shift);
        if (keypad) mods |= Qt::KeypadModifier;
        const QString text = TextOfVirtualKey(virtualKey, shift);
        // The press handler may destroy the receiver. The guard then skips the release rather than
        // sending it to a deleted widget.
        QPointer<QWidget> guard(receiver);
        QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
        QApplication::sendEvent(receiver, &press);
        if (!guard) return;
        QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
        QApplication::sendEvent(receiver, &release);
      },
      Qt::QueuedConnection);
}

}  // namespace ui
