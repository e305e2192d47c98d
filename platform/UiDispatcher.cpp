/*
 * Gives the program one dispatcher for running closures on the user-interface thread: the one
 * passed to install(), or else a process-wide ManualUiDispatcher that runs nothing until
 * runPending() is called. The manual dispatcher keeps a ready queue and a list of delayed tasks,
 * both under one mutex. Every drain or count first moves the delayed tasks that are due on the
 * steady clock into the ready queue, so delayed work runs only when something calls runPending().
 */
#include "platform/UiDispatcher.h"

#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace platform {

namespace {

// Null until install() is given a dispatcher; atomic so get() and install() can be called from
// different threads.
std::atomic<UiDispatcher*> g_installedDispatcher{nullptr};

ManualUiDispatcher& DefaultDispatcher() {
  static ManualUiDispatcher dispatcher;
  return dispatcher;
}

}  // namespace

UiDispatcher& UiDispatcher::get() {
  UiDispatcher* d = g_installedDispatcher.load(std::memory_order_acquire);
  return d ? *d : DefaultDispatcher();
}

// Returns the dispatcher installed before (null while the default was in force) so a caller can
// put it back; installing null returns to the default.
UiDispatcher* UiDispatcher::install(UiDispatcher* dispatcher) {
  return g_installedDispatcher.exchange(dispatcher, std::memory_order_acq_rel);
}

void ManualUiDispatcher::post(std::function<void()> task) {
  if (!task) return;
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(task));
}

void ManualUiDispatcher::postDelayed(std::function<void()> task, int64_t delayMs) {
  if (!task) return;
  int64_t due = Clock::get().steadyMs() + std::max<int64_t>(delayMs, 0);
  std::lock_guard<std::mutex> lock(mutex_);
  Delayed entry{due, sequence_++, std::move(task)};
  // Ties on the due time fall back to the sequence number, so tasks due in the same millisecond
  // run in the order they were posted.
  auto at = std::upper_bound(delayed_.begin(), delayed_.end(), entry, [](const Delayed& a, const Delayed& b) {
    return a.dueMs < b.dueMs || (a.dueMs == b.dueMs && a.sequence < b.sequence);
  });
  delayed_.insert(at, std::move(entry));
}

void ManualUiDispatcher::moveDueLocked() {
  if (delayed_.empty()) return;
  int64_t now = Clock::get().steadyMs();
  while (!delayed_.empty() && delayed_.front().dueMs <= now) {
    queue_.push_back(std::move(delayed_.front().task));
    delayed_.pop_front();
  }
}

// Keeps draining until the queue is empty, so tasks posted by a running task, or delayed ones that
// fall due meanwhile, run in the same call.
size_t ManualUiDispatcher::runPending() {
  size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      moveDueLocked();
      if (queue_.empty()) break;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Run outside the lock: the closure may post again.
    ++ran;
    task();
  }
  return ran;
}

size_t ManualUiDispatcher::pendingCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  moveDueLocked();
  return queue_.size();
}

size_t ManualUiDispatcher::delayedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  moveDueLocked();
  return delayed_.size();
}

}  // namespace platform
