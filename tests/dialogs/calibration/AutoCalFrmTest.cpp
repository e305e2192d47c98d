// The electronic module's dialog and its characterisation information in the running program
// (demonstration mode with the demonstration module attached): the switch-state row only in
// service mode, the orientation list, the closing when the module goes, the handler it hands
// back, and what the information dialog shows with and without the module.
#include "dialogs/calibration/AutoCalFrm.h"

#include "calibration/ECal.h"
#include "dialogs/calibration/CharInfoFrm.h"
#include "dialogs/calibration/ModuleProgramRig.h"
#include "model/EcalFlash.h"

namespace {

class ModuleRig : public ModuleProgramRig {
 protected:
  // Returns WaitFor's result rather than asserting, so each test can ASSERT on it and stop before
  // touching a module dialog that would not open.
  static bool Connected() {
    return WaitFor([] { return MainFrm->ECal != nullptr && MainFrm->ECal->IsConnected(); });
  }
  void Unplug() {
    module->Unplug();
    // Waits until the program itself reports the module gone, so whatever the caller checks next
    // sees the unplugged state and not a race with it.
    WaitFor([] { return !MainFrm->ECal->IsConnected(); });
  }
  // Opens the module's dialog from the calibration dialog's button; the calibration dialog is
  // cancelled afterwards. The result of the module's dialog goes to result.
  void FromCalibrationDialog(const std::function<void(TAutoCalFrm&)>& body, int* result = nullptr) {
    // Set only inside the nested handler; the check at the end fails the test if the module's
    // dialog never opened, instead of letting the body be skipped silently.
    bool ran = false;
    // Handlers are armed before the click that opens their dialog, and the module dialog's handler
    // is armed only once the calibration dialog is up, so each goes to the right form.
    OnNextDialog("TCalibrationFrm", [&](ui::Form& calibration) {
      OnNextDialog("TAutoCalFrm", [&](ui::Form& form) {
        ran = true;
        body(static_cast<TAutoCalFrm&>(form));
        // A body that left the dialog open would block the modal loop; Escape closes it, and the
        // result is read afterwards so it is the result the dialog closed with.
        if (form.ModalResult() == ui::mrNone) driver.Key(form, ui::vk::Escape);
        if (result != nullptr) *result = form.ModalResult();
      });
      // Returns only after the inner handler has run and the module's dialog has closed; the
      // calibration dialog is then cancelled so nothing it holds is applied.
      Press("btAutoCal", calibration);
      Press("btCancel", calibration);
    });
    ClickLeft(TLeftPanel::kCalibration);
    EXPECT_TRUE(ran);
  }

};

class EcalDialog : public ModuleRig {};

TEST_F(EcalDialog, SwitchStateRowOnlyInServiceMode) {
  // Each pass starts the program anew; with service on, EnableService is put first among the
  // switches.
  for (bool service : {false, true}) {
    std::vector<std::string> switches = {"DemoMode", "English"};
    if (service) switches.insert(switches.begin(), "EnableService");
    ASSERT_TRUE(RunProgram(switches, [&] {
      ASSERT_TRUE(Connected());
      FromCalibrationDialog([&](TAutoCalFrm& d) {
        // The dialog's height counts its rows: nine with the switch-state row, eight without.
        EXPECT_EQ(TTouchDialogFrm::FrameHeight(service ? 9 : 8), d.ClientHeight()) << service;
        EXPECT_EQ(service, d.pnSwitchState->Width() > 0) << service;
        EXPECT_FALSE(d.btConfidence->Enabled());
        EXPECT_EQ(" " + MainFrm->ECal->GetModelName() + " No" + MainFrm->ECal->GetSerial(),
                  d.pnCalModuleValue->Caption());
        if (service) {
          // PickRow arms the choice before the press opens the list; row 1 becomes switch state 1.
          PickRow(1);  // "Open All Ports"
          Press("pnSwitchStateValue", d);
          EXPECT_EQ(1, MainFrm->ECal->SwitchState);
          EXPECT_EQ(" Open All Ports", d.pnSwitchStateValue->Caption());
        }
      });
    })) << service;
    // Clears the run mode so the second pass starts from the switches it gives alone.
    ResetRunMode();
  }
}

TEST_F(EcalDialog, OrientationAndCharacterizationLists) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_TRUE(Connected());
    FromCalibrationDialog([&](TAutoCalFrm& d) {
      PickRow(2);  // "Port B"
      Press("pnOrientation", d);
      // Picking Port B turns automatic orientation off and maps port 0 to 1; picking AUTO later
      // turns it back on but leaves that map at 1.
      EXPECT_FALSE(MainFrm->ECal->AutoOrientation);
      EXPECT_EQ(1, MainFrm->ECal->GetPortMap(0));
      EXPECT_EQ(" Port B", d.pnOrientationValue->Caption());
      PickRow(0);  // "AUTO"
      Press("pnOrientationValue", d);
      EXPECT_TRUE(MainFrm->ECal->AutoOrientation);
      EXPECT_EQ(1, MainFrm->ECal->GetPortMap(0));
      EXPECT_EQ(" AUTO", d.pnOrientationValue->Caption());
      PickRow(1);  // "User 1"
      Press("pnCharacterization", d);
      EXPECT_EQ(1, MainFrm->ECal->Characterization);
      // The caption reads "User1" while the list row reads "User 1".
      EXPECT_EQ(" User1", d.pnCharacterizationValue->Caption());
      // The toggle is checked against the value before it, so the test holds whichever state the
      // module starts in.
      const bool thermal = MainFrm->ECal->ThermoCompensation;
      Press("pnTermocompensationValue", d);
      EXPECT_EQ(!thermal, MainFrm->ECal->ThermoCompensation);
    });
  }));
}

TEST_F(EcalDialog, UnpluggingClosesAsCancelAndHandsBackTheOpenersHandler) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_TRUE(Connected());
    int calls = 0;
    // Counts each call, so the test can tell whether its own handler or a dialog's is installed.
    MainFrm->OnActiveViewChanged = [&](TFObject*) { ++calls; };
    int result = -1;
    bool openerHandlerBack = false;
    OnNextDialog("TCalibrationFrm", [&](ui::Form& calibration) {
      OnNextDialog("TAutoCalFrm", [&](ui::Form& form) {
        Unplug();
        EXPECT_EQ(ui::mrCancel, form.ModalResult());
      });
      result = MainFrm->OpenDialog(calibration, "TAutoCalFrm", true);
      // The calibration dialog's own refresh is in force again.
      const int before = calls;
      MainFrm->OnActiveViewChanged(nullptr);
      // An unchanged count shows that the calibration dialog's handler, not the test's, was
      // restored when the module's dialog closed.
      openerHandlerBack = calls == before;
      Press("btCancel", calibration);
    });
    ClickLeft(TLeftPanel::kCalibration);
    EXPECT_EQ(ui::mrCancel, result);
    EXPECT_TRUE(openerHandlerBack);
    const int before = calls;
    MainFrm->OnActiveViewChanged(nullptr);
    EXPECT_EQ(before + 1, calls) << "the test's handler is back after both dialogs";
    // Made without a module, the dialog closes as soon as it runs.
    EXPECT_EQ(ui::mrCancel, MainFrm->OpenDialog(*MainFrm, "TAutoCalFrm", true));
    // No armed modal handler is left over to catch a later dialog.
    EXPECT_EQ(0u, driver.PendingModalActions());
  }));
}

class CharInfo : public ModuleRig {};

TEST_F(CharInfo, ShowsTheModuleAndItsDescriptor) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_TRUE(Connected());
    ecal::TDescriptor d;
    ASSERT_TRUE(MainFrm->ECal->ReadDescriptor(d));
    FromCalibrationDialog([&](TAutoCalFrm& autoCal) {
      // The information dialog is opened three times from one module dialog; each key must close
      // it as cancelled.
      for (int key : {int(ui::vk::Return), int(ui::vk::Escape), int(ui::vk::Cancel)}) {
        bool shown = false;
        OnNextDialog("TCharInfoFrm", [&](ui::Form& form) {
          shown = true;
          auto& info = static_cast<TCharInfoFrm&>(form);
          const int m = TTouchDialogFrm::Margin();
          const int f = TTouchDialogFrm::FieldHeight();
          const int h = TTouchForm::ButtonTextHeight("H");
          // Four margins, two fields and seventeen text rows high; two margins and two columns
          // twenty H's wide.
          EXPECT_EQ(4 * m + 2 * f + 17 * h, info.ClientHeight());
          EXPECT_EQ(2 * m + 2 * TTouchForm::ButtonTextWidth(std::string(20, 'H')), info.ClientWidth());
          EXPECT_EQ(MainFrm->ECal->GetModelName(), info.sgList->Cell(1, 0));
          EXPECT_EQ(MainFrm->ECal->GetSerial(), info.sgList->Cell(1, 1));
          EXPECT_EQ(std::to_string(d.Points), info.sgList->Cell(1, 8));
          EXPECT_EQ(d.Date + " " + d.Time, info.sgList->Cell(1, 5));
          EXPECT_EQ(TCharInfoFrm::ConnectorText(d.ConnectorA), info.sgList->Cell(1, 10));
          EXPECT_EQ(d.Operator, info.sgList->Cell(1, 16));
          // The header holds a doubled ampersand, which the grid draws as one.
          EXPECT_EQ("Data && Time", info.sgList->Cell(0, 5)) << "drawn with one '&'";
          driver.Key(form, key);
          EXPECT_EQ(ui::mrCancel, form.ModalResult()) << key;
        });
        Press("btCharInfo", autoCal);
        EXPECT_TRUE(shown) << key;
        EXPECT_TRUE(autoCal.Visible());
      }
    });
  }));
}

TEST_F(CharInfo, ConnectorCodesOutsideTheTableShowNothing) {
  // Code 12 is the module's own connector name; codes outside the table, including 16-bit
  // extremes, give an empty text.
  EXPECT_EQ(TECal::GetConnectorName(12), TCharInfoFrm::ConnectorText(12));
  EXPECT_EQ("APC-7", TCharInfoFrm::ConnectorText(12));
  for (int code : {-1, 13, 32767, -32768}) EXPECT_EQ("", TCharInfoFrm::ConnectorText(code)) << code;
}

TEST_F(CharInfo, UnpluggedShowsTheClearedDescriptor) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_TRUE(Connected());
    Unplug();
    // Built directly rather than opened, so its grid shows the cleared descriptor: eight zeros for
    // the serial, 0 points, empty texts.
    TCharInfoFrm info(MainFrm);
    EXPECT_EQ("", info.sgList->Cell(1, 0));
    EXPECT_EQ("00000000", info.sgList->Cell(1, 1));
    EXPECT_EQ("0", info.sgList->Cell(1, 8));
    EXPECT_EQ("", info.sgList->Cell(1, 10));
    EXPECT_EQ("", info.sgList->Cell(1, 11));
    EXPECT_EQ("", info.sgList->Cell(1, 16));
  }));
}

}  // namespace
