#include "model/FObject.h"

#include <atomic>

#include "model/FContainer.h"

namespace {

// Atomic, so that no thread that makes an object needs to be known here.
std::atomic<uint64_t> lastSerial{0};

// Each thread takes the serials in runs of its own: one atomic step per run rather than per
// object, which counted for a tenth of a calibration's solve (its table of 16,001 points is made
// anew every time). Serials are only ever compared for equality, so their order across threads
// does not matter.
uint64_t NextObjectSerial() {
  constexpr uint64_t kRun = 4096;
  thread_local uint64_t next = 0;
  thread_local uint64_t end = 0;
  if (next == end) {
    next = lastSerial.fetch_add(kRun) + 1;
    end = next + kRun;
  }
  return next++;
}

}  // namespace

TFObject::TFObject(TFObject* owner) : Owner(owner), serial_(NextObjectSerial()) {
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
