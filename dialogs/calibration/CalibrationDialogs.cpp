/*
 * Registers each calibration window with the main window's dialog factory under its class name, so
 * other code can open it by that name. Most entries use the plain owner-modal opener. The kit
 * editor and the autocalibration need the factory's integer argument, so each has its own lambda
 * that builds the dialog on the stack and returns its modal result.
 */
#include "dialogs/calibration/CalibrationDialogs.h"

#include "dialogs/calibration/AutoCalFrm.h"
#include "dialogs/calibration/AutoExtensionFrm.h"
#include "dialogs/calibration/CalKitFrm.h"
#include "dialogs/calibration/CalibrationFrm.h"
#include "dialogs/calibration/CharInfoFrm.h"
#include "dialogs/calibration/PortExtensionFrm.h"
#include "dialogs/calibration/SystemCalFrm.h"
#include "shell/DialogOpener.h"
#include "shell/MainFrm.h"

void RegisterCalibrationDialogs() {
  TMainFrm::RegisterDialog("TCalibrationFrm", OwnerModalOpener<TCalibrationFrm>());
  // The integer is the index of the kit the editor opens on. The bool argument is ignored.
  TMainFrm::RegisterDialog("TCalKitFrm", [](ui::Form& owner, bool, int kit) {
    TCalKitFrm dialog(&owner, kit);
    return dialog.ShowModal();
  });
  TMainFrm::RegisterDialog("TPortExtensionFrm", OwnerModalOpener<TPortExtensionFrm>());
  TMainFrm::RegisterDialog("TAutoExtensionFrm", OwnerModalOpener<TAutoExtensionFrm>());
  // The argument 1 runs the module into the system calibration.
  TMainFrm::RegisterDialog("TAutoCalFrm", [](ui::Form& owner, bool, int system) {
    // Any other value, such as 0, opens the ordinary user autocalibration.
    TAutoCalFrm dialog(&owner, system == 1);
    return dialog.ShowModal();
  });
  TMainFrm::RegisterDialog("TCharInfoFrm", OwnerModalOpener<TCharInfoFrm>());
  TMainFrm::RegisterDialog("TSystemCalFrm", OwnerModalOpener<TSystemCalFrm>());
  TMainFrm::RegisterDialog("TFactoryCalFrm", OwnerModalOpener<TFactoryCalFrm>());
}
