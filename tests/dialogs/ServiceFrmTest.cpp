// The service and factory menus in the running program, opened by the service key of each
// start-up mode: which menu opens, which keys close it, and the synthesizer form of the
// connected model through the factory.
#include "dialogs/files/ServiceFrm.h"

#include "dialogs/ProgramRig.h"
#include "instrument/Device.h"
#include "model/Services.h"

namespace {

// Adds nothing to ProgramRig; each test starts the program with its own switches through
// RunProgram.
class ServiceMenu : public ProgramRig {};

TEST_F(ServiceMenu, EachSwitchOpensItsMenu) {
  struct Case {
    std::vector<std::string> switches;
    const char* menu;
  };
  // With both EnableService and FactoryMode given, the service menu is the one expected to open;
  // its TopPanel reads "Service" as the factory menu's does.
  const Case cases[] = {{{"DemoMode", "English", "EnableService"}, "TServiceFrm"},
                        {{"DemoMode", "English", "FactoryMode"}, "TFactoryFrm"},
                        {{"DemoMode", "English", "EnableService", "FactoryMode"}, "TServiceFrm"}};
  for (const Case& c : cases) {
    std::string opened;
    std::string title;
    ASSERT_TRUE(RunProgram(c.switches, [&] {
      // The handler is registered before the service key is clicked so it catches the menu that
      // click opens; setting mrOk then closes it and lets RunProgram go on.
      driver.OnNextModal([&](ui::Form& form) {
        opened = form.metaObject()->className();
        title = Value(form, "TopPanel");
        form.SetModalResult(ui::mrOk);
      });
      ClickRight(TRightPanel::kService);
    }));
    EXPECT_EQ(c.menu, opened);
    EXPECT_EQ("Service", title);
  }
}

TEST_F(ServiceMenu, OnlyEscapeClosesTheFactoryMenu) {
  std::vector<int> results;
  ASSERT_TRUE(RunProgram({"DemoMode", "English", "FactoryMode"}, [&] {
    OnNextDialog("TFactoryFrm", [&](ui::Form& form) {
      // Return and the Cancel key are expected to leave ModalResult at mrNone, so the menu stays
      // open until Escape gives mrCancel.
      for (int key : {ui::vk::Return, ui::vk::Cancel}) {
        driver.Key(form, key);
        results.push_back(form.ModalResult());
      }
      driver.Key(form, ui::vk::Escape);
      results.push_back(form.ModalResult());
    });
    ClickRight(TRightPanel::kService);
  }));
  EXPECT_EQ((std::vector<int>{ui::mrNone, ui::mrNone, ui::mrCancel}), results);
}

TEST_F(ServiceMenu, EnterAndEscapeCloseTheServiceMenu) {
  std::vector<int> results;
  ASSERT_TRUE(RunProgram({"DemoMode", "English", "EnableService"}, [&] {
    // Each key closes the menu with mrOk, so each one needs its own handler and its own click to
    // open the menu again.
    for (int key : {ui::vk::Return, ui::vk::Escape, ui::vk::Cancel}) {
      OnNextDialog("TServiceFrm", [&](ui::Form& form) {
        driver.Key(form, key);
        results.push_back(form.ModalResult());
      });
      ClickRight(TRightPanel::kService);
    }
  }));
  EXPECT_EQ((std::vector<int>{ui::mrOk, ui::mrOk, ui::mrOk}), results);
}

TEST_F(ServiceMenu, SynthesizerOpensTheFormOfTheConnectedModel) {
  std::vector<int> rows;
  std::vector<bool> hiddenMeanwhile;
  std::vector<bool> shownAfter;
  std::vector<std::string> boxes;
  ASSERT_TRUE(RunProgram({"DemoMode", "English", "EnableService"}, [&] {
    // A stub stands in for the synthesizer dialog. It records the row it is given and whether the
    // service menu was hidden meanwhile, then returns mrOk without showing anything.
    TMainFrm::RegisterDialog("TSynthesizerFrm", [&](ui::Form& owner, bool modal, int row) {
      EXPECT_EQ(&owner, MainFrm);
      EXPECT_TRUE(modal);
      rows.push_back(row);
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (std::string(w->metaObject()->className()) == "TServiceFrm") hiddenMeanwhile.push_back(w->isHidden());
      }
      return static_cast<int>(ui::mrOk);
    });
    IDeviceModel* const real = Services().Device;
    OnNextDialog("TServiceFrm", [&](ui::Form& form) {
      // The device is pointed at a model on the stack only for the press and put back at once.
      // Only models 3 and 4 are expected to reach the stub, and the menu is expected to be visible
      // again after every press.
      for (int row : {1, 3, 4, 2}) {
        TDevice model(row);
        Services().Device = &model;
        Press("btSynthesizer", form);
        Services().Device = real;
        shownAfter.push_back(form.Visible());
      }
      // The report buttons are expected to show no message box and to leave the menu open.
      Press("btCreateReport", form);
      Press("btOpenReport", form);
      EXPECT_EQ(ui::mrNone, form.ModalResult());
      Press("btOk", form);
    });
    ClickRight(TRightPanel::kService);
    boxes = driver.Box().Shown();
  }));
  // The stub captures this test's locals, so it is replaced by an empty function once the run is
  // over.
  TMainFrm::RegisterDialog("TSynthesizerFrm", {});
  EXPECT_EQ((std::vector<int>{3, 4}), rows);
  EXPECT_EQ((std::vector<bool>{true, true}), hiddenMeanwhile);
  EXPECT_EQ((std::vector<bool>(4, true)), shownAfter);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace

namespace {

TEST_F(ServiceMenu, TwoThousandRandomPresses) {
  for (const char* mode : {"EnableService", "FactoryMode"}) {
    TFuzzReport report;
    ASSERT_TRUE(RunProgram({"DemoMode", "English", mode}, [&] {
      const std::string state = PrepareFuzzFiles();
      // Twenty rounds of 100 presses give the 2000 checked below. Each round uses its own seed,
      // 120 + round. btOk closes a menu the presses left open, so the next click opens it again.
      for (unsigned round = 0; round < 20; ++round) {
        driver.OnNextModal([&](ui::Form& form) {
          PressAtRandom(form, 100, 120 + round, state, report);
          if (form.ModalResult() == ui::mrNone) Press("btOk", form);
        });
        ClickRight(TRightPanel::kService);
      }
    }));
    EXPECT_EQ(2000, report.presses) << ::testing::PrintToString(report.messages) << mode;
    EXPECT_EQ(std::vector<std::string>{}, report.problems) << mode;
  }
}

}  // namespace
