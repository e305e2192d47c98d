#pragma once
// The program's dispatcher: closures posted from any thread run on the UI thread, in the order
// posted; delayed ones after a precise Qt timer, never before their time on platform::Clock nor
// later than the event loop comes round: a coarse timer (Qt's default for two seconds or more)
// lands up to a twentieth of its time early or late, and a step that reads the clock when it
// runs (a pause that must have passed, a guard that refuses an early event) would find itself
// early and do nothing. A timer that still fires early (the clock's whole milliseconds) is
// started again for the rest of the time. Posts are coalesced: a post wakes the UI thread only
// when no wake-up is pending, and the UI thread then runs everything queued. A closure that
// throws is reported like any handler's exception. Create it on the UI thread, install it with
// platform::UiDispatcher::install, and keep it until the threads that post have stopped.
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/UiDispatcher.h"

namespace ui {

class QtUiDispatcher : public platform::UiDispatcher {
 public:
  QtUiDispatcher();
  ~QtUiDispatcher() override;

  void post(std::function<void()> task) override;
  void postDelayed(std::function<void()> task, int64_t delayMs) override;

 private:
  // On the UI thread: runs the queued closures one by one until none is left.
  void Drain();
  // Asks Qt for a Drain on the UI thread.
  void PostDrain();
  // On the UI thread: a timer for the rest of the time until dueMs (platform::Clock), at most
  // delayMs (a clock replaced meanwhile costs no more than the delay asked for), then the task.
  void StartTimer(std::function<void()> task, int64_t dueMs, int64_t delayMs);

  std::unique_ptr<QObject> context_;  // lives on the UI thread; its deletion drops what is queued
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool drainPosted_ = false;  // a Drain is on its way to the UI thread
};

}  // namespace ui
