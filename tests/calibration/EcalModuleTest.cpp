// The module object: identity, switch state, port map and the temporary kit built from a
// characterisation (per port map, temperature-corrected on request), what an unplug does to the
// kit list, and loads that fail or meet a second operation part way.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "base/EAbort.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsModule.h"
#include "calibration/CalibratorModule.h"
#include "calibration/ECal.h"
#include "calibration/KitTestSupport.h"
#include "instrument/EmulatedEcal.h"
#include "instrument/EmulatorBackend.h"
#include "model/EcalFlashSample.h"
#include "model/Services.h"
#include "platform/UiDispatcher.h"

namespace {

using kittest::TestFolder;

// The number of frequency points in each sample characterisation; the tests expect them to run
// from 100 to 8000.
constexpr uint32_t kPoints = 9;

class HookWindow : public IMainWindowHook {
 public:
  // Does nothing, so the calibrator can enable or disable its main window in tests without any
  // real window.
  void SetMainWindowEnabled(bool) override {}
};

class EcalModule : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    previousDispatcher = platform::UiDispatcher::install(&dispatcher);
    // The global kit and calibrator modules are swapped for the test's own, and TearDown puts back
    // the saved pointers.
    savedKits = ::CalKitsModule;
    ::CalKitsModule = &kits;
    savedCalibrator = ::CalibratorModule;
    calibrator = std::make_unique<TCalibratorModule>(TestFolder("settings") + "/tervan.ini");
    calibrator->MainWindowHook = &hook;
    ::CalibratorModule = calibrator.get();
  }
  void TearDown() override {
    // The module object is destroyed first, while the emulator still has the module attached and
    // the test's globals are still installed.
    ecalObject.reset();
    emulator.AttachEcal(nullptr);
    ::CalibratorModule = savedCalibrator;
    ::CalKitsModule = savedKits;
    platform::UiDispatcher::install(previousDispatcher);
    KitTest::TearDown();
  }

  // A module from spec, attached and connected.
  TECal& Plug(const ecal::TImageSpec& spec) {
    // Each call replaces both the emulated module and the TECal, so a test that plugs twice starts
    // from a new object.
    module = std::make_unique<TEmulatedEcal>(ecal::WriteImage(spec));
    ecalObject = std::make_unique<TECal>();
    ecalObject->OnChange = [this] { ++changes; };
    emulator.AttachEcal(module.get());
    // Attaching only posts the plug notice; running it connects the object, so changes is already
    // 1 when Plug returns.
    dispatcher.runPending();
    return *ecalObject;
  }
  TCalKits& List() { return kits.GetKits(); }
  // The temporary kit is taken to be the last in the list, which the tests confirm by checking
  // that the selection is count - 1 after a load.
  TCalKit& Temporary() { return *List().GetItem(List().GetCount() - 1); }

  platform::ManualUiDispatcher dispatcher;
  platform::UiDispatcher* previousDispatcher = nullptr;
  // Members are built in declaration order, so the emulator exists before ScopedUsbBackend
  // installs it and outlives it on teardown.
  EmulatorBackend emulator{4};
  platform::ScopedUsbBackend scoped{emulator};
  TCalKitsModule kits{TestFolder()};
  TCalKitsModule* savedKits = nullptr;
  std::unique_ptr<TCalibratorModule> calibrator;
  TCalibratorModule* savedCalibrator = nullptr;
  HookWindow hook;
  std::unique_ptr<TEmulatedEcal> module;
  std::unique_ptr<TECal> ecalObject;
  int changes = 0;
};

// Compares real and imaginary parts for exact equality, since copied data must match bit for bit;
// on a size mismatch the ASSERT leaves only this helper.
void ExpectSame(const std::vector<TComplex>& a, const std::vector<TComplex>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Re, b[i].Re) << what << " " << i;
    EXPECT_EQ(a[i].Im, b[i].Im) << what << " " << i;
  }
}

TEST_F(EcalModule, IdentityFollowsTheConnection) {
  TECal& e = Plug(ecal::SampleSpec(1, kPoints, 0));
  EXPECT_TRUE(e.IsConnected());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(e.GetModelName(), "QM2290");
  EXPECT_EQ(e.GetSerial(), "TEST0042");
  // Connecting sent the stored state, then request 7.
  EXPECT_EQ(module->GetSwitchCodes(), std::vector<uint16_t>({0x0009}));
  module->Unplug();
  dispatcher.runPending();
  EXPECT_FALSE(e.IsConnected());
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(e.GetModelName(), "");
  // Disconnected, the model is empty and the serial falls back to eight zeros.
  EXPECT_EQ(e.GetSerial(), "00000000");
}

TEST_F(EcalModule, SerialWithABlankKeepsTheModel) {
  ecal::TImageSpec spec = ecal::SampleSpec(1, kPoints, 0);
  spec.Serial = "DEMO 001";
  TECal& e = Plug(spec);
  // A serial containing a blank is rejected as a whole and shown as the zero serial, while the
  // model name still reads normally.
  EXPECT_EQ(e.GetSerial(), "00000000");
  EXPECT_EQ(e.GetModelName(), "QM2290");
}

TEST_F(EcalModule, SettersClampAndFireOnChange) {
  TECal& e = Plug(ecal::SampleSpec(0, kPoints, 0));
  const int before = changes;
  e.SetState(7);
  // Model 0 allows states 0..6, so 7 clamps to 6 and sends 0x0080.
  EXPECT_EQ(e.SwitchState, 6) << "model 0 has states 0..6";
  EXPECT_EQ(module->GetSwitchCodes().back(), 0x0080);
  e.SetState(-1);
  EXPECT_EQ(e.SwitchState, 0);
  e.SetState(0);  // unchanged: nothing sent, nothing fired
  // Three codes: one from connecting, then one each for states 6 and 0. Setting the same state
  // again sends nothing.
  EXPECT_EQ(module->GetSwitchCodes().size(), 3u);
  e.SetPortMap(0, 5);
  // Port map values clamp to 0..1, so 5 is stored as 1.
  EXPECT_EQ(e.GetPortMap(0), 1);
  EXPECT_THROW(e.GetPortMap(2), EAbort);
  EXPECT_THROW(e.SetPortMap(-1, 0), EAbort);
  e.SetCharacterization(9);
  // 9 clamps to the highest characterisation index, 3.
  EXPECT_EQ(e.Characterization, 3);
  e.SetAutoOrientation(false);
  e.SetThermoCompensation(true);
  e.SetThermoCompensation(true);
  // Six changes: two states, the port map, the characterisation, auto orientation and the first
  // thermal setting; the repeated true fires nothing.
  EXPECT_EQ(changes - before, 6);
  EXPECT_EQ(TECal::GetConnectorName(12), "APC-7");
  EXPECT_THROW(TECal::GetConnectorName(13), EAbort);
  EXPECT_THROW(TECal::GetConnectorName(-1), EAbort);
  kittest::MarkingTranslation marking;
  TScopedServices services;
  services->LangModule = &marking;
  EXPECT_EQ(TECal::GetCharacterizationName(2), "<User>2");
  EXPECT_EQ(TECal::GetCharacterizationName(0), "<Factory>");
  // A module that does not take the state: "Execution error", the state stays.
  module->SetFault(module->GetRequestCount(), TEmulatedEcal::TFaultKind::Fail);
  try {
    e.SetState(3);
    ADD_FAILURE() << "no exception";
  } catch (const EAbort& error) {
    EXPECT_EQ(error.HelpContext, 200);
  }
  EXPECT_EQ(e.SwitchState, 0);
}

// Each port map fills the temporary kit from its slots; the Thru's four parameters with four
// distinct values.
TEST_F(EcalModule, PortMapTable) {
  // Each slot indexes e.Data; thru lists the slots copied into S11, S21, S12 and S22.
  struct Case {
    int map0, map1;
    int shortSlot, openSlot, loadSlot, open2Slot, load2Slot;
    int thru[4];  // S11, S21, S12, S22; -1 none
  };
  // Swapping the two maps swaps every slot pair: 0/1, 2/3, 4/5, 16/17, 14/15, and the Thru's 8/9
  // and 6/7. Equal maps leave the Thru without module data.
  const Case cases[] = {{0, 1, 0, 2, 4, 16, 14, {8, 6, 7, 9}},
                        {1, 0, 1, 3, 5, 17, 15, {9, 7, 6, 8}},
                        {0, 0, 0, 2, 4, 16, 14, {-1, -1, -1, -1}},
                        {1, 1, 1, 3, 5, 17, 15, {-1, -1, -1, -1}}};
  TECal& e = Plug(ecal::SampleSpec(1, kPoints, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.map0 << "," << c.map1);
    // A fresh temporary kit for each map.
    module->Unplug();
    dispatcher.runPending();
    module->Replug();
    dispatcher.runPending();
    ASSERT_FALSE(List().GetHasTemporaryKit());
    e.SetPortMap(0, c.map0);
    e.SetPortMap(1, c.map1);
    ASSERT_TRUE(e.LoadCharacterization());
    TCalKit& kit = Temporary();
    // The kit is named after the model and serial, joined by " No".
    EXPECT_EQ(kit.Name, "QM2290 NoTEST0042");
    EXPECT_EQ(List().GetSelectedIndex(), List().GetCount() - 1);
    // Standards 0, 1, 2, 4 and 5 are one-port and take only S11; standard 3, the Thru, is checked
    // below.
    const std::pair<int, int> one[] = {{0, c.shortSlot}, {1, c.openSlot}, {2, c.loadSlot}, {4, c.open2Slot},
                                       {5, c.load2Slot}};
    for (auto [standard, slot] : one) {
      const TCalStd& s = *kit.GetStandard(standard);
      EXPECT_TRUE(s.GetUseModuleData()) << standard;
      ExpectSame(s.ModuleData.S11, e.Data[static_cast<size_t>(slot)], "one-port");
      EXPECT_EQ(s.ModuleData.GetFrequency(0), 100.0);
      EXPECT_EQ(s.ModuleData.GetFrequency(kPoints - 1), 8000.0);
    }
    const TCalStd& thru = *kit.GetStandard(3);
    if (c.thru[0] < 0) {
      EXPECT_FALSE(thru.GetUseModuleData());
      EXPECT_EQ(thru.ModuleData.GetCount(), 0);
    } else {
      EXPECT_TRUE(thru.GetUseModuleData());
      ExpectSame(thru.ModuleData.S11, e.Data[static_cast<size_t>(c.thru[0])], "S11");
      ExpectSame(thru.ModuleData.S21, e.Data[static_cast<size_t>(c.thru[1])], "S21");
      ExpectSame(thru.ModuleData.S12, e.Data[static_cast<size_t>(c.thru[2])], "S12");
      ExpectSame(thru.ModuleData.S22, e.Data[static_cast<size_t>(c.thru[3])], "S22");
    }
  }
}

TEST_F(EcalModule, ModelZeroFillsNoSecondStandards) {
  TECal& e = Plug(ecal::SampleSpec(0, kPoints, 0));
  bool ranInside = false;
  // A task is queued before the load so the test can see whether the load runs the dispatcher's
  // queue; it should not.
  dispatcher.post([&] { ranInside = true; });
  ASSERT_TRUE(e.LoadCharacterization());
  EXPECT_FALSE(ranInside) << "a load waits for nothing and lets nothing in";
  dispatcher.runPending();
  EXPECT_EQ(Temporary().Name, "QM2270 NoTEST0042");
  // Model 0 leaves standards 4 and 5 without module data, and slot 14 is never filled.
  EXPECT_FALSE(Temporary().GetStandard(4)->GetUseModuleData());
  EXPECT_FALSE(Temporary().GetStandard(5)->GetUseModuleData());
  EXPECT_TRUE(e.Data[14].empty());
}

TEST_F(EcalModule, NoPointsLoadWithoutModuleData) {
  // With 0 points, the load still succeeds, but no one-port standard is marked as using module
  // data.
  TECal& e = Plug(ecal::SampleSpec(1, 0, 0));
  ASSERT_TRUE(e.LoadCharacterization());
  for (int s : {0, 1, 2, 4, 5}) {
    EXPECT_FALSE(Temporary().GetStandard(s)->GetUseModuleData()) << s;
    EXPECT_EQ(Temporary().GetStandard(s)->ModuleData.GetCount(), 0);
  }
}

TEST_F(EcalModule, SecondLoadReusesTheKit) {
  ecal::TImageSpec spec = ecal::SampleSpec(1, kPoints, 0);
  const ecal::TImageSpec other = ecal::SampleSpec(1, kPoints, 3);
  spec.Present[2] = true;
  // Slot 2 takes the characterisation of a sample built with a different last argument, so its
  // data differ from slot 0's and the second load can be told apart.
  spec.Characterizations[2] = other.Characterizations[0];
  TECal& e = Plug(spec);
  List().SelectKit(3);
  ASSERT_TRUE(e.LoadCharacterization());
  const int count = List().GetCount();
  const std::vector<TComplex> first = Temporary().GetStandard(0)->ModuleData.S11;
  // While the temporary kit is selected, the user's kit stays the one to go back to.
  e.SetCharacterization(2);
  // A second load refills the same temporary kit instead of adding one. SavedKit keeps the user's
  // kit, 3, not the temporary kit that is selected at that moment.
  ASSERT_TRUE(e.LoadCharacterization());
  EXPECT_EQ(List().GetCount(), count);
  EXPECT_EQ(Temporary().Name, "QM2290 NoTEST0042");
  EXPECT_NE(Temporary().GetStandard(0)->ModuleData.S11[0].Re, first[0].Re);
  ExpectSame(Temporary().GetStandard(0)->ModuleData.S11, e.Data[0], "second load");
  EXPECT_EQ(e.SavedKit, 3);
  // An unplug removes the temporary kit and selects the user's kit again.
  module->Unplug();
  dispatcher.runPending();
  EXPECT_FALSE(List().GetHasTemporaryKit());
  // The unplug removes the temporary kit, so the list shrinks back by one and index 3 is selected
  // again.
  EXPECT_EQ(List().GetCount(), count - 1);
  EXPECT_EQ(List().GetSelectedIndex(), 3);
  EXPECT_FALSE(e.KitReplaced);
}

TEST_F(EcalModule, ThermalCorrectionMovesByTheTables) {
  const ecal::TImageSpec spec = ecal::SampleSpec(1, kPoints, 0);
  TECal& e = Plug(spec);
  // The correction scales by the temperature offset, 35.5 - 25.0 = 10.5 degrees.
  module->SetTemperature(35.5);  // bytes 0x80, 0x23; the descriptor says 25.0
  ASSERT_TRUE(e.LoadCharacterization());
  const TFixtParam cold = Temporary().GetStandard(0)->ModuleData;
  const TFixtParam thruCold = Temporary().GetStandard(3)->ModuleData;
  e.SetThermoCompensation(true);
  ASSERT_TRUE(e.LoadCharacterization());
  const TFixtParam& hot = Temporary().GetStandard(0)->ModuleData;
  const TFixtParam& thruHot = Temporary().GetStandard(3)->ModuleData;
  std::vector<std::vector<double>> tables;
  for (const auto& t : spec.ThermalTables) tables.push_back(ecal::DecodeThermal(t));
  for (int i = 0; i < static_cast<int>(kPoints); ++i) {
    const double f = hot.GetFrequency(i);
    // Tables 0 and 1 are the Short's magnitude and phase coefficients, interpolated at each
    // frequency; magnitude moves by 10.5 × tm dB and phase by 10.5 × tp degrees.
    const double tm = InterpolateTable(tables[0], f, 9000.0, 10.0);
    const double tp = InterpolateTable(tables[1], f, 9000.0, 10.0);
    EXPECT_NEAR(20 * std::log10(Abs(hot.GetS11(i))) - 20 * std::log10(Abs(cold.GetS11(i))), 10.5 * tm, 1e-9);
    // remainder folds the phase difference into ±π, so a wrap of 2π in Arg does not count as an
    // error.
    EXPECT_NEAR(std::remainder(Arg(hot.GetS11(i)) - Arg(cold.GetS11(i)) - 10.5 * tp * std::numbers::pi / 180,
                               2 * std::numbers::pi),
                0.0, 1e-9);
    // The Thru's S21 by its own pair of tables (8 and 9).
    const double sm = InterpolateTable(tables[8], f, 9000.0, 10.0);
    EXPECT_NEAR(20 * std::log10(Abs(thruHot.GetS21(i))) - 20 * std::log10(Abs(thruCold.GetS21(i))), 10.5 * sm, 1e-9);
  }
  // Open2 (tables 14, 15) is corrected as well on model 1.
  const double f0 = hot.GetFrequency(0);
  const double o2 = InterpolateTable(tables[14], f0, 9000.0, 10.0);
  const TComplex open2 = Temporary().GetStandard(4)->ModuleData.GetS11(0);
  // Compared against raw slot 16, because the uncorrected kit of the first load has already been
  // replaced.
  EXPECT_NEAR(20 * std::log10(Abs(open2)) - 20 * std::log10(Abs(e.Data[16][0])), 10.5 * o2, 1e-9);
}

TEST_F(EcalModule, BadThermalDataStillLoads) {
  ecal::TImageSpec spec = ecal::SampleSpec(1, kPoints, 0);
  // With no thermal points there is no table, so the correction is skipped and the data match slot
  // 0 exactly.
  spec.Thermal.Points = 0;  // k < 1: no correction, the load goes on
  spec.ThermalTables.clear();
  TECal& e = Plug(spec);
  module->SetTemperature(40.0);
  e.SetThermoCompensation(true);
  ASSERT_TRUE(e.LoadCharacterization());
  ExpectSame(Temporary().GetStandard(0)->ModuleData.S11, e.Data[0], "uncorrected");
}

// A fault at any request of a load: the load fails (or, past the blocks, the correction ends),
// nothing is read past a buffer, and before the kit is touched the kit list stays as it was.
TEST_F(EcalModule, FaultAtEveryRequestOfALoad) {
  TECal& e = Plug(ecal::SampleSpec(1, kPoints, 0));
  e.SetThermoCompensation(true);
  module->SetTemperature(30.0);
  // A clean load first counts how many requests a full load makes, from the blocks through the
  // thermal read.
  const int start = module->GetRequestCount();
  ASSERT_TRUE(e.LoadCharacterization());
  const int total = module->GetRequestCount() - start;
  // Requests of the blocks: header 2, descriptor 2, 18 blocks of 2; then the temperature.
  const int blockRequests = 2 + 2 + 18 * 2;
  // A copy of the good data, used to show that a failed load leaves e.Data untouched.
  const std::array<std::vector<TComplex>, 18> good = e.Data;
  for (auto kind : {TEmulatedEcal::TFaultKind::Fail, TEmulatedEcal::TFaultKind::Short, TEmulatedEcal::TFaultKind::Long,
                    TEmulatedEcal::TFaultKind::Unplug}) {
    for (int at = 0; at < total; ++at) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << " at " << at);
      // A previous Unplug fault leaves the module unplugged, so it is plugged back first.
      if (!module->IsPlugged()) {
        module->Replug();
        dispatcher.runPending();
      }
      // Start from the user's kit, without a temporary one.
      module->Unplug();
      dispatcher.runPending();
      module->Replug();
      dispatcher.runPending();
      ASSERT_TRUE(e.IsConnected());
      List().SelectKit(2);
      const int count = List().GetCount();
      // The fault is set `at` requests ahead, so every request of the load is hit in turn.
      module->SetFault(module->GetRequestCount() + at, kind);
      const bool ok = e.LoadCharacterization();
      if (at < blockRequests) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(List().GetCount(), count);
        EXPECT_EQ(List().GetSelectedIndex(), 2);
        for (size_t s = 0; s < good.size(); ++s) ExpectSame(e.Data[s], good[s], "kept");
      } else {
        EXPECT_TRUE(ok) << "the thermal correction failing does not fail the load";
      }
      dispatcher.runPending();
      if (kind == TEmulatedEcal::TFaultKind::Unplug) {
        EXPECT_FALSE(e.IsConnected());
        EXPECT_FALSE(List().GetHasTemporaryKit());
        EXPECT_EQ(List().GetSelectedIndex(), 2);
      }
      // Clears any fault the load did not reach, so it cannot hit the next round's replug.
      module->SetFault(-1, TEmulatedEcal::TFaultKind::None);
    }
  }
}

}  // namespace
