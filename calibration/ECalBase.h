#pragma once
// The USB link to the electronic calibration module: finds it among the devices of the USB back
// end in force (its lock file held until Close), follows plugging and unplugging through the
// back end's device-change notices, and offers the module's vendor requests: the switch state
// (5), the temperature (1), flash reads (2) and request 7. Every failure is a false result.
// A request that fails on a connected module (a failed transfer, one that timed out because the
// module fell silent, a reply of the wrong length, the module gone from the bus) ends the link
// as an unplug would, and names why; the link is then made again by itself, without waiting for
// a plug notice: at once the first time, after a pause that doubles from FirstRenewPauseMs up to
// MaxRenewPauseMs when it ends again before a request came through.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Ezusb.h"
#include "platform/LockFile.h"

class TECalBase {
 public:
  static constexpr uint16_t VendorId = 0x2226;
  static constexpr uint16_t ProductId = 0x000C;
  static constexpr int StateCount = 9;
  static constexpr uint16_t SwitchCodes[StateCount] = {0x0009, 0x0012, 0x0024, 0x0040, 0x000C,
                                                       0x0021, 0x0080, 0x0900, 0x1200};
  // No flash read crosses a boundary of this many bytes.
  static constexpr uint32_t PageSize = 4096;
  // Why the link ended (translation keys): a request failed while the module is still listed,
  // or the module is not there any more.
  static constexpr const char* LinkFailsText = "The USB link to the calibration module fails";
  static constexpr const char* GoneText = "The calibration module is gone from the bus";
  static constexpr int64_t FirstRenewPauseMs = 5000;
  static constexpr int64_t MaxRenewPauseMs = 30000;

  // Subscribes to the device-change notices of the back end in force.
  TECalBase();
  // Unsubscribes; closes an open module without firing OnChange.
  ~TECalBase();
  TECalBase(const TECalBase&) = delete;
  TECalBase& operator=(const TECalBase&) = delete;

  bool Connected = false;
  std::function<void()> OnChange;
  std::string DeviceName;

  // Connected: a module that no longer answers with its ids is closed and OnChange fires.
  // Not connected: a module found is opened and OnChange fires. Nothing else fires.
  void CheckConnection();
  // The search: the first device with the module's ids whose lock file is free.
  bool Connect();
  bool IsModulePresent() const;
  // Closes the device and lets the lock go; Connected is left alone.
  void Close();

  // Request 5 with the code of the state (index limited to 0..8).
  bool SetSwitchState(int state);
  // Request 1: exactly 2 bytes, a signed 16-bit number in 1/256 degree.
  bool ReadTemperature(double& degrees);
  bool SendRequest7();
  // length bytes of flash from address on, in requests that stay inside one page; address is
  // advanced past what was read.
  bool ReadMemory(uint32_t& address, uint8_t* buffer, size_t length);
  // length bytes and the CRC-32 stored behind them; true only when it matches. The address ends
  // past the CRC.
  bool ReadBlockChecked(uint32_t& address, uint8_t* buffer, size_t length);

  // When set, CheckConnection waits for Release() instead of running (operations that must not
  // lose the module under their feet hold it); Release runs the check once when one came. A link
  // that fails while held ends when it is released.
  void Hold();
  void Release();

  // Whether a connected module still answers with its ids; one that does not ends the link as a
  // failed request does. An operation that went wrong without a failed request (a measurement
  // that made no sense) asks.
  bool StillThere();
  // Why the link ended last (LinkFailsText or GoneText), kept until a request comes through.
  const std::string& GetProblem() const { return Problem; }
  // Failed requests of a connected module so far: an operation that sees it move was cut short
  // by the link.
  uint64_t GetFailures() const { return Failures; }
  // The pauses in force (the two above unless set): tests on real time shorten them.
  void SetRenewPauses(int64_t firstMs, int64_t maxMs);

 private:
  // The end of a request: a failure on a connected module ends the link from a posted step
  // (not under the caller's feet).
  bool Requested(bool ok);
  // The link ended: closed, OnChange, its renewal scheduled.
  void EndLink();
  void ScheduleRenewal();
  platform::UsbBackend* Backend;
  int Subscription = 0;
  platform::EzusbHandle DeviceHandle = platform::UsbBackend::kInvalidHandle;
  std::optional<platform::LockFile> Lock;
  int HoldDepth = 0;
  bool CheckPending = false;
  std::string Problem;
  uint64_t Failures = 0;
  bool Failing = false;   // a request failed; the link ends at the next check
  bool Renewing = false;  // the link ended and is searched for again by itself
  int Ends = 0;           // ends since the last request that came through
  uint64_t RenewalGeneration = 0;
  int64_t FirstRenewPause = FirstRenewPauseMs;
  int64_t MaxRenewPause = MaxRenewPauseMs;
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
};
