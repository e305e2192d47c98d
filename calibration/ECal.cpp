#include "calibration/ECal.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/EAbort.h"
#include "base/NumberText.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "calibration/MeasurementRun.h"
#include "instrument/DemoPort.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "model/RangeSettings.h"
#include "model/Services.h"
#include "platform/UiDispatcher.h"

namespace {

constexpr const char* kConnectorNames[13] = {"Type-N50 -M-", "Type-N50 -F-", "3.5mm -M-",  "3.5mm -F-", "2.4mm -M-",
                                             "2.4mm -F-",    "Type-N75 -M-", "Type-N75 -F-", "Type-F -M-", "Type-F -F-",
                                             "7/16 -M-",     "7/16 -F-",     "APC-7"};

// Kit standards of the temporary kit.
enum : int { kShort = 0, kOpen = 1, kLoad = 2, kThru = 3, kOpen2 = 4, kLoad2 = 5 };

TCalKits* Kits() { return CalKitsModule ? &CalKitsModule->GetKits() : nullptr; }

// Everything a calibration holds, to put back after a run that did not succeed.
class TCalibrSnapshot {
 public:
  explicit TCalibrSnapshot(TCalibr& c) : Target(c), Copy(std::make_unique<TCalibr>()) { CopyInto(*Copy, c); }
  void Restore() {
    CopyInto(Target, *Copy);
    if (Target.OnChange) Target.OnChange(&Target);
  }

 private:
  static void CopyInto(TCalibr& to, const TCalibr& from) {
    delete to.Terms;
    to.Terms = nullptr;
    if (from.Terms) {
      std::vector<double> f;
      for (int i = 0; i < from.Terms->GetCount(); ++i) f.push_back(from.Terms->GetFrequency(i));
      to.Terms = new TCalRange(from.Terms->GetMethodCode(0), from.Terms->GetMethodCode(1), f);
      for (int i = 0; i < from.Terms->GetCount(); ++i) {
        const TCalPoint* a = from.Terms->GetPoint(i);
        TCalPoint* b = to.Terms->GetPoint(i);
        for (int p = 0; p < 2; ++p) {
          b->A[p] = a->A[p];
          b->B[p] = a->B[p];
          b->C[p] = a->C[p];
          b->D[p] = a->D[p];
        }
      }
    }
    to.CalDate = from.CalDate;
    to.DataTime = from.DataTime;
    to.Settings = from.Settings;
    to.Segments = from.Segments;
    to.Frequencies = from.Frequencies;
    for (int k = 0; k < TCalibr::KindCount; ++k) {
      for (int s = 0; s < TCalibr::SlotCount; ++s) {
        to.Standards[k][s] = from.Standards[k][s];
        to.Selected[k][s] = from.Selected[k][s];
        to.Measured[k][s] = from.Measured[k][s];
        to.Requested[k][s] = from.Requested[k][s];
      }
    }
    to.ModuleStandards = from.ModuleStandards;
    to.KitLabel = from.KitLabel;
    for (int s = 0; s < TCalibr::SlotCount; ++s) {
      to.Method[s] = from.Method[s];
      to.RequestedMethod[s] = from.RequestedMethod[s];
      to.PortMatch[s] = from.PortMatch[s];
    }
    to.RequestedSlot = from.RequestedSlot;
  }

  TCalibr& Target;
  std::unique_ptr<TCalibr> Copy;
};

// Runs a closure when it goes out of scope.
template <class F>
class TOnExit {
 public:
  explicit TOnExit(F f) : Action(std::move(f)) {}
  ~TOnExit() {
    try {
      Action();
    } catch (...) {
    }
  }
  TOnExit(const TOnExit&) = delete;
  TOnExit& operator=(const TOnExit&) = delete;

 private:
  F Action;
};

}  // namespace

// One operation of the module: plug notices wait until the outermost one ends, and sweeps not
// issued by the module's own run are refused meanwhile. An exclusive operation is refused while
// another runs.
class TECal::TOperation {
 public:
  TOperation(TECal& owner, bool exclusive) : Owner(owner) {
    if (exclusive && Owner.Busy > 0) throw EAbort("Execution error", 200);
    ++Owner.Busy;
    Owner.Link->Hold();
    if (CalibratorModule) ++CalibratorModule->ModuleOperationDepth;
  }
  ~TOperation() {
    if (CalibratorModule && CalibratorModule->ModuleOperationDepth > 0) --CalibratorModule->ModuleOperationDepth;
    --Owner.Busy;
    try {
      Owner.Link->Release();
    } catch (...) {
    }
  }
  TOperation(const TOperation&) = delete;
  TOperation& operator=(const TOperation&) = delete;
  uint64_t Failures() const { return Owner.Link->GetFailures(); }

 private:
  TECal& Owner;
};

void TECal::Changed() {
  if (OnChange) OnChange();
}

void TECal::CheckConnection() { Link->CheckConnection(); }

int TECal::GetPortMap(int slot) const {
  if (slot < 0 || slot > 1) throw EAbort("Parameter error", 220);
  return PortMap[slot];
}

void TECal::SetPortMap(int slot, int port) {
  if (slot < 0 || slot > 1) throw EAbort("Parameter error", 220);
  port = std::clamp(port, 0, GetPortCount() - 1);
  if (PortMap[slot] == port) return;
  PortMap[slot] = port;
  Changed();
}

void TECal::SetAutoOrientation(bool on) {
  if (AutoOrientation == on) return;
  AutoOrientation = on;
  Changed();
}

void TECal::SetThermoCompensation(bool on) {
  if (ThermoCompensation == on) return;
  ThermoCompensation = on;
  Changed();
}

void TECal::SetCharacterization(int n) {
  n = std::clamp(n, 0, 3);
  if (Characterization == n) return;
  Characterization = n;
  Changed();
}

void TECal::SetState(int index) {
  if (Busy > 0) throw EAbort("Execution error", 200);
  SetStateNow(index);
}

void TECal::SetStateNow(int index) {
  if (Model == 0)
    index = std::clamp(index, 0, 6);
  else if (Model == 1)
    index = std::clamp(index, 0, 8);
  else
    index = std::clamp(index, 0, TECalBase::StateCount - 1);
  if (index == SwitchState) return;
  if (!Link->SetSwitchState(index)) {
    RaiseIfLinkFailed(Link->GetFailures() - 1);
    throw EAbort("Execution error", 200);
  }
  SwitchState = index;
  Changed();
}

std::string TECal::GetSerial() const { return IsConnected() ? Serial : std::string(ecal::kBlankSerial); }

std::string TECal::GetModelName() const {
  if (!IsConnected()) return {};
  if (Model == 0) return "QM2270";
  if (Model == 1) return "QM2290";
  return {};
}

std::string TECal::GetCharacterizationName(int n) {
  if (n == 0) return TranslateText("Factory");
  return TranslateText("User") + IntToText(n);
}

std::string TECal::GetConnectorName(int code) {
  if (code < 0 || code > 12) throw EAbort("Parameter error", 220);
  return kConnectorNames[code];
}

bool TECal::GetTemperature(double& degrees) { return Link->ReadTemperature(degrees); }

bool TECal::ReadHeader(std::string& serial, int& model) {
  serial = ecal::kBlankSerial;
  model = 0;
  uint8_t header[ecal::kHeaderSize];
  uint32_t address = ecal::kHeaderAddress;
  if (!Link->ReadBlockChecked(address, header, sizeof header)) return false;
  const ecal::THeader h = ecal::ParseHeader(header);
  serial = h.Serial;
  model = h.Model;
  return true;
}

bool TECal::ReadDescriptor(ecal::TDescriptor& descriptor) {
  TOperation operation(*this, false);
  uint32_t address = 0;
  uint8_t bytes[ecal::kDescriptorSize];
  if (!ecal::CharacterizationAddress(Characterization, address) ||
      !Link->ReadBlockChecked(address, bytes, sizeof bytes)) {
    descriptor = ecal::ClearedDescriptor();
    return false;
  }
  descriptor = ecal::ParseDescriptor(bytes);
  return true;
}

void TECal::LinkChanged() {
  if (Link->Connected) {
    std::string serial;
    int model = 0;
    ReadHeader(serial, model);
    Serial = serial;
    Model = model;
    Link->SetSwitchState(SwitchState);
    Link->SendRequest7();
  } else if (KitReplaced) {
    if (TCalKits* kits = Kits()) {
      kits->RemoveTemporaryKit();
      kits->SelectKit(SavedKit);
    }
    KitReplaced = false;
  }
  Changed();
}

// ---- Characterisation ---------------------------------------------------------------------------

bool TECal::ReadDataBlock(uint32_t& address, uint32_t n, int slot) {
  std::vector<TComplex>& out = Data[static_cast<size_t>(slot)];
  out.assign(n, TComplex{});
  const size_t size = static_cast<size_t>(ecal::BlockSize(n));
  std::vector<uint8_t> bytes(size);
  ecal::TBlockCodes codes;
  if (!Link->ReadBlockChecked(address, bytes.data(), size) || !ecal::ParseBlockCodes(bytes.data(), size, n, codes))
    return false;
  out = ecal::DecodeBlock(codes);
  return true;
}

bool TECal::ReadCharacterizationData(uint32_t& address, uint32_t n) {
  for (int b = 0; b < ecal::BlockCount(Model); ++b) {
    if (!ReadDataBlock(address, n, ecal::kBlockOrder[static_cast<size_t>(b)])) return false;
  }
  return true;
}

bool TECal::ReadThermoTable(uint32_t& address, uint32_t k, std::vector<double>& table) {
  const size_t size = static_cast<size_t>(ecal::ThermalTableSize(k));
  std::vector<uint8_t> bytes(size);
  ecal::TThermalCodes codes;
  if (!Link->ReadBlockChecked(address, bytes.data(), size) || !ecal::ParseThermalCodes(bytes.data(), size, k, codes))
    return false;
  table = ecal::DecodeThermal(codes);
  return true;
}

bool TECal::LoadCharacterization() {
  TOperation operation(*this, true);
  return LoadNow();
}

bool TECal::LoadNow() {
  if (!IsConnected()) return false;
  TCalKits* kits = Kits();
  if (!kits) return false;
  uint8_t header[ecal::kHeaderSize];
  uint32_t address = ecal::kHeaderAddress;
  if (!Link->ReadBlockChecked(address, header, sizeof header)) return false;
  if (!ecal::CharacterizationAddress(Characterization, address)) return false;
  uint8_t bytes[ecal::kDescriptorSize];
  if (!Link->ReadBlockChecked(address, bytes, sizeof bytes)) return false;
  const ecal::TDescriptor d = ecal::ParseDescriptor(bytes);
  // A descriptor is hostile input: its blocks must end inside the area before any is read.
  if (!ecal::CheckExtent(d, Characterization, Model).empty()) return false;
  const double f1 = d.FirstFrequency * 1e-6;
  const double f2 = d.LastFrequency * 1e-6;
  const uint32_t n = d.Points;
  // Read into a copy: a failed read leaves the last characterisation in place.
  std::array<std::vector<TComplex>, SlotCount> previous = Data;
  if (!ReadCharacterizationData(address, n)) {
    Data = std::move(previous);
    return false;
  }
  const std::string name = GetModelName() + " No" + GetSerial();
  // While the temporary kit is selected, the user's kit is the one remembered before it.
  const bool temporarySelected = kits->GetHasTemporaryKit() && kits->GetSelectedIndex() == kits->GetCount() - 1;
  if (!temporarySelected) SavedKit = kits->GetSelectedIndex();
  KitReplaced = true;
  KitTouched = true;
  kits->AddTemporaryKit(name);
  FillKit(f1, f2, n);
  kits->SelectKit(kits->GetCount() - 1);
  double now = 0;
  if (ThermoCompensation && GetTemperature(now)) CorrectForTemperature(now, d.Temperature);
  return true;
}

void TECal::FillKit(double f1, double f2, uint32_t n) {
  (void)n;
  TCalKits* kits = Kits();
  TCalKit* kit = kits->GetItem(kits->GetCount() - 1);
  const bool b = PortMap[0] == 1;
  auto one = [&](int standard, int slot) {
    if (standard >= kit->GetStandardCount()) return;
    TCalStd* s = kit->GetStandard(standard);
    s->ModuleData.SetOnePortData(Data[static_cast<size_t>(slot)], f2, f1);
    s->SetUseModuleData(true);
  };
  one(kShort, b ? 1 : 0);
  one(kOpen, b ? 3 : 2);
  one(kLoad, b ? 5 : 4);
  if (PortMap[0] != PortMap[1] && kit->GetStandardCount() > kThru) {
    TCalStd* thru = kit->GetStandard(kThru);
    // Order S11, S21, S22, S12 with analyser port 1 on module port PortMap[0].
    if (!b)
      thru->ModuleData.SetTwoPortData(Data[8], Data[6], Data[9], Data[7], f2, f1);
    else
      thru->ModuleData.SetTwoPortData(Data[9], Data[7], Data[8], Data[6], f2, f1);
    thru->SetUseModuleData(true);
  }
  if (Model == 1) {
    one(kOpen2, b ? 17 : 16);
    one(kLoad2, b ? 15 : 14);
  }
}

void TECal::CorrectForTemperature(double temperature, double characterizationTemperature) {
  uint8_t bytes[ecal::kThermalHeaderSize];
  uint32_t address = ecal::kThermalAddress;
  if (!Link->ReadBlockChecked(address, bytes, sizeof bytes)) return;
  const ecal::TThermalHeader h = ecal::ParseThermalHeader(bytes);
  if (!ecal::CheckThermal(h, Model).empty()) return;
  const uint32_t k = static_cast<uint32_t>(h.Points);
  const double dT = temperature - characterizationTemperature;
  const double f1t = h.FirstFrequency * 1e-6;
  const double f2t = h.LastFrequency * 1e-6;
  TCalKits* kits = Kits();
  TCalKit* kit = kits->GetItem(kits->GetCount() - 1);
  using TGet = TComplex (TFixtParam::*)(int) const;
  using TSet = void (TFixtParam::*)(int, const TComplex&);
  // One parameter of a standard with the next two tables; false when a table cannot be read.
  auto correct = [&](int standard, TGet get, TSet set) {
    std::vector<double> tm, tp;
    if (!ReadThermoTable(address, k, tm) || !ReadThermoTable(address, k, tp)) return false;
    if (standard >= kit->GetStandardCount()) return true;
    TFixtParam& p = kit->GetStandard(standard)->ModuleData;
    for (int i = 0; i < p.GetCount(); ++i)
      (p.*set)(i, ecal::ThermalCorrect((p.*get)(i), dT, tm, tp, p.GetFrequency(i), f1t, f2t));
    return true;
  };
  const bool thruFilled = PortMap[0] != PortMap[1];
  // The Thru's tables are read in their turn, but a Thru this load did not fill keeps its values:
  // correcting it again would count the temperature twice.
  auto thru = [&](TGet get, TSet set) {
    if (thruFilled) return correct(kThru, get, set);
    std::vector<double> skip;
    return ReadThermoTable(address, k, skip) && ReadThermoTable(address, k, skip);
  };
  const bool ok = correct(kShort, &TFixtParam::GetS11, &TFixtParam::SetS11) &&
                  correct(kOpen, &TFixtParam::GetS11, &TFixtParam::SetS11) &&
                  correct(kLoad, &TFixtParam::GetS11, &TFixtParam::SetS11) &&
                  thru(&TFixtParam::GetS11, &TFixtParam::SetS11) && thru(&TFixtParam::GetS21, &TFixtParam::SetS21) &&
                  thru(&TFixtParam::GetS12, &TFixtParam::SetS12) && thru(&TFixtParam::GetS22, &TFixtParam::SetS22);
  if (ok && Model == 1) {
    correct(kOpen2, &TFixtParam::GetS11, &TFixtParam::SetS11) &&
        correct(kLoad2, &TFixtParam::GetS11, &TFixtParam::SetS11);
  }
}

// ---- Runs -------------------------------------------------------------------------------------------
//
// A run is a list of steps. A step that has to wait for the module to settle is posted with its
// delay, carrying the run's number: a run ended meanwhile (cancelled, failed, the module object
// gone) moves the number on, and the posted step then does nothing. So the window and every
// client go on while the module settles, and a dialog the user opens meanwhile holds nothing.

// Waits DelayMs from a posted step, then acts; an action that returns false ends the run.
struct TECal::TStep {
  int DelayMs = 0;
  std::function<bool()> Action;
};

// What the orientation changes, put back when it ends: the switch state, the low output power
// and the scan list with its temporary channel.
class TECal::TOrientation {
 public:
  TOrientation(TECal& owner, TScannerModule& scanner)
      : Owner(owner), Scanner(scanner), SavedState(owner.SwitchState), SavedLowPower(scanner.Attenuator20dB),
        Run(scanner) {}
  ~TOrientation() {
    try {
      Owner.SetStateNow(SavedState);
    } catch (...) {
    }
    try {
      if (Scanner.Attenuator20dB != SavedLowPower) Scanner.SetLowPower(SavedLowPower);
    } catch (...) {
    }
  }
  TOrientation(const TOrientation&) = delete;
  TOrientation& operator=(const TOrientation&) = delete;

  TECal& Owner;
  TScannerModule& Scanner;
  const int SavedState;
  const bool SavedLowPower;
  TMeasurementRun Run;
  double Reference = 0;  // the level in state 0, dB
  int Found = -1;        // the module port that faces the analyser's
};

// A run under way: the module held, and what it changed to put back when it ends, in the reverse
// order of the changes.
class TECal::TRun {
 public:
  explicit TRun(TECal& owner) : Operation(owner, true) {}
  ~TRun() {
    auto guarded = [](const std::function<void()>& f) {
      try {
        f();
      } catch (...) {
      }
    };
    if (Target) {
      guarded([this] {
        Target->ModuleStandards = false;
        if (!Calibrated && Snapshot) Snapshot->Restore();
      });
    }
    guarded([this] { Orientation.reset(); });
    guarded([this] { Demo.reset(); });
    if (Restore) guarded(Restore);
  }
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  TOperation Operation;
  const uint64_t LinkFailures = Operation.Failures();  // the module's failed requests at the start
  std::function<void()> Restore;  // the kit selection and the sweep
  std::unique_ptr<TDemoPort::TModuleScope> Demo;
  std::unique_ptr<TOrientation> Orientation;
  TCalibr* Target = nullptr;  // the calibration being measured, once the standards begin
  std::unique_ptr<TCalibrSnapshot> Snapshot;
  bool Calibrated = false;
  std::vector<TStep> Steps;
  size_t Next = 0;
  bool Waited = false;     // the next step's delay has passed
  bool InStep = false;     // an action runs (perhaps a modal run of the sweep box)
  bool Cancelled = false;  // asked to end while an action ran
  std::function<void(bool)> Finished;
};

TECal::TECal() : Link(std::make_unique<TECalBase>()) {
  Link->OnChange = [this] { LinkChanged(); };
}

TECal::~TECal() {
  Link->OnChange = nullptr;
  // A run under way ends with the object; nobody waits for its end any more.
  if (Running) {
    Running->Finished = nullptr;
    try {
      FinishRun(false);
    } catch (...) {
    }
  }
}

int TECal::SettleMs() const {
  if (Model == 0) return 500;
  if (Model == 1) return 2000;
  return 0;
}

void TECal::AutoOrient(std::function<void(bool)> done) {
  auto run = std::make_unique<TRun>(*this);
  run->Demo = std::make_unique<TDemoPort::TModuleScope>(EmulatedModulePort);
  run->Finished = std::move(done);
  AddOrientSteps(*run);
  Running = std::move(run);
  Advance(RunGeneration);
}

void TECal::RunAutoCal(bool system, std::function<void(bool)> done) {
  if (!ScannerModule || !ScannerModule->GetScanner().Connected || !IsConnected()) {
    if (done) done(false);
    return;
  }
  auto run = std::make_unique<TRun>(*this);
  SystemRun = system;
  TScannerModule& scanner = *ScannerModule;
  auto savedSweepDone = scanner.OnSweepDone;
  scanner.OnSweepDone = nullptr;
  const bool hold = scanner.TriggerMode == TScannerModule::Hold;
  KitTouched = false;
  run->Restore = [this, &scanner, savedSweepDone, hold] {
    if (KitTouched) {
      if (TCalKits* kits = Kits()) kits->SelectKit(SavedKit);
    }
    scanner.OnSweepDone = savedSweepDone;
    if (!hold) scanner.StartSweep(0);
  };
  if (!hold) scanner.StopSweep();
  run->Demo = std::make_unique<TDemoPort::TModuleScope>(EmulatedModulePort);
  run->Finished = std::move(done);
  if (AutoOrientation) AddOrientSteps(*run);
  run->Steps.push_back({0, [this] {
                          if (!LoadNow()) return false;
                          // A characterisation without usable data would calibrate against ideal
                          // standards under the module's name.
                          TCalKits* kits = Kits();
                          TCalKit* kit = kits->GetItem(kits->GetCount() - 1);
                          for (int s : {kShort, kOpen, kLoad}) {
                            if (!kit->GetStandard(s)->GetUseModuleData()) return false;
                          }
                          return true;
                        }});
  AddMeasureSteps(*run);
  Running = std::move(run);
  Advance(RunGeneration);
}

void TECal::AddOrientSteps(TRun& run) {
  run.Steps.push_back({0, [this] {
                          if (!ScannerModule || !CalibratorModule || !CalibratorModule->WaitBox ||
                              !CalibratorModule->ActiveWindow)
                            return false;
                          TRange* active = CalibratorModule->ActiveWindow->GetActiveRange();
                          if (!active) return false;
                          TScannerModule& scanner = *ScannerModule;
                          Running->Orientation = std::make_unique<TOrientation>(*this, scanner);
                          TRange& channel = Running->Orientation->Run.GetChannel();
                          TRangeSettings settings;
                          TSegments segments;
                          active->GetSettings(settings, segments);
                          settings.NPoints = 2;
                          settings.MinFrequency = 100.0;
                          settings.CommonIFBW = 1000;
                          channel.ApplySettings(std::move(segments), settings);
                          scanner.SetLowPower(true);
                          channel.SetChangeNotify(true);
                          scanner.RebuildScanList();
                          return true;
                        }});
  // The level in state 0, then with the load on port A and on port B: the port whose load changes
  // the level by more than 6 dB faces the analyser; a change between 0.2 and 6 dB is no answer.
  static constexpr int kStates[3] = {0, 4, 5};
  for (int i = 0; i < 3; ++i) {
    run.Steps.push_back({0, [this, i] {
                            SetStateNow(kStates[i]);
                            return true;
                          }});
    run.Steps.push_back({OrientSettleMs, [this, i] {
                            TOrientation* o = Running->Orientation.get();
                            if (!o || !CalibratorModule || !CalibratorModule->WaitBox) return false;
                            TRange& channel = o->Run.GetChannel();
                            if (!CalibratorModule->WaitBox->Run(TranslateText("Auto-Orientation")) ||
                                channel.GetCount() < 1)
                              return false;
                            const double level = 20 * std::log10(Abs(channel.GetPointRawLevel(0, 0)));
                            if (i == 0) {
                              o->Reference = level;
                              return true;
                            }
                            const double d = std::abs(o->Reference - level);
                            if (d > 0.2 && d < 6.0) return false;
                            if (d > 6.0) {
                              if (o->Found >= 0) return false;
                              o->Found = i - 1;
                            }
                            return std::isfinite(d);
                          }});
  }
  run.Steps.push_back({0, [this] {
                          const int found = Running->Orientation ? Running->Orientation->Found : -1;
                          if (found < 0) return false;
                          SetPortMap(0, found);
                          Running->Orientation.reset();
                          return true;
                        }});
}

void TECal::AddMeasureSteps(TRun& run) {
  run.Steps.push_back({0, [this] {
                          if (!CalibratorModule) return false;
                          TCalibr* target =
                              SystemRun ? &CalibratorModule->GetSystemCalibr() : CalibratorModule->GetUserCalibr();
                          if (!target) return false;
                          if (!SystemRun) {
                            Running->Snapshot = std::make_unique<TCalibrSnapshot>(*target);
                            target->Clear();
                          }
                          Running->Target = target;
                          return true;
                        }});
  struct TStandard {
    int State;
    int Kind;
  };
  static constexpr TStandard kStandards[5] = {{0, ckShort}, {1, ckOpen}, {2, ckLoad}, {7, ckLoad2}, {8, ckOpen2}};
  const int count = Model == 1 ? 5 : 3;
  for (int i = 0; i < count; ++i) {
    run.Steps.push_back({0, [this, i] {
                            SetStateNow(kStandards[i].State);
                            return true;
                          }});
    run.Steps.push_back({SettleMs(), [this, i] {
                            TCalibr* target = Running->Target;
                            if (!CalibratorModule || !target) return false;
                            CalibratorModule->ModuleCalibrating = true;
                            TOnExit own([] {
                              if (CalibratorModule) CalibratorModule->ModuleCalibrating = false;
                            });
                            CalibratorModule->Calibrate(kStandards[i].Kind, -1, SystemRun);
                            return target->IsStandardSelected(kStandards[i].Kind, 0);
                          }});
  }
  run.Steps.push_back({0, [this, count] {
                          TCalibr* target = Running->Target;
                          if (!target) return false;
                          if (count == 5) target->ModuleStandards = true;
                          try {
                            target->Calculate(0, 1, cmF1);
                          } catch (const EAbort&) {
                            return false;
                          }
                          if (!target->Terms) return false;
                          Running->Calibrated = true;
                          return true;
                        }});
}

void TECal::Advance(uint64_t generation) {
  if (!Running || generation != RunGeneration) return;
  TRun* run = Running.get();
  while (run->Next < run->Steps.size()) {
    const TStep& step = run->Steps[run->Next];
    if (step.DelayMs > 0 && !run->Waited) {
      run->Waited = true;
      std::weak_ptr<int> alive = Alive;
      platform::UiDispatcher::get().postDelayed(
          [this, alive, generation] {
            if (!alive.expired()) Advance(generation);
          },
          step.DelayMs);
      return;
    }
    run->Waited = false;
    const std::function<bool()> action = step.Action;
    ++run->Next;
    bool ok = false;
    run->InStep = true;
    const std::weak_ptr<int> alive = Alive;
    try {
      ok = action();
    } catch (...) {
      if (alive.expired() || Running.get() != run) throw;
      run->InStep = false;
      FinishRun(false);
      throw;
    }
    // The module object gone inside the action (the program ending in a sweep's box): nothing
    // of the run is left to go on with.
    if (alive.expired() || Running.get() != run) return;
    run->InStep = false;
    if (!ok || run->Cancelled) {
      const uint64_t failures = run->LinkFailures;
      // A module gone from the bus may show first as a reading that makes no sense.
      if (!ok) Link->StillThere();
      FinishRun(false);
      // A step the module's link cut short (a read of its characterisation) says why.
      if (!ok) RaiseIfLinkFailed(failures);
      return;
    }
  }
  FinishRun(true);
}

void TECal::RaiseIfLinkFailed(uint64_t since) const {
  if (Link->GetFailures() <= since || Link->GetProblem().empty()) return;
  const std::string& cause = Link->GetProblem();
  throw EAbort("the calibration module's step stopped before it ended: " + cause,
               TranslateText("The calibration module's step stopped before it ended") + ": " + TranslateText(cause),
               200);
}

void TECal::FinishRun(bool ok) {
  ++RunGeneration;
  std::unique_ptr<TRun> run = std::move(Running);
  if (!run) return;
  std::function<void(bool)> finished = std::move(run->Finished);
  run.reset();
  if (finished) finished(ok);
}

void TECal::CancelRun() {
  if (!Running) return;
  // An action under way (a sweep in its box) ends the run when it returns.
  if (Running->InStep) {
    Running->Cancelled = true;
    return;
  }
  FinishRun(false);
}
