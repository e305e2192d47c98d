// The service and factory system calibration dialogs in the running program (demonstration
// mode), reached from the service and factory menus: the keypad rows and their limits, the
// power row and the squares of the calibration in force, the EEPROM question, Apply with and
// without standards, a solve that fails, and the two hooks every way out hands back.
#include "dialogs/calibration/SystemCalFrm.h"

#include <memory>

#include "calibration/CalKit.h"
#include "calibration/CalKits.h"
#include "calibration/CalKitsModule.h"
#include "calibration/Calibr.h"
#include "calibration/CalibratorModule.h"
#include "calibration/EepromTestSupport.h"
#include "dialogs/calibration/AutoCalFrm.h"
#include "dialogs/calibration/CalDialogRig.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "dialogs/calibration/SweepWait.h"
#include "display/ViewProperties.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/IDeviceModel.h"
#include "model/Services.h"
#include "platform/UsbBackend.h"
#include "ui/ModalWatchdog.h"

namespace {

// Adds a keypad helper that always closes the keypad and a way into the system calibration dialog
// through a menu.
class CalDialogRulesSystem : public CalDialogRig {
 protected:
  void Keypad(const std::string& text) {
    driver.OnNextModal([this, text](ui::Form& form) {
      auto* keypad = qobject_cast<TDigitalKeyboardFrm*>(&form);
      ASSERT_NE(nullptr, keypad);
      keypad->CommonEdit->SetText(text);
      // Enter on the edit accepts; the keypad closes only if the row takes the value.
      driver.Key(*keypad->CommonEdit, ui::vk::Return);
      // A value its row cannot take is refused and the keypad stays: the user leaves it.
      if (keypad->ModalResult() == ui::mrNone && keypad->isVisible()) driver.Key(*keypad->CommonEdit, ui::vk::Escape);
    });
  }
  // The service menu's (or the factory menu's) system calibration.
  void FromMenu(const char* menu, const char* dialogClass, const std::function<void(TSystemCalBaseFrm&)>& body) {
    // Proves the body ran at all, since a dialog that never opened would skip every check.
    bool ran = false;
    OnNextDialog(menu, [&](ui::Form& service) {
      OnNextDialog(dialogClass, [&](ui::Form& form) {
        ran = true;
        body(static_cast<TSystemCalBaseFrm&>(form));
        // The body may have closed the dialog itself; otherwise Ok closes it so the menu can
        // return.
        if (form.ModalResult() == ui::mrNone) Press("btOk", form);
      });
      // The same button opens the system calibration in both the service and the factory menu; Ok
      // then closes the menu.
      Press("btFactoryCal", service);
      Press("btOk", service);
    });
    // Opening the menu starts the queued chain: menu, then dialog, then body.
    ClickRight(TRightPanel::kService);
    EXPECT_TRUE(ran) << dialogClass;
  }
};

TEST_F(CalDialogRulesSystem, SerialAndRevisionThroughTheKeypad) {
  ASSERT_TRUE(RunProgram({"EnableService", "DemoMode", "English"}, [&] {
    FromMenu("TServiceFrm", "TSystemCalFrm", [&](TSystemCalBaseFrm& base) {
      auto& d = static_cast<TSystemCalFrm&>(base);
      // The service dialog has twelve rows; the factory dialog checked below has nine.
      EXPECT_EQ(TTouchDialogFrm::FrameHeight(12), d.ClientHeight());
      struct Case {
        ui::Panel* row;
        const char* typed;
        const char* shown;
        bool refused;  // outside what the module takes: said, and nothing set
      };
      // Order matters: each refusal expects the value accepted before it, as when 1e12 and -5
      // leave the serial at 42. nullptr skips the caption check where no revision has yet been
      // accepted.
      const Case cases[] = {
          {d.pnSerial, "42", " 00000042", false},      {d.pnSerialValue, "1e12", " 00000042", true},
          {d.pnSerial, "-5", " 00000042", true},       {d.pnRevision, "12.9", nullptr, true},
          {d.pnRevisionValue, "0", nullptr, true},     {d.pnRevision, "3", " 3", false},
          {d.pnSerial, "1e308", " 00000042", true},    {d.pnRevision, "-1e308", " 3", true},
          {d.pnRevision, "9", " 9", false},            {d.pnSerialValue, "99999999", " 99999999", false},
      };
      for (const Case& c : cases) {
        // Cleared so the count below holds only this case's message boxes.
        driver.Box().ClearLog();
        Keypad(c.typed);
        driver.Press(*c.row);
        // The press opened the keypad and took the queued action; none is left over.
        EXPECT_EQ(0u, driver.PendingModalActions()) << c.typed;
        // A refused value shows exactly one message; an accepted one shows none.
        EXPECT_EQ(c.refused ? 1u : 0u, driver.Box().Shown().size()) << c.typed;
        if (c.shown != nullptr) {
          EXPECT_EQ(c.shown, (c.row == d.pnSerial || c.row == d.pnSerialValue ? d.pnSerialValue : d.pnRevisionValue)
                                 ->Caption())
              << c.typed;
        }
        // Whatever the module kept is what the panels show.
        char serial[16];
        // Eight digits, zero-padded, after a space: 42 gives " 00000042".
        std::snprintf(serial, sizeof serial, " %08lu", static_cast<unsigned long>(CalibratorModule->SerialNumber));
        EXPECT_EQ(serial, d.pnSerialValue->Caption()) << c.typed;
        EXPECT_EQ(" " + std::to_string(CalibratorModule->GetHardwareRevision()), d.pnRevisionValue->Caption())
            << c.typed;
      }
      // Across all the cases the revision held stays within 1 to 9.
      EXPECT_GE(CalibratorModule->GetHardwareRevision(), 1);
      EXPECT_LE(CalibratorModule->GetHardwareRevision(), 9);
      // With the keypad off, a press only refreshes.
      ViewProperties->SetUseDigitalPanel(false);
      // With the keypad switched off the presses must change nothing and queue no keypad.
      const uint32_t serialBefore = CalibratorModule->SerialNumber;
      driver.Press(*d.pnSerial);
      driver.Press(*d.pnRevisionValue);
      EXPECT_EQ(serialBefore, CalibratorModule->SerialNumber);
      EXPECT_EQ(0u, driver.PendingModalActions());
      // Restored so that later tests get the keypad again.
      ViewProperties->SetUseDigitalPanel(true);
    });
  }));
}

TEST_F(CalDialogRulesSystem, PowerRowShowsTheSquaresOfTheCalibrationInForce) {
  ASSERT_TRUE(RunProgram({"EnableService", "DemoMode", "English"}, [&] {
    // A finished sweep lets the Open measurement below take data.
    ASSERT_TRUE(WaitForSweep());
    FromMenu("TServiceFrm", "TSystemCalFrm", [&](TSystemCalBaseFrm& d) {
      EXPECT_EQ(" High", d.pnPowerValue->Caption());
      Measure("btOpen", d);
      EXPECT_EQ(TSystemCalBaseFrm::kMeasuredColor, d.pnOpen->Color());
      EXPECT_TRUE(CalibratorModule->GetSystemCalibr().IsStandardSelected(ckOpen, Reflection()));
      // The value switches the instrument to low power as well as changing the caption.
      Press("pnPowerValue", d);
      EXPECT_EQ(" Low", d.pnPowerValue->Caption());
      EXPECT_TRUE(ScannerModule->GetScanner().LowPower);
      // If the calibration in force is now the low-power one, the Open measured at high power is
      // not in it, and its square goes back to not measured.
      const bool separate = &CalibratorModule->GetSystemCalibr() == &CalibratorModule->GetSystemCalLowPower();
      EXPECT_EQ(separate ? TSystemCalBaseFrm::kNotMeasuredColor : TSystemCalBaseFrm::kMeasuredColor,
                d.pnOpen->Color());
      // Pressing the row's label switches back, and the high-power Open shows again.
      Press("pnPower", d);
      EXPECT_EQ(" High", d.pnPowerValue->Caption());
      EXPECT_EQ(TSystemCalBaseFrm::kMeasuredColor, d.pnOpen->Color());
      // Cancel clears what was measured and keeps the dialog open.
      Press("btCancel", d);
      EXPECT_EQ(TSystemCalBaseFrm::kNotMeasuredColor, d.pnOpen->Color());
      // Unlike the user calibration dialog, Cancel leaves this one open, so FromMenu closes it
      // with Ok.
      EXPECT_EQ(ui::mrNone, d.ModalResult());
    });
  }));
}

TEST_F(CalDialogRulesSystem, SaveToEepromAsksFirst) {
  ASSERT_TRUE(RunProgram({"EnableService", "DemoMode", "English"}, [&] {
    FromMenu("TServiceFrm", "TSystemCalFrm", [&](TSystemCalBaseFrm& d) {
      // Queues the answer for the next question; the dialog's question takes it.
      driver.Box().Answer(ui::mrNo);
      Press("btSaveEEPROM", d);
      const auto& log = driver.Box().Log();
      ASSERT_FALSE(log.empty());
      EXPECT_TRUE(log.back().asked);
      EXPECT_EQ("EEPROM contain a Factory Calibration or Calibration Header.\n\rRewrite anyway?", log.back().text);
      EXPECT_EQ("", log.back().caption);
      // The queued answer was used up by exactly that question.
      EXPECT_EQ(0u, driver.Box().PendingAnswers());
      EXPECT_EQ(ui::mrNone, d.ModalResult());
    });
  }));
}

// The standards of the system calibration in force, as a port with small terms would read the
// selected kit's models at 100 .. 1000 MHz; Open and Short alike when identical is set.
void StoreStandards(TCalibr& c, int slot, bool identical) {
  // The models come from whichever kit is selected, so the readings match what the solve expects
  // for that kit.
  TCalKit& kit = *CalKitsModule->GetKits().GetSelected();
  c.Frequencies.clear();
  for (int kind : {ckShort, ckOpen, ckLoad}) c.Standards[kind][slot].clear();
  for (int i = 0; i < 10; ++i) {
    // Frequencies are stored in MHz, 100 to 1000 in steps of 100; the kit is asked in Hz, hence f
    // * 1e6.
    const double f = 100.0 * (i + 1);
    c.Frequencies.push_back(f);
    const TComplex ed{0.01, -0.02}, es{0.05, 0.03}, er{0.9, -0.1};
    // Each reading is ed + er·Γ / (1 − es·Γ) for the standard's model Γ, with the three fixed
    // terms above.
    const auto read = [&](const TComplex& g) { return ed + er * g / (TComplex{1, 0} - es * g); };
    SxData sd{}, od{}, ld{};
    sd.Data0 = read(kit.GetShortGamma(f * 1e6));
    od.Data0 = read(kit.GetOpenGamma(f * 1e6));
    ld.Data0 = read(kit.GetLoadGamma(f * 1e6));
    // With identical set, Short takes Open's reading, so two standards coincide and the solve
    // cannot separate them.
    c.Standards[ckShort][slot].push_back(identical ? od : sd);
    c.Standards[ckOpen][slot].push_back(od);
    c.Standards[ckLoad][slot].push_back(ld);
  }
  // Marked measured and selected for the slot, so Apply sees all three standards and chooses cmF1.
  for (int kind : {ckShort, ckOpen, ckLoad}) {
    c.Measured[kind][slot] = true;
    c.SetStandardSelected(kind, slot, true);
  }
}

TEST_F(CalDialogRulesSystem, ApplySolvesOnlyWithStandardsAndAFailedSolveKeepsTheOldTerms) {
  ASSERT_TRUE(RunProgram({"FactoryMode", "DemoMode", "English"}, [&] {
    FromMenu("TFactoryFrm", "TFactoryCalFrm", [&](TSystemCalBaseFrm& d) {
      EXPECT_EQ(TTouchDialogFrm::FrameHeight(9), d.ClientHeight());
      TCalibr& system = CalibratorModule->GetSystemCalibr();
      // Nothing selected: Apply must leave both the method and the terms pointer as they were.
      system.ClearSelection();
      const int methodBefore = system.GetPortMethod(Reflection());
      const TCalRange* termsBefore = system.Terms;
      Press("btApply", d);
      EXPECT_EQ(methodBefore, system.GetPortMethod(Reflection())) << "nothing measured, nothing solved";
      EXPECT_EQ(termsBefore, system.Terms);
      StoreStandards(system, Reflection(), false);
      // The data were stored directly, not measured through the dialog, so its squares are
      // refreshed by hand.
      d.UpdateControls();
      EXPECT_EQ(TSystemCalBaseFrm::kMeasuredColor, d.pnLoad->Color());
      Press("btApply", d);
      EXPECT_EQ(cmF1, system.GetPortMethod(Reflection()));
      ASSERT_NE(nullptr, system.Terms);
      EXPECT_EQ(ui::mrNone, d.ModalResult());
      // The same reading for Open and Short: the solve fails, told once; the terms stay, and
      // so does the dialog.
      const TCalRange* terms = system.Terms;
      StoreStandards(system, Reflection(), true);
      const size_t messages = driver.Box().Shown().size();
      Press("btApply", d);
      // The failure shows exactly one message box.
      EXPECT_EQ(messages + 1, driver.Box().Shown().size()) << "the failure is told once";
      EXPECT_EQ(terms, system.Terms);
      EXPECT_EQ(cmF1, system.GetPortMethod(Reflection()));
      EXPECT_EQ(ui::mrNone, d.ModalResult());
      EXPECT_TRUE(d.Visible());
    });
  }));
}

TEST_F(CalDialogRulesSystem, EveryWayOutHandsBackBothHooks) {
  ASSERT_TRUE(RunProgram({"EnableService", "DemoMode", "English"}, [&] {
    for (const char* dialogClass : {"TSystemCalFrm", "TFactoryCalFrm"}) {
      // Three ways out: Ok, Escape, and a result set directly without any close path.
      for (int way = 0; way < 3; ++way) {
        InstallSentinels();
        OnNextDialog(dialogClass, [&](ui::Form& form) {
          // While it is open, the hooks are the dialog's.
          const int v = viewCalls;
          MainFrm->OnActiveViewChanged(nullptr);
          EXPECT_EQ(v, viewCalls);
          if (way == 0) Press("btOk", form);
          if (way == 1) driver.Key(form, ui::vk::Escape);
          if (way == 2) form.SetModalResult(ui::mrCancel);  // an end no close path saw
        });
        // Ok returns mrOk; Escape and the directly set result both return mrCancel.
        const int result = MainFrm->OpenDialog(*MainFrm, dialogClass, true);
        EXPECT_EQ(way == 0 ? ui::mrOk : ui::mrCancel, result) << dialogClass << way;
        EXPECT_TRUE(SentinelsBack()) << dialogClass << way;
      }
      // Destroyed from outside.
      InstallSentinels();
      {
        // Constructed and destroyed without being shown, for either dialog class.
        std::unique_ptr<TSystemCalBaseFrm> d;
        if (dialogClass == std::string("TSystemCalFrm")) {
          d = std::make_unique<TSystemCalFrm>(MainFrm);
        } else {
          d = std::make_unique<TFactoryCalFrm>(MainFrm);
        }
      }
      EXPECT_TRUE(SentinelsBack()) << dialogClass;
    }
    // A handler someone installed meanwhile is kept.
    InstallSentinels();
    {
      TSystemCalFrm d(MainFrm);
      // Set while the dialog holds the hooks; when the dialog is destroyed it must keep this
      // handler rather than put the sentinel back.
      MainFrm->OnActiveViewChanged = [this](TFObject*) { viewCalls += 100; };
    }
    const int v = viewCalls;
    MainFrm->OnActiveViewChanged(nullptr);
    // The handler installed meanwhile is the one that ran, adding 100.
    EXPECT_EQ(v + 100, viewCalls);
  }));
}

}  // namespace


namespace {

// The program connected to an instrument whose memory answers (not the demonstration, where
// the transfers do nothing): the EEPROM buttons of the service dialog.
class CalDialogRulesEeprom : public CalDialogRulesSystem {
 protected:
  void TearDown() override {
    // The EEPROM tests raise the modal watchdog to 60000 ms; this puts back 10000 for the tests
    // after.
    ui::SetModalWatchdogMs(10000);
    CalDialogRulesSystem::TearDown();
  }
  eepromtest::TMemoryEmulator emulator{-1};
  // Declared after the emulator, so it is built after it and destroyed before it, and the program
  // talks to the emulator for the whole test.
  platform::ScopedUsbBackend scoped{emulator};
};

TEST_F(CalDialogRulesEeprom, SaveAsksThenWritesAndLoadBringsTheIdentityBack) {
  // Without DemoMode the program connects to the emulated instrument, whose memory takes writes.
  ASSERT_TRUE(RunProgram({"EnableService", "English"}, [&] {
    ASSERT_TRUE(WaitFor([] { return ScannerModule->GetScanner().Connected; }));
    ui::SetModalWatchdogMs(60000);
    FromMenu("TServiceFrm", "TSystemCalFrm", [&](TSystemCalBaseFrm& base) {
      auto& d = static_cast<TSystemCalFrm&>(base);
      Keypad("1234");
      driver.Press(*d.pnSerial);
      Keypad("5");
      driver.Press(*d.pnRevision);
      // A snapshot of the first 64 KiB; writes show up as a difference from it.
      const std::vector<uint8_t> before = emulator.Peek(0, 64 * 1024);
      driver.Box().Answer(ui::mrNo);
      Press("btSaveEEPROM", d);
      // Answering No leaves the memory byte for byte as it was.
      EXPECT_EQ(before, emulator.Peek(0, 64 * 1024)) << "No writes nothing";
      driver.Box().Answer(ui::mrYes);
      Press("btSaveEEPROM", d);
      EXPECT_NE(before, emulator.Peek(0, 64 * 1024)) << "Yes writes";
      // The identity is changed after saving, so that loading must bring back 1234 and 5, not
      // these.
      Keypad("99");
      driver.Press(*d.pnSerial);
      Keypad("2");
      driver.Press(*d.pnRevision);
      EXPECT_EQ(" 00000099", d.pnSerialValue->Caption());
      Press("btLoadEEPROM", d);
      EXPECT_EQ(1234u, CalibratorModule->SerialNumber);
      EXPECT_EQ(5, CalibratorModule->GetHardwareRevision());
      EXPECT_EQ(" 00001234", d.pnSerialValue->Caption());
      EXPECT_EQ(" 5", d.pnRevisionValue->Caption());
      EXPECT_EQ(ui::mrNone, d.ModalResult());
    });
  }));
}

TEST_F(CalDialogRulesEeprom, FactoryApplyWritesOnlyAfterASolve) {
  ASSERT_TRUE(RunProgram({"FactoryMode", "English"}, [&] {
    ASSERT_TRUE(WaitFor([] { return ScannerModule->GetScanner().Connected; }));
    ui::SetModalWatchdogMs(60000);
    FromMenu("TFactoryFrm", "TFactoryCalFrm", [&](TSystemCalBaseFrm& d) {
      TCalibr& system = CalibratorModule->GetSystemCalibr();
      system.ClearSelection();
      const std::vector<uint8_t> before = emulator.Peek(0, 64 * 1024);
      Press("btApply", d);
      // With nothing measured, Apply solves nothing and writes nothing.
      EXPECT_EQ(before, emulator.Peek(0, 64 * 1024)) << "nothing measured: nothing written";
      // Open and Short alike: the solve fails and nothing is written.
      StoreStandards(system, Reflection(), true);
      Press("btApply", d);
      EXPECT_EQ(before, emulator.Peek(0, 64 * 1024)) << "a failed solve writes nothing";
      StoreStandards(system, Reflection(), false);
      Press("btApply", d);
      EXPECT_EQ(cmF1, system.GetPortMethod(Reflection()));
      // Only a successful solve writes the memory.
      EXPECT_NE(before, emulator.Peek(0, 64 * 1024)) << "written after the solve";
    });
  }));
}

}  // namespace
