/*
 * Holds the normal and low-power system calibrations and a table of requested standards by kind
 * and slot. It also applies system correction to measured pairs and keeps the selected kit's index
 * in the settings store. Calibrate turns two kinds into requests, then RunCalibrationSweep
 * measures on a measurement run's channel and stores each requested standard into the user
 * calibration or the live system calibration. GetSystemCalibr picks the live system calibration
 * from the model index and the scanner's low-power flag, and correction and table state all read
 * through it. Changes reach observers through OnChange and OnCorrectionChange.
 */
#include "calibration/CalibratorModule.h"

#include <algorithm>
#include <iostream>

#include "base/EAbort.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/MeasurementRun.h"
#include "calibration/SystemCorrection.h"
#include "instrument/EmulatorBackend.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "instrument/SweepWaits.h"
#include "model/IDeviceModel.h"
#include "model/Range.h"
#include "model/RangeSettings.h"
#include "model/Services.h"
#include "platform/SettingsStore.h"

TCalibratorModule* CalibratorModule = nullptr;

namespace {

int DeviceRow() {
  const IDeviceModel* device = Services().Device;
  return device ? device->GetModelIndex() : 0;
}

}  // namespace

TCalibratorModule::TCalibratorModule(std::string settingsPath)
    : TFObject(nullptr),
      SettingsPath(std::move(settingsPath)),
      SystemCal(std::make_unique<TCalibr>()),
      SystemCalLowPower(std::make_unique<TCalibr>()) {
  const int row = DeviceRow();
  // Model index 3 starts at revision 2, index 4 at revision 3, and any other at 1. An image read
  // from the instrument later replaces it.
  HardwareRevision = row == 3 ? 2 : row == 4 ? 3 : 1;
  LoadCalKitNumber();
  LoadFactoryFiles();
}

TCalibratorModule::~TCalibratorModule() = default;

// Returns with x and y untouched when system correction is off or the live calibration has no
// terms. Port match is looked up only for an a inside the slot range.
void TCalibratorModule::ApplySystemCorrection(int a, TComplex& x, int b, TComplex& y, double frequencyMHz) const {
  if (SystemCorrectionOff) return;
  const TCalibr& cal = GetSystemCalibr();
  if (cal.Terms == nullptr) return;
  const bool portMatch = a >= 0 && a < TCalibr::SlotCount && cal.HasPortMatch(a);
  TSystemCorrection::Apply(cal.Terms, portMatch, a, x, b, y, frequencyMHz);
}

void TCalibratorModule::ApplySystemCorrectionAt(TRange& channel, int i, double frequencyMHz, int a, TComplex& x, int b,
                                                TComplex& y) const {
  if (SystemCorrectionOff) return;
  const TCalibr& cal = GetSystemCalibr();
  if (cal.Terms == nullptr || cal.Terms->GetCount() == 0) return;
  // Nothing is done when neither a nor b names a port.
  if (a < 0 && b < 0) return;
  const bool portMatch = a >= 0 && a < TCalibr::SlotCount && cal.HasPortMatch(a);
  // The frequency given is the point's own; one that is not (a caller's choice) takes the search.
  const TPointTerms* terms = i >= 0 && i < channel.GetCount() && channel.GetPointFrequency(i) == frequencyMHz
                                 ? TSystemCorrection::TermsAt(channel.SystemTerms, *cal.Terms, channel, i, a, b)
                                 : nullptr;
  // An out-of-range i, a point frequency that differs at all from frequencyMHz, or a null from
  // TermsAt all fall back to Apply's lookup by frequency.
  if (terms == nullptr) {
    TSystemCorrection::Apply(cal.Terms, portMatch, a, x, b, y, frequencyMHz);
    return;
  }
  TSystemCorrection::ApplyTerms(terms->Er, terms->Ed, terms->Es, terms->Et, portMatch, a, x, b, y);
}

// Models 3 and 4 switch to the low-power calibration while the scanner is in low power. Every
// other model uses SystemCal.
TCalibr& TCalibratorModule::GetSystemCalibr() const {
  const int row = DeviceRow();
  if ((row == 3 || row == 4) && ScannerModule != nullptr && ScannerModule->GetScanner().LowPower) {
    return *SystemCalLowPower;
  }
  return *SystemCal;
}

std::pair<uint64_t, uint64_t> TCalibratorModule::GetSystemTableState() const {
  const TCalibr& cal = GetSystemCalibr();
  // (0, 0) stands for no terms. Otherwise the pair is the live table's serial and revision.
  if (cal.Terms == nullptr || cal.Terms->GetCount() == 0) return {0, 0};
  return {cal.Terms->GetSerial(), cal.Terms->GetRevision()};
}

bool TCalibratorModule::IsLowPowerLevel() const {
  return ScannerModule != nullptr && ScannerModule->GetScanner().LowPower;
}

void TCalibratorModule::ClearSystemCalibrations() {
  SystemCal->Clear();
  SystemCalLowPower->Clear();
  NotifyChange();
}

bool TCalibratorModule::IsSystemCalibrationEmpty() const {
  return SystemCal->Terms == nullptr && SystemCalLowPower->Terms == nullptr;
}

// Thru is valid only on the transmission port. Short and opens are valid on the reflection or
// reference port, and loads only on the reflection port when it has a receiver. Any other kind is
// invalid, as is everything without a device model.
bool TCalibratorModule::IsStandardValid(int kind, int port) {
  const IDeviceModel* device = Services().Device;
  if (device == nullptr) return false;
  switch (kind) {
    case ckThru:
      return port == device->GetTransmissionIndex();
    case ckShort:
    case ckOpen:
    case ckOpen2:
      return port == device->GetReflectionIndex() || port == device->GetReferenceIndex();
    case ckLoad:
    case ckLoad2:
      return port == device->GetReflectionIndex() && device->HasReceiver(port);
    default:
      return false;
  }
}

void TCalibratorModule::SetStandardRequest(int kind, int slot, bool value) {
  // The kind range is checked first, then validity (setting an invalid pair throws), then the slot
  // range. So an out-of-range slot cleared to false is ignored silently.
  if (kind < 0 || kind >= TCalibr::KindCount) return;
  if (value && !IsStandardValid(kind, slot)) throw EAbort("Invalid argument in method Calibrate");
  if (slot < 0 || slot >= TCalibr::SlotCount) return;
  Requests[kind][slot] = value;
}

bool TCalibratorModule::IsStandardRequested(int kind, int slot) const {
  if (kind < 0 || kind >= TCalibr::KindCount || slot < 0 || slot >= TCalibr::SlotCount) return false;
  return Requests[kind][slot];
}

void TCalibratorModule::ClearStandardRequests() {
  for (auto& kind : Requests) {
    for (bool& flag : kind) flag = false;
  }
}

TCalibr* TCalibratorModule::GetUserCalibr() const { return ActiveWindow ? ActiveWindow->GetActiveCalibr() : nullptr; }

// Throws if a run or transfer is going, or another module operation is not a calibration. kind0
// goes to slot 0 and kind1 to slot 1, each only if valid there, so an invalid kind is skipped
// rather than thrown.
void TCalibratorModule::Calibrate(int kind0, int kind1, bool system) {
  if (TMeasurementRun::IsRunning() || EepromBusy || (ModuleOperationDepth > 0 && !ModuleCalibrating))
    throw EAbort("Execution error", 200);
  ClearStandardRequests();
  if (IsStandardValid(kind0, 0)) SetStandardRequest(kind0, 0, true);
  if (IsStandardValid(kind1, 1)) SetStandardRequest(kind1, 1, true);
  SystemMode = system;
  // The standards of a system calibration are measured uncorrected; the switch comes back
  // however the run ends.
  const bool savedCorrectionOff = SystemCorrectionOff;
  if (system) SystemCorrectionOff = true;
  try {
    RunCalibrationSweep();
  } catch (...) {
    // An exception puts the saved switch back before it is rethrown.
    if (system) SystemCorrectionOff = savedCorrectionOff;
    throw;
  }
  if (system) SystemCorrectionOff = false;
  NotifyChange();
}

namespace {

// On the demonstration's emulated port (realistic terms), with no module port connected to it, the sweep of a
// standard sees the selected kit's standard of that kind at the run's points; the cable again
// afterwards.
class TDemoStandardScope {
 public:
  TDemoStandardScope(const TRange& channel, const TCalibratorModule& module) {
    auto* emulator = dynamic_cast<EmulatorBackend*>(&platform::UsbBackend::get());
    if (!emulator || !emulator->IsRealisticPort() || emulator->GetPortLoad() == TDemoPort::TLoad::Module) return;
    TCalKit* kit = CalKitsModule ? CalKitsModule->GetKits().GetSelected() : nullptr;
    if (!kit) return;
    int standard = -1;
    // The last requested kind in short, open, load order wins. It maps to kit standard 0, 1 or 2,
    // and only slot 0 is looked at.
    for (int kind : {ckShort, ckOpen, ckLoad}) {
      if (module.IsStandardRequested(kind, 0)) standard = kind == ckShort ? 0 : kind == ckOpen ? 1 : 2;
    }
    const int n = channel.GetCount();
    if (standard < 0 || n < 1) return;
    std::vector<double> f(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) f[static_cast<size_t>(i)] = channel.GetPointFrequency(i);
    std::vector<TComplex> g(f.size());
    kit->GetStandardValues(standard, f.data(), f.size(), g.data());
    TFixtParam table;
    table.Frequencies = f;
    table.S11 = g;
    table.S21.assign(f.size(), TComplex{});
    table.S12.assign(f.size(), TComplex{});
    table.S22.assign(f.size(), TComplex{});
    if (f.size() == 1) {
      // One point: a flat table around it.
      table.Frequencies.push_back(f[0] + 1.0);
      for (auto* v : {&table.S11, &table.S21, &table.S12, &table.S22}) v->push_back(v->front());
    }
    emulator->ConnectReflection(table);
    // Emulator is set only after a standard is connected, so the destructor restores the cable
    // only in that case.
    Emulator = emulator;
  }
  ~TDemoStandardScope() {
    if (Emulator) Emulator->ConnectCable();
  }
  TDemoStandardScope(const TDemoStandardScope&) = delete;
  TDemoStandardScope& operator=(const TDemoStandardScope&) = delete;

 private:
  EmulatorBackend* Emulator = nullptr;
};

}  // namespace

void TCalibratorModule::RunCalibrationSweep() {
  // In system mode the target is the live system calibration, otherwise the active window's
  // calibration. Any missing piece throws before a run is made.
  TCalibr* target = SystemMode ? &GetSystemCalibr() : GetUserCalibr();
  TRange* active = ActiveWindow ? ActiveWindow->GetActiveRange() : nullptr;
  if (ScannerModule == nullptr || WaitBox == nullptr || active == nullptr || target == nullptr) {
    throw EAbort("Execution error", 200);
  }
  // The cause of a link fault that ended the sweep, said once the run is over.
  std::string cut;
  {
    TMeasurementRun run(*ScannerModule);
    TRange& channel = run.GetChannel();
    TRangeSettings settings;
    TSegments segments;
    active->GetSettings(settings, segments);
    // System mode ignores the window's span. It covers the whole device range on the system grid
    // at -10 power with no slope, and models 3 and 4 also get fixed point counts and IF
    // bandwidths.
    if (SystemMode) {
      const int row = DeviceRow();
      settings.MinFrequency = channel.GetDeviceMinFrequency();
      settings.MaxFrequency = channel.GetDeviceMaxFrequency();
      if (row == 3) {
        settings.NPoints = 893;
        settings.CommonIFBW = 300;
      } else if (row == 4) {
        settings.NPoints = 848;
        settings.CommonIFBW = 100;
      }
      settings.SweepMode = 3;
      settings.OutputPower = -10.0;
      settings.PowerSlope = 0.0;
    }
    channel.ApplySettings(std::move(segments), settings);
    channel.SetPointCorrection(false);
    channel.SetChangeNotify(true);
    ScannerModule->RebuildScanList();
    // Built after the scan list, so it reads the channel's final points. It is destroyed at the
    // end of the block, before the kit is saved and before any fault is thrown.
    TDemoStandardScope standard(channel, *this);
    // If the loss count changes across a wait that did not succeed, the sweep ended on a link
    // fault.
    const uint64_t losses = TSweepWaits::LinkLosses();
    // Standards are stored only when the wait returns true. Each requested pair gets the channel's
    // data and is marked selected.
    if (WaitBox->Run(TranslateText("Calibration"))) {
      for (int kind = 0; kind < TCalibr::KindCount; ++kind) {
        for (int slot = 0; slot < TCalibr::SlotCount; ++slot) {
          if (!IsStandardRequested(kind, slot)) continue;
          target->StoreStandard(kind, slot, channel);
          target->SetStandardSelected(kind, slot, true);
        }
      }
    } else if (TSweepWaits::LinkLosses() != losses) {
      // The link may be back before anyone looks: the fault is named whatever state it left.
      cut = TSweepWaits::LastLossCause();
    }
  }
  // The kit index is saved whether the sweep completed or not, and before any link-fault
  // exception.
  SaveCalKitNumber();
  if (!cut.empty()) {
    throw EAbort("the calibration sweep stopped before it ended: " + cut,
                 TranslateText("The calibration sweep stopped before it ended") + ": " + TranslateText(cut), 200);
  }
}

void TCalibratorModule::SetSystemCorrectionOff(bool value) {
  if (SystemCorrectionOff == value) return;
  SystemCorrectionOff = value;
  NotifyCorrectionChange();
  NotifyChange();
}

void TCalibratorModule::SetCorrection(bool off) {
  if (UserCorrectionOff == off) return;
  UserCorrectionOff = off;
  NotifyCorrectionChange();
  NotifyChange();
}

void TCalibratorModule::SetSerialNumber(int64_t n) {
  const auto value = static_cast<uint32_t>(n);
  // The value is taken as 32-bit unsigned, then capped at MaxSerialNumber.
  SerialNumber = value < MaxSerialNumber ? value : MaxSerialNumber;
  NotifyChange();
}

void TCalibratorModule::SetHardwareRevision(int n) {
  // An unchanged value returns without a notice. A new one stops the sweep, rebuilds the scan list
  // and starts again.
  const int value = std::clamp(n, MinHardwareRevision, MaxHardwareRevision);
  if (value == HardwareRevision) return;
  HardwareRevision = value;
  NotifyChange();
  if (ScannerModule != nullptr) {
    ScannerModule->StopSweep();
    ScannerModule->RebuildScanList();
    ScannerModule->StartSweep(0);
  }
}

// Resets the correction switches and the automatic extension settings. It leaves the calibrations
// and the kit alone, and it always notifies.
void TCalibratorModule::Reset() {
  SystemCorrectionOff = false;
  UserCorrectionOff = false;
  OffsetAdjustRunning = false;
  AutoExtMethod = 0;
  AutoExtFreq1 = 1000.0;
  AutoExtFreq2 = 1000.0;
  AutoExtIncludeLoss = false;
  AutoExtAdjustMismatch = false;
  NotifyCorrectionChange();
  NotifyChange();
}

void TCalibratorModule::LoadCalKitNumber() {
  if (CalKitsModule == nullptr) return;
  // An empty path uses the store's default location.
  const platform::SettingsStore store = SettingsPath.empty() ? platform::SettingsStore() : platform::SettingsStore(SettingsPath);
  if (!store.contains(platform::SettingsStore::kCalKitNumber)) return;
  const int index = store.readInteger(platform::SettingsStore::kCalKitNumber, -1);
  // Only a built-in kit can be stored; the temporary kit does not outlive the run.
  if (index < 0 || index >= TCalKitsModule::BuiltInKitCount) return;
  CalKitsModule->GetKits().SelectKit(index);
}

void TCalibratorModule::SaveCalKitNumber() {
  if (CalKitsModule == nullptr) return;
  const TCalKits& kits = CalKitsModule->GetKits();
  const int index = kits.GetSelectedIndex();
  if (index < 0 || index >= TCalKitsModule::BuiltInKitCount) return;
  // A temporary kit sits last in the list, and its index is never written.
  if (kits.GetHasTemporaryKit() && index == kits.GetCount() - 1) return;
  platform::SettingsStore store = SettingsPath.empty() ? platform::SettingsStore() : platform::SettingsStore(SettingsPath);
  // The calibration stands either way; a settings file that is not written (read-only, a link
  // to nothing) keeps what it held, and the next start selects the kit stored there.
  if (const platform::FileResult r = store.writeInteger(platform::SettingsStore::kCalKitNumber, index); !r) {
    const std::string message = "The selected calibration kit is not stored: " + r.message;
    // A failed write is only reported, to Log if set and to standard error otherwise. It never
    // throws.
    if (Log) {
      Log(message);
    } else {
      std::cerr << "tervan: " << message << std::endl;
    }
  }
}

void TCalibratorModule::NotifyChange() {
  if (OnChange) OnChange(this);
}

void TCalibratorModule::NotifyCorrectionChange() {
  if (OnCorrectionChange) OnCorrectionChange(this);
}
