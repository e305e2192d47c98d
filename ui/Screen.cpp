/*
 * Reports the primary screen's bounds and work area and sounds a beep. Hooks kept in
 * function-local statics can replace the work area and the beep, and each setter returns the hook
 * it replaced so a caller can put it back. With no primary screen, both rectangles fall back to
 * 1024 by 768 at the origin.
 */
#include "ui/Screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace ui {

namespace {

Screen::BeepHook& HookSlot() {
  static Screen::BeepHook hook;
  return hook;
}

Screen::WorkAreaHook& WorkAreaSlot() {
  static Screen::WorkAreaHook hook;
  return hook;
}

}  // namespace

// Bounds takes no hook.
Rect Screen::Bounds() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? Rect::FromQRect(screen->geometry()) : Rect(0, 0, 1024, 768);
}

Rect Screen::WorkArea() {
  if (WorkAreaSlot()) return WorkAreaSlot()();
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? Rect::FromQRect(screen->availableGeometry()) : Rect(0, 0, 1024, 768);
}

void Screen::Beep(int hz, int ms) {
  if (HookSlot()) {
    HookSlot()(hz, ms);
    return;
  }
  // Without a hook, hz and ms go unused.
  QApplication::beep();
}

Screen::BeepHook Screen::SetBeepHook(BeepHook hook) {
  BeepHook previous = std::move(HookSlot());
  HookSlot() = std::move(hook);
  return previous;
}

Screen::WorkAreaHook Screen::SetWorkAreaHook(WorkAreaHook hook) {
  WorkAreaHook previous = std::move(WorkAreaSlot());
  WorkAreaSlot() = std::move(hook);
  return previous;
}

}  // namespace ui
