/*
 * Answers vendor requests for one emulated module from its flash image, counting every accepted
 * request so that a fault armed in advance can strike a chosen one. Request does all its
 * bookkeeping and builds its reply under the one mutex, then calls OnPlugChange after releasing
 * it, so a listener can take this lock without deadlock. The setters and getters share that mutex
 * with Request, so the fault, plug and temperature state and the records of switch codes and flash
 * reads can be set and read from other threads. The temperature is kept as a 16-bit count of 1/256
 * degree, seeded from the image's descriptor when the module is made.
 */
#include "instrument/EmulatedEcal.h"

#include <algorithm>
#include <cmath>

#include "base/ResourceRegistry.h"
#include "model/EcalFlash.h"

namespace {

constexpr uint16_t kSwitchCodes[9] = {0x0009, 0x0012, 0x0024, 0x0040, 0x000C, 0x0021, 0x0080, 0x0900, 0x1200};

// Reads the characterization at offset 0 of the image. A failed parse or a non-finite descriptor
// temperature gives 0.0, so the constructor always has a number to store.
double DescriptorTemperature(const std::vector<uint8_t>& image) {
  ecal::THeader header;
  ecal::TCharacterizationImage c;
  std::string why;
  if (!ecal::ReadCharacterization(image, 0, header, c, why)) return 0.0;
  const double t = c.Descriptor.Temperature;
  return std::isfinite(t) ? t : 0.0;
}

}  // namespace

TEmulatedEcal::TEmulatedEcal(std::vector<uint8_t> image) : Image(std::move(image)) {
  SetTemperature(DescriptorTemperature(Image));
}

// The resource's bytes go into a new vector that the module owns. A name with no resource gives
// null rather than an empty module.
std::unique_ptr<TEmulatedEcal> TEmulatedEcal::FromResource(const std::string& name) {
  std::optional<std::string_view> bytes = FindResource(name);
  if (!bytes) return nullptr;
  return std::make_unique<TEmulatedEcal>(std::vector<uint8_t>(bytes->begin(), bytes->end()));
}

platform::UsbResult TEmulatedEcal::Request(const platform::UsbVendorRequest& request, uint8_t* data) {
  // Set under the lock, so that the notice can be sent once the block has released it.
  bool unplugNow = false;
  platform::UsbResult result;
  {
    std::lock_guard<std::mutex> lock(Mutex);
    if (!Plugged) return platform::UsbResult::Fail("The module is unplugged");
    if (Failing) return platform::UsbResult::Fail("The module's transfer failed");
    // Both counters advance before the fault test, so FaultAt is compared with the count from
    // before this request: FaultAt 0 strikes the very first one. Requests refused above, while
    // unplugged or failing, are not counted.
    const int number = Requests++;
    const int ofKind = RequestsOf[request.request]++;
    TFaultKind fault = TFaultKind::None;
    // With FaultRequest 0 the global number decides; otherwise only requests of that number match,
    // counted among themselves. Example: SetFaultRequest(2) with SetFault(1, Short) strikes the
    // second flash read, whatever came in between.
    if (FaultRequest == 0 ? number == FaultAt : (FaultRequest == request.request && ofKind == FaultAt)) fault = Fault;
    // An Unplug fault leaves the module unplugged, so every later request fails until Replug.
    if (fault == TFaultKind::Unplug) {
      Plugged = false;
      unplugNow = true;
      result = platform::UsbResult::Fail("The module is unplugged");
    } else if (fault == TFaultKind::Fail) {
      result = platform::UsbResult::Fail("The module did not answer");
    } else {
      size_t moved = request.length;
      switch (request.request) {
        // The temperature goes out low byte first and is cut to the buffer length: a length of 1
        // gets only the low byte.
        case 1:
          if (!request.deviceToHost) return platform::UsbResult::Fail("Unknown request");
          moved = std::min<size_t>(2, request.length);
          if (data && moved > 0) data[0] = static_cast<uint8_t>(static_cast<uint16_t>(RawTemperature));
          if (data && moved > 1) data[1] = static_cast<uint8_t>(static_cast<uint16_t>(RawTemperature) >> 8);
          break;
        case 2: {
          if (!request.deviceToHost) return platform::UsbResult::Fail("Unknown request");
          // Example: value 0x0001 and index 0x0200 give address 0x00010200. The read is recorded
          // with its full asked length even when data is null.
          const uint32_t address = (static_cast<uint32_t>(request.value) << 16) | request.index;
          Reads.emplace_back(address, request.length);
          for (size_t i = 0; i < request.length && data; ++i) {
            // Widened to 64 bits so that the address plus the offset cannot wrap at the top of the
            // 32-bit range.
            const uint64_t a = static_cast<uint64_t>(address) + i;
            data[i] = a < Image.size() ? Image[static_cast<size_t>(a)] : 0xFF;
          }
          break;
        }
        case 5: {
          SwitchCodes.push_back(request.value);
          const uint16_t* at = std::find(std::begin(kSwitchCodes), std::end(kSwitchCodes), request.value);
          // A code not in the table sets the state to -1, though it was still recorded above.
          SwitchState = at == std::end(kSwitchCodes) ? -1 : static_cast<int>(at - std::begin(kSwitchCodes));
          moved = 0;
          break;
        }
        case 7:
          moved = 0;
          break;
        // Unknown numbers, and requests 1 or 2 sent host-to-device, fail before any Short or Long
        // fault applies, yet they have already been counted.
        default:
          return platform::UsbResult::Fail("Unknown request");
      }
      // A delta below 1 counts as 1. Short never goes below 0: with delta 3 a 2-byte read reports
      // 0. Long adds to the count: with delta 3 a 4-byte read reports 7.
      const int delta = std::max(FaultDelta, 1);
      if (fault == TFaultKind::Short) moved = moved > static_cast<size_t>(delta) ? moved - static_cast<size_t>(delta) : 0;
      if (fault == TFaultKind::Long) moved += static_cast<size_t>(delta);  // reported only: nothing is written past
      result = platform::UsbResult::Ok(moved);
    }
  }
  if (unplugNow && OnPlugChange) OnPlugChange();
  return result;
}

void TEmulatedEcal::SetTemperature(double degrees) {
  std::lock_guard<std::mutex> lock(Mutex);
  // Rounds to the nearest 1/256 degree and clamps to the int16 range. For example, 25.3 degrees
  // gives round(6476.8) = 6477, which reads back as about 25.301.
  RawTemperature = static_cast<int16_t>(std::clamp(std::round(degrees * 256), -32768.0, 32767.0));
}

double TEmulatedEcal::GetTemperature() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return RawTemperature / 256.0;
}

int TEmulatedEcal::GetSwitchState() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return SwitchState;
}

std::vector<uint16_t> TEmulatedEcal::GetSwitchCodes() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return SwitchCodes;
}

int TEmulatedEcal::GetRequestCount() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Requests;
}

int TEmulatedEcal::GetRequestCount(uint8_t request) const {
  std::lock_guard<std::mutex> lock(Mutex);
  // The index is a uint8_t, so it always falls inside the 256 counters.
  return RequestsOf[request];
}

std::vector<std::pair<uint32_t, uint16_t>> TEmulatedEcal::GetReads() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Reads;
}

// Arming replaces any earlier fault. The default FaultAt of -1 never matches, because the counts
// start at 0.
void TEmulatedEcal::SetFault(int at, TFaultKind kind, int delta) {
  std::lock_guard<std::mutex> lock(Mutex);
  FaultAt = at;
  Fault = kind;
  FaultDelta = delta;
}

void TEmulatedEcal::SetFaultRequest(uint8_t request) {
  std::lock_guard<std::mutex> lock(Mutex);
  FaultRequest = request;
}

// Unplugging a module that is already unplugged does nothing and sends no notice.
void TEmulatedEcal::Unplug(bool notify) {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    if (!Plugged) return;
    Plugged = false;
  }
  if (notify && OnPlugChange) OnPlugChange();
}

// Generation rises only on a real replug; the owner's handle checks compare against it.
void TEmulatedEcal::Replug(bool notify) {
  {
    std::lock_guard<std::mutex> lock(Mutex);
    if (Plugged) return;
    Plugged = true;
    ++Generation;
  }
  if (notify && OnPlugChange) OnPlugChange();
}

// Requests refused while failing are not counted, so a fault armed by number lands as if those
// requests had never come.
void TEmulatedEcal::SetFailing(bool on) {
  std::lock_guard<std::mutex> lock(Mutex);
  Failing = on;
}

bool TEmulatedEcal::IsPlugged() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Plugged;
}

int TEmulatedEcal::GetGeneration() const {
  std::lock_guard<std::mutex> lock(Mutex);
  return Generation;
}
