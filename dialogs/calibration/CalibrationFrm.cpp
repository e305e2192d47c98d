/*
 * Implements the user calibration dialog. The constructor builds the rows and standard presses and
 * binds them. It hooks the kit and active-view notifications so the status follows changes made
 * elsewhere, then lays out the form and shows the current state. UpdateStatus reads the
 * correction, the selected kit and the measured standards from the calibrator and kit modules, and
 * either module may be absent. Apply picks a method through ApplyMethod and solves on the
 * reflection and transmission slots. Apply and Cancel both release the hooks before closing.
 */
#include "dialogs/calibration/CalibrationFrm.h"

#include <QPointer>

#include "base/TranslationKey.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "calibration/ECal.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/files/ShellDialogs.h"
#include "dialogs/picklists/PickLists.h"
#include "model/IDeviceModel.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "ui/Keys.h"
#include "ui/Panel.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

// Each link is checked in turn, so with no main window or no module this is false and
// Autocalibration stays disabled.
bool IsEcalConnected() {
  return MainFrm != nullptr && MainFrm->ECal != nullptr && MainFrm->ECal->IsConnected();
}

TCalibrationFrm::TCalibrationFrm(QWidget* owner)
    : TStandardsDialogFrm(owner, TranslationKey("Calibration"), /*intoSystem=*/false) {
  SetName("CalibrationFrm");
  // Install takes over a slot only if the slot exists now. The previous handler comes back through
  // ReleaseHooks or the hook's destructor.
  KitHook.Install(TDialogHook::KitsChanged(), [this] { UpdateStatus(); });
  ViewHook.Install(TDialogHook::ActiveViewChanged(), [this] { UpdateStatus(); });

  pnCorrection = MakeCaptionPanel("pnCorrection", TranslationKey("Correction"));
  pnCorrectionValue = MakeValuePanel("pnCorrectionValue");
  MakeKitRow();
  MakeStandards();
  btPortExtension = MakeButton(this, "btPortExtension", TranslateText("Port Extension"));
  btAutoCal = MakeButton(this, "btAutoCal", TranslateText("Autocalibration"));
  btCancel = MakeButton(this, "btCancel", TranslateText("Cancel"));
  btApply = MakeButton(this, "btApply", TranslateText("Apply"));

  BindRow(*pnCorrection, *pnCorrectionValue, [this] { CorrectionMouseDown(); });
  BindRow(*pnCalKit, *pnCalKitValue, [this] { CalKitMouseDown(); });
  BindButton(*btPortExtension, [this] { btPortExtensionMouseDown(); });
  BindButton(*btAutoCal, [this] { btAutoCalMouseDown(); });
  BindButton(*btCancel, [this] { btCancelMouseDown(); });
  BindButton(*btApply, [this] { btApplyMouseDown(); });
  // Setting key to 0 consumes the keystroke, so the form does not act on it again.
  OnKeyDown = [this](ui::Control&, int& key, ui::ShiftState) {
    if (key == ui::vk::Escape || key == ui::vk::Cancel) {
      key = 0;
      btCancelMouseDown();
    } else if (key == ui::vk::Return) {
      key = 0;
      btApplyMouseDown();
    }
  };

  ArrangeControls();
  UpdateStatus();
}

void TCalibrationFrm::ArrangeControls() {
  // Nine grid rows are laid out. The standards take rows 4 to 6, one per press. Row 9 is split in
  // two, with Cancel on the left half and Apply on the right.
  ArrangeFrame(9);
  const int w = Width();
  PlaceCaptionPanels(*pnCorrection, *pnCorrectionValue, GetButtonGridRect(2, w, 1, 1, 0));
  PlaceCaptionPanels(*pnCalKit, *pnCalKitValue, GetButtonGridRect(3, w, 1, 1, 0));
  PlaceStandards(4);
  btPortExtension->SetBoundsRect(GetButtonGridRect(7, w, 1, 1, 0));
  btAutoCal->SetBoundsRect(GetButtonGridRect(8, w, 1, 1, 0));
  btCancel->SetBoundsRect(GetButtonGridRect(9, w, 1, 2, 0));
  btApply->SetBoundsRect(GetButtonGridRect(9, w, 2, 2, 0));
}

void TCalibrationFrm::UpdateStatus() {
  if (CalibratorModule != nullptr) {
    // The value reads On while user correction is not disabled.
    SetValueText(*pnCorrectionValue, OnOffWord(!CalibratorModule->IsUserCorrectionDisabled()));
  }
  if (CalKitsModule != nullptr) {
    const TCalKit* kit = CalKitsModule->GetKits().GetSelected();
    // With no selected kit, the value panel is emptied.
    SetValueText(*pnCalKitValue, kit != nullptr ? kit->Name : std::string());
  }
  const TCalibr* calibration = CalibratorModule != nullptr ? CalibratorModule->GetUserCalibr() : nullptr;
  ShowMeasuredStandards(calibration, *pnOpen, *pnShort, *pnLoad);
  btAutoCal->SetEnabled(IsEcalConnected());
}

// Open, Short and Load together give cmF1. Otherwise Open wins: Open with Short gives cmRO. Short
// alone or with Load gives cmRS. Load alone, or nothing measured, gives cmNone.
int TCalibrationFrm::ApplyMethod(const TCalibr& calibration, int reflection) {
  const bool open = calibration.IsStandardSelected(ckOpen, reflection);
  const bool shrt = calibration.IsStandardSelected(ckShort, reflection);
  const bool load = calibration.IsStandardSelected(ckLoad, reflection);
  if (open && shrt && load) return cmF1;
  if (open) return cmRO;
  if (shrt) return cmRS;
  return cmNone;
}

void TCalibrationFrm::CorrectionMouseDown() {
  if (CalibratorModule == nullptr) return;
  // The new state is derived from the module's current flag, and UpdateStatus then shows whatever
  // the module reports.
  CalibratorModule->SetCorrection(!CalibratorModule->IsUserCorrectionDisabled());
  UpdateStatus();
}

void TCalibrationFrm::CalKitMouseDown() {
  if (MainFrm == nullptr) return;
  ui::Form& owner = *MainFrm;
  // The kit list is owned by the main window, not by this dialog. UpdateStatus afterwards shows
  // the kit selected there.
  RunSubDialog([&owner] { return RunCalKitList(owner); });
  UpdateStatus();
}

void TCalibrationFrm::btPortExtensionMouseDown() {
  if (MainFrm == nullptr) return;
  RunFactoryDialog(*this, *MainFrm, "TPortExtensionFrm");
  UpdateStatus();
}

void TCalibrationFrm::btAutoCalMouseDown() {
  if (MainFrm == nullptr || !IsEcalConnected()) return;
  RunFactoryDialog(*this, *MainFrm, "TAutoCalFrm");
  UpdateStatus();
}

void TCalibrationFrm::btCancelMouseDown() {
  if (CalibratorModule != nullptr) {
    // Cancel clears the standards chosen so far, so every square reads as not measured on the next
    // opening.
    if (TCalibr* calibration = CalibratorModule->GetUserCalibr()) calibration->ClearSelection();
  }
  // The hooks go back before the form closes, so no slot is left calling this form.
  ReleaseHooks();
  CloseWith(ui::mrCancel);
}

void TCalibrationFrm::btApplyMouseDown() {
  if (CalibratorModule != nullptr) {
    if (TCalibr* calibration = CalibratorModule->GetUserCalibr()) {
      // With cmNone nothing is solved, but the dialog still closes with mrOk.
      const int method = ApplyMethod(*calibration, ReflectionIndex());
      // A failing solve raises before anything is released: the dialog stays with its standards.
      if (method != cmNone) calibration->Calculate(ReflectionIndex(), TransmissionIndex(), method);
    }
  }
  ReleaseHooks();
  CloseWith(ui::mrOk);
}
