#pragma once
// The running program with the calibration dialogs registered, for the tests of the dialogs that
// hold the two hooks (the active view's change, the kits' change) while they are open: every way
// out hands them back to whoever had them before.
#include "calibration/CalKitsModule.h"
#include "dialogs/ProgramRig.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "model/IDeviceModel.h"
#include "model/Services.h"

class CalDialogRig : public ProgramRig {
 protected:
  void SetUp() override {
    ProgramRig::SetUp();
    RegisterCalibrationDialogs();
  }

  // Sentinel handlers in both hooks; each counts its calls.
  void InstallSentinels() {
    viewCalls = 0;
    kitCalls = 0;
    MainFrm->OnActiveViewChanged = [this](TFObject*) { ++viewCalls; };
    CalKitsModule->OnChange = [this](TFObject*) { ++kitCalls; };
  }
  // True when both hooks hold the sentinels again.
  bool SentinelsBack() {
    const int v = viewCalls;
    const int k = kitCalls;
    if (MainFrm->OnActiveViewChanged) MainFrm->OnActiveViewChanged(nullptr);
    if (CalKitsModule->OnChange) CalKitsModule->OnChange(nullptr);
    return viewCalls == v + 1 && kitCalls == k + 1;
  }

  // A standard's press: its sweep runs in the program's wait box, which closes itself.
  void Measure(const char* button, ui::Form& form) {
    driver.OnNextModal([](ui::Form& box) { EXPECT_STREQ("TWaitFrm", box.metaObject()->className()); });
    Press(button, form);
  }

  static int Reflection() { return Services().Device->GetReflectionIndex(); }

  int viewCalls = 0;
  int kitCalls = 0;
};
