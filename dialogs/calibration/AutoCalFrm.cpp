/*
 * Builds and runs the electronic calibration module's dialog. Its rows show the module's model and
 * serial, characterisation, orientation and thermal compensation, plus switch state in service
 * mode only; each row opens a pick list or toggles a setting on the module. Every module access
 * goes through Module(), which is null once the main window is gone, so each handler fetches it
 * again after any sub-dialog. UpdateControls rewrites the rows. In a modal run it closes the
 * dialog as Cancel when the module is missing or disconnected; it runs on each view change, on
 * show and after each handler. Calibrate starts a run whose callback closes the dialog as Ok, and
 * closing any other way cancels a run this dialog started.
 */
#include "dialogs/calibration/AutoCalFrm.h"

#include <QPointer>

#include "base/TranslationKey.h"
#include "calibration/ECal.h"
#include "dialogs/calibration/CalibrationFrm.h"
#include "dialogs/channel/ChannelDialogs.h"
#include "dialogs/files/ShellDialogs.h"
#include "dialogs/picklists/PickLists.h"
#include "model/RunMode.h"
#include "model/Services.h"
#include "shell/MainFrm.h"
#include "ui/Keys.h"
#include "ui/Panel.h"
#include "widgets/DialogSkin.h"
#include "widgets/LbButton.h"

namespace {

// Names for the module's SwitchState, picked through WordOf and translated for the switch state
// row.
const char* const kStateNames[] = {"Short All Ports",  "Open All Ports",   "Load All Ports",
                                   "Thru A-B",         "Short All Load A", "Short All Load B",
                                   "Attenuator A-B",   "Load 2 All Ports", "Open 2 All Ports"};

TECal* Module() { return LiveMainFrm() != nullptr ? MainFrm->ECal : nullptr; }

bool ServiceMode() { return IsServiceEnabled(); }

}  // namespace

TAutoCalFrm::TAutoCalFrm(QWidget* owner, bool system)
    : TTouchDialogFrm(owner, TranslationKey("Autocalibration")), System(system) {
  SetName("AutoCalFrm");
  // The main window's active-view change drives every refresh while the dialog exists; the
  // destructor and CloseAs give the hook back.
  ViewHook.Install(TDialogHook::ActiveViewChanged(), [this] { UpdateControls(); });

  pnCalModule = MakeCaptionPanel("pnCalModule", TranslationKey("AutoCal Module"));
  pnCalModuleValue = MakeValuePanel("pnCalModuleValue");
  pnCharacterization = MakeCaptionPanel("pnCharacterization", TranslationKey("Characterization"));
  pnCharacterizationValue = MakeValuePanel("pnCharacterizationValue");
  pnOrientation = MakeCaptionPanel("pnOrientation", TranslationKey("Orientation"));
  pnOrientationValue = MakeValuePanel("pnOrientationValue");
  pnTermocompensation = MakeCaptionPanel("pnTermocompensation", TranslationKey("Termocompensation"));
  pnTermocompensationValue = MakeValuePanel("pnTermocompensationValue");
  pnSwitchState = MakeCaptionPanel("pnSwitchState", TranslationKey("Switch State"));
  pnSwitchStateValue = MakeValuePanel("pnSwitchStateValue");
  btConfidence = MakeButton(this, "btConfidence", TranslateText("Confidence Check"));
  btCharInfo = MakeButton(this, "btCharInfo", TranslateText("Characterization Info"));
  btCancel = MakeButton(this, "btCancel", TranslateText("Cancel"));
  btAutoCal = MakeButton(this, "btAutoCal", TranslateText("Calibrate"));
  btConfidence->SetEnabled(false);

  // The module row only shows information; pressing it does nothing.
  BindRow(*pnCalModule, *pnCalModuleValue, [] {});
  BindRow(*pnCharacterization, *pnCharacterizationValue, [this] { pnCharacterizationMouseDown(); });
  BindRow(*pnOrientation, *pnOrientationValue, [this] { pnOrientationMouseDown(); });
  // Without a module the switch reads as off and a toggle is dropped.
  BindSwitchRow(
      *pnTermocompensation, *pnTermocompensationValue,
      [] { return Module() != nullptr && Module()->ThermoCompensation; },
      [](bool on) {
        if (TECal* m = Module()) m->SetThermoCompensation(on);
      });
  BindRow(*pnSwitchState, *pnSwitchStateValue, [this] { pnSwitchStateMouseDown(); });
  BindButton(*btCharInfo, [this] { btCharInfoMouseDown(); });
  BindButton(*btCancel, [this] { btCancelMouseDown(); });
  BindButton(*btAutoCal, [this] { btAutoCalMouseDown(); });
  // Escape and Cancel are consumed (key set to 0) and act as the Cancel button, which also cancels
  // a run this dialog started.
  OnKeyDown = [this](ui::Control&, int& key, ui::ShiftState) {
    if (key == ui::vk::Escape || key == ui::vk::Cancel) {
      key = 0;
      btCancelMouseDown();
    }
  };

  // A missing module here only leaves the value rows blank, because UpdateControls returns early.
  ArrangeControls();
  UpdateControls();
}

TAutoCalFrm::~TAutoCalFrm() {
  // Restoring the hook and cancelling an unfinished run here covers a dialog destroyed without
  // going through CloseAs.
  ViewHook.Restore();
  CancelOwnRun();
}

void TAutoCalFrm::ArrangeControls() {
  const bool service = ServiceMode();
  // Service mode adds the switch state row. Traced through the rows below, the placed rows run
  // from 2 to 8 without service mode and from 2 to 9 with it, one more than the count passed here.
  ArrangeFrame(service ? 9 : 8);
  const int w = Width();
  int row = 2;
  PlaceCaptionPanels(*pnCalModule, *pnCalModuleValue, GetButtonGridRect(row++, w, 1, 1, 0));
  PlaceCaptionPanels(*pnCharacterization, *pnCharacterizationValue, GetButtonGridRect(row++, w, 1, 1, 0));
  PlaceCaptionPanels(*pnOrientation, *pnOrientationValue, GetButtonGridRect(row++, w, 1, 1, 0));
  PlaceCaptionPanels(*pnTermocompensation, *pnTermocompensationValue, GetButtonGridRect(row++, w, 1, 1, 0));
  if (service) {
    PlaceCaptionPanels(*pnSwitchState, *pnSwitchStateValue, GetButtonGridRect(row++, w, 1, 1, 0));
  } else {
    // Left out of the layout and hidden, so outside service mode the row takes no grid place and
    // does not show.
    Omit(*pnSwitchState);
    Omit(*pnSwitchStateValue);
    pnSwitchState->SetVisible(false);
    pnSwitchStateValue->SetVisible(false);
  }
  btConfidence->SetBoundsRect(GetButtonGridRect(row++, w, 1, 1, 0));
  btCharInfo->SetBoundsRect(GetButtonGridRect(row++, w, 1, 1, 0));
  // Cancel and Calibrate share the last row, as its first and second half.
  btCancel->SetBoundsRect(GetButtonGridRect(row, w, 1, 2, 0));
  btAutoCal->SetBoundsRect(GetButtonGridRect(row, w, 2, 2, 0));
}

void TAutoCalFrm::showEvent(QShowEvent* event) {
  TTouchDialogFrm::showEvent(event);
  // A dialog made without a module closes as soon as its modal run starts.
  UpdateControls();
}

void TAutoCalFrm::UpdateControls() {
  TECal* module = Module();
  // Only a modal dialog closes here; a refresh outside a modal run that finds no module just
  // returns below.
  if ((module == nullptr || !module->IsConnected()) && IsModal()) CloseAs(ui::mrCancel);
  if (module == nullptr) return;
  // Model name, then " No", then the serial: a model M with serial 123 reads "M No123".
  SetValueText(*pnCalModuleValue, module->GetModelName() + " No" + module->GetSerial());
  SetValueText(*pnCharacterizationValue, TECal::GetCharacterizationName(module->Characterization));
  std::string orientation;
  if (module->AutoOrientation) {
    orientation = TranslateText("AUTO");
  } else {
    // With automatic orientation off, a GetPortMap(0) of 0 shows Port A, 1 shows Port B, and any
    // other value shows an empty text.
    const int port = module->GetPortMap(0);
    orientation = port == 0 ? TranslateText("Port A") : port == 1 ? TranslateText("Port B") : std::string();
  }
  SetValueText(*pnOrientationValue, orientation);
  SetValueText(*pnTermocompensationValue, OnOffWord(module->ThermoCompensation));
  SetValueText(*pnSwitchStateValue, TranslateText(WordOf(kStateNames, module->SwitchState)));
}

void TAutoCalFrm::CancelOwnRun() {
  if (!RunUnderWay) return;
  // Cleared before CancelRun, so a second call, such as the destructor after CloseAs, does
  // nothing.
  RunUnderWay = false;
  if (TECal* m = Module()) m->CancelRun();
}

void TAutoCalFrm::CloseAs(int result) {
  // A run this dialog started ends with it: what it changed goes back.
  CancelOwnRun();
  ViewHook.Restore();
  CloseWith(result);
}

void TAutoCalFrm::pnCharacterizationMouseDown() {
  if (Module() == nullptr) return;
  // The pick list edits a local copy. The module takes it only on Ok, and only if the module still
  // exists after the sub-dialog.
  int characterization = Module()->Characterization;
  ui::Form& owner = *MainFrm;
  const int result = RunSubDialog([&owner, &characterization] { return RunCharTypeList(owner, characterization); });
  if (result == ui::mrOk) {
    if (TECal* m = Module()) m->SetCharacterization(characterization);
  }
  UpdateControls();
}

void TAutoCalFrm::pnOrientationMouseDown() {
  TECal* module = Module();
  if (module == nullptr) return;
  // List index from the module state: 0 for automatic, 1 for GetPortMap(0) == 0, 2 otherwise. For
  // example, automatic off with port map 1 preselects 2.
  int choice = module->AutoOrientation ? 0 : module->GetPortMap(0) == 0 ? 1 : 2;
  ui::Form& owner = *MainFrm;
  const int result = RunSubDialog([&owner, &choice] { return RunOrientList(owner, choice); });
  if (result == ui::mrOk) {
    if (TECal* m = Module()) {
      if (choice == 0) {
        m->SetAutoOrientation(true);
      } else if (choice == 1 || choice == 2) {
        m->SetAutoOrientation(false);
        // Choices 1 and 2 set port map 0 to ports 0 and 1; any choice outside 0..2 changes
        // nothing.
        m->SetPortMap(0, choice - 1);
      }
    }
  }
  UpdateControls();
}

void TAutoCalFrm::pnSwitchStateMouseDown() {
  TECal* module = Module();
  // Needs service mode, the only mode that shows this row, and a connected module. Connection is
  // checked again after the list, since the module may be unplugged while the list is open.
  if (module == nullptr || !module->IsConnected() || !ServiceMode()) return;
  int state = module->SwitchState;
  ui::Form& owner = *MainFrm;
  const int result = RunSubDialog([&owner, &state] { return RunStateList(owner, state); });
  if (result == ui::mrOk) {
    if (TECal* m = Module(); m != nullptr && m->IsConnected()) m->SetState(state);
  }
  UpdateControls();
}

void TAutoCalFrm::btCharInfoMouseDown() {
  if (LiveMainFrm() == nullptr) return;
  // Opens the characterisation information dialog by its registered name, over the main window.
  RunFactoryDialog(*this, *MainFrm, "TCharInfoFrm");
  UpdateControls();
}

void TAutoCalFrm::btCancelMouseDown() { CloseAs(ui::mrCancel); }

void TAutoCalFrm::btAutoCalMouseDown() {
  TECal* module = Module();
  // A press while the module is already running is ignored.
  if (module == nullptr || module->IsRunning()) return;
  // The run goes on from posted steps while the module settles; the dialog may be gone by its
  // end.
  QPointer<TAutoCalFrm> self(this);
  // Set before RunAutoCal, so a callback that arrives during the call still ends with the flag
  // cleared.
  RunUnderWay = true;
  // System, fixed at construction, picks whether the run targets the system or the user
  // calibration.
  module->RunAutoCal(System, [self](bool done) {
    if (!self) return;
    self->RunUnderWay = false;
    // A run that ends without calibrating leaves the dialog open; only a finished calibration
    // closes it as Ok.
    if (done) self->CloseAs(ui::mrOk);
  });
}
