// TCalibratorModule's transfers of the instrument memory image (TEepromImage): the identity and
// both system calibrations, page by page through the sweep engine's memory requests.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/EAbort.h"
#include "calibration/CalibratorModule.h"
#include "calibration/EepromImage.h"
#include "calibration/MeasurementRun.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/IDeviceModel.h"
#include "model/Services.h"
#include "platform/Clock.h"

namespace {

const char* const kTooLargeMessage = "Данный не поместятся в EEPROM!";
const char* const kAddressMessage = "Ошибка! Адрес: 0x";
const char* const kEmptyDateText = "Calibration Failure";

// P as upper-case hexadecimal, at least four digits.
std::string HexAddress(uint64_t p) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), digits[p & 0xF]);
    p >>= 4;
  } while (p != 0);
  while (text.size() < 4) text.insert(text.begin(), '0');
  return text;
}

// Both transfers return without effect in demo mode. With no device model set, the device counts
// as not being in demo mode.
bool IsDemo() {
  const IDeviceModel* device = Services().Device;
  return device != nullptr && device->GetDemoMode();
}

// This is the device's model index, or 0 without a device model. ReadEeprom only goes on at 3 or
// above.
int Row() {
  const IDeviceModel* device = Services().Device;
  return device ? device->GetModelIndex() : 0;
}

// The transfers call this again before every page, so a scanner that disconnects partway through
// yields nullptr at the next page and ends the transfer.
TScanner* ConnectedScanner() {
  if (ScannerModule == nullptr) return nullptr;
  TScanner& scanner = ScannerModule->GetScanner();
  return scanner.Connected ? &scanner : nullptr;
}

// While a transfer runs: the main window disabled, EepromBusy set. Whatever way the transfer
// ends, the flag clears and the window comes back.
class TEepromTransferScope {
 public:
  TEepromTransferScope(TCalibratorModule& module, IMainWindowHook* hook, int phase) : Module(module), Hook(hook) {
    if (Hook) Hook->SetMainWindowEnabled(false);
    Module.EepromBusy = true;
    Module.EepromPhase = phase;
    Module.EepromPercent = 0;
  }
  // Re-enabling the window is wrapped in a catch-all because an exception leaving a destructor
  // during unwinding would end the program.
  ~TEepromTransferScope() {
    Module.EepromBusy = false;
    if (Hook) {
      try {
        Hook->SetMainWindowEnabled(true);
      } catch (...) {
      }
    }
  }
  TEepromTransferScope(const TEepromTransferScope&) = delete;
  TEepromTransferScope& operator=(const TEepromTransferScope&) = delete;

 private:
  TCalibratorModule& Module;
  IMainWindowHook* Hook;
};

}  // namespace

// A transfer may not start during a measurement run, during another transfer or while an offset
// adjustment runs. Both transfers throw EAbort code 200 when this is false.
bool TCalibratorModule::IsTransferAllowed() const { return !TMeasurementRun::IsRunning() && !EepromBusy && !OffsetAdjustRunning; }

void TCalibratorModule::ShowUserMessage(const std::string& text) {
  if (MessageHook) MessageHook->ShowMessage(text);
}

// Both calibrations are serialized and joined into one image with a header. The image is checked
// against MemoryEnd, then written page by page, with each page read back and compared.
void TCalibratorModule::WriteEeprom() {
  if (IsDemo()) return;
  TScanner* scanner = ConnectedScanner();
  if (scanner == nullptr) return;
  if (!IsTransferAllowed()) throw EAbort("Execution error", 200);
  TEepromTransferScope scope(*this, MainWindowHook, 1);
  NotifyChange();

  std::vector<uint8_t> form1, form2;
  SystemCal->WriteToStream(form1);
  SystemCalLowPower->WriteToStream(form2);
  TEepromImage::THeader header;
  header.Revision = HardwareRevision;
  header.Serial = SerialNumber;
  // With no system terms at all, the header gets zero temperature and the fixed failure text as
  // its date, instead of the scanner's temperature and the clock.
  if (IsSystemCalibrationEmpty()) {
    header.Temperature = 0.0;
    header.Date = kEmptyDateText;
  } else {
    header.Temperature = scanner->GetTemperature();
    const platform::LocalTime now = platform::Clock::get().localTime();
    header.Date = TCalibr::DateTimeText(now.year, now.month, now.day, now.hour, now.minute, now.second);
  }
  const std::vector<uint8_t> image = TEepromImage::Build(header, form1, form2);
  // end is one past the image's last device address. An image that would pass MemoryEnd is refused
  // before any page is written.
  const uint64_t end = TEepromImage::BaseAddress + static_cast<uint64_t>(image.size());
  if (end > TEepromImage::MemoryEnd) {
    ShowUserMessage(kTooLargeMessage);
    // The busy flag clears here before the notice, so observers see the module idle. The scope
    // clears it again on return.
    EepromBusy = false;
    NotifyChange();
    if (ScannerModule) ScannerModule->StartSweep(0);
    return;
  }

  std::vector<uint8_t> back;
  for (uint64_t p = TEepromImage::BaseAddress; p < end; p += TEepromImage::PageSize) {
    // Every page is full except the last, which holds the rest. If PageSize were 256, a 600-byte
    // image would go as 256, 256 and 88.
    const int n = static_cast<int>(std::min<uint64_t>(TEepromImage::PageSize, end - p));
    const uint8_t* page = image.data() + (p - TEepromImage::BaseAddress);
    back.assign(static_cast<size_t>(n), 0);
    TScanner* s = ConnectedScanner();
    const int written = s ? s->WriteDeviceMemory(static_cast<uint32_t>(p), n, page) : 0;
    // The read-back happens only after a complete write. It goes into back, which was zeroed to n
    // bytes.
    const int read = s && written == n ? s->ReadDeviceMemory(static_cast<uint32_t>(p), n, back.data()) : 0;
    // A short write, short read or mismatch stops the transfer at that page and shows its address.
    // Earlier pages stay written, and later ones are not tried.
    if (written != n || read != n || std::memcmp(back.data(), page, static_cast<size_t>(n)) != 0) {
      ShowUserMessage(kAddressMessage + HexAddress(p));
      break;
    }
    EepromPercent = TEepromImage::Percent(p, end);
    NotifyChange();
  }
  // OnSystemCalLoaded runs whether every page verified or the loop stopped early.
  EepromBusy = false;
  NotifyChange();
  if (OnSystemCalLoaded) OnSystemCalLoaded(this);
}

void TCalibratorModule::ReadEeprom() {
  if (IsDemo() || Row() < 3) return;
  if (ConnectedScanner() == nullptr) return;
  if (!IsTransferAllowed()) throw EAbort("Execution error", 200);
  TEepromTransferScope scope(*this, MainWindowHook, 0);
  NotifyChange();
  // The identity and both calibrations are cleared before anything is read, so a failed read
  // leaves them empty rather than stale.
  SerialNumber = 0;
  CalTemperature = 0.0;
  CalDateText.clear();
  ClearSystemCalibrations();

  // Every failure ends through here: busy is cleared, a change is notified and OnSystemCalLoaded
  // sees the cleared state.
  auto fail = [this] {
    EepromBusy = false;
    NotifyChange();
    if (OnSystemCalLoaded) OnSystemCalLoaded(this);
  };
  uint8_t head[TEepromImage::HeaderSize] = {};
  TScanner* s = ConnectedScanner();
  // The header is read alone first, since it decides how long the image is.
  if (s == nullptr || s->ReadDeviceMemory(TEepromImage::BaseAddress, TEepromImage::HeaderSize, head) !=
                          static_cast<int>(TEepromImage::HeaderSize)) {
    fail();
    return;
  }
  const TEepromImage::THeader header = TEepromImage::ReadHeader(head);
  if (!TEepromImage::CheckHeader(header).empty()) {
    fail();
    return;
  }
  // The buffer spans from BaseAddress to the CRC address plus its four bytes. The paged loop stops
  // at end, and the CRC is read separately below.
  const uint64_t end = TEepromImage::CrcAddress(header);
  std::vector<uint8_t> image(static_cast<size_t>(end - TEepromImage::BaseAddress + 4));
  for (uint64_t p = TEepromImage::BaseAddress; p < end; p += TEepromImage::PageSize) {
    const int n = static_cast<int>(std::min<uint64_t>(TEepromImage::PageSize, end - p));
    s = ConnectedScanner();
    if (s == nullptr || s->ReadDeviceMemory(static_cast<uint32_t>(p), n, image.data() + (p - TEepromImage::BaseAddress)) != n) {
      fail();
      return;
    }
    EepromPercent = TEepromImage::Percent(p, end);
    NotifyChange();
  }
  s = ConnectedScanner();
  if (s == nullptr || s->ReadDeviceMemory(static_cast<uint32_t>(end), 4, image.data() + (end - TEepromImage::BaseAddress)) != 4) {
    fail();
    return;
  }
  TEepromImage::THeader parsed;
  std::vector<uint8_t> form1, form2;
  // Parse reports success with an empty string. Anything else discards the whole image.
  if (!TEepromImage::Parse(image.data(), image.size(), parsed, form1, form2).empty()) {
    fail();
    return;
  }
  // The identity counts only with an image that checked out.
  SerialNumber = parsed.Serial;
  HardwareRevision = parsed.Revision;
  // A temperature that is not finite is stored as 0.
  CalTemperature = std::isfinite(parsed.Temperature) ? parsed.Temperature : 0.0;
  CalDateText = parsed.Date;
  // Busy is cleared and announced before the two forms are read into the calibrations.
  EepromBusy = false;
  NotifyChange();
  SystemCal->ReadFromStream(form1);
  SystemCalLowPower->ReadFromStream(form2);
  NotifyChange();
  if (OnSystemCalLoaded) OnSystemCalLoaded(this);
}
