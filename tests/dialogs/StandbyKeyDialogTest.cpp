// The Standby/Run soft key of the running main window with a dialog the user opens within the
// instrument's half second after the key: the dialog holds nothing, the standby change comes on
// time while it is still on the screen.
#include <gtest/gtest.h>

#include <functional>

#include "DialogOpenDuringWaitRig.h"
#include "dialogs/channel/StimulusDialog.h"
#include "instrument/EmulatorBackend.h"

namespace {

// Both ways: Run from standby (the sweep starts once the instrument is out of it) and Standby
// from running. The Stimulus key is clicked openAtMs after the Standby/Run key, whatever runs
// then, and its dialog stays open for two seconds of the clock.
TEST_F(DialogOpenDuringClientWaitHoldsNothing, StandbyKeyChangeComesOnTimeWithADialogOpen) {
  Start();
  TScanner& scanner = ScannerModule->GetScanner();
  clock.advanceMs(EmulatorBackend::kNoticeDelayMs);  // the demonstration instrument comes up
  for (int ms = 0; ms < 10000 && !(scanner.Connected && !scanner.IsConnecting()); ms += 10) Step();
  ASSERT_TRUE(scanner.Connected);
  ASSERT_FALSE(scanner.GetStandby());
  ASSERT_EQ(ScannerModule->TriggerMode, TScannerModule::Continuous);

  struct Case {
    bool StandbyBefore;
    int64_t OpenAtMs;
  };
  for (const Case& c : {Case{false, 100}, Case{true, 100}, Case{false, 400}, Case{true, 10}}) {
    SCOPED_TRACE(std::to_string(c.StandbyBefore) + " " + std::to_string(c.OpenAtMs));
    ASSERT_EQ(scanner.GetStandby(), c.StandbyBefore);
    bool opened = false, openAtChange = false, sweepingWhileOpen = false;
    int64_t changedAfterMs = -1;
    int64_t keyAt = 0;
    driver.OnNextModal([&](ui::Form& form) {
      auto* dialog = dynamic_cast<TStimulusFrm*>(&form);
      ASSERT_NE(nullptr, dialog) << form.metaObject()->className();
      opened = true;
      for (int ms = 0; ms < 2000; ms += 10) {
        Step();
        if (changedAfterMs < 0 && scanner.GetStandby() != c.StandbyBefore) {
          changedAfterMs = clock.steadyMs() - keyAt;
          openAtChange = dialog->isVisible();
        }
      }
      sweepingWhileOpen = scanner.GetState() == TScanner::MEAS;
      driver.Press(*dialog->btOk);
    });
    queue.postDelayed([this] { ClickKey(TRightPanel::kStimulus); }, c.OpenAtMs);
    keyAt = clock.steadyMs();
    ClickKey(TRightPanel::kRunStandby);
    for (int ms = 0; ms < 5000 && !opened; ms += 10) Step();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(openAtChange) << "the standby change came while the dialog stayed open";
    // The key's own half second, to the clock's step.
    EXPECT_GE(changedAfterMs, TScanner::StandbyWaitMs);
    EXPECT_LE(changedAfterMs, TScanner::StandbyWaitMs + 10);
    EXPECT_EQ(scanner.GetStandby(), !c.StandbyBefore);
    EXPECT_EQ(sweepingWhileOpen, c.StandbyBefore) << "Run starts the sweep, Standby stops it";
    for (int ms = 0; ms < 1000; ms += 10) Step();
  }
  driver.ClearModalActions();
}

}  // namespace
