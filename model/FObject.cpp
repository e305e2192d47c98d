#include "model/FObject.h"

#include <atomic>

#include "model/FContainer.h"

namespace {

// Atomic, so that no thread that makes an object needs to be known here.
std::atomic<uint64_t> lastSerial{0};

}  // namespace

TFObject::TFObject(TFObject* owner) : Owner(owner), serial_(++lastSerial) {
  if (TFContainer* container = owner ? owner->AsContainer() : nullptr) {
    container->Add(this);
    registered_ = true;
  }
}

TFObject::~TFObject() { Unregister(); }

void TFObject::Unregister() {
  if (!registered_) return;
  registered_ = false;
  if (TFContainer* container = Owner->AsContainer()) container->Remove(this);
}
