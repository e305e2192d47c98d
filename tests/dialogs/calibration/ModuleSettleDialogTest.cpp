// The electronic calibration module's run in the running program (demonstration mode with the
// demonstration module attached), with a dialog the user opens while the module settles between
// two standards: the dialog holds nothing, the next standard is measured while it is still on
// the screen, and the run ends with the module's calibration. Cancel pressed while the module
// settles ends the run: no standard is measured after it and the calibration stays as it was.
#include <QTimer>

#include <chrono>

#include "calibration/CalibratorModule.h"
#include "calibration/ECal.h"
#include "dialogs/calibration/ModuleProgramRig.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"

namespace {

class DialogOpenDuringClientWaitHoldsNothing : public ModuleProgramRig {};

// Calibrate in the module's dialog; once the first standard has been measured and the module
// settles before the second (its switch in the Open state), the user presses Characterization
// Info. The dialog stays open for up to six seconds, three times the module's settle time.
TEST_F(DialogOpenDuringClientWaitHoldsNothing, CalibrationModuleSettleGoesOnWithADialogOpen) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_TRUE(WaitFor([] {
      const TScanner& scanner = ScannerModule->GetScanner();
      return MainFrm->ECal != nullptr && MainFrm->ECal->IsConnected() && scanner.Connected && !scanner.IsConnecting();
    }));
    TECal& ecal = *MainFrm->ECal;
    ASSERT_TRUE(ecal.AutoOrientation);
    int result = ui::mrNone;
    bool infoOpened = false, infoOpen = false;
    int boxesBefore = 0, boxesWhileOpen = 0, boxesAfter = 0;
    OnNextDialog("TCalibrationFrm", [&](ui::Form& calibration) {
      OnNextDialog("TAutoCalFrm", [&](ui::Form& autoCal) {
        // The orientation's three sweeps and the Short: each in the program's sweep box.
        for (int i = 0; i < 4; ++i) OnNextDialog("TWaitFrm", [&](ui::Form&) { ++boxesBefore; });
        OnNextDialog("TCharInfoFrm", [&](ui::Form& info) {
          infoOpened = infoOpen = true;
          WaitFor([&] { return boxesWhileOpen > 0; }, std::chrono::seconds(6));
          infoOpen = false;
          EXPECT_TRUE(info.Visible());
          Press("btOk", info);
        });
        // Open, Load, Load 2, Open 2.
        for (int i = 0; i < 4; ++i) {
          OnNextDialog("TWaitFrm", [&](ui::Form&) {
            ++boxesAfter;
            if (infoOpen) ++boxesWhileOpen;
          });
        }
        // The user's press, when the module settles before the Open.
        bool pressed = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
          if (pressed || boxesBefore < 4 || ecal.SwitchState != 1) return;
          pressed = true;
          Press("btCharInfo", autoCal);
        });
        watch.start(10);
        Press("btAutoCal", autoCal);
        WaitFor([&] { return autoCal.ModalResult() != ui::mrNone; }, std::chrono::seconds(60));
        watch.stop();
        result = autoCal.ModalResult();
        if (result == ui::mrNone) driver.Key(autoCal, ui::vk::Escape);
      });
      Press("btAutoCal", calibration);
      Press("btCancel", calibration);
    });
    ClickLeft(TLeftPanel::kCalibration);
    driver.ClearModalActions();
    EXPECT_TRUE(infoOpened);
    EXPECT_EQ(boxesBefore, 4);
    EXPECT_GE(boxesWhileOpen, 1) << "the next standard was measured while the dialog stayed open";
    EXPECT_EQ(boxesAfter, 4);
    EXPECT_EQ(result, ui::mrOk) << "the run calibrated and closed the module's dialog";
    const TCalibr* user = CalibratorModule->GetUserCalibr();
    ASSERT_NE(user, nullptr);
    EXPECT_NE(user->Terms, nullptr);
  }));
}

class ModuleDialogCancel : public DialogOpenDuringClientWaitHoldsNothing {};

TEST_F(ModuleDialogCancel, CancelWhileTheModuleSettlesEndsTheRun) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_TRUE(WaitFor([] {
      const TScanner& scanner = ScannerModule->GetScanner();
      return MainFrm->ECal != nullptr && MainFrm->ECal->IsConnected() && scanner.Connected && !scanner.IsConnecting();
    }));
    TECal& ecal = *MainFrm->ECal;
    const TCalibr* user = CalibratorModule->GetUserCalibr();
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->Terms, nullptr);
    int result = ui::mrNone;
    int boxesBefore = 0, boxesAfter = 0;
    OnNextDialog("TCalibrationFrm", [&](ui::Form& calibration) {
      OnNextDialog("TAutoCalFrm", [&](ui::Form& autoCal) {
        for (int i = 0; i < 4; ++i) OnNextDialog("TWaitFrm", [&](ui::Form&) { ++boxesBefore; });
        for (int i = 0; i < 4; ++i) OnNextDialog("TWaitFrm", [&](ui::Form&) { ++boxesAfter; });
        bool pressed = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
          if (pressed || boxesBefore < 4 || ecal.SwitchState != 1) return;
          pressed = true;
          driver.Key(autoCal, ui::vk::Escape);
        });
        watch.start(10);
        Press("btAutoCal", autoCal);
        WaitFor([&] { return autoCal.ModalResult() != ui::mrNone; }, std::chrono::seconds(60));
        watch.stop();
        result = autoCal.ModalResult();
        // Twice the settle time: a standard the run still measured would come meanwhile.
        WaitFor([&] { return boxesAfter > 0; }, std::chrono::seconds(4));
      });
      Press("btAutoCal", calibration);
      Press("btCancel", calibration);
    });
    ClickLeft(TLeftPanel::kCalibration);
    driver.ClearModalActions();
    EXPECT_EQ(boxesBefore, 4);
    EXPECT_EQ(result, ui::mrCancel);
    EXPECT_EQ(boxesAfter, 0) << "no standard measured after Cancel";
    EXPECT_FALSE(ecal.IsBusy());
    EXPECT_EQ(user->Terms, nullptr) << "the calibration as it was";
    EXPECT_FALSE(user->IsStandardSelected(ckShort, 0)) << "the Short measured before Cancel is gone again";
  }));
}

}  // namespace
