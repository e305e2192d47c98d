/*
 * Implements the service and factory system calibration dialogs on a shared base. The base
 * constructor installs the kit and active-view hooks, makes the rows and buttons common to both
 * forms and binds them. Each derived constructor adds its own rows and only then calls
 * ArrangeControls and UpdateControls, because the virtual overrides touch panels that the base
 * constructor has not made. UpdateControls rereads every shown value from the calibrator, scanner
 * and kit modules, and each handler ends by calling it. Every EEPROM read or write runs with the
 * sweep stopped and then restarted.
 */
#include "dialogs/calibration/SystemCalFrm.h"

#include <cstdio>

#include "base/MeasureUnitTables.h"
#include "base/NumberFormat.h"
#include "base/TranslationKey.h"
#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "dialogs/calibration/CalibrationFrm.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/files/ShellDialogs.h"
#include "dialogs/picklists/PickLists.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/IDeviceModel.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "ui/Keys.h"
#include "ui/MessageBox.h"
#include "ui/Panel.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

namespace {

// Null when the calibrator module is not up, so every caller checks the result before using it.
TCalibr* SystemCalibr() { return CalibratorModule != nullptr ? &CalibratorModule->GetSystemCalibr() : nullptr; }

// Reads as high power when there is no scanner module.
bool LowPower() { return ScannerModule != nullptr && ScannerModule->GetScanner().LowPower; }

}  // namespace

// ==== common ground ============================================================================

TSystemCalBaseFrm::TSystemCalBaseFrm(QWidget* owner)
    : TStandardsDialogFrm(owner, TranslationKey("System Calibration"), /*intoSystem=*/true) {
  // Both closures capture this, so CloseAs and the base destructor restore the hooks before the
  // dialog ends.
  KitHook.Install(TDialogHook::KitsChanged(), [this] { KitsChanged(); });
  ViewHook.Install(TDialogHook::ActiveViewChanged(), [this] { UpdateControls(); });

  pnInfo = MakeCaptionPanel("pnInfo", TranslationKey("EEPROM Info"));
  pnInfoValue = MakeValuePanel("pnInfoValue");
  MakeKitRow();
  pnPower = MakeCaptionPanel("pnPower", TranslationKey("Output Power"));
  pnPowerValue = MakeValuePanel("pnPowerValue");
  MakeStandards();
  btApply = MakeButton(this, "btApply", TranslateText("Apply"));
  btCancel = MakeButton(this, "btCancel", TranslateText("Cancel"));
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));

  // The info row is bound to an empty action, so pressing it does nothing.
  BindRow(*pnInfo, *pnInfoValue, [] {});
  BindRow(*pnCalKit, *pnCalKitValue, [this] { pnCalKitMouseDown(); });
  BindRow(*pnPower, *pnPowerValue, [this] { pnPowerMouseDown(); });
  BindButton(*btApply, [this] { btApplyMouseDown(); });
  BindButton(*btCancel, [this] { btCancelMouseDown(); });
  BindButton(*btOk, [this] { btOkMouseDown(); });
  OnKeyDown = [this](ui::Control&, int& key, ui::ShiftState) {
    // The key is set to 0 to mark Escape as handled, and the dialog then closes as Cancel through
    // CloseAs.
    if (key == ui::vk::Escape) {
      key = 0;
      EscapeButtonClick();
    }
  };
}

void TSystemCalBaseFrm::KitsChanged() {
  const TCalKit* kit = CalKitsModule != nullptr ? CalKitsModule->GetKits().GetSelected() : nullptr;
  // The kit row shows an empty name when there is no kit module or no kit is selected.
  SetValueText(*pnCalKitValue, kit != nullptr ? kit->Name : std::string());
}

void TSystemCalBaseFrm::UpdateControls() {
  SetValueText(*pnInfoValue, InfoText());
  KitsChanged();
  // Because LowPower reads false without a scanner, the row shows High in that case.
  SetValueText(*pnPowerValue, TranslateText(LowPower() ? "Low" : "High"));
  const TCalibr* calibration = SystemCalibr();
  // With a null calibration, all three squares show as not measured.
  ShowMeasuredStandards(calibration, *pnOpen, *pnShort, *pnLoad);
}

void TSystemCalBaseFrm::pnCalKitMouseDown() {
  // The kit list needs the main window as its owner, so nothing opens without a live main window.
  if (LiveMainFrm() == nullptr) return;
  ui::Form& owner = *MainFrm;
  RunSubDialog([&owner] { return RunCalKitList(owner); });
  UpdateControls();
}

void TSystemCalBaseFrm::pnPowerMouseDown() {
  // Toggles the level. The refresh that follows then shows the level the scanner reports, so
  // without a scanner the row still reads High.
  if (ScannerModule != nullptr) ScannerModule->SetLowPower(!LowPower());
  UpdateControls();
}

bool TSystemCalBaseFrm::Solve() {
  TCalibr* calibration = SystemCalibr();
  if (calibration == nullptr) return false;
  // ApplyMethod picks a method from what has been measured on the reflection port. cmNone means no
  // method applies, and the terms stay untouched.
  const int method = TCalibrationFrm::ApplyMethod(*calibration, ReflectionIndex());
  if (method == cmNone) return false;
  // A failing solve raises before anything is committed: the old terms stay.
  calibration->Calculate(ReflectionIndex(), TransmissionIndex(), method);
  return true;
}

void TSystemCalBaseFrm::btApplyMouseDown() {
  // The result of Solve is not used here, and the controls are refreshed either way.
  Solve();
  UpdateControls();
}

void TSystemCalBaseFrm::btCancelMouseDown() {
  // Calls ClearSelection on the system calibration, then refreshes so the squares show its state
  // afterwards.
  if (TCalibr* calibration = SystemCalibr()) calibration->ClearSelection();
  UpdateControls();
}

void TSystemCalBaseFrm::CloseAs(int result) {
  // The hooks are handed back before the close, so neither closure runs against a dialog that is
  // ending.
  ReleaseHooks();
  CloseWith(result);
}

void TSystemCalBaseFrm::btOkMouseDown() { CloseAs(ui::mrOk); }

void TSystemCalBaseFrm::EscapeButtonClick() { CloseAs(ui::mrCancel); }

// ==== service form ============================================================================

TSystemCalFrm::TSystemCalFrm(QWidget* owner) : TSystemCalBaseFrm(owner) {
  SetName("SystemCalFrm");
  pnSerial = MakeCaptionPanel("pnSerial", TranslationKey("Serial No"));
  pnSerialValue = MakeValuePanel("pnSerialValue");
  pnRevision = MakeCaptionPanel("pnRevision", TranslationKey("Hardware Rev."));
  pnRevisionValue = MakeValuePanel("pnRevisionValue");
  btAutoCal = MakeButton(this, "btAutoCal", TranslateText("Autocalibration"));
  btSaveEEPROM = MakeButton(this, "btSaveEEPROM", TranslateText("Save to EEPROM"));
  btLoadEEPROM = MakeButton(this, "btLoadEEPROM", TranslateText("Load from EEPROM"));
  BindRow(*pnSerial, *pnSerialValue, [this] { pnSerialMouseDown(); });
  BindRow(*pnRevision, *pnRevisionValue, [this] { pnRevisionMouseDown(); });
  BindButton(*btAutoCal, [this] { btAutoCalMouseDown(); });
  BindButton(*btSaveEEPROM, [this] { btSaveEEPROMMouseDown(); });
  BindButton(*btLoadEEPROM, [this] { btLoadEEPROMMouseDown(); });
  // Arranged and filled only here, after the service rows exist, because the UpdateControls
  // override writes pnSerialValue and btAutoCal.
  ArrangeControls();
  UpdateControls();
}

void TSystemCalFrm::ArrangeControls() {
  // Twelve rows: row 1 is left to the frame, the three standards take rows 6 to 8, and the third
  // and fourth grid arguments are the column and the column count, so (3, w, 1, 2, 0) is the left
  // half of row 3.
  ArrangeFrame(12);
  const int w = Width();
  PlaceCaptionPanels(*pnInfo, *pnInfoValue, GetButtonGridRect(2, w, 1, 1, 0));
  PlaceCaptionPanels(*pnSerial, *pnSerialValue, GetButtonGridRect(3, w, 1, 2, 0));
  PlaceCaptionPanels(*pnRevision, *pnRevisionValue, GetButtonGridRect(3, w, 2, 2, 0));
  PlaceCaptionPanels(*pnCalKit, *pnCalKitValue, GetButtonGridRect(4, w, 1, 1, 0));
  PlaceCaptionPanels(*pnPower, *pnPowerValue, GetButtonGridRect(5, w, 1, 1, 0));
  PlaceStandards(6);
  btAutoCal->SetBoundsRect(GetButtonGridRect(9, w, 1, 1, 0));
  btApply->SetBoundsRect(GetButtonGridRect(10, w, 1, 2, 0));
  btCancel->SetBoundsRect(GetButtonGridRect(10, w, 2, 2, 0));
  btSaveEEPROM->SetBoundsRect(GetButtonGridRect(11, w, 1, 2, 0));
  btLoadEEPROM->SetBoundsRect(GetButtonGridRect(11, w, 2, 2, 0));
  btOk->SetBoundsRect(GetButtonGridRect(12, w, 1, 1, 0));
}

std::string TSystemCalFrm::InfoText() const {
  if (CalibratorModule == nullptr) return {};
  // The date and temperature are joined by a space. "#0.0#" writes one or two decimals, so 23.456
  // shows as 23.46 and 23.4 as 23.4.
  return CalibratorModule->CalDateText + " " + FormatFloat("#0.0#", CalibratorModule->CalTemperature);
}

void TSystemCalFrm::UpdateControls() {
  TSystemCalBaseFrm::UpdateControls();
  if (CalibratorModule != nullptr) {
    char serial[16];
    // %08lu pads with zeros to eight digits, so serial 1234 shows as 00001234.
    std::snprintf(serial, sizeof serial, "%08lu", static_cast<unsigned long>(CalibratorModule->SerialNumber));
    SetValueText(*pnSerialValue, serial);
    SetValueText(*pnRevisionValue, std::to_string(CalibratorModule->GetHardwareRevision()));
  }
  // Enabled only while the electronic module is reported as connected. btAutoCalMouseDown checks
  // again, because the state can change after this refresh.
  btAutoCal->SetEnabled(IsEcalConnected());
}

void TSystemCalFrm::pnSerialMouseDown() {
  // The keypad shows the current serial and accepts 0 to MaxSerialNumber. IntSetter passes the
  // entry as an int to SetSerialNumber.
  OpenKeypad(
      TranslateText("Serial No"), 0, ukNone,
      IntSetter([](int n) {
        if (CalibratorModule != nullptr) CalibratorModule->SetSerialNumber(n);
      }),
      [] { return CalibratorModule != nullptr ? static_cast<double>(CalibratorModule->SerialNumber) : 0.0; }, 0,
      TShownUnit::Scaled, WithinRange(0.0, double(TCalibratorModule::MaxSerialNumber)));
  UpdateControls();
}

void TSystemCalFrm::pnRevisionMouseDown() {
  // The entry is held between MinHardwareRevision and MaxHardwareRevision before it reaches
  // SetHardwareRevision.
  OpenKeypad(
      TranslateText("Hardware Rev."), 0, ukNone,
      IntSetter([](int n) {
        if (CalibratorModule != nullptr) CalibratorModule->SetHardwareRevision(n);
      }),
      [] { return CalibratorModule != nullptr ? static_cast<double>(CalibratorModule->GetHardwareRevision()) : 0.0; },
      0, TShownUnit::Scaled,
      WithinRange(TCalibratorModule::MinHardwareRevision, TCalibratorModule::MaxHardwareRevision));
  UpdateControls();
}

void TSystemCalFrm::btAutoCalMouseDown() {
  if (LiveMainFrm() == nullptr || !IsEcalConnected()) return;
  // The autocalibration dialog is opened through its registered class name over the main window.
  RunFactoryDialog(*this, *MainFrm, "TAutoCalFrm", 1);
  UpdateControls();
}

void TSystemCalFrm::btSaveEEPROMMouseDown() {
  const int answer = ui::MessageBox::Get().Ask(
      "EEPROM contain a Factory Calibration or Calibration Header.\n\rRewrite anyway?", "",
      ui::MessageBox::Buttons::YesNo);
  // Nothing is written unless the answer is Yes and both modules exist.
  if (answer != ui::mrYes || ScannerModule == nullptr || CalibratorModule == nullptr) return;
  // The sweep is stopped before the EEPROM write and restarted with StartSweep(0) after the
  // refresh.
  ScannerModule->StopSweep();
  CalibratorModule->WriteEeprom();
  UpdateControls();
  ScannerModule->StartSweep(0);
}

void TSystemCalFrm::btLoadEEPROMMouseDown() {
  if (ScannerModule == nullptr || CalibratorModule == nullptr) return;
  ScannerModule->StopSweep();
  CalibratorModule->ReadEeprom();
  UpdateControls();
  // Unlike the save path, the read rebuilds the scan list from the loaded data before the sweep
  // restarts.
  ScannerModule->RebuildScanList();
  ScannerModule->StartSweep(0);
}

// ==== factory form ============================================================================

TFactoryCalFrm::TFactoryCalFrm(QWidget* owner) : TSystemCalBaseFrm(owner) {
  SetName("FactoryCalFrm");
  // The factory form adds no rows, so it can arrange and fill right after the base constructor.
  ArrangeControls();
  UpdateControls();
}

void TFactoryCalFrm::ArrangeControls() {
  // Nine rows: info, kit and power on rows 2 to 4, the standards on 5 to 7, Apply and Cancel
  // sharing row 8, and Ok on row 9.
  ArrangeFrame(9);
  const int w = Width();
  PlaceCaptionPanels(*pnInfo, *pnInfoValue, GetButtonGridRect(2, w, 1, 1, 0));
  PlaceCaptionPanels(*pnCalKit, *pnCalKitValue, GetButtonGridRect(3, w, 1, 1, 0));
  PlaceCaptionPanels(*pnPower, *pnPowerValue, GetButtonGridRect(4, w, 1, 1, 0));
  PlaceStandards(5);
  btApply->SetBoundsRect(GetButtonGridRect(8, w, 1, 2, 0));
  btCancel->SetBoundsRect(GetButtonGridRect(8, w, 2, 2, 0));
  btOk->SetBoundsRect(GetButtonGridRect(9, w, 1, 1, 0));
}

std::string TFactoryCalFrm::InfoText() const {
  if (CalibratorModule == nullptr) return {};
  // Only one decimal here, so a temperature of 23.46 shows as 23.5, followed by the unit and the
  // hardware revision.
  return CalibratorModule->CalDateText + " " + FormatFloat("#0.0", CalibratorModule->CalTemperature) +
         "\xC2\xB0" "C ver." + std::to_string(CalibratorModule->GetHardwareRevision());
}

void TFactoryCalFrm::btApplyMouseDown() {
  // The EEPROM is written only when Solve succeeded, so a solve with no applicable method leaves
  // it as it was. The refresh follows in every case.
  if (Solve() && ScannerModule != nullptr && CalibratorModule != nullptr) {
    ScannerModule->StopSweep();
    CalibratorModule->WriteEeprom();
    ScannerModule->StartSweep(0);
  }
  UpdateControls();
}
