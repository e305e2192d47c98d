// The language the program starts in: Russian unless the "English" switch or the user's
// "Language=EN" says otherwise, seen on the soft keys, the status bar and the System dialog.
#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "dialogs/ProgramRig.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "widgets/PaintButton.h"

namespace fs = std::filesystem;

namespace {

class LanguageStart : public ProgramRig {
 protected:
  // Removes the settings file that a test may have written with "Language=EN", so the next test
  // starts from the Russian default; the error_code form means a missing file is not an error.
  void TearDown() override {
    std::error_code ec;
    fs::remove(platform::Paths::configFile(), ec);
    ProgramRig::TearDown();
  }

  struct TSeen {
    std::string systemKey;
    std::string filesKey;
    std::string ready;
    std::string title;
  };
  // Runs the program with the given switches and gathers the texts it showed: the captions of both
  // soft-key columns, the System dialog's top panel (the dialog is closed with OK), and the status
  // bar's ready text.
  TSeen Start(const std::vector<std::string>& switches) {
    TSeen seen;
    EXPECT_TRUE(RunProgram(switches, [&] {
      MainFrm->RightPanel->GetPaintBox().PaintNow();
      MainFrm->LeftPanel->GetPaintBox().PaintNow();
      seen.systemKey = MainFrm->RightPanel->Button(TRightPanel::kSystem).Caption;
      seen.filesKey = MainFrm->LeftPanel->Button(TLeftPanel::kFiles).Caption;
      OnNextDialog("TSystem30Frm", [&](ui::Form& form) {
        seen.title = Get<ui::Panel>("TopPanel", form).Caption();
        Press("btOk", form);
      });
      ClickRight(TRightPanel::kSystem);
      // The demonstration instrument answers within moments.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // Polls for up to ten seconds, handling events in 5 ms slices; if the time runs out, ready
      // keeps whatever text it last read.
      while (std::chrono::steady_clock::now() < until) {
        seen.ready = MainFrm->lbReady->Caption();
        // Both languages' words count, since the same helper serves the Russian and the English
        // runs.
        if (seen.ready == "Ready" || seen.ready == "Готов") break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      }
    }));
    return seen;
  }
};

TEST_F(LanguageStart, RussianUnlessTheUserAsksForEnglish) {
  std::error_code ec;
  // Cleared first, so no earlier "Language=EN" keeps the first run from Russian.
  fs::remove(platform::Paths::configFile(), ec);
  const TSeen russian = Start({"DemoMode"});
  EXPECT_EQ("Система", russian.systemKey);
  EXPECT_EQ("Система", russian.title);
  EXPECT_EQ("Файлы", russian.filesKey);

  const TSeen bySwitch = Start({"DemoMode", "English"});
  EXPECT_EQ("System", bySwitch.systemKey);
  EXPECT_EQ("Files", bySwitch.filesKey);
  EXPECT_EQ("Ready", bySwitch.ready);
  EXPECT_EQ("System", bySwitch.title);

  // Written only after the switch run, so the third run's English can come from this setting
  // alone.
  std::ofstream(platform::Paths::configFile()) << "Language=EN\n";
  const TSeen bySetting = Start({"DemoMode"});
  EXPECT_EQ("System", bySetting.systemKey);
  EXPECT_EQ("Files", bySetting.filesKey);
  EXPECT_EQ("Ready", bySetting.ready);
  EXPECT_EQ("System", bySetting.title);
}

}  // namespace
