/*
 * Implements the Files dialog and a pre-check of Touchstone files. The rows toggle autosave and
 * the Touchstone type, or open list dialogs for the save type, format and recall target. Each
 * button opens a file chooser through RunSaveFile or RunOpenFile and hands the chosen path to the
 * main window, the calibrator module, the active channel or the active view's traces. These
 * globals are read anew at each use, and a null one makes the step do nothing. TouchstoneRefusal
 * loads a file into a scratch network, so that a recall can refuse it before anything is cleared.
 */
#include "dialogs/files/SaveRecallFrm.h"

#include <filesystem>

#include "calibration/CalibratorModule.h"
#include "dialogs/files/ShellDialogs.h"
#include "display/RangeView.h"
#include "instrument/ScannerModule.h"
#include "model/FileReadContract.h"
#include "model/FixtParam.h"
#include "model/Range.h"
#include "model/Services.h"
#include "model/TouchstoneFile.h"
#include "shell/MainFrm.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/MemoryList.h"
#include "traces/MemoryTrace.h"
#include "traces/TraceCodes.h"
#include "ui/MessageBox.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

namespace {

// Indexed by the main window's TouchFormat and TouchstoneRecallTo. RecallTouchstone uses the same
// 0 to 2 order for its targets.
const char* const kFormatWords[] = {"Real-Imaginary", "Magnitude-Angle", "dB-Angle"};
const char* const kRecallToWords[] = {"Active Memory", "All Traces Memory", "S-Parameters"};

TMeasureList* ActiveTraces() {
  // Null when there is no main window, no active view, or the view has no traces.
  TRangeView* view = MainFrm != nullptr ? MainFrm->GetActiveView() : nullptr;
  return view != nullptr ? view->GetTraces() : nullptr;
}

// The refusal of a Touchstone file the load found nothing in, worded as every reader's.
std::string NoDataText(const std::string& path) {
  // The refusal is built through TFileReadContract with the Network kind, so it reads like the
  // other file refusals.
  return TFileReadContract::RefusalReason(TReadKind::Network, path, ReasonWith("it holds no usable data", {})).OnScreen();
}

void ShowNoData(const std::string& path) { ui::MessageBox::Get().Show(NoDataText(path)); }

}  // namespace

std::string TouchstoneRefusal(const std::string& path) {
  // The file is loaded into a local TFixtParam that is thrown away; only the reason leaves this
  // function.
  TFixtParam network;
  network.LoadByExtension(path);
  const TReason refusal = NetworkLoadRefusal(network, path);
  // A refusal from the load is returned as its screen text. A load that raised none but holds no
  // data gets the no-data text instead.
  if (!refusal.empty() || network.HoldsData()) return refusal.OnScreen();
  return NoDataText(path);
}

TSaveRecallFrm::TSaveRecallFrm(QWidget* owner) : TTouchDialogFrm(owner, "Files") {
  SetName("SaveRecallFrm");
  SetKeyHandler(true);
  SetEscapeCloses(true);
  SetRefocusOwner(true);

  pnAutosave = MakeCaptionPanel("pnAutosave", "Autosave");
  pnAutosaveValue = MakeValuePanel("pnAutosaveValue");
  pnSaveType = MakeCaptionPanel("pnSaveType", "Save Type");
  pnSaveTypeValue = MakeValuePanel("pnSaveTypeValue");
  btSaveState = MakeButton(this, "btSaveState", TranslateText("Save State"));
  btRecallState = MakeButton(this, "btRecallState", TranslateText("Recall State"));
  btSaveCalibration = MakeButton(this, "btSaveCalibration", TranslateText("Save Calibration"));
  btRecallCalibration = MakeButton(this, "btRecallCalibration", TranslateText("Recall Calibration"));
  pnFormat = MakeCaptionPanel("pnFormat", "Touchstone Format");
  pnFormatValue = MakeValuePanel("pnFormatValue");
  pnType = MakeCaptionPanel("pnType", "Type");
  pnTypeValue = MakeValuePanel("pnTypeValue");
  pnRecallTo = MakeCaptionPanel("pnRecallTo", "Recall To");
  pnRecallToValue = MakeValuePanel("pnRecallToValue");
  btSaveTouchstone = MakeButton(this, "btSaveTouchstone", TranslateText("Save Touchstone"));
  btRecallTouchstone = MakeButton(this, "btRecallTouchstone", TranslateText("Recall Touchstone"));
  btSaveData = MakeButton(this, "btSaveData", TranslateText("Save Trace Data"));
  btOk = MakeButton(this, "btOk", TranslateText("Ok"));

  BindRow(*pnAutosave, *pnAutosaveValue, [this] {
    // Autosave is set to the opposite of AutosaveEnabled through SetAutosave. The values are
    // refreshed even without a main window.
    if (MainFrm != nullptr) MainFrm->SetAutosave(!MainFrm->AutosaveEnabled);
    RefreshValues();
  });
  // The list rows go through RunList, which shows the chosen word once the list closes.
  BindRow(*pnSaveType, *pnSaveTypeValue, [this] { RunList("TSaveTypeListFrm"); });
  BindRow(*pnFormat, *pnFormatValue, [this] { RunList("TTouchStoneListFrm"); });
  BindRow(*pnType, *pnTypeValue, [this] {
    // Type flips between 0 and 1. Any non-zero TouchType becomes 0.
    if (MainFrm != nullptr) MainFrm->SetTouchType(MainFrm->TouchType == 0 ? 1 : 0);
    RefreshValues();
  });
  BindRow(*pnRecallTo, *pnRecallToValue, [this] { RunList("TLoadTouchstoneToFrm"); });
  BindButton(*btSaveState, [this] { SaveState(); });
  BindButton(*btRecallState, [this] { RecallState(); });
  BindButton(*btSaveCalibration, [this] { SaveCalibration(); });
  BindButton(*btRecallCalibration, [this] { RecallCalibration(); });
  BindButton(*btSaveTouchstone, [this] { SaveTouchstone(); });
  BindButton(*btRecallTouchstone, [this] { RecallTouchstone(); });
  BindButton(*btSaveData, [this] { SaveTraceData(); });
  BindButton(*btOk, [this] { OkAction(); });

  RefreshValues();
  ArrangeControls();
}

void TSaveRecallFrm::RefreshValues() {
  if (MainFrm == nullptr) return;
  // ShowWord leaves a panel untouched when the word it receives is empty.
  ShowWord(*pnFormatValue, WordOf(kFormatWords, MainFrm->TouchFormat));
  ShowWord(*pnSaveTypeValue, WordOf(kSaveTypeWords, MainFrm->SaveType));
  SetValueText(*pnAutosaveValue, TranslateText(MainFrm->AutosaveEnabled ? "ON" : "OFF"));
  // Any non-zero TouchType shows as S2P, but SaveTouchstone treats only exactly 1 as two-port.
  SetValueText(*pnTypeValue, MainFrm->TouchType != 0 ? "S2P" : "S1P");
  ShowWord(*pnRecallToValue, WordOf(kRecallToWords, MainFrm->TouchstoneRecallTo));
}

void TSaveRecallFrm::ArrangeControls() {
  // Nine rows. Rows 4, 5, 7, 8 and 9 each hold two controls, given as the first and second of two
  // cells.
  ArrangeFrame(9);
  const int w = Width();
  PlaceCaptionPanels(*pnAutosave, *pnAutosaveValue, RowRect(2, w));
  PlaceCaptionPanels(*pnSaveType, *pnSaveTypeValue, RowRect(3, w));
  btSaveState->SetBoundsRect(CellRect(4, w, 1, 2));
  btRecallState->SetBoundsRect(CellRect(4, w, 2, 2));
  btSaveCalibration->SetBoundsRect(CellRect(5, w, 1, 2));
  btRecallCalibration->SetBoundsRect(CellRect(5, w, 2, 2));
  PlaceCaptionPanels(*pnFormat, *pnFormatValue, RowRect(6, w));
  PlaceCaptionPanels(*pnType, *pnTypeValue, CellRect(7, w, 1, 2));
  PlaceCaptionPanels(*pnRecallTo, *pnRecallToValue, CellRect(7, w, 2, 2));
  btSaveTouchstone->SetBoundsRect(CellRect(8, w, 1, 2));
  btRecallTouchstone->SetBoundsRect(CellRect(8, w, 2, 2));
  btSaveData->SetBoundsRect(CellRect(9, w, 1, 2));
  btOk->SetBoundsRect(CellRect(9, w, 2, 2));
}

void TSaveRecallFrm::RunList(const char* dialogClass) {
  // This dialog is both the sub-dialog runner and the owner of the list.
  RunFactoryDialog(*this, *this, dialogClass);
  RefreshValues();
}

bool TSaveRecallFrm::IsAutosaveFile(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path written(path);
  // An exact match of the file name with kAutosaveName is reserved even if no such file exists
  // yet.
  if (written.filename() == TMainFrm::kAutosaveName) return true;
  // A folder that ignores letter case makes another spelling the same file.
  std::error_code ec;
  // With the error_code overload, equivalent returns false when either file is missing. For
  // example, "autosave.cfg" counts only if a differently spelled autosave file already exists in
  // that folder and the file system treats the two names as the same file.
  return fs::equivalent(written, written.parent_path() / TMainFrm::kAutosaveName, ec);
}

void TSaveRecallFrm::SaveState() {
  // The typed name in any letter case is reserved, and so is every name that, once the extension
  // is added, writes the autosave file itself as the file system sees it.
  const auto reserved = [](const std::string& part, const std::string& path) {
    // A name that passes both tests goes through the usual overwrite question. A reserved one asks
    // its own question: Yes writes at once, and any other answer sends the user back to choose a
    // name.
    if (part != kReservedName && !IsAutosaveFile(path)) return TNameCheck::AskAsUsual;
    const int answer = ui::MessageBox::Get().Ask(
        "Name \"Autosave.cfg\" is reserved. It is needed for \"AutoSave\" programm feature.\n\rSave anyway?", "",
        ui::MessageBox::Buttons::YesNo);
    return answer == ui::mrYes ? TNameCheck::WriteNow : TNameCheck::ChooseAgain;
  };
  RunSaveFile(
      "Save State", 2, ".cfg", true,
      [](const std::string& path) {
        if (MainFrm != nullptr) MainFrm->SaveState(path);
      },
      reserved);
}

void TSaveRecallFrm::RecallState() {
  // The values are refreshed before the rethrow, so they match the main window even when loading
  // throws; the exception still reaches the caller.
  try {
    RunOpenFile("Recall State", 2, [](const std::string& path) {
      if (MainFrm != nullptr) MainFrm->LoadStateFile(path);
    });
  } catch (...) {
    // A state that did not load changed nothing, but the values are shown afresh either way.
    RefreshValues();
    throw;
  }
  RefreshValues();
}

void TSaveRecallFrm::SaveCalibration() {
  RunSaveFile("Save Calibration", 10, ".cal", false, [](const std::string& path) {
    if (CalibratorModule != nullptr) CalibratorModule->SaveUserCalibration(path);
  });
}

void TSaveRecallFrm::RecallCalibration() {
  try {
    RunOpenFile("Recall Calibration", 10, [](const std::string& path) {
      if (CalibratorModule == nullptr) return;
      const TCalibrationForm::TResult result = CalibratorModule->LoadUserCalibration(path);
      // Only the LoadedWithoutExtension status shows its reason here; other statuses add no
      // message from this dialog.
      if (result.Status == TCalibrationForm::TStatus::LoadedWithoutExtension) {
        ui::MessageBox::Get().Show(result.Reason.OnScreen());
      }
    });
  } catch (...) {
    RefreshValues();
    throw;
  }
  RefreshValues();
}

void TSaveRecallFrm::SaveTouchstone() {
  if (MainFrm == nullptr) return;
  // Two-port only when TouchType is exactly 1. That picks the .s2p extension and its chooser
  // argument; anything else writes .s1p.
  const bool twoPort = MainFrm->TouchType == 1;
  RunSaveFile("Save Touchstone", twoPort ? 4 : 0, twoPort ? ".s2p" : ".s1p", false, [](const std::string& path) {
    TRange* channel = MainFrm != nullptr ? MainFrm->GetActiveChannel() : nullptr;
    // Type, format and port are read when the file is written, not when the button was pressed.
    if (channel != nullptr) channel->SaveTouchstone(path, MainFrm->TouchType, MainFrm->TouchFormat, MainFrm->SPort);
  });
}

void TSaveRecallFrm::RecallTouchstone() {
  if (MainFrm == nullptr) return;
  RunOpenFile("Recall Touchstone", MainFrm->TouchType == 1 ? 4 : 0, [](const std::string& path) {
    if (MainFrm == nullptr) return;
    const int target = MainFrm->TouchstoneRecallTo;
    // With a target outside 0 to 2, the file is not even read.
    if (target < 0 || target > 2) return;
    // A file without a usable network would leave every memory cleared, or a sweep stopped,
    // for nothing: it is looked at before anything changes.
    const std::string refusal = TouchstoneRefusal(path);
    if (!refusal.empty()) {
      ui::MessageBox::Get().Show(refusal);
      return;
    }
    TRangeView* view = MainFrm->GetActiveView();
    if (view == nullptr) return;
    if (target == 2) {
      // Loading into the channel's S-parameters first sets the scanner trigger to Hold. A failed
      // load still leaves it at Hold and shows the no-data text.
      if (ScannerModule != nullptr) ScannerModule->SetTriggerMode(TScannerModule::Hold);
      TRange* channel = view->GetRange();
      if (channel == nullptr || !channel->LoadTouchstoneData(path)) ShowNoData(path);
      view->RequestRedraw();
      return;
    }
    TMeasureList* traces = view->GetTraces();
    if (traces == nullptr) return;
    std::vector<TMeasurement*> targets;
    // Target 0 takes only the active trace and target 1 every trace in the list. Null entries are
    // skipped.
    if (target == 0) {
      if (TMeasurement* active = traces->GetActive()) targets.push_back(active);
    } else {
      for (int i = 0; i < traces->GetCount(); ++i) {
        if (TMeasurement* trace = traces->GetMeasurement(i)) targets.push_back(trace);
      }
    }
    bool failed = false;
    std::string without;  // the parameters the file gives no values for, each named once
    for (TMeasurement* trace : targets) {
      // Such a trace keeps the memory it has: the file would leave nothing in its place.
      if (!TMemoryTrace::HoldsFileValues(trace->MeasMode)) {
        const std::string name = tracecodes::MeasModeName(trace->MeasMode);
        // The list and the name are wrapped in commas so that a whole name is matched. For
        // example, with an empty list, ",," does not contain ",S21,", so the list becomes "S21"; a
        // second S21 trace then finds ",S21," and is skipped.
        if (("," + without + ",").find("," + name + ",") == std::string::npos) without += without.empty() ? name : ", " + name;
        continue;
      }
      // The memory is cleared before the load, so a failed load leaves it empty and sets failed.
      trace->Memories->Clear();
      if (!trace->Memories->LoadFromTouchstone(path)) failed = true;
    }
    if (!without.empty()) {
      // One message names the skipped parameters. At most one no-data message follows, however
      // many loads failed.
      ui::MessageBox::Get().Show(TranslateFormat("%1 holds S11 values only: no memory recalled for the %2 trace", {path, without}));
    }
    if (failed) ShowNoData(path);
    view->RequestRedraw();
  });
}

void TSaveRecallFrm::SaveTraceData() {
  RunSaveFile("Save Data", 1, ".csv", false, [](const std::string& path) {
    // The CSV holds the trace that is active when the file is written.
    TMeasureList* traces = ActiveTraces();
    TMeasurement* trace = traces != nullptr ? traces->GetActive() : nullptr;
    if (trace != nullptr) trace->SaveCsvFile(path);
  });
}
