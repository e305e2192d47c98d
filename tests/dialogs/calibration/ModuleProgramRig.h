#pragma once
// The running program with the demonstration's electronic calibration module attached to the
// emulated instrument as the program makes it.
#include <memory>
#include <string>

#include "dialogs/ProgramRig.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "instrument/EmulatedEcal.h"
#include "instrument/EmulatorBackend.h"
#include "platform/UsbBackend.h"

class ModuleProgramRig : public ProgramRig {
 protected:
  void SetUp() override {
    ProgramRig::SetUp();
    RegisterCalibrationDialogs();
    module = TEmulatedEcal::FromResource("EcalFlash");
    ASSERT_NE(nullptr, module);
    TProgramStart::OnModuleCreated = [this](const std::string& name) {
      if (name != "Device") return;
      if (auto* emulator = dynamic_cast<EmulatorBackend*>(&platform::UsbBackend::get()))
        emulator->AttachEcal(module.get());
    };
  }
  void TearDown() override {
    TProgramStart::OnModuleCreated = nullptr;
    ProgramRig::TearDown();
  }

  std::unique_ptr<TEmulatedEcal> module;
};
