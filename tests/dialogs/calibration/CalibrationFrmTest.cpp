// The user calibration dialog in the running program (demonstration mode), opened by its soft
// key: the method Apply chooses from the measured standards, a measurement that turns its
// square light green, Escape and Enter, the correction switch, and the two hooks it holds,
// which every way out hands back to whoever had them before.
#include "dialogs/calibration/CalibrationFrm.h"

#include <memory>

#include "calibration/CalKitsModule.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "calibration/ECal.h"
#include "dialogs/calibration/CalDialogRig.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "dialogs/calibration/SweepWait.h"
#include "instrument/EmulatedEcal.h"
#include "instrument/EmulatorBackend.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/IDeviceModel.h"
#include "model/Services.h"
#include "platform/UsbBackend.h"

namespace {

// Adds nothing to CalDialogRig, so these tests share its helpers: RunProgram, OnNextDialog,
// Measure, the hook sentinels and Reflection.
class CalDialogRules : public CalDialogRig {};

TEST_F(CalDialogRules, ApplyMethodFollowsTheMeasuredStandards) {
  struct Case {
    bool open, shrt, load;
    int method;
  };
  // The table's rule: all three standards give cmF1; otherwise any Open gives cmRO (with Load,
  // with Short, or alone); Short without Open gives cmRS; Load alone or nothing gives cmNone.
  const Case cases[] = {
      {false, false, false, cmNone}, {false, false, true, cmNone}, {true, false, true, cmRO},
      {false, true, true, cmRS},     {true, true, true, cmF1},     {true, true, false, cmRO},
      {true, false, false, cmRO},    {false, true, false, cmRS},
  };
  for (int slot : {0, 1}) {
    for (const Case& c : cases) {
      // A fresh calibration for each case, so no selection from an earlier row or slot carries
      // over.
      TCalibr calibration;
      calibration.SetStandardSelected(ckOpen, slot, c.open);
      calibration.SetStandardSelected(ckShort, slot, c.shrt);
      calibration.SetStandardSelected(ckLoad, slot, c.load);
      // The streamed flags and slot name the failing row, for example 101 0 for Open and Load in
      // slot 0.
      EXPECT_EQ(c.method, TCalibrationFrm::ApplyMethod(calibration, slot)) << c.open << c.shrt << c.load << slot;
      // Standards of the other slot never count.
      EXPECT_EQ(cmNone, TCalibrationFrm::ApplyMethod(calibration, 1 - slot));
    }
  }
}

TEST_F(CalDialogRules, OpenAndLoadMeasuredThenEnterAppliesRO) {
  ui::Rect openSquare;
  ui::Rect openButton;
  int height = 0;
  int expected = 0;
  int side = 0;
  int field = 0;
  // Layout values are copied out to the locals above and checked after the program has ended, at
  // the foot of the test.
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_TRUE(WaitForSweep());
    // Installed before the soft key opens the dialog, so SentinelsBack below can tell whether the
    // dialog handed both hooks back.
    InstallSentinels();
    // Queued here and run once the soft key press below opens the dialog.
    OnNextDialog("TCalibrationFrm", [&](ui::Form& form) {
      auto& dialog = static_cast<TCalibrationFrm&>(form);
      height = dialog.ClientHeight();
      expected = TTouchDialogFrm::FrameHeight(9);
      side = TTouchForm::ButtonTextHeight("H");
      field = TTouchDialogFrm::FieldHeight();
      openSquare = dialog.pnOpen->BoundsRect();
      openButton = dialog.btOpen->BoundsRect();
      EXPECT_EQ(TCalibrationFrm::kNotMeasuredColor, dialog.pnOpen->Color());
      // Measuring hides the dialog for the sweep; it must come back, and only the Open square
      // turns green.
      Measure("btOpen", form);
      EXPECT_TRUE(dialog.Visible()) << "shown again after the measurement";
      EXPECT_EQ(TCalibrationFrm::kMeasuredColor, dialog.pnOpen->Color());
      EXPECT_EQ(TCalibrationFrm::kNotMeasuredColor, dialog.pnShort->Color());
      Measure("btLoad", form);
      EXPECT_EQ(TCalibrationFrm::kMeasuredColor, dialog.pnLoad->Color());
      // Enter applies and closes; Open plus Load gives cmRO, as in the table.
      driver.Key(form, ui::vk::Return);
    });
    ClickLeft(TLeftPanel::kCalibration);
    TCalibr* calibration = CalibratorModule->GetUserCalibr();
    ASSERT_NE(nullptr, calibration);
    EXPECT_EQ(cmRO, calibration->GetPortMethod(Reflection()));
    EXPECT_NE(nullptr, calibration->Terms);
    EXPECT_TRUE(SentinelsBack());
  }));
  EXPECT_EQ(expected, height);
  EXPECT_GT(side, 0);
  EXPECT_EQ(side, openSquare.Width());
  EXPECT_EQ(side, openSquare.Height());
  // The square is centred in the field's height: with a field of 40 and a side of 20 its right
  // edge sits 10 inside the button's right edge.
  EXPECT_EQ(openButton.Right - (field - side) / 2, openSquare.Right);
}

TEST_F(CalDialogRules, LoadAloneAppliesNothingAndEscapeClears) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_TRUE(WaitForSweep());
    InstallSentinels();
    // Load alone: Apply closes with Ok and computes nothing.
    int result = -1;
    OnNextDialog("TCalibrationFrm", [&](ui::Form& form) {
      Measure("btLoad", form);
      Press("btApply", form);
    });
    ClickLeft(TLeftPanel::kCalibration);
    // The calibration is the same object across both parts of this test, so the loop below sees
    // what Apply left in it.
    TCalibr* calibration = CalibratorModule->GetUserCalibr();
    ASSERT_NE(nullptr, calibration);
    EXPECT_EQ(cmNone, calibration->GetPortMethod(Reflection()));
    // Apply with Load alone solves nothing, but the Load stays selected; the loop's first pass
    // relies on that.
    EXPECT_TRUE(calibration->IsStandardSelected(ckLoad, Reflection()));
    EXPECT_TRUE(SentinelsBack());
    // Escape, and the cancel key, clear what was measured.
    for (int key : {int(ui::vk::Escape), int(ui::vk::Cancel)}) {
      OnNextDialog("TCalibrationFrm", [&](ui::Form& form) {
        auto& dialog = static_cast<TCalibrationFrm&>(form);
        EXPECT_EQ(TCalibrationFrm::kMeasuredColor, dialog.pnLoad->Color());
        Measure("btShort", form);
        driver.Key(form, key);
      });
      // Opened directly and modally; its return value is the dialog's result, Cancel for both
      // keys.
      result = MainFrm->OpenDialog(*MainFrm, "TCalibrationFrm", true);
      EXPECT_EQ(ui::mrCancel, result);
      EXPECT_FALSE(calibration->IsStandardSelected(ckLoad, Reflection())) << key;
      EXPECT_FALSE(calibration->IsStandardSelected(ckShort, Reflection())) << key;
      EXPECT_EQ(cmNone, calibration->GetPortMethod(Reflection()));
      EXPECT_TRUE(SentinelsBack()) << key;
      // Escape cleared the Load, so it is selected again for the next key's pass, whose dialog
      // expects a green Load square.
      calibration->SetStandardSelected(ckLoad, Reflection(), true);
    }
  }));
}

TEST_F(CalDialogRules, CorrectionRowToggles) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    // Correction is set on before the dialog opens, and the dialog then shows " OFF" for this row.
    CalibratorModule->SetCorrection(true);
    OnNextDialog("TCalibrationFrm", [&](ui::Form& form) {
      EXPECT_EQ(" OFF", Value(form, "pnCorrectionValue"));
      // Pressing either the row's label or its value toggles the switch.
      Press("pnCorrection", form);
      EXPECT_FALSE(CalibratorModule->IsUserCorrectionDisabled());
      EXPECT_EQ(" ON", Value(form, "pnCorrectionValue"));
      Press("pnCorrectionValue", form);
      EXPECT_TRUE(CalibratorModule->IsUserCorrectionDisabled());
      // No electronic module is attached in this test, so autocalibration is disabled.
      EXPECT_FALSE(Get("btAutoCal", form).Enabled()) << "no electronic module";
      Press("btCancel", form);
    });
    ClickLeft(TLeftPanel::kCalibration);
  }));
}

TEST_F(CalDialogRules, DestroyedFromOutsideHandsBackBothHooks) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    InstallSentinels();
    // Constructed without being shown: construction alone takes both hooks.
    auto dialog = std::make_unique<TCalibrationFrm>(MainFrm);
    // While it exists, the hooks are the dialog's.
    const int v = viewCalls;
    // The dialog's handler runs, not the sentinel's, so the sentinel's counter stays put.
    MainFrm->OnActiveViewChanged(nullptr);
    EXPECT_EQ(v, viewCalls);
    dialog.reset();
    EXPECT_TRUE(SentinelsBack());
  }));
}

TEST_F(CalDialogRules, AutocalibrationFollowsTheModule) {
  std::unique_ptr<TEmulatedEcal> module = TEmulatedEcal::FromResource("EcalFlash");
  ASSERT_NE(nullptr, module);
  // Runs as the program creates each module; only when "Device" is made, and only if the USB
  // backend is the emulator, is the module attached to it.
  TProgramStart::OnModuleCreated = [&](const std::string& name) {
    if (name != "Device") return;
    if (auto* emulator = dynamic_cast<EmulatorBackend*>(&platform::UsbBackend::get())) emulator->AttachEcal(module.get());
  };
  bool enabledWithModule = false;
  // Both start opposite to what is expected, so a dialog action that never ran fails the checks.
  bool enabledAfterUnplug = true;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_TRUE(WaitFor([] { return MainFrm->ECal != nullptr && MainFrm->ECal->IsConnected(); }));
    OnNextDialog("TCalibrationFrm", [&](ui::Form& form) {
      enabledWithModule = Get("btAutoCal", form).Enabled();
      module->Unplug();
      // The unplug reaches the program asynchronously; the button is refreshed only once it sees
      // the module gone.
      WaitFor([] { return !MainFrm->ECal->IsConnected(); });
      static_cast<TCalibrationFrm&>(form).UpdateStatus();
      enabledAfterUnplug = Get("btAutoCal", form).Enabled();
      Press("btCancel", form);
    });
    ClickLeft(TLeftPanel::kCalibration);
  }));
  // Cleared so that later tests in this process do not attach a module that is already destroyed.
  TProgramStart::OnModuleCreated = nullptr;
  EXPECT_TRUE(enabledWithModule);
  EXPECT_FALSE(enabledAfterUnplug);
}

}  // namespace
