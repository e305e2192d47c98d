/*
 * A test waiter that steps a manual clock and runs the manual UI queue, installed for its
 * lifetime.
 */
#include "instrument/ManualWaiter.h"

#include "platform/Clock.h"
#include "platform/UiDispatcher.h"

TManualWaiter::TManualWaiter(platform::ManualClock& clock, platform::ManualUiDispatcher& ui)
    : Clock(clock), Ui(ui), Previous(TPumpingWaiter::install(this)) {}

TManualWaiter::~TManualWaiter() { TPumpingWaiter::install(Previous); }

void TManualWaiter::Pump(int64_t ms, const TStop& stop) {
  ++WaitCount;
  Requests.push_back(ms);
  int64_t left = ms > 0 ? ms : 0;
  for (;;) {
    Ui.runPending();
    if (OnStep) OnStep();
    // The queue runs before the stop test, so posted work is seen even with ms 0; 25 ms moves 10,
    // 10, 5.
    if (stop && stop()) return;
    if (left <= 0) return;
    const int64_t step = left < StepMs ? left : StepMs;
    Clock.advanceMs(step);
    WaitedMs += step;
    left -= step;
  }
}
