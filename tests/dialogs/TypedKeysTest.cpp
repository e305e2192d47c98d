// Keys typed at a person's pace while windows change in the running program: they reach the
// window that opens in the order typed, and the grids of the table editors keep them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/ProgramRig.h"
#include "dialogs/calibration/CalibrationDialogs.h"

namespace fs = std::filesystem;

namespace {

class TypedKeys : public ProgramRig {
 protected:
  // Types the text at 5 ms a key into whatever holds the keyboard, lets the windows the keys
  // open run unscripted (the keys alone act in them), and waits until the last key was handled.
  void TypeAtPace(const std::string& text, int windowsOpened) {
    for (int i = 0; i < windowsOpened; ++i) driver.OnNextModal([](ui::Form&) {});
    driver.TypeAhead(ui::TestDriver::Strokes(text));
    EXPECT_TRUE(WaitFor([&] { return driver.TypingDone(); }));
    // What the last key set off has run once the loop is idle for a while.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < settle) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(0u, driver.PendingModalActions()) << "a window the keys should have opened did not come";
    driver.ClearModalActions();
  }
};

// Digits and Enter typed into a table editor that has just opened, before the window system has
// given it the keyboard: the first digit opens the keypad, the others and Enter follow it there,
// and the value lands in the first cell; the editor stays open. Then a name and two Enters into
// Save State: the keyboard takes the name, the first Enter closes it, the second the browser,
// and the state is saved under that name.
TEST_F(TypedKeys, KeysAcrossWindowChangeKeepOrder) {
  struct TCase {
    const char* dialogClass;
    const char* typed;
    const char* shown;  // the first value cell afterwards
    int argument = -1;  // the factory's (the kit's number)
  };
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    RegisterCalibrationDialogs();
    for (const TCase c : {TCase{"TLimitEditFrm", "1500\r", "1500.0 MHz"}, TCase{"TRippleEditFrm", "2345\r", "2345.0 MHz"},
                          TCase{"TSegmentListFrm", "2345\r", "2.345 GHz"}, TCase{"TCalKitFrm", "-2.5\r", "-2.5", 0}}) {
      SCOPED_TRACE(c.dialogClass);
      OnNextDialog(c.dialogClass, [&](ui::Form& form) {
        auto& grid = Get<TEmiStringGrid>("sgList", form);
        TypeAtPace(c.typed, 1);
        EXPECT_TRUE(form.Visible()) << "Enter went to the editor";
        EXPECT_EQ(c.shown, grid.Cell(1, 1));
        form.SetModalResult(ui::mrOk);
      });
      MainFrm->OpenDialog(*MainFrm, c.dialogClass, true, c.argument);
    }
    OnNextDialog("TSaveRecallFrm", [&](ui::Form& files) {
      OnNextDialog("TDriveListFrm", [&](ui::Form& browser) {
        driver.OnNextModal([&](ui::Form&) {
          TypeAtPace("Keyed25\r\r", 0);
        });
        Press("pnFileValue", browser);
      });
      Press("btSaveState", files);
      Press("btOk", files);
    });
    ClickLeft(TLeftPanel::kFiles);
  }));
  const fs::path saved = fs::path(platform::Paths::folder("State")) / "Keyed25.cfg";
  EXPECT_TRUE(fs::exists(saved)) << saved;
}

}  // namespace
