#pragma once
// A power-meter bench for tests of the running program: an emulated instrument with a standby
// state and a scripted sensor that the program's meter reaches through its driver.
#include <atomic>
#include <cstdint>
#include <string>

#include "instrument/EmulatorBackend.h"
#include "instrument/PowerMeter.h"
#include "instrument/Scanner.h"
#include "platform/UsbBackend.h"

namespace testenv {

// The emulator as an instrument with a standby state, as the power-meter mode needs one outside
// the demonstration: asked to sleep (1) or to run (2), it answers the state it is then in.
class SleepingInstrument : public EmulatorBackend {
 public:
  platform::UsbResult vendorRequest(Handle handle, const platform::UsbVendorRequest& r, uint8_t* data) override {
    platform::UsbResult result = EmulatorBackend::vendorRequest(handle, r, data);
    if (!result.ok() || r.request != TScanner::kStandbyRequest || !r.deviceToHost || !data) return result;
    if (r.value == 1) Asleep = true;
    if (r.value == 2) Asleep = false;
    data[0] = Asleep ? 1 : 0;
    return platform::UsbResult::Ok(1);
  }
  std::atomic<bool> Asleep{true};
};

// The instrument and the sensor of a power-meter bench, the instrument installed as the USB
// backend while the bench lives; the program's meter reaches the sensor.
template <class Sensor>
struct PowerMeterBench {
  PowerMeterBench() {
    TPowerMeter::DriverSource = [this](int, TPowerMeter::TDrivers& d, std::string&) {
      d.Sensor = &sensor;
      return true;
    };
  }
  ~PowerMeterBench() { TPowerMeter::DriverSource = nullptr; }
  PowerMeterBench(const PowerMeterBench&) = delete;
  PowerMeterBench& operator=(const PowerMeterBench&) = delete;

  SleepingInstrument instrument;
  platform::ScopedUsbBackend usb{instrument};
  Sensor sensor;
};

}  // namespace testenv
