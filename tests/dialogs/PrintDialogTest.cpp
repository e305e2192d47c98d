// The Print dialog as a user reaches it: the left soft key "Print" of the running program.
#include <filesystem>
#include <fstream>

#include "dialogs/ProgramRig.h"
#include "dialogs/files/PrintFrm.h"
#include "ui/DesktopOpener.h"
#include "widgets/LeftPanel.h"

namespace {

// Test fixture that drives the Print dialog through the left soft key and replaces the desktop
// opener with a hook that records paths in opened.
class PrintDialog : public ProgramRig {
 protected:
  void TearDown() override {
    // The hook captures this, so it is cleared before the fixture goes away; the Image folder is
    // removed with errors ignored through ec.
    ui::OpenWithDesktopHook = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(platform::Paths::dataRoot()) / "Image", ec);
    ProgramRig::TearDown();
  }
  void InPrint(const std::function<void(ui::Form&)>& action) {
    // The handler is registered before the click because the click opens the modal dialog, and the
    // handler runs inside that modal run.
    OnNextDialog("TPrintFrm", [this, action](ui::Form& form) {
      action(form);
      // If the action left the dialog open (mrNone), Ok is pressed so the modal run ends and the
      // program can go on.
      if (form.ModalResult() == ui::mrNone) Press("btOk", form);
    });
    ClickLeft(TLeftPanel::kPrint);
  }
  // Empties the image folder and records in opened what is handed to the desktop from now on.
  std::filesystem::path WatchImageFolder() {
    namespace fs = std::filesystem;
    const fs::path dir = platform::Paths::folder("Image");
    std::error_code ec;
    // With the error_code overload, a missing folder gives an empty loop instead of an exception.
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    ui::OpenWithDesktopHook = [this](const std::string& path) {
      opened.push_back(path);
      return true;
    };
    return dir;
  }
  // Presses the buttons in turn in the Print dialog; true when it is still open after them.
  bool PressKeepsPrintOpen(std::initializer_list<const char*> buttons) {
    bool open = false;
    InPrint([&](ui::Form& form) {
      for (const char* button : buttons) Press(button, form);
      // This is read before InPrint presses Ok, so it reflects only the listed buttons.
      open = form.ModalResult() == ui::mrNone && form.isVisible();
    });
    return open;
  }
  std::vector<std::string> opened;
};

TEST_F(PrintDialog, SwitchesAndColourList) {
  std::vector<std::string> inverted;
  std::string colour;
  // Starting the two values apart makes the check at the end fail unless both were written.
  bool before = false, after = true;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    InPrint([&](ui::Form& form) {
      before = MainFrm->PrintInverted;
      inverted.push_back(Value(form, "pnInvertImageValue"));
      Press("pnInvertImage", form);
      inverted.push_back(Value(form, "pnInvertImageValue"));
      Press("pnInvertImageValue", form);
      inverted.push_back(Value(form, "pnInvertImageValue"));
      after = MainFrm->PrintInverted;
      // The row is chosen before the press on pnPrintColor; the value read afterwards must contain
      // Gray Scale.
      PickRow(1);
      Press("pnPrintColor", form);
      colour = Value(form, "pnPrintColorValue");
    });
  }));
  // Toggling twice leaves PrintInverted unchanged, and the first and third captions match.
  EXPECT_EQ(before, after);
  ASSERT_EQ(inverted.size(), 3u);
  EXPECT_NE(inverted[0], inverted[1]);
  EXPECT_EQ(inverted[0], inverted[2]);
  EXPECT_NE(colour.find("Gray Scale"), std::string::npos) << colour;
}

TEST_F(PrintDialog, EnterDoesNothingAndEscapeCloses) {
  std::vector<int> results;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    InPrint([&](ui::Form& form) {
      driver.Key(form, ui::vk::Return);
      results.push_back(form.ModalResult());
      driver.Key(form, ui::vk::Escape);
      results.push_back(form.ModalResult());
    });
  }));
  // Return leaves mrNone; Escape gives mrCancel, so InPrint presses nothing more.
  EXPECT_EQ((std::vector<int>{ui::mrNone, ui::mrCancel}), results);
}

TEST_F(PrintDialog, ScreenShotsAndTheDesktopPictureKeepTheDialogOpen) {
  namespace fs = std::filesystem;
  const fs::path dir = WatchImageFolder();
  bool open = false;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    open = PressKeepsPrintOpen({"btSaveScreenShot", "btSaveScreenShot", "btPrintWithWindows"});
  }));
  EXPECT_TRUE(open);
  // The folder was emptied first, so the two screenshots take the numbers 00000 and 00001.
  EXPECT_TRUE(fs::is_regular_file(dir / "scr00000.png"));
  EXPECT_TRUE(fs::is_regular_file(dir / "scr00001.png"));
  EXPECT_EQ(opened, std::vector<std::string>{(dir / "$temp.png").string()});
}

TEST_F(PrintDialog, PrintReportWritesADocxAndHandsItToTheDesktop) {
  namespace fs = std::filesystem;
  const fs::path dir = WatchImageFolder();
  bool open = false;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] { open = PressKeepsPrintOpen({"btPrintWithWord"}); }));
  EXPECT_TRUE(open);
  ASSERT_EQ(opened.size(), 1u);
  const fs::path report = opened[0];
  EXPECT_EQ(report.parent_path(), dir);
  EXPECT_EQ(report.extension(), ".docx");
  // rfind with position 0 checks for the prefix.
  EXPECT_EQ(report.filename().string().rfind("Report_", 0), 0u) << report;
  ASSERT_TRUE(fs::is_regular_file(report));
  std::ifstream in(report, std::ios::binary);
  char magic[2] = {};
  in.read(magic, 2);
  // A docx file is a zip package, and zip files begin with PK.
  EXPECT_EQ(std::string(magic, 2), "PK");
}

}  // namespace
