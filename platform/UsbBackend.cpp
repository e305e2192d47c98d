/*
 * Gives the program one USB back end, the installed one or else a process-wide LibusbBackend, and
 * keeps the callbacks subscribed to device changes. The subscriber table lives in a shared block
 * with its own mutex. deliverDeviceChange() calls the callbacks at once on the calling thread.
 * postDeviceChange() posts the delivery to the UI dispatcher with only a weak reference, so if the
 * back end is destroyed before that turn, nothing is delivered.
 */
#include "platform/UsbBackend.h"

#include <atomic>
#include <utility>

#include "platform/LibusbBackend.h"
#include "platform/UiDispatcher.h"

namespace platform {

namespace {

std::atomic<UsbBackend*> g_installedBackend{nullptr};

UsbBackend& DefaultBackend() {
  static LibusbBackend backend;
  return backend;
}

}  // namespace

UsbBackend::UsbBackend() : subscribers_(std::make_shared<Subscribers>()) {}

UsbBackend::~UsbBackend() = default;

UsbBackend& UsbBackend::get() {
  UsbBackend* b = g_installedBackend.load(std::memory_order_acquire);
  return b ? *b : DefaultBackend();
}

UsbBackend* UsbBackend::install(UsbBackend* backend) {
  return g_installedBackend.exchange(backend, std::memory_order_acq_rel);
}

// Ids come from a counter and are not reused. The callback sits behind a shared pointer, so a
// delivery in progress keeps it alive even if it is unsubscribed meanwhile.
int UsbBackend::subscribe(std::function<void()> callback) {
  std::lock_guard<std::mutex> lock(subscribers_->mutex);
  int id = subscribers_->nextId++;
  subscribers_->callbacks[id] = std::make_shared<std::function<void()>>(std::move(callback));
  return id;
}

void UsbBackend::unsubscribe(int id) {
  std::lock_guard<std::mutex> lock(subscribers_->mutex);
  subscribers_->callbacks.erase(id);
}

// The ids are copied first, and the lock is released before any callback runs, so a callback may
// subscribe or unsubscribe. Subscribers added during a delivery are not called in it.
void UsbBackend::Deliver(Subscribers& subscribers) {
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> lock(subscribers.mutex);
    for (const auto& entry : subscribers.callbacks) ids.push_back(entry.first);
  }
  for (int id : ids) {
    // Looked up one at a time: a subscriber may unsubscribe another (or itself) meanwhile.
    std::shared_ptr<std::function<void()>> callback;
    {
      std::lock_guard<std::mutex> lock(subscribers.mutex);
      auto it = subscribers.callbacks.find(id);
      if (it == subscribers.callbacks.end()) continue;
      callback = it->second;
    }
    if (*callback) (*callback)();
  }
}

void UsbBackend::postDeviceChange() {
  std::weak_ptr<Subscribers> weak = subscribers_;
  UiDispatcher::get().post([weak] {
    if (auto subscribers = weak.lock()) Deliver(*subscribers);  // else the back end is gone
  });
}

void UsbBackend::deliverDeviceChange() { Deliver(*subscribers_); }

}  // namespace platform
