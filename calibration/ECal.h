#pragma once
// The electronic calibration module as the program sees it: model and serial, switch state,
// which module port faces which analyser port, the characterisation in use, and the temporary
// calibration kit built from that characterisation (corrected for the module's temperature on
// request). The automatic calibration measures the module's states as the standards of a
// one-port calibration of the active channel or of the system calibration.
//
// While one of its operations runs (a load, an orientation, a run, a descriptor read) the
// module's plug notices wait and run once when it ends, and a second operation, a switch
// change from elsewhere, or a calibration sweep not issued by the run is refused with EAbort
// 200 "Execution error". A run that does not end with success leaves the user's calibration,
// the kit selection, the channels and the sweep as they were.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Complex.h"
#include "calibration/ECalBase.h"
#include "model/EcalFlash.h"

class TCalStd;

class TECal {
 public:
  static constexpr int SlotCount = ecal::kSlotCount;
  // Module port facing analyser port A (the reflection port) in the demonstration's port model.
  enum : int { PortA = 0, PortB = 1 };

  TECal();
  ~TECal();
  TECal(const TECal&) = delete;
  TECal& operator=(const TECal&) = delete;

  std::unique_ptr<TECalBase> Link;
  std::function<void()> OnChange;
  int PortMap[2] = {0, 1};
  bool AutoOrientation = true;
  int Characterization = 0;
  int SwitchState = 0;
  std::array<std::vector<TComplex>, SlotCount> Data;
  bool ThermoCompensation = false;
  std::string Serial = ecal::kBlankSerial;
  int Model = 0;
  bool SystemRun = false;
  int SavedKit = 0;
  bool KitReplaced = false;

  void CheckConnection();
  void Preset() {}
  bool IsConnected() const { return Link->Connected; }
  int GetPortCount() const { return 2; }
  // A slot outside 0..1 raises EAbort 220 "Parameter error".
  int GetPortMap(int slot) const;
  void SetPortMap(int slot, int port);
  void SetAutoOrientation(bool on);
  void SetThermoCompensation(bool on);
  void SetCharacterization(int n);
  // The index limited by the model (0..6 for model 0, 0..8 otherwise); a module that does not
  // take it raises EAbort 200 "Execution error" and the state stays.
  void SetState(int index);

  std::string GetSerial() const;
  std::string GetModelName() const;
  static std::string GetCharacterizationName(int n);
  // A code outside 0..12 raises EAbort 220 "Parameter error".
  static std::string GetConnectorName(int code);
  bool GetTemperature(double& degrees);
  bool ReadHeader(std::string& serial, int& model);
  bool ReadDescriptor(ecal::TDescriptor& descriptor);
  bool LoadCharacterization();
  void LinkChanged();

  // ---- Runs ----------------------------------------------------------------------------------
  // The automatic calibration of the active channel's user calibration or (system) of the system
  // calibration in force: the orientation when it is automatic, the characterisation, then the
  // module's standards, each measured after the module's settle time. The run goes on from
  // posted steps, so that the window and every client go on while the module settles; `done`
  // runs once at its end with whether it calibrated (at once when the run cannot start). A run
  // that is under way refuses a second one with EAbort 200 "Execution error"; an exception of a
  // step ends the run and leaves that step. A module lost meanwhile ends it at its next request,
  // an instrument lost at its next sweep; either raises an error naming why.
  void RunAutoCal(bool system, std::function<void(bool)> done);
  // The orientation alone, the same way.
  void AutoOrient(std::function<void(bool)> done);
  // Ends the run under way as not done (its `done` runs with false, what it changed goes back);
  // nothing without one.
  void CancelRun();
  bool IsRunning() const { return Running != nullptr; }
  // The module's settle time after a switch change before a standard is measured: 500 ms for
  // model 0, 2000 ms for model 1, none for any other model.
  int SettleMs() const;
  // The settle time before each reading of the orientation.
  static constexpr int OrientSettleMs = 100;

  // True while an operation of the module runs.
  bool IsBusy() const { return Busy > 0; }
  // Module port the demonstration's emulated port connects during a run (PortA or PortB).
  int EmulatedModulePort = PortA;

 private:
  class TOperation;
  class TRun;
  class TOrientation;
  struct TStep;
  void SetStateNow(int index);
  bool LoadNow();
  void AddOrientSteps(TRun& run);
  void AddMeasureSteps(TRun& run);
  // Runs the run's steps from the next one until one has to wait (it is then posted) or the run
  // ends.
  void Advance(uint64_t generation);
  void FinishRun(bool ok);
  // Raises the error naming why the module's link failed, when a request failed since `since`
  // failures.
  void RaiseIfLinkFailed(uint64_t since) const;
  bool ReadDataBlock(uint32_t& address, uint32_t n, int slot);
  bool ReadCharacterizationData(uint32_t& address, uint32_t n);
  bool ReadThermoTable(uint32_t& address, uint32_t k, std::vector<double>& table);
  void FillKit(double f1, double f2, uint32_t n);
  void CorrectForTemperature(double temperature, double characterizationTemperature);
  void Changed();

  int Busy = 0;
  std::unique_ptr<TRun> Running;
  uint64_t RunGeneration = 0;  // moved on by every end of a run: its posted steps then do nothing
  std::shared_ptr<int> Alive = std::make_shared<int>(0);
  bool KitTouched = false;  // the last load selected the temporary kit
};
