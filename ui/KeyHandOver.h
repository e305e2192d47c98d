#pragma once
// Gives the keys that the window system delivers to a window that cannot take them to the
// window that is to have the keyboard. A window that opens (a keypad that a typed digit opened,
// the keyboard, a file browser) asks the window system for the keyboard, which hands it over a
// few milliseconds later; keys typed meanwhile still come for the window that had it, which
// the new modal window blocks (Qt drops them there), and keys typed just after a window closed
// come for that window, hidden or gone. Such a key goes to the modal window on top, else to the
// window that holds the focus, in the order typed. Keys typed while a modal window hides between
// two windows of its own (a browser after its keyboard closed) wait until one of them shows.
// The application installs one for its lifetime.
#include <memory>

class QWindow;

namespace ui {

class KeyHandOver {
 public:
  KeyHandOver();
  ~KeyHandOver();
  KeyHandOver(const KeyHandOver&) = delete;
  KeyHandOver& operator=(const KeyHandOver&) = delete;

  // The window that a key meant for `window` (nullptr: the focus window) goes to: the window
  // itself when it is shown and no modal window blocks it; nullptr when none can take it.
  static QWindow* Receiver(QWindow* window);

 private:
  class Handler;
  std::unique_ptr<Handler> handler_;
};

}  // namespace ui
