#pragma once
// What keeps the windows from input after the user has ended a modal run whose end a wait
// nested inside it holds up (the instrument settling after it connects, a sweep a client waits
// for): the run's window goes at once, but its caller acts only once the wait has returned, and
// until then nothing else may be opened or changed. A small "Please wait" box, modal over every
// window there is, stands in for the run's window from the moment its result is set until the
// run returns; the caller's own action follows at once, before the event loop takes any input.
// Windows that open meanwhile (a message of the wait) come above the box and take input as
// usual. A run that no wait holds up still returns only after the press that ended it and the
// input queued behind it (a click right after Ok): for that moment no box is shown, but the
// clicks and wheel turns on the windows that were there at the press are dropped, as their block
// would have dropped them.
#include <QPointer>
#include <QWidget>

#include "ui/Form.h"

namespace ui {

class WaitBox : public Form {
  Q_OBJECT

 public:
  // What a modal run notes as it starts.
  static int WaitsAtRunStart();
  // Called as the run shown in `window` gets its result: true when the window is the modal one
  // in front, in which case the box (when a wait begun inside the run keeps it from returning)
  // or the dropping of clicks is in force before the window goes. The caller then owes one
  // Release as the run returns.
  static bool HoldFor(QWidget& window, int waitsAtRunStart);
  // The held run has returned: its hold ends (the box goes with the last one).
  static void Release();
  // The box while one is up (tests look at it).
  static WaitBox* Current();

 private:
  explicit WaitBox(QWidget* owner);
};

}  // namespace ui
