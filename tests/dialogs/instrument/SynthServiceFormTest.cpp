// The synthesizer service forms of both model rows in the running program: the edits as the
// settings take them, the bits of the register words, the third-harmonic boxes, Defaults and
// Cancel, a text that is no number, and the MIX_COUNT edit on a hardware revision past 2.
#include "dialogs/instrument/SynthesizerFrm.h"

#include <cmath>
#include <filesystem>

#include "base/NumberText.h"
#include "calibration/CalibratorModule.h"
#include "dialogs/instrument/InstrumentRig.h"
#include "instrument/Device.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "instrument/SynthesizerTV.h"
#include "instrument/SynthesizerTV30.h"
#include "model/Services.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"

namespace {

// Fixture for the synthesizer form tests; every helper acts through simulated clicks and keys on
// the driver so that the form's own handlers run, and hooks set with OnNextDialog act on modal
// forms while they are open.
class SynthServiceForm : public InstrumentRig {
 protected:
  // Row 3 selects the SynthesizerTV settings and every other row the SynthesizerTV30 ones; the
  // tests pass only rows 3 and 4.
  static TSynthesizerBase& SettingsOf(int row) {
    return row == 3 ? static_cast<TSynthesizerBase&>(*SynthesizerTV) : *SynthesizerTV30;
  }

  // Runs the row's form by its class name, as the service menu does; action runs in it, then
  // Cancel closes it when it is still open. Gives the sweep stops seen meanwhile.
  int InForm(int row, const std::function<void(TSynthesizerFrm&)>& action) {
    // Counts each change from a nonzero scanner state to state 0, so one restart of a running
    // sweep adds exactly 1.
    int stops = 0;
    TScanner& scanner = ScannerModule->GetScanner();
    // The earlier handler is kept and called from the new one, so other listeners still see every
    // change while the form is open.
    auto previous = scanner.OnChange;
    scanner.OnChange = [&](TFObject* sender, int before) {
      if (before != 0 && scanner.GetState() == 0) ++stops;
      if (previous) previous(sender, before);
    };
    // Sweeping, so that a restart shows as a stop.
    WaitFor([&] { return scanner.GetState() != 0; });
    // The hook is set before opening because OpenDialog is modal and returns only after the form
    // closes; the hook runs while the form is shown.
    OnNextDialog("TSynthesizerFrm", [&](ui::Form& form) {
      action(static_cast<TSynthesizerFrm&>(form));
      // Cancel is clicked only when the action left the form open, so an action that already
      // closed it is not followed by a click on a closed form.
      if (form.ModalResult() == ui::mrNone) driver.Click(Get("btCancel", form));
    });
    MainFrm->OpenDialog(*MainFrm, "TSynthesizerFrm", true, row);
    // The earlier handler must be put back before returning, since the installed lambda refers to
    // stops and scanner, which are locals of this call.
    scanner.OnChange = previous;
    return stops;
  }

  // Replaces an edit's text by typing.
  void TypeInto(TSynthesizerFrm& form, const char* edit, const std::string& text) {
    auto& e = Get<ui::Edit>(edit, form);
    // Select-all and Delete empty the edit whatever it held, so the typed text replaces it rather
    // than being appended; an empty text leaves the edit blank, which the no-number test relies
    // on.
    e.SetFocus();
    e.SelectAll();
    driver.Key(e, ui::vk::Delete);
    if (!text.empty()) driver.Type(e, text);
  }

  // The keypad opened on a bit cell by a double click gets the value and Enter.
  void SetBit(TEmiStringGrid& grid, int column, int row, const std::string& value) {
    // The value is copied into the hook, so the keypad gets it whatever becomes of the caller's
    // string.
    OnNextDialog("TDigitalKeyboardFrm", [this, value](ui::Form& pad) {
      auto& keypad = static_cast<TDigitalKeyboardFrm&>(pad);
      keypad.CommonEdit->SetText(value);
      driver.Key(*keypad.CommonEdit, ui::vk::Return);
      // A value a bit cannot take is refused and the keypad stays: the user leaves it.
      if (keypad.ModalResult() == ui::mrNone && keypad.isVisible()) driver.Key(*keypad.CommonEdit, ui::vk::Escape);
    });
    // Double-clicks the centre of the cell, taken from the cell's pixel rectangle in the grid.
    const ui::Rect r = grid.CellRect(column, row);
    driver.DoubleClick(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // A single click selects the cell; the tests expect a second click on an already selected cell
  // to open the keypad, while the first opens none.
  void ClickCell(TEmiStringGrid& grid, int column, int row) {
    const ui::Rect r = grid.CellRect(column, row);
    driver.Click(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  void Apply(TSynthesizerFrm& form) { driver.Click(*form.btApply); }
};

// Each case runs on both rows from freshly loaded defaults, so the 11 cases make 22 runs; stops is
// 0 for cases that end in Cancel and 1 for those that Apply, and check writes a non-empty text
// into its string on failure.
TEST_F(SynthServiceForm, EditsBitsAndBoxesAsTheSettingsTakeThem) {
  struct Case {
    const char* name;
    std::function<void(TSynthesizerFrm&)> act;
    int stops;  // 1: applied and the sweep restarted once
    std::function<void(TSynthesizerBase&, std::string&)> check;  // sets a failure text
  };
  // The tolerance absorbs the rounding from parsing and scaling: the case names give hertz and the
  // settings hold a millionth of that, so 5 Hz is stored as 0.000005.
  const auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12; };
  // The IF accuracy cases show a comma taken as the decimal point and a range of 1 to 100 Hz (0.5
  // is raised to 0.000001, 200 lowered to 0.0001); the delay case shows 130.9 truncated to 130 and
  // -5 raised to 0.
  const Case cases[] = {
      {"IF accuracy 5,0 Hz", [this](TSynthesizerFrm& f) { TypeInto(f, "edIFAccuracy", "5,0"); Apply(f); }, 1,
       [&](TSynthesizerBase& s, std::string& e) { if (!near(s.IFAccuracy, 0.000005)) e = FloatToText(s.IFAccuracy); }},
      {"IF accuracy 0.5 Hz clamped up", [this](TSynthesizerFrm& f) { TypeInto(f, "edIFAccuracy", "0.5"); Apply(f); }, 1,
       [&](TSynthesizerBase& s, std::string& e) { if (!near(s.IFAccuracy, 0.000001)) e = FloatToText(s.IFAccuracy); }},
      {"IF accuracy 200 Hz clamped down", [this](TSynthesizerFrm& f) { TypeInto(f, "edIFAccuracy", "200"); Apply(f); }, 1,
       [&](TSynthesizerBase& s, std::string& e) { if (!near(s.IFAccuracy, 0.0001)) e = FloatToText(s.IFAccuracy); }},
      {"delay 130.9 truncated", [this](TSynthesizerFrm& f) { TypeInto(f, "edMeasureDelay", "130.9"); TypeInto(f, "edBackScanDelay", "-5"); Apply(f); }, 1,
       [](TSynthesizerBase& s, std::string& e) { if (s.MeasureDelay != 130 || s.BackScanDelay != 0) e = IntToText(s.MeasureDelay) + " " + IntToText(s.BackScanDelay); }},
      {"Defaults then Cancel",
       [this](TSynthesizerFrm& f) {
         // 777 is typed first so that the 130 shown after Defaults can only come from the button;
         // the check then still finds 130 and the word 0xFF83 in the settings, because Cancel
         // drops what the form showed.
         TypeInto(f, "edMeasureDelay", "777");
         driver.Click(*f.btDefaults);
         if (f.edMeasureDelay->Text() != "130") ADD_FAILURE() << "shown " << f.edMeasureDelay->Text();
       },
       0, [](TSynthesizerBase& s, std::string& e) { if (s.MeasureDelay != 130 || s.SignalWords[0] != 0xFF83) e = IntToText(s.MeasureDelay); }},
      {"bit 2 of LF set: 0xFF87, kept by Cancel",
       [this](TSynthesizerFrm& f) {
         // In both register grids column 16 minus n holds bit n and column 17 the word in hex, row
         // 1 being word 0: column 14 is bit 2, so 0xFF83 | 0x4 gives 0xFF87. The check expects the
         // word changed although the form is cancelled, so a bit edit reaches the settings at once
         // and restarts no sweep.
         SetBit(*f.sgSignalRegMap, 14, 1, "1");
         if (f.sgSignalRegMap->Cell(17, 1) != "0xFF87") ADD_FAILURE() << f.sgSignalRegMap->Cell(17, 1);
       },
       0, [](TSynthesizerBase& s, std::string& e) { if (s.SignalWords[0] != 0xFF87) e = TSynthesizerFrm::HexText(s.SignalWords[0]); }},
      {"bit 0 of LF cleared: 0xFF82",
       [this](TSynthesizerFrm& f) {
         // Column 16 is bit 0, so clearing it turns 0xFF83 into 0xFF82, and the Apply after it
         // restarts the sweep once.
         SetBit(*f.sgSignalRegMap, 16, 1, "0");
         if (f.sgSignalRegMap->Cell(17, 1) != "0xFF82") ADD_FAILURE() << f.sgSignalRegMap->Cell(17, 1);
         Apply(f);
       },
       1, [](TSynthesizerBase& s, std::string& e) { if (s.SignalWords[0] != 0xFF82) e = TSynthesizerFrm::HexText(s.SignalWords[0]); }},
      {"keypad 2 is refused, the bit kept",
       [this](TSynthesizerFrm& f) {
         // The message log is cleared so that the single message counted comes from the refused
         // value 2.
         driver.Box().ClearLog();
         SetBit(*f.sgHeterRegMap, 16, 1, "2");
         if (driver.Box().Shown().size() != 1u) ADD_FAILURE() << "messages: " << driver.Box().Shown().size();
       },
       0, [](TSynthesizerBase& s, std::string& e) { if (s.HeterodyneWords[0] != 0xFF83) e = TSynthesizerFrm::HexText(s.HeterodyneWords[0]); }},
      {"a digit typed in the grid is the keypad's first input",
       [this](TSynthesizerFrm& f) {
         // Column 13 is bit 3, so the accepted 1 gives 0xFF83 | 0x8 = 0xFF8B.
         ClickCell(*f.sgSignalRegMap, 13, 1);
         OnNextDialog("TDigitalKeyboardFrm", [this](ui::Form& pad) {
           auto& keypad = static_cast<TDigitalKeyboardFrm&>(pad);
           if (keypad.CommonEdit->Text() != "1") ADD_FAILURE() << "keypad shows " << keypad.CommonEdit->Text();
           driver.Key(*keypad.CommonEdit, ui::vk::Return);
         });
         // Typing a digit with the cell selected opens the keypad already holding that digit,
         // which the hook checks before pressing Enter.
         driver.Type(*f.sgSignalRegMap, "1");
       },
       0, [](TSynthesizerBase& s, std::string& e) { if (s.SignalWords[0] != 0xFF8B) e = TSynthesizerFrm::HexText(s.SignalWords[0]); }},
      {"a second single click on the same cell opens the keypad",
       [this](TSynthesizerFrm& f) {
         // Column 1 is bit 15 of word 1 (row 2); the first click only selects the cell, which is
         // why the keypad hook is set after it and before the second click.
         ClickCell(*f.sgHeterRegMap, 1, 2);
         OnNextDialog("TDigitalKeyboardFrm", [this](ui::Form& pad) {
           auto& keypad = static_cast<TDigitalKeyboardFrm&>(pad);
           keypad.CommonEdit->SetText("0");
           driver.Key(*keypad.CommonEdit, ui::vk::Return);
         });
         ClickCell(*f.sgHeterRegMap, 1, 2);
       },
       0, [](TSynthesizerBase& s, std::string& e) { if (s.HeterodyneWords[1] != 0x1000) e = TSynthesizerFrm::HexText(s.HeterodyneWords[1]); }},
      {"the hex column opens nothing",
       [this](TSynthesizerFrm& f) {
         // Both grids get a double click and two single clicks on the hex column; with no keypad
         // hook set, the check needs both first words still at their default 0xFF83.
         for (TEmiStringGrid* g : {f.sgSignalRegMap, f.sgHeterRegMap}) {
           const ui::Rect r = g->CellRect(17, 1);
           driver.DoubleClick(*g, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
           ClickCell(*g, 17, 1);
           ClickCell(*g, 17, 1);
         }
       },
       0, [](TSynthesizerBase& s, std::string& e) { if (s.SignalWords[0] != 0xFF83 || s.HeterodyneWords[0] != 0xFF83) e = "changed"; }},
  };
  // Failures are gathered as texts instead of asserted inside the run, so one run reports every
  // failing row and case, and they are compared once RunProgram returns.
  std::vector<std::string> failures;
  ASSERT_TRUE(RunProgram({"DemoMode", "English", "EnableService"}, [&] {
    for (int row : {3, 4}) {
      for (const Case& c : cases) {
        // Both models are reset before each case, so a bit or value left by one case never reaches
        // the next.
        SynthesizerTV->LoadDefaults();
        SynthesizerTV30->LoadDefaults();
        const int stops = InForm(row, [&](TSynthesizerFrm& form) { c.act(form); });
        std::string problem;
        c.check(SettingsOf(row), problem);
        // A stop count that differs from the case's is appended to whatever the check reported.
        if (stops != c.stops) problem += " sweep stops " + IntToText(stops);
        if (!problem.empty()) failures.push_back("row " + IntToText(row) + ", " + c.name + ": " + problem);
      }
    }
  }));
  EXPECT_EQ(std::vector<std::string>{}, failures);
}

TEST_F(SynthServiceForm, TheThirdHarmonicBoxesExcludeEachOther) {
  std::vector<std::pair<bool, bool>> ticks;
  // Both start opposite to the expected result, so a run that never reaches the reads below fails
  // the checks.
  bool heter3x = true, signal3x = false;
  ASSERT_TRUE(RunProgram({"DemoMode", "English", "EnableService"}, [&] {
    InForm(3, [&](TSynthesizerFrm& form) {
      // The expected (heter, signal) ticks after each click are (on, off), (off, on), (off, off),
      // (on, off): ticking one box clears the other, and a second click on a ticked box clears it.
      for (ui::CheckBox* box : {form.cbHeter3x, form.cbSignal3x, form.cbSignal3x, form.cbHeter3x}) {
        driver.Click(*box);
        ticks.emplace_back(form.cbHeter3x->Checked(), form.cbSignal3x->Checked());
      }
      // This click ticks signal and clears heter, so Apply should store Heter3x false and Signal3x
      // true.
      driver.Click(*form.cbSignal3x);
      Apply(form);
    });
    heter3x = SynthesizerTV->Heter3x;
    signal3x = SynthesizerTV->Signal3x;
  }));
  EXPECT_EQ((std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {false, false}, {true, false}}), ticks);
  EXPECT_FALSE(heter3x);
  EXPECT_TRUE(signal3x);
}

TEST_F(SynthServiceForm, EnterMovesTheFocusOnExceptInAGrid) {
  std::vector<std::string> focus;
  bool keypadOpened = false;
  ASSERT_TRUE(RunProgram({"DemoMode", "English", "EnableService"}, [&] {
    InForm(4, [&](TSynthesizerFrm& form) {
      // The focused widget may be an unnamed inner part of a control, so the walk goes up the
      // parents to the first one that has a name.
      const auto focused = [&form] {
        QWidget* w = form.focusWidget();
        while (w != nullptr && w->objectName().isEmpty()) w = w->parentWidget();
        return w != nullptr ? w->objectName().toStdString() : std::string("<none>");
      };
      focus.push_back(focused());  // the IF accuracy edit has it on showing
      for (int i = 0; i < 2; ++i) {
        // Get looks up an edit by the focused name, which holds for both steps here since Enter
        // moves the focus from edit to edit.
        driver.Key(Get<ui::Edit>(focused(), form), ui::vk::Return);
        focus.push_back(focused());
      }
      ClickCell(*form.sgSignalRegMap, 5, 3);
      // In the grid Enter opens the keypad, and the form's focus stays on the grid.
      OnNextDialog("TDigitalKeyboardFrm", [&](ui::Form& pad) {
        keypadOpened = true;
        focus.push_back(focused());
        // Cancelling the keypad through its modal result lets the form go on to the Cancel click
        // in InForm.
        pad.SetModalResult(ui::mrCancel);
      });
      driver.Key(*form.sgSignalRegMap, ui::vk::Return);
    });
  }));
  // The disabled reference and intermediate frequency edits are passed over.
  EXPECT_EQ((std::vector<std::string>{"edIFAccuracy", "edMinFrequency", "edMaxFrequency", "sgSignalRegMap"}), focus);
  EXPECT_TRUE(keypadOpened);
}

TEST_F(SynthServiceForm, AnEditThatIsNoNumberAppliesNothing) {
  struct Case {
    const char* edit;
    const char* text;
  };
  // One bad text per edit: letters, an empty text, a number that overflows a double, "nan", and a
  // number followed by a unit.
  const Case cases[] = {{"edMinFrequency", "abc"}, {"edIFAccuracy", ""},   {"edMaxFrequency", "1e400"},
                        {"edBackScanDelay", "nan"}, {"edMeasureDelay", "12 kHz"}};
  std::vector<std::string> failures;
  ASSERT_TRUE(RunProgram({"DemoMode", "English", "EnableService"}, [&] {
    for (int row : {3, 4}) {
      for (const Case& c : cases) {
        SynthesizerTV->LoadDefaults();
        SynthesizerTV30->LoadDefaults();
        // Signal off starts false, so the cbSignalOff click would turn it on if anything were
        // applied.
        ScannerModule->GetScanner().SetSignalOff(false);
        // The log is cleared so that only this case's messages are compared below.
        driver.Box().ClearLog();
        bool open = false;
        const int stops = InForm(row, [&](TSynthesizerFrm& form) {
          // Valid changes before and after the bad one: none of them may land.
          TypeInto(form, "edIFAccuracy", "50");
          TypeInto(form, "edMeasureDelay", "200");
          driver.Click(*form.cbSignalOff);
          TypeInto(form, c.edit, c.text);
          Apply(form);
          // Read inside the hook, because by the time InForm returns the Cancel click has closed
          // the form.
          open = form.ModalResult() == ui::mrNone && form.Visible();
        });
        const TSynthesizerBase& s = SettingsOf(row);
        std::string problem;
        if (!open) problem += " closed;";
        if (stops != 0) problem += " sweep stopped;";
        // Each model has its own default IF accuracy; 130 is the default measure delay, as the
        // Defaults case also shows.
        if (s.IFAccuracy != (row == 3 ? TSynthesizerTV::kDefaultIFAccuracy : TSynthesizerTV30::kDefaultIFAccuracy) ||
            s.MeasureDelay != 130 || ScannerModule->GetScanner().GetSignalOff()) {
          problem += " applied;";
        }
        const std::vector<std::string> shown = driver.Box().Shown();
        // Exactly one message is expected, quoting the text as typed, so the empty text appears as
        // ''.
        if (shown != std::vector<std::string>{std::string("'") + c.text + "' is not a valid floating point value"}) {
          problem += " message " + ::testing::PrintToString(shown);
        }
        if (!problem.empty()) failures.push_back("row " + IntToText(row) + " " + c.edit + "='" + c.text + "':" + problem);
      }
    }
  }));
  EXPECT_EQ(std::vector<std::string>{}, failures);
}

TEST_F(SynthServiceForm, MixCountEditOnRevision3ReachesTheInstrumentAndTheStateFile) {
  int32_t sent = 0, rev1 = 0, rev2 = 0, reloaded = 0;
  std::string hex;
  ASSERT_TRUE(RunProgram({"DemoMode", "English", "EnableService"}, [&] {
    // A 5.4 GHz instrument of hardware revision 3; its form is the service menu's.
    TDevice k12(3);
    // The device model in use is kept so it can be put back at the end together with revision 1,
    // leaving later tests in the same program the usual setup.
    IDeviceModel* const real = Services().Device;
    Services().Device = &k12;
    CalibratorModule->SetHardwareRevision(3);
    SynthesizerTV->LoadDefaults();
    // The hooks nest: the service menu opens, its btSynthesizer button opens the synthesizer form,
    // whose hook sets bit 0 of row 8 of the heterodyne grid and cancels, and btOk then closes the
    // menu.
    OnNextDialog("TServiceFrm", [&](ui::Form& menu) {
      OnNextDialog("TSynthesizerFrm", [&](ui::Form& form) {
        auto& synth = static_cast<TSynthesizerFrm&>(form);
        SetBit(*synth.sgHeterRegMap, 16, 8, "1");
        hex = synth.sgHeterRegMap->Cell(17, 8);
        // Cancel still keeps the bit, as in the Cancel cases of the first test.
        driver.Click(*synth.btCancel);
      });
      Press("btSynthesizer", menu);
      Press("btOk", menu);
    });
    // This click opens the service menu, which runs the hooks set above.
    ClickRight(TRightPanel::kService);
    // Zero-initialised, so a word the settings never wrote reads as 0 and fails the check.
    TSynthesizerBase::TWords words{};
    SynthesizerTV->GetHeterodyneWords(words);
    sent = words[TSynthesizerBase::wMIX_COUNT];
    // On revision 3 the edit is expected in LoMixCountRev1, while LoMixCountRev2 stays at its
    // default.
    rev1 = SynthesizerTV->LoMixCountRev1;
    rev2 = SynthesizerTV->LoMixCountRev2;
    const std::string path = platform::Paths::folder("State") + "/mixcount.cfg";
    MainFrm->SaveState(path);
    // Defaults are loaded between saving and loading, so 0x9201 after LoadState must come from the
    // state file and not from memory.
    SynthesizerTV->LoadDefaults();
    MainFrm->LoadState(path);
    SynthesizerTV->GetHeterodyneWords(words);
    reloaded = words[TSynthesizerBase::wMIX_COUNT];
    CalibratorModule->SetHardwareRevision(1);
    Services().Device = real;
  }));
  EXPECT_EQ("0x9201", hex);
  EXPECT_EQ(0x9201, sent);
  EXPECT_EQ(0x9201, rev1);
  EXPECT_EQ(TSynthesizerTV::kDefaultLoMixCountRev2, rev2);
  EXPECT_EQ(0x9201, reloaded);
}

}  // namespace
