#include "ui/QtUiDispatcher.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "platform/Clock.h"
#include "ui/Application.h"

namespace ui {

QtUiDispatcher::QtUiDispatcher() : context_(std::make_unique<QObject>()) {}

QtUiDispatcher::~QtUiDispatcher() {
  context_.reset();  // no Drain runs after this
}

void QtUiDispatcher::post(std::function<void()> task) {
  if (!task) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
    wake = !drainPosted_;
    drainPosted_ = true;
  }
  if (wake) PostDrain();
}

void QtUiDispatcher::PostDrain() {
  QMetaObject::invokeMethod(context_.get(), [this] { Drain(); }, Qt::QueuedConnection);
}

void QtUiDispatcher::Drain() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    drainPosted_ = false;
  }
  for (;;) {
    std::function<void()> task;
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      // A closure may wait in a nested event loop (a modal run, a pumped wait); what is still
      // queued behind it must run in that loop, so a Drain is on its way while anything waits.
      if (!queue_.empty() && !drainPosted_) {
        drainPosted_ = true;
        wake = true;
      }
    }
    if (wake) PostDrain();
    Application::Guard(task);
  }
}

void QtUiDispatcher::postDelayed(std::function<void()> task, int64_t delayMs) {
  if (!task) return;
  const int64_t delay = std::clamp<int64_t>(delayMs, 0, INT32_MAX);
  const int64_t dueMs = platform::Clock::get().steadyMs() + delay;
  // The timer must start on the UI thread, so the call goes there first.
  QMetaObject::invokeMethod(
      context_.get(), [this, dueMs, delay, task = std::move(task)]() mutable { StartTimer(std::move(task), dueMs, delay); },
      Qt::QueuedConnection);
}

void QtUiDispatcher::StartTimer(std::function<void()> task, int64_t dueMs, int64_t delayMs) {
  const int64_t rest = std::clamp<int64_t>(dueMs - platform::Clock::get().steadyMs(), 0, delayMs);
  // Precise: a coarse timer (Qt's choice for two seconds or more) lands up to a twentieth of its
  // time late as well as early, and the connect sequence's settling alone would keep the start
  // waiting up to 150 ms more.
  QTimer::singleShot(static_cast<int>(rest), Qt::PreciseTimer, context_.get(),
                     [this, dueMs, rest, task = std::move(task)]() mutable {
                       // Early: once more for what is left. A clock that did not move as the
                       // timer did (one replaced meanwhile) is not waited for again.
                       const int64_t left = dueMs - platform::Clock::get().steadyMs();
                       if (left > 0 && left < rest) {
                         StartTimer(std::move(task), dueMs, left);
                         return;
                       }
                       Application::Guard(task);
                     });
}

}  // namespace ui
