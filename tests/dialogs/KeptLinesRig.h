#pragma once
// The program in demonstration mode over a data folder cleared of the files whose lines keep
// texts a client or the user sets (states, kits, cable lists, fixture networks, the settings),
// with a client of its own for each run.
#include <filesystem>
#include <functional>
#include <system_error>

#include "automation/ScpiServer.h"
#include "automation/ScpiTestClient.h"
#include "dialogs/ProgramRig.h"
#include "dialogs/calibration/CalibrationDialogs.h"
#include "platform/Paths.h"
#include "ui/QtTcp.h"

class KeptLinesRig : public ProgramRig {
 protected:
  void SetUp() override {
    ProgramRig::SetUp();
    RegisterCalibrationDialogs();
    ui::InstallQtTcp();
    Clean();
  }
  void TearDown() override {
    Clean();
    ProgramRig::TearDown();
  }
  static std::filesystem::path Root() { return platform::Paths::dataRoot(); }
  static void Clean() {
    std::error_code ec;
    for (const char* folder : {"State", "CalKit", "Cable", "FixtureSim"}) std::filesystem::remove_all(Root() / folder, ec);
    std::filesystem::remove(platform::Paths::configFile(), ec);
  }
  // Runs the program, body with a client of its own.
  void WithClient(const std::function<void(automation::ScpiTestClient& c)>& body) {
    ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
      automation::TScpiServer server;
      automation::ScpiTestClient c(server);
      body(c);
    }));
  }
};
