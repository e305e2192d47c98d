#pragma once
// What the tests worked by real X input share: xdotool, run to its end, and what a failure's
// message says of the windows that are up.
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <QWindow>
#include <string>

#include "platform/NestedWait.h"
#include "ui/KeyHandOver.h"
#include "ui/ModalRuns.h"
#include "ui/WaitBox.h"
#include "widgets/LbButton.h"

namespace realinput {

// xdotool with these arguments, to its end; an empty text when it did well, else what failed.
inline std::string Xdotool(const QStringList& arguments) {
  QProcess p;
  p.start("xdotool", arguments);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    return "xdotool " + arguments.join(' ').toStdString() + " failed: " + p.readAllStandardError().toStdString();
  }
  return {};
}

// The shown key of the window whose caption is that text, or nullptr.
inline QWidget* KeyCaptioned(QWidget* window, const std::string& caption) {
  if (window == nullptr) return nullptr;
  for (TLbButton* key : window->findChildren<TLbButton*>()) {
    if (key->isVisible() && key->Caption() == caption) return key;
  }
  return nullptr;
}

// A window as a failure's message names it: its name (else its class), a message box's text,
// and whether it is hidden.
inline std::string WindowName(QObject* o) {
  if (o == nullptr) return "none";
  std::string name = o->objectName().isEmpty() ? o->metaObject()->className() : o->objectName().toStdString();
  if (auto* box = qobject_cast<QMessageBox*>(o)) name += " \"" + box->text().left(80).toStdString() + "\"";
  if (auto* w = qobject_cast<QWidget*>(o); w != nullptr && !w->isVisible()) name += " (hidden)";
  return name;
}

// The windows up and what holds the keys, for a failure's message: the active window, the modal
// one, the window with the keyboard focus, the modal runs under way (innermost first), the
// waits running the loop inside themselves, the wait box, the keys the hand-over let go at its
// bound, and every window shown. On the window's thread.
inline std::string WindowsUp() {
  std::string runs;
  for (QWidget* w : ui::ModalRuns::Windows()) runs += (runs.empty() ? "" : ", ") + WindowName(w);
  std::string shown;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) shown += (shown.empty() ? "" : ", ") + WindowName(w);
  }
  return "active " + WindowName(QApplication::activeWindow()) + ", modal " +
         WindowName(QApplication::activeModalWidget()) + ", focus window " +
         WindowName(QGuiApplication::focusWindow()) + ", modal runs [" + runs + "], nested waits " +
         std::to_string(platform::NestedWait::Depth()) + (ui::WaitBox::Current() != nullptr ? ", the wait box up" : "") +
         ", keys let go at the bound " + std::to_string(ui::KeyHandOver::KeysPastBound()) + ", shown [" + shown + "]";
}

}  // namespace realinput
