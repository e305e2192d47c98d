#pragma once
// The windows of the modal runs under way, innermost last: our forms' runs and the message
// box's. A window stays listed from the start of its run until the run has returned, also while
// it hides: it opened a window of its own that is yet to show, or its result is set and its loop
// has not returned yet (the input queued behind the press that ended it is still being handled,
// or a wait keeps the loop from returning). Whoever needs to know which window the user is in
// reads this list rather than walking the program's widgets.
//
// A modeless window that takes the keys while it is up (the chart's value box) is listed too,
// from its show until it hides or goes: the keys typed behind the click that opened it are its
// own, whichever window they came for.
#include <QPointer>
#include <QWidget>
#include <vector>

namespace ui {

class ModalRuns {
 public:
  // Lists the window for the lifetime of the scope, which spans the run.
  class Scope {
   public:
    // modeless: the window takes every key while shown (see above).
    explicit Scope(QWidget& window, bool modeless = false);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    unsigned long id_;
  };

  // The window of the innermost run under way; nullptr when none is (or its window has gone).
  static QWidget* Innermost();
  // The windows listed, innermost first (gone ones left out).
  static std::vector<QWidget*> Windows();
  // Whether the innermost entry is a modeless window rather than a modal run.
  static bool InnermostIsModeless();
  // Whether a run is under way.
  static bool Any();
};

}  // namespace ui
