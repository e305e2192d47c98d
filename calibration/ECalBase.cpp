/*
 * Keeps the module's USB link and turns every failed vendor request into the end of that link. The
 * constructor routes the back end's device-change notices to CheckConnection, which opens a module
 * found or closes one that is gone or failing. Each request reports through Requested, which
 * counts the first failure, records why, and posts a check that ends the link. EndLink fires
 * OnChange and schedules a renewal whose pause grows with each end. Hold and Release defer checks
 * while an operation must keep the module.
 */
#include "calibration/ECalBase.h"

#include <algorithm>
#include <vector>

#include "base/Crc32.h"
#include "base/LittleEndian.h"
#include "instrument/UsbDeviceFinder.h"
#include "platform/UiDispatcher.h"

TECalBase::TECalBase() : Backend(&platform::UsbBackend::get()) {
  // The notice lambda captures this; the destructor unsubscribes before anything is freed, so no
  // notice reaches a destroyed object.
  Subscription = Backend->subscribe([this] { CheckConnection(); });
}

TECalBase::~TECalBase() {
  Backend->unsubscribe(Subscription);
  if (Connected) Close();
}

void TECalBase::Hold() { ++HoldDepth; }

void TECalBase::Release() {
  // An unmatched Release is ignored rather than driving the depth negative; only the return to
  // zero runs the deferred check, and only once.
  if (HoldDepth > 0) --HoldDepth;
  if (HoldDepth == 0 && CheckPending) {
    CheckPending = false;
    CheckConnection();
  }
}

void TECalBase::CheckConnection() {
  // Several notices while held collapse into this one flag.
  if (HoldDepth > 0) {
    CheckPending = true;
    return;
  }
  if (Connected) {
    // A failing link skips the presence test, so it ends even when the module is still listed;
    // Problem is set here only when no failed request already named the reason.
    if (!Failing && IsModulePresent()) return;
    if (!Failing) Problem = GoneText;
    EndLink();
  } else if (Connect()) {
    Connected = true;
    Renewing = false;
    if (OnChange) OnChange();
  } else if (Renewing) {
    // A renewal that found nothing schedules the next one, each with a longer pause.
    ScheduleRenewal();
  }
}

bool TECalBase::Requested(bool ok) {
  if (ok) {
    // A request that comes through resets the end count, so the next end renews at once.
    Ends = 0;
    Problem.clear();
    return true;
  }
  // Only the first failure of a link counts; later failures before the posted check just return
  // false.
  if (!Connected || Failing) return false;
  ++Failures;
  Failing = true;
  Problem = IsModulePresent() ? LinkFailsText : GoneText;
  // Ended from a posted step: the caller (a connection's own reads among them) finishes first.
  std::weak_ptr<int> alive = Alive;
  // Alive is a weak handle: if this object is gone the posted step does nothing, and if the link
  // already ended Failing is false and nothing runs.
  platform::UiDispatcher::get().post([this, alive] {
    if (!alive.expired() && Failing) CheckConnection();
  });
  return false;
}

bool TECalBase::StillThere() {
  if (!Connected || Failing) return false;
  // A missing module goes through Requested(false), which records the failure and schedules the
  // end.
  return IsModulePresent() || Requested(false);
}

void TECalBase::EndLink() {
  Close();
  Connected = false;
  Failing = false;
  if (OnChange) OnChange();
  ScheduleRenewal();
}

void TECalBase::ScheduleRenewal() {
  Renewing = true;
  int64_t pause = 0;
  // Ends 1 gives 0 ms; with the defaults Ends 2 gives 5000, 3 gives 10000, 4 gives 20000, and 5
  // doubles to 40000 then is capped to 30000.
  if (++Ends > 1) {
    pause = FirstRenewPause;
    for (int i = 2; i < Ends && pause < MaxRenewPause; ++i) pause *= 2;
    pause = std::min(pause, MaxRenewPause);
  }
  // A newer schedule moves the generation on, so older delayed steps return without checking.
  const uint64_t generation = ++RenewalGeneration;
  std::weak_ptr<int> alive = Alive;
  platform::UiDispatcher::get().postDelayed(
      [this, alive, generation] {
        if (alive.expired() || generation != RenewalGeneration || Connected) return;
        CheckConnection();
      },
      pause);
}

void TECalBase::SetRenewPauses(int64_t firstMs, int64_t maxMs) {
  // A negative first pause becomes 0, and the maximum is never below the first.
  FirstRenewPause = std::max<int64_t>(firstMs, 0);
  MaxRenewPause = std::max(maxMs, FirstRenewPause);
}

bool TECalBase::Connect() {
  // Releases any earlier handle and lock before searching again.
  Close();
  std::vector<std::string> problems;
  std::optional<TFoundUsbDevice> found = TUsbDeviceFinder::Find(
      [](const platform::UsbDeviceIds& ids) { return ids.vendor == VendorId && ids.product == ProductId; }, problems);
  if (!found) return false;
  DeviceName = found->Name;
  DeviceHandle = found->Handle;
  Lock.emplace(std::move(found->Lock));
  return true;
}

bool TECalBase::IsModulePresent() const {
  platform::UsbDeviceIds ids;
  if (!TUsbDeviceFinder::Check(DeviceHandle, ids)) return false;
  return ids.vendor == VendorId && ids.product == ProductId;
}

void TECalBase::Close() {
  platform::CloseEzusbDevice(DeviceHandle);
  Lock.reset();
}

bool TECalBase::SetSwitchState(int state) {
  if (!Connected) return false;
  // Out-of-range states clamp: -1 sends code 0x0009, 12 sends 0x1200.
  const int i = std::clamp(state, 0, StateCount - 1);
  return Requested(platform::EzusbVendorRequest(DeviceHandle, 5, SwitchCodes[i], nullptr, 0, nullptr,
                                                platform::kEzusbHostToDevice, 0));
}

bool TECalBase::ReadTemperature(double& degrees) {
  if (!Connected) return false;
  uint8_t reply[2] = {};
  size_t count = 0;
  // The length test sits inside Requested, so a short reply counts as a failed request and ends
  // the link.
  if (!Requested(platform::EzusbVendorRequest(DeviceHandle, 1, 0, &count, 2, reply, platform::kEzusbDeviceToHost, 0) &&
                 count == 2))
    return false;
  // Low byte is the fraction: reply {0x80, 0x19} gives 25 + 0.5 = 25.5; {0x80, 0xFF} gives -1 +
  // 0.5 = -0.5.
  degrees = static_cast<int8_t>(reply[1]) + reply[0] / 256.0;
  return true;
}

bool TECalBase::SendRequest7() {
  if (!Connected) return false;
  return Requested(
      platform::EzusbVendorRequest(DeviceHandle, 7, 0, nullptr, 0, nullptr, platform::kEzusbHostToDevice, 0));
}

bool TECalBase::ReadMemory(uint32_t& address, uint8_t* buffer, size_t length) {
  if (!Connected) return false;
  while (length > 0) {
    // Address 4090 with 20 bytes reads 6 bytes, then 14 from 4096.
    const size_t chunk = std::min<size_t>(length, PageSize - address % PageSize);
    size_t count = 0;
    // The upper 16 bits of the address go in the request's value, the lower 16 in its index.
    if (!Requested(platform::EzusbVendorRequest(DeviceHandle, 2, static_cast<uint16_t>(address >> 16), &count,
                                                static_cast<uint16_t>(chunk), buffer, platform::kEzusbDeviceToHost,
                                                static_cast<uint16_t>(address & 0xFFFF)) &&
                   count == chunk))
      return false;
    // On a failed chunk the address stays at that chunk's start, past the chunks already read.
    address += static_cast<uint32_t>(chunk);
    buffer += chunk;
    length -= chunk;
  }
  return true;
}

bool TECalBase::ReadBlockChecked(uint32_t& address, uint8_t* buffer, size_t length) {
  if (!ReadMemory(address, buffer, length)) return false;
  uint8_t stored[4];
  if (!ReadMemory(address, stored, 4)) return false;
  // The CRC, starting from 0, covers only the data and is stored little-endian right behind it.
  return le::GetU32(stored) == UpdateCrc32(0, buffer, length);
}
