/*
 * Chooses and runs the wait for the user-interface thread. get returns the installed waiter, or
 * else the built-in sleeping one, and install swaps the installed pointer. Wait keeps a
 * platform::NestedWait in scope for the whole Pump.
 */
#include "instrument/PumpingWaiter.h"

#include <chrono>
#include <thread>

#include "platform/Clock.h"
#include "platform/NestedWait.h"
#include "platform/UiDispatcher.h"

namespace {

// Drains the manual dispatcher and sleeps 10 ms per pass, on the clock in force.
class TSleepingWaiter : public TPumpingWaiter {
 public:
  void Pump(int64_t ms, const TStop& stop) override {
    platform::Clock& clock = platform::Clock::get();
    // A zero or negative ms still gives one pass: pending work runs and stop is checked once
    // before the time check ends the wait.
    const int64_t end = clock.steadyMs() + (ms > 0 ? ms : 0);
    for (;;) {
      if (auto* manual = dynamic_cast<platform::ManualUiDispatcher*>(&platform::UiDispatcher::get())) {
        manual->runPending();
      }
      if (stop && stop()) return;
      if (platform::Clock::get().steadyMs() >= end) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

// A function-local static, so the pointer exists, as null, before any install.
TPumpingWaiter*& Installed() {
  static TPumpingWaiter* installed = nullptr;
  return installed;
}

}  // namespace

void TPumpingWaiter::Wait(int64_t ms, const TStop& stop) {
  platform::NestedWait nested;
  Pump(ms, stop);
}

TPumpingWaiter& TPumpingWaiter::get() {
  static TSleepingWaiter builtIn;
  TPumpingWaiter* installed = Installed();
  return installed ? *installed : builtIn;
}

TPumpingWaiter* TPumpingWaiter::install(TPumpingWaiter* waiter) {
  TPumpingWaiter* previous = Installed();
  Installed() = waiter;
  return previous;
}
