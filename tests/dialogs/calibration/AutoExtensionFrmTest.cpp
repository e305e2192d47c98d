// The automatic port extension in the running program (demonstration mode), reached from the
// calibration dialog through the port extension dialog: a line of 100 ps presented by the
// emulator gives 100 ps from the Open alone and from Open and Short, a method change forgets the
// measurements, and a cancelled wait box leaves the standard unmeasured and the scanner's
// channels as they were, also when the dialog goes away right after.
#include "dialogs/calibration/AutoExtensionFrm.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "calibration/CalibratorModule.h"
#include "dialogs/calibration/CalDialogRig.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "dialogs/calibration/PortExtensionFrm.h"
#include "dialogs/calibration/SweepWait.h"
#include "instrument/EmulatorBackend.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "platform/UsbBackend.h"
#include "widgets/WaitFrm.h"

namespace {

// Fixture that drives the automatic port extension dialog inside the running program, with helpers
// for the emulator's reflection and the dialog chain.
class AutoPortExtensionDialog : public CalDialogRig {
 protected:
  void TearDown() override {
    // The test reflection is cleared only when the backend is the emulator, so a later test does
    // not see the line presented here.
    if (auto* emulator = dynamic_cast<EmulatorBackend*>(&platform::UsbBackend::get())) {
      emulator->SetTestReflection(nullptr);
    }
    CalDialogRig::TearDown();
  }
  // A reference dynamic_cast throws std::bad_cast when the backend is not the emulator.
  static EmulatorBackend& Emulator() { return dynamic_cast<EmulatorBackend&>(platform::UsbBackend::get()); }

  // The active channel: 201 points from 100 to 6000 MHz.
  static TRange& Channel() {
    TRange& ch = *MainFrm->GetActiveChannel();
    ch.SetStartFrequency(100);
    ch.SetStopFrequency(6000);
    ch.SetPointCount(201);
    // The new range takes effect only after a full sweep, so the caller gets a channel that has
    // already been swept with these settings.
    EXPECT_TRUE(WaitForSweep());
    return ch;
  }
  // A line of delay tau ending in an open (+1) or a short (-1).
  static void PresentLine(double sign) {
    Emulator().SetTestReflection([sign](double MHz) {
      // The round trip of delay tau = 100 ps gives phase -2π·f·2tau. At 100 MHz this is
      // -4π·1e8·1e-10 = -0.04π rad; at 6000 MHz it is -2.4π rad.
      const double a = -4 * std::numbers::pi * MHz * 1e6 * 100e-12;
      // The magnitude is always 1, and the sign alone tells an open from a short.
      return TComplex{sign * std::cos(a), sign * std::sin(a)};
    });
  }
  // Calibration dialog, port extension dialog, then the automatic one; the port extension
  // dialog is left with Ok and the calibration dialog with Cancel afterwards.
  void WithDialog(const std::function<void(TAutoExtensionFrm&)>& body, std::string* delayShown = nullptr) {
    // Set only when the innermost handler runs, so a chain that never reaches the automatic dialog
    // fails at the check below.
    bool ran = false;
    // Each handler is armed before the press that opens its dialog, from the outside in, since the
    // press blocks in the modal run.
    OnNextDialog("TCalibrationFrm", [&](ui::Form& calibration) {
      OnNextDialog("TPortExtensionFrm", [&](ui::Form& extension) {
        OnNextDialog("TAutoExtensionFrm", [&](ui::Form& form) {
          ran = true;
          body(static_cast<TAutoExtensionFrm&>(form));
          // A body that left the dialog open still lets the modal run return.
          if (form.IsModal() && form.ModalResult() == ui::mrNone) driver.Key(form, ui::vk::Escape);
        });
        Press("btAutoExtension", extension);
        // The text is read after the automatic dialog has closed and before Ok, so it shows what
        // that dialog applied.
        if (delayShown != nullptr) *delayShown = Value(extension, "pnExtensionValue");
        Press("btOk", extension);
      });
      Press("btPortExtension", calibration);
      Press("btCancel", calibration);
    });
    ClickLeft(TLeftPanel::kCalibration);
    EXPECT_TRUE(ran);
  }
};

TEST_F(AutoPortExtensionDialog, LineOfHundredPicosecondsFromOpenAndFromBoth) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    TRange& ch = Channel();
    // Method 0 gives the seven-row layout checked below.
    CalibratorModule->AutoExtMethod = 0;
    for (bool withShort : {false, true}) {
      // The extension is zeroed and disabled, so the value and the enabled flag checked afterwards
      // can only come from this pass.
      ch.SetPortExtension(0, 0);
      ch.SetPortExtensionsEnabled(false);
      std::string shown;
      WithDialog(
          [&](TAutoExtensionFrm& d) {
            EXPECT_EQ(TTouchDialogFrm::FrameHeight(7), d.ClientHeight());
            PresentLine(1.0);
            Measure("btOpen", d);
            EXPECT_EQ(TAutoExtensionFrm::kMeasuredColor, d.pnOpen->Color());
            EXPECT_EQ(TAutoExtensionFrm::kNotMeasuredColor, d.pnShort->Color());
            if (withShort) {
              PresentLine(-1.0);
              Measure("btShort", d);
              EXPECT_EQ(TAutoExtensionFrm::kMeasuredColor, d.pnShort->Color());
            }
            // The line is removed before Apply, so the result rests on the stored measurements
            // alone.
            Emulator().SetTestReflection(nullptr);
            Press("btApply", d);
            EXPECT_EQ(ui::mrOk, d.ModalResult());
          },
          &shown);
      // 1e-10 s is the 100 ps line, the same from the Open alone and from Open and Short.
      EXPECT_DOUBLE_EQ(1e-10, ch.GetPortExtension(0)) << withShort;
      EXPECT_TRUE(ch.PortExtensionsEnabled);
      EXPECT_EQ(" 100 ps", shown) << withShort;
    }
  }));
}

TEST_F(AutoPortExtensionDialog, MethodChangeForgetsTheMeasurements) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    TRange& ch = Channel();
    CalibratorModule->AutoExtMethod = 0;
    // A known value that the cancelled dialog must leave in place.
    ch.SetPortExtension(0, 3e-12);
    WithDialog([&](TAutoExtensionFrm& d) {
      PresentLine(1.0);
      Measure("btOpen", d);
      Emulator().SetTestReflection(nullptr);
      ASSERT_NE(nullptr, d.GetOpenMeasurement());
      PickRow(1);  // "User Span"
      Press("pnMethodValue", d);
      EXPECT_EQ(1, CalibratorModule->AutoExtMethod);
      EXPECT_EQ(nullptr, d.GetOpenMeasurement());
      EXPECT_EQ(TTouchDialogFrm::FrameHeight(8), d.ClientHeight()) << "the frequency row appears";
      EXPECT_EQ(" User Span", Value(d, "pnMethodValue"));
      Press("btApply", d);
      // With its measurement forgotten, Apply closes as Cancel and the extension is not written.
      EXPECT_EQ(ui::mrCancel, d.ModalResult());
    });
    EXPECT_DOUBLE_EQ(3e-12, ch.GetPortExtension(0));
    // The method is a module setting that outlives this test, so it is put back to 0.
    CalibratorModule->AutoExtMethod = 0;
  }));
}

TEST_F(AutoPortExtensionDialog, CancelledWaitLeavesTheStandardUnmeasuredAndTheChannelsAsBefore) {
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_TRUE(WaitForSweep());
    TScanner& scanner = ScannerModule->GetScanner();
    // Records each scanner item and, for ranges, its ChangeNotify flag; items that are not ranges
    // record false.
    const auto snapshot = [&] {
      std::vector<std::pair<TFObject*, bool>> s;
      for (int i = 0; i < scanner.GetCount(); ++i) {
        auto* r = dynamic_cast<TRange*>(scanner.GetItem(i));
        s.emplace_back(scanner.GetItem(i), r != nullptr && r->ChangeNotify);
      }
      return s;
    };
    int sweepsDone = 0;
    const auto original = ScannerModule->OnSweepDone;
    // The counter shows later whether the measurement put this closure back; the original is
    // restored at the end.
    ScannerModule->OnSweepDone = [&](TFObject*) { ++sweepsDone; };
    const auto before = snapshot();
    for (bool deleteRightAfter : {false, true}) {
      auto dialog = std::make_unique<TAutoExtensionFrm>(MainFrm);
      driver.OnNextModal([&](ui::Form& box) {
        auto* wait = qobject_cast<TWaitFrm*>(&box);
        ASSERT_NE(nullptr, wait);
        driver.Press(*wait->btCancel);
        // The dialog is destroyed while its own measurement is still inside the modal run.
        if (deleteRightAfter) dialog.reset();
      });
      if (deleteRightAfter) {
        // The call goes through a raw pointer because reset() nulls the unique_ptr during the
        // call.
        TAutoExtensionFrm* raw = dialog.get();
        raw->MeasureStandard(false);
        EXPECT_EQ(nullptr, dialog);
      } else {
        dialog->MeasureStandard(false);
        EXPECT_EQ(nullptr, dialog->GetOpenMeasurement());
        EXPECT_EQ(TAutoExtensionFrm::kNotMeasuredColor, dialog->pnOpen->Color());
      }
      EXPECT_EQ(before, snapshot()) << deleteRightAfter;
      const int done = sweepsDone;
      // If the measurement had left its own sweep closure in place, the counter would not move.
      ScannerModule->OnSweepDone(nullptr);
      EXPECT_EQ(done + 1, sweepsDone) << "the end-of-sweep closure is back";
    }
    ScannerModule->OnSweepDone = original;
  }));
}

}  // namespace
