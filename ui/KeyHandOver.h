#pragma once
// Gives each typed key to the window that is up when the key is handled, whatever opened or
// closed windows since it was typed. A window that opens (a keypad that a typed digit opened,
// the keyboard, a file browser, a question, a message box) asks the window system for the
// keyboard, which hands it over a few milliseconds later; keys typed meanwhile still come for
// the window that had it, which the new modal window blocks (Qt drops them there), and keys
// typed just after a window closed come for that window, hidden or gone. The rule needs no list
// of such places: a key goes to the window it came for when that one is shown and takes keys;
// else to the window of the innermost modal run (ModalRuns) while that is shown; else, with no
// run under way, to the window that holds the focus. While the innermost run's window hides (it
// is between two windows of its own, or it has ended and its caller has yet to act, perhaps by
// asking a question), no window can take the key: it is held, with every key behind it, until
// a window takes keys again, and goes there in the order typed. A held key goes at the latest
// after a bound, to what the window system would have given it, unless the wait box stands in
// for an ended run (the wait that keeps it up ends, and the keys go to what comes next); the
// bound counts from the first key held, for the whole queue behind it.
// A key typed after a click can come before it: the window manager holds the click back until
// it has raised and focused the window clicked, but not the keys. Keys the main window had that
// were typed after the click being handled are typed again behind the click, so that the window
// it opens (the chart's value box) gets them; so are keys the main window had that were typed
// while the button was down, at its release. A key typed while the X server counted a button
// down whose press the program has not seen waits for that press (also when the button
// went up meanwhile and the press is still on its way; a key typed before the press goes
// before it, though the program meets it with the button down; a press done after the key is
// not the one it waits for), and then for what the click does: a
// window it opens (from its press or its release) takes the keys once it is up, else they go
// once its release has been handled. The bound counts anew from the press.
//
// Under X the keys come only while a window of the program holds the keyboard focus: a window
// of the program that goes with the focus first gives it on to one that stays (the window of
// the innermost run, else the one below), so that no key typed while windows change goes to the
// window manager instead. A window manager that gets round to it late may still put the focus on
// a window of the program just as that one goes, and the focus falls back to the pointer root,
// where the keys go to the root while the pointer is off the program's windows: while its windows
// change, the program takes the keys the root gets too, until it has taken the focus back.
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

  // The window that a key meant for `window` (nullptr: the focus window) goes to now; nullptr
  // when no window can take it yet.
  static QWindow* Receiver(QWindow* window);

  // How long a key, and every key behind it, waits at most for a window to take it.
  static constexpr int kHoldBoundMs = 2000;

  // Keys the hand-over has seen since the program started (benchmarks check that they pass it).
  static unsigned long KeysSeen();
  // Keys held now, waiting for a window to take them.
  static unsigned long KeysHeld();
  // Whether a hand-over is installed (else no key passes one).
  static bool Installed();
  // Keys that waited out the bound and went where the window system would have given them
  // (on a machine too busy to change its windows within the bound, or with no window to come).
  static unsigned long KeysPastBound();
  // Times a window going with the X keyboard focus gave it on to another.
  static unsigned long FocusPasses();

 private:
  class Handler;
  class FocusKeeper;
  std::unique_ptr<Handler> handler_;
  std::unique_ptr<FocusKeeper> focusKeeper_;
};

}  // namespace ui
