// The automatic calibration on the demonstration emulator with its realistic port and the
// demonstration module ("EcalFlash"): the sweeps run for real, and the solved terms are the
// port's own, with the module on either port, at another temperature when compensated, and by
// a manual Short, Open, Load calibration against the kit's models.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "../instrument/ScannerSupport.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsModule.h"
#include "calibration/CalibratorModule.h"
#include "calibration/ECal.h"
#include "calibration/EmulatorRunSupport.h"
#include "calibration/KitTestSupport.h"
#include "calibration/ModuleRunSupport.h"
#include "calibration/RunTestSupport.h"
#include "instrument/DemoPort.h"
#include "instrument/EmulatedEcal.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/CalRange.h"
#include "model/Range.h"
#include "model/RangeSettings.h"

namespace {

// Starts a sweep from entry 0 and pumps the queue until it ends.
class DemoPumpingWaitBox : public ISweepWaitBox {
 public:
  DemoPumpingWaitBox(TScannerModule& module, platform::ManualUiDispatcher& ui) : Module(module), Ui(ui) {}
  bool Run(const std::string&) override {
    bool done = false;
    Module.OnSweepDone = [&](TFObject*) { done = true; };
    Module.StartSweep(0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && Module.GetScanner().Connected && std::chrono::steady_clock::now() < end) {
      Ui.runPending();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    Module.OnSweepDone = nullptr;
    return done && Module.GetScanner().Connected;
  }
  TScannerModule& Module;
  platform::ManualUiDispatcher& Ui;
};

// A user channel of 201 points from 100 to 14000 MHz at 1 kHz IF bandwidth, sending change
// notices.
TRange* WideUserChannel(TScannerModule& scanner) {
  auto* user = new TRange(&scanner.GetScanner());
  TRangeSettings settings;
  TSegments segments;
  user->GetSettings(settings, segments);
  settings.NPoints = 201;
  settings.MinFrequency = 100.0;
  settings.MaxFrequency = 14000.0;
  settings.CommonIFBW = 1000;
  user->ApplySettings(segments, settings);
  user->SetChangeNotify(true);
  return user;
}

class DemoAutoCal : public runtest::EmulatorRunTest {
 protected:
  DemoAutoCal() : EmulatorRunTest(4) {}
  void SetUp() override {
    EmulatorRunTest::SetUp();
    ecalModule = TEmulatedEcal::FromResource("EcalFlash");
    ASSERT_NE(ecalModule, nullptr);
    emulator.SetNoiseSeed(7);
    emulator.SetSleeper([](int) {});
    emulator.SetRealisticPort(true);
    InstallModules(/*calibrator=*/true);
    UseChannel(WideUserChannel(scanner), box);
    ConnectEmulator();
    ecalObject = std::make_unique<TECal>();
    emulator.AttachEcal(ecalModule.get());
    fake.ui.runPending();
  }
  void TearDown() override {
    ecalObject.reset();
    emulator.AttachEcal(nullptr);
    EmulatorRunTest::TearDown();
  }

  // The largest complex difference between the solved terms and the port's.
  double TermError() const {
    if (!userCal.Terms || userCal.Terms->GetCount() != 201) return 1e9;
    double worst = 0;
    for (int i = 0; i < userCal.Terms->GetCount(); ++i) {
      const TDemoPort::TTerms t = TDemoPort::RealisticTerms(userCal.Terms->GetFrequency(i));
      worst = std::max({worst, Abs(userCal.Terms->GetErrorTermA(0, i) - t.Er),
                        Abs(userCal.Terms->GetErrorTermB(0, i) - t.Ed), Abs(userCal.Terms->GetErrorTermC(0, i) - t.Es)});
    }
    return worst;
  }

  DemoPumpingWaitBox box{scanner, fake.ui};
  std::unique_ptr<TEmulatedEcal> ecalModule;
  std::unique_ptr<TECal> ecalObject;
};

TEST_F(DemoAutoCal, ModuleOnEitherPortRecoversThePortsTerms) {
  TECal& e = *ecalObject;
  ASSERT_TRUE(e.IsConnected());
  EXPECT_EQ(e.GetModelName(), "QM2290");
  EXPECT_EQ(e.GetSerial(), "DEMO0001");
  for (int port : {0, 1}) {
    SCOPED_TRACE(port);
    e.EmulatedModulePort = port;
    userCal.Clear();
    ASSERT_TRUE(moduletest::RunAutoCal(e, false));
    EXPECT_EQ(e.PortMap[0], port);
    EXPECT_LT(TermError(), 5e-4);
    EXPECT_EQ(emulator.GetPortLoad(), TDemoPort::TLoad::Cable) << "the cable again after the run";
  }
}

// After the run, readings of the user's channel corrected with the solved terms: a perfect
// match reads (nearly) zero, the module's Load its characterised value.
TEST_F(DemoAutoCal, CorrectedReadingsAfterTheRun) {
  TECal& e = *ecalObject;
  e.SetAutoOrientation(false);
  ASSERT_TRUE(moduletest::RunAutoCal(e, false));
  ASSERT_NE(userCal.Terms, nullptr);
  auto corrected = [&](int i) {
    const TComplex m = user->GetPoint(i)->GetData(0);
    const TComplex er = userCal.Terms->GetErrorTermA(0, i), ed = userCal.Terms->GetErrorTermB(0, i),
                   es = userCal.Terms->GetErrorTermC(0, i);
    return (m - ed) / (er + es * (m - ed));
  };
  TFixtParam match;
  match.SetOnePortData(std::vector<TComplex>(2), 14000.0, 1.0);
  // Sweeps already on their way when the standard changed may still bring the old readings,
  // and a slow machine (the sanitizer build) lets more of them through: the readings are taken
  // from the first of a few sweeps that reads the new standard. Wrong terms miss on every one.
  auto worstAfterSweeps = [&](const char* name, auto&& error) -> double {
    double worst = INFINITY;
    for (int run = 0; run < 5 && !(worst < 1e-3); ++run) {
      if (!box.Run(name)) return INFINITY;
      worst = 0;
      for (int i = 0; i < user->GetCount(); ++i) worst = std::max(worst, error(i));
    }
    return worst;
  };
  emulator.ConnectReflection(match);
  EXPECT_LT(worstAfterSweeps("match", [&](int i) { return Abs(corrected(i)); }), 1e-3);

  emulator.ConnectModulePort(0);
  e.SetState(2);
  const TCalKit& kit = *kits.GetKits().GetItem(kits.GetKits().GetCount() - 1);
  EXPECT_LT(worstAfterSweeps("load",
                             [&](int i) {
                               const TComplex want =
                                   kit.GetStandard(2)->ModuleData.InterpolateAt(user->GetPointFrequency(i)).S11;
                               return Abs(corrected(i) - want);
                             }),
            1e-3);
  emulator.ConnectCable();
}

TEST_F(DemoAutoCal, TemperatureHoldsOnlyWithCompensation) {
  TECal& e = *ecalObject;
  ecalModule->SetTemperature(35.5);
  e.SetAutoOrientation(false);
  ASSERT_TRUE(moduletest::RunAutoCal(e, false));
  EXPECT_GT(TermError(), 5e-4) << "uncompensated, 10.5 degrees show";
  e.SetThermoCompensation(true);
  userCal.Clear();
  ASSERT_TRUE(moduletest::RunAutoCal(e, false));
  EXPECT_LT(TermError(), 5e-4);
}

TEST_F(DemoAutoCal, ManualShortOpenLoadAgainstTheKit) {
  // No module port connected: each sweep sees the selected kit's standard.
  for (int kind : {ckShort, ckOpen, ckLoad}) module.Calibrate(kind, -1, false);
  EXPECT_EQ(emulator.GetPortLoad(), TDemoPort::TLoad::Cable);
  userCal.Calculate(0, -1, cmF1);
  EXPECT_LT(TermError(), 5e-4);
}

}  // namespace
