/*
 * Builds the System dialog: four caption/value rows for system correction, trigger mode, trigger
 * source and clock source, and a grid of buttons, each bound to a lambda. Pick lists and other
 * dialogs open through the main window's factory, and RefreshValues then rereads every value from
 * CalibratorModule and ScannerModule. The constructor takes MainFrm's OnStatusChanged hook, and
 * RemoveStatusHook clears it from both Close and the destructor. IsVorlaMode chooses the layout:
 * 10 rows with the two calibration export buttons, the import button and the power meter button,
 * or 8 rows with those four buttons omitted.
 */
#include "dialogs/files/System30Frm.h"

#include <memory>
#include <string>

#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "dialogs/files/ShellDialogs.h"
#include "instrument/ScannerModule.h"
#include "model/RunMode.h"
#include "model/Services.h"
#include "shell/AboutFrm.h"
#include "shell/MainFrm.h"
#include "ui/MessageBox.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

namespace {

// Indexed by ScannerModule's TriggerMode, TriggerSource and ClockSource. For example, TriggerMode
// 1 shows "Single", while 3 gives "" and ShowWord then leaves the panel's text unchanged.
const char* const kTriggerWords[] = {"Hold", "Single", "Continuous"};
const char* const kTriggerSourceWords[] = {"Internal", "External", "Bus"};
const char* const kClockSourceWords[] = {"Internal", "External"};

}  // namespace

TSystem30Frm::TSystem30Frm(QWidget* owner) : TTouchDialogFrm(owner, "System") {
  SetName("System30Frm");
  SetKeyHandler(true);
  SetEscapeCloses(true);
  SetRefocusOwner(true);
  if (MainFrm != nullptr) {
    // The lambda is assigned over whatever handler MainFrm had, and hooked_ records that this
    // dialog must clear it.
    MainFrm->OnStatusChanged = [this](TFObject* sender) { StatusChanged(sender); };
    hooked_ = true;
  }

  pnFactoryOff = MakeCaptionPanel("pnFactoryOff", "System Correction");
  pnFactoryOffValue = MakeValuePanel("pnFactoryOffValue");
  pnTrigger = MakeCaptionPanel("pnTrigger", "Trigger");
  pnTriggerValue = MakeValuePanel("pnTriggerValue");
  pnTriggerSource = MakeCaptionPanel("pnTriggerSource", "Trigger Source");
  pnTriggerSourceValue = MakeValuePanel("pnTriggerSourceValue");
  pnClockSource = MakeCaptionPanel("pnClockSource", "Reference Source");
  pnClockSourceValue = MakeValuePanel("pnClockSourceValue");
  btDisplay = MakeButton(this, "btDisplay", TranslateText("Display"));
  btPreset = MakeButton(this, "btPreset", TranslateText("Preset"));
  btAbout = MakeButton(this, "btAbout", TranslateText("About"));
  btExit = MakeButton(this, "btExit", TranslateText("Program Exit"));
  btExportUser = MakeButton(this, "btExportUser", TranslateText("Export User Calibration"));
  btExportSystem = MakeButton(this, "btExportSystem", TranslateText("Export System Calibration"));
  btImportUser = MakeButton(this, "btImportUser", TranslateText("Import User Calibration"));
  btPowerMeter = MakeButton(this, "btPowerMeter", TranslateText("Power Meter"));
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));

  // Flips the flag and reads it back for display: if GetSystemCorrectionOff was true it becomes
  // false and the panel shows "ON".
  BindRow(*pnFactoryOff, *pnFactoryOffValue, [this] {
    if (CalibratorModule != nullptr) {
      CalibratorModule->SetSystemCorrectionOff(!CalibratorModule->GetSystemCorrectionOff());
    }
    BringToFront();
    Repaint();
    RefreshValues();
  });
  BindRow(*pnTrigger, *pnTriggerValue, [this] { RunList("TTriggerListFrm"); });
  BindRow(*pnTriggerSource, *pnTriggerSourceValue, [this] { RunList("TTriggerSourceListFrm"); });
  BindRow(*pnClockSource, *pnClockSourceValue, [this] { RunList("TClockSourceListFrm"); });
  BindButton(*btDisplay, [this] {
    if (MainFrm == nullptr) return;
    RunFactoryDialog(*this, *MainFrm, "TDisplayFrm");
    // The look dialog can change the fonts and the metrics.
    RefreshValues();
    ArrangeControls();
  });
  BindButton(*btPreset, [this] {
    if (MainFrm != nullptr) MainFrm->Preset();
    RefreshValues();
  });
  BindButton(*btAbout, [this] {
    RunSubDialog([](QWidget* owner) -> ui::Form* { return new TAboutFrm(owner); }, MainOwner());
  });
  // Passes the main window's abort result, the program-exit outcome, instead of Ok.
  BindButton(*btExit, [this] { Close(TMainFrm::kAbortResult); });
  BindButton(*btExportUser, [this] { ExportCalibration(true); });
  BindButton(*btExportSystem, [this] { ExportCalibration(false); });
  BindButton(*btImportUser, [this] { ImportUserCalibration(); });
  BindButton(*btPowerMeter, [this] {
    if (MainFrm != nullptr) RunFactoryDialog(*this, *MainFrm, "TPowerMeterFrm");
  });
  BindButton(*btOk, [this] { OkAction(); });

  RefreshValues();
  ArrangeControls();
}

TSystem30Frm::~TSystem30Frm() { RemoveStatusHook(); }

void TSystem30Frm::RemoveStatusHook() {
  // Close and then the destructor both call this, so the flag makes the second call do nothing.
  if (!hooked_) return;
  hooked_ = false;
  if (MainFrm != nullptr) MainFrm->OnStatusChanged = nullptr;
}

void TSystem30Frm::StatusChanged(TFObject*) { RefreshValues(); }

void TSystem30Frm::OkAction() { Close(ui::mrOk); }

void TSystem30Frm::Close(int result) {
  RemoveStatusHook();
  CloseWith(result);
}

// Two extra rows hold the export/import and power meter buttons.
int TSystem30Frm::RowCount() const { return IsVorlaMode() ? 10 : 8; }

void TSystem30Frm::RefreshValues() {
  if (CalibratorModule != nullptr) {
    SetValueText(*pnFactoryOffValue, TranslateText(CalibratorModule->GetSystemCorrectionOff() ? "OFF" : "ON"));
  }
  if (ScannerModule != nullptr) {
    ShowWord(*pnTriggerValue, WordOf(kTriggerWords, ScannerModule->TriggerMode));
    ShowWord(*pnTriggerSourceValue, WordOf(kTriggerSourceWords, ScannerModule->TriggerSource));
    ShowWord(*pnClockSourceValue, WordOf(kClockSourceWords, ScannerModule->ClockSource));
  }
}

// Rows 2 to 5 hold the panels, rows 6 and 7 hold button pairs in half-width cells, and rows 8 and
// 9 are used only in VorlaMode. Ok takes the last row: 10 in VorlaMode, otherwise 8.
void TSystem30Frm::ArrangeControls() {
  const int rows = RowCount();
  ArrangeFrame(rows);
  const int w = Width();
  PlaceCaptionPanels(*pnFactoryOff, *pnFactoryOffValue, RowRect(2, w));
  PlaceCaptionPanels(*pnTrigger, *pnTriggerValue, RowRect(3, w));
  PlaceCaptionPanels(*pnTriggerSource, *pnTriggerSourceValue, RowRect(4, w));
  PlaceCaptionPanels(*pnClockSource, *pnClockSourceValue, RowRect(5, w));
  btDisplay->SetBoundsRect(CellRect(6, w, 1, 2));
  btPreset->SetBoundsRect(CellRect(6, w, 2, 2));
  btAbout->SetBoundsRect(CellRect(7, w, 1, 2));
  btExit->SetBoundsRect(CellRect(7, w, 2, 2));
  if (IsVorlaMode()) {
    btExportUser->SetBoundsRect(CellRect(8, w, 1, 2));
    btExportSystem->SetBoundsRect(CellRect(8, w, 2, 2));
    btImportUser->SetBoundsRect(CellRect(9, w, 1, 2));
    btPowerMeter->SetBoundsRect(CellRect(9, w, 2, 2));
  } else {
    for (TLbButton* b : {btExportUser, btExportSystem, btImportUser, btPowerMeter}) Omit(*b);
  }
  btOk->SetBoundsRect(RowRect(rows, w));
}

// The redraw and reread happen even without a main window, so the panels always match the current
// module values.
void TSystem30Frm::RunList(const char* dialogClass) {
  if (MainFrm != nullptr) RunFactoryDialog(*this, *MainFrm, dialogClass);
  BringToFront();
  Repaint();
  RefreshValues();
}

namespace {

// An export of a calibration without error terms would be a file that no import can take: it
// is not written, and the user learns why before choosing a name.
bool HasTermsOrSays(bool user) {
  // The user calibration comes as a pointer that can be null; the system calibration is taken by
  // address from a reference, so only its Terms can be missing.
  const TCalibr* calibration =
      user ? CalibratorModule->GetUserCalibr() : &CalibratorModule->GetSystemCalibr();
  if (calibration != nullptr && calibration->Terms != nullptr) return true;
  ui::MessageBox::Get().Show(user ? TranslateText("The active channel has no user calibration.")
                                  : TranslateText("There is no system calibration to export."));
  return false;
}

}  // namespace

void TSystem30Frm::ExportCalibration(bool user) {
  if (CalibratorModule == nullptr || MainFrm == nullptr) return;
  if (!HasTermsOrSays(user)) return;
  // "Low" only when the scanner exists and its 20 dB attenuator is set; otherwise "High".
  const std::string power = ScannerModule != nullptr && ScannerModule->Attenuator20dB ? "Low" : "High";
  // With ActiveViewIndex 2 the user section is "Channel2\Correction\11"; the system section is
  // fixed.
  const std::string section =
      user ? "Channel" + std::to_string(MainFrm->ActiveViewIndex) + "\\Correction\\11" : "System\\Correction\\11";
  const char* title = user ? "Export User Calibration" : "Export System Calibration";
  // The callback receives the path chosen in the browser and writes the calibration there.
  RunSaveFile(title, 10, ".cal", true, [user, &section, &power](const std::string& path) {
    if (CalibratorModule == nullptr) return;
    // Looked up again: the channel can have changed while the browser was open.
    if (!HasTermsOrSays(user)) return;
    // Passing HasTermsOrSays again makes this pointer non-null with terms.
    TCalibr* calibration = user ? CalibratorModule->GetUserCalibr() : &CalibratorModule->GetSystemCalibr();
    calibration->ExportToIni(path, section, power);
  });
}

// Checked before the browser opens, so the user learns of a missing calibration without picking a
// file first.
void TSystem30Frm::ImportUserCalibration() {
  if (CalibratorModule == nullptr) return;
  if (CalibratorModule->GetUserCalibr() == nullptr) {
    ui::MessageBox::Get().Show(TranslateText("The active channel has no user calibration."));
    return;
  }
  RunOpenFile("Import User Calibration", 10, [](const std::string& path) {
    // Looked up again inside the callback, because the active channel's calibration can differ by
    // the time a file is chosen.
    TCalibr* calibration = CalibratorModule != nullptr ? CalibratorModule->GetUserCalibr() : nullptr;
    if (calibration == nullptr) return;
    const TCalibrationForm::TResult result = calibration->ImportFromIni(path);
    // A failed import converts to false, and its reason is shown in the user's language.
    if (!result) ui::MessageBox::Get().Show(result.Reason.OnScreen());
  });
}
