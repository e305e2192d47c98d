// The link to the instrument hit by every fault it meets on its cable, in the running program on
// the real event loop and real time: the emulator's transfers fail, it falls silent, loses
// points, or goes from the bus, and no plug notice comes when the fault ends. Every way the link
// ends leads to the engine's own paced renewal, and whatever the fault cut short (a client's
// parked wait, a calibration measurement) says why.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRig.h"
#include "automation/AutomationCore.h"
#include "ScpiTestSteps.h"
#include "calibration/ECal.h"
#include "common/PowerMeterBench.h"
#include "instrument/EmulatedEcal.h"
#include "instrument/EmulatorBackend.h"
#include "instrument/FakePowerDrivers.h"
#include "instrument/PowerMeter.h"
#include "instrument/SweepWaits.h"
#include "model/Range.h"
#include "model/Services.h"
#include "platform/Clock.h"
#include "platform/Tcp.h"
#include "platform/UsbBackend.h"
#include "ui/Application.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace scpisteps;

namespace {

using Clock = std::chrono::steady_clock;

// The renewal pauses the tests run with: as the program's, only shorter.
constexpr int64_t kFirstPauseMs = 1000;
constexpr int64_t kMaxPauseMs = 2000;
// A connection: the connect sequence's waits, discovery and the threads.
constexpr int64_t kConnectMs = TScanner::SettleMs + TScanner::StandbyWaitMs + TScanner::InitWaitMs + 1500;

EmulatorBackend* Emulator() { return dynamic_cast<EmulatorBackend*>(&platform::UsbBackend::get()); }

// One way the link's fault comes and goes; none posts a plug notice.
struct Fault {
  const char* Name;
  std::function<void(EmulatorBackend&)> Begin;
  std::function<void(EmulatorBackend&)> End;
  // What the engine names it by (its status text, and the cause a cut-short wait gives).
  const char* Cause;
  // How long the engine may take to see it while it sweeps (two silences of a long sweep's
  // watch, three passes of it).
  int64_t SeenWithinMs;
};

const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"failing transfers", [](EmulatorBackend& e) { e.SetFailingTransfers(true); },
       [](EmulatorBackend& e) { e.SetFailingTransfers(false); }, TScanner::LinkFailsText, 2000},
      {"the instrument gone", [](EmulatorBackend& e) { e.SetPresent(false); },
       [](EmulatorBackend& e) { e.SetPresent(true); }, TScanner::LinkFailsText, 2000},
      {"silence", [](EmulatorBackend& e) { e.SetSilent(true); }, [](EmulatorBackend& e) { e.SetSilent(false); },
       TScanner::NoReplyText, 15000},
      // The last point of the pass: the fault may come after the pass's first points.
      {"lost points",
       [](EmulatorBackend& e) {
         const TRange* range = ScannerModule->GetScanner().CurrentRange();
         e.SetLostPoint(range != nullptr ? range->GetCount() - 1 : 0);
       },
       [](EmulatorBackend& e) { e.SetLostPoint(-1); },
       TScanner::LostPointsText, 10000},
  };
  return faults;
}

// The power meter as the program reaches it, through its sensor driver: each reading takes
// ReadingMs; its link can fail (every call of the driver returns an error, the sensor cannot be
// opened either) or fall silent (a reading never completes) on demand.
class FailingSensor : public FakePowerDrivers {
 public:
  static constexpr int64_t ReadingMs = 20;
  void SetFailing(bool on) {
    for (const char* call : {"Init", "ChanInfo", "AvgConfigureAvgAuto", "ChansInitiate", "ChanIsMeasurementComplete",
                             "MeassFetchMeasurement"}) {
      if (on) {
        Status[call] = -1;
      } else {
        Status.erase(call);
      }
    }
  }
  bool Silent = false;
  int32_t Init(const char* resource, uint16_t idQuery, uint16_t reset, uint32_t* handle) override {
    ++Opens;
    return FakePowerDrivers::Init(resource, idQuery, reset, handle);
  }
  int32_t ChansInitiate(uint32_t handle) override {
    CompleteAtMs = Silent ? INT64_MAX : platform::Clock::get().steadyMs() + ReadingMs;
    return FakePowerDrivers::ChansInitiate(handle);
  }
  int Opens = 0;
};

// The power-meter bench with the sensor whose link fails on demand.
using PowerMeterBench = testenv::PowerMeterBench<FailingSensor>;

// One way the power meter's link fails and comes back.
struct MeterFault {
  const char* Name;
  std::function<void(FailingSensor&)> Begin;
  std::function<void(FailingSensor&)> End;
  // How long the meter may take to see it: a reading that never completes ends after the
  // meter's own time limit.
  int64_t SeenWithinMs;
};

const std::vector<MeterFault>& MeterFaults() {
  static const std::vector<MeterFault> faults = {
      {"the power meter's transfers failing", [](FailingSensor& s) { s.SetFailing(true); },
       [](FailingSensor& s) { s.SetFailing(false); }, 2000},
      {"the power meter silent", [](FailingSensor& s) { s.Silent = true; }, [](FailingSensor& s) { s.Silent = false; },
       10000},
  };
  return faults;
}

// One way the calibration module's link fails and comes back; none posts a plug notice.
struct ModuleFault {
  const char* Name;
  std::function<void(TEmulatedEcal&)> Begin;
  std::function<void(TEmulatedEcal&)> End;
  const char* Cause;
};

const std::vector<ModuleFault>& ModuleFaults() {
  static const std::vector<ModuleFault> faults = {
      {"the module's transfers failing", [](TEmulatedEcal& m) { m.SetFailing(true); },
       [](TEmulatedEcal& m) { m.SetFailing(false); }, TECalBase::LinkFailsText},
      {"the module gone", [](TEmulatedEcal& m) { m.Unplug(false); }, [](TEmulatedEcal& m) { m.Replug(false); },
       TECalBase::GoneText},
  };
  return faults;
}

class ScpiLinkFaults : public ProgramRig {
 protected:
  static void RunFor(int64_t ms) {
    ui::EventLoop::WaitUntil([] { return false; }, static_cast<int>(ms));
  }
  static bool LinkUp() { return Engine().Connected && !Engine().IsConnecting(); }
  // Waits for the link to end once more: the engine counts it, or (when it does not) the link
  // is down (a renewal without a pause may have made it again before the wait looks).
  bool AwaitLoss(int64_t limitMs) {
    const bool lost = ui::EventLoop::WaitUntil(
        [&] { return TSweepWaits::LinkLosses() > losses || !Engine().Connected; }, static_cast<int>(limitMs));
    losses = TSweepWaits::LinkLosses();
    return lost;
  }
  // The first point of channel 1's trace, as a client reads it.
  static std::vector<double> FirstPoint(ScpiTestClient& c) {
    std::vector<double> v;
    std::stringstream in(c.Query(":CALC1:SEL:DATA:SDAT?").value_or(""));
    for (std::string item; v.size() < 2 && std::getline(in, item, ',');) v.push_back(std::stod(item));
    return v;
  }
  // Puts what the reflection port reads at every frequency.
  static void PortReads(double re) {
    Emulator()->SetTestReflection([re](double) { return TComplex{re, 0.0}; });
  }
  // False when the program is not on the emulator or does not take the hold mode; each run of
  // the program in a test goes on only then, whatever an earlier run of the same test met.
  bool Settle(ScpiTestClient& c) {
    Engine().SetRenewPauses(kFirstPauseMs, kMaxPauseMs);
    EXPECT_NE(Emulator(), nullptr);
    EXPECT_TRUE(c.Command("INIT:CONT OFF"));
    const std::optional<std::string> error = c.Query("SYST:ERR?");
    EXPECT_EQ(error, kNone);
    return Emulator() != nullptr && error == kNone;
  }
  // The program outside the demonstration on a power-meter bench: channel 1's trace shows the
  // sensor's power, so each pass measures one point and reads the meter at it.
  void RunPowerMeterBench(const std::function<void(ScpiTestClient& c, PowerMeterBench& bench)>& body) {
    PowerMeterBench bench;
    RunProgram(
        [&](TScpiServer& server) {
          ScpiTestClient c(server);
          if (!Settle(c)) return;
          ASSERT_TRUE(c.Command("SENS:SWE:POIN 51;:CALC1:PAR1:DEF \"Power\""));
          ASSERT_EQ(c.Query("SYST:ERR?"), kNone);
          ASSERT_NE(Engine().CurrentRange(), nullptr);
          ASSERT_TRUE(ScannerModule->GetScanner().CurrentRange()->PowerMeterMode);
          body(c, bench);
        },
        false, {});
  }
  // The sweep a fault cut short is measured again once the link is back; the next case starts
  // after it.
  static bool AwaitIdle() {
    return ui::EventLoop::WaitUntil(
        [] { return LinkUp() && ScannerModule->TriggerMode == TScannerModule::Hold && Engine().GetState() == TScanner::STOP; },
        static_cast<int>(kMaxPauseMs + kConnectMs + 20000));
  }
  // A client's parked INIT;*OPC? that the fault begun 300 ms after it cuts short: it answers 1
  // and leaves an error naming the fault.
  void ParkedWaitSaysWhy(ScpiTestClient& c, const std::function<void()>& begin, const std::string& cause,
                         int64_t seenWithinMs) {
    c.Feed("INIT;*OPC?\n");
    losses = TSweepWaits::LinkLosses();
    platform::Tcp::NextTurn(begin, 300);
    ASSERT_TRUE(AwaitLoss(seenWithinMs + 2000)) << "the fault did not end the link";
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return !c.Pending().empty(); }, 20000));
    EXPECT_EQ(c.TakeLine(), "1");
    EXPECT_EQ(c.Query("SYST:ERR?"), "200,\"Execution error;" + cause + "\"");
    EXPECT_EQ(c.Query("SYST:ERR?"), kNone);
  }

  // The program's calibration module, once it has found the emulated one attached to the
  // emulator; its renewals paced as the link's in these tests.
  static TECal* FoundModule(TEmulatedEcal& module) {
    Emulator()->AttachEcal(&module);
    if (!ui::EventLoop::WaitUntil([] { return MainFrm->ECal != nullptr && MainFrm->ECal->IsConnected(); }, 10000)) {
      return nullptr;
    }
    MainFrm->ECal->Link->SetRenewPauses(kFirstPauseMs, kMaxPauseMs);
    return MainFrm->ECal;
  }
  static bool ModuleWorks(TECal& ecal) {
    return ecal.IsConnected() && ecal.Link->GetProblem().empty() && !ecal.IsRunning();
  }

  uint64_t losses = 0;
};

// USB transfers that fail for 0.3 s, 2 s and 10 s while the instrument stays listed: the link
// ends, is renewed without a plug notice once the transfers work again, and a client's sweep
// then comes with data measured after the fault.
TEST_F(ScpiLinkFaults, LinkComesBackAfterTransferErrors) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    if (!Settle(c)) return;
    EmulatorBackend& emulator = *Emulator();
    for (const int64_t faultMs : {INT64_C(300), INT64_C(2000), INT64_C(10000)}) {
      SCOPED_TRACE("transfers failing for " + std::to_string(faultMs) + " ms");
      PortReads(0.2);
      ASSERT_EQ(c.Query("INIT;*OPC?", 30000), "1");
      const std::vector<double> before = FirstPoint(c);
      ASSERT_EQ(before.size(), 2u);
      losses = TSweepWaits::LinkLosses();
      emulator.SetFailingTransfers(true);
      const Clock::time_point began = Clock::now();
      ASSERT_TRUE(AwaitLoss(2000)) << "the failing transfers did not end the link";
      EXPECT_EQ(Engine().GetLinkProblem(), TScanner::LinkFailsText);
      PortReads(0.6);
      RunFor(faultMs - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count());
      emulator.SetFailingTransfers(false);
      // Whatever renewal is on its way when the fault ends: at most the longest pause, then a
      // connection.
      ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)))
          << "the link did not come back without a plug notice";
      // The connect sequence's own transfers came through: nothing measured since, and yet the
      // link is no longer said to fail.
      EXPECT_EQ(Engine().GetLinkProblem(), "");
      EXPECT_EQ(c.Query("INIT;*OPC?", 30000), "1");
      EXPECT_EQ(c.Query("SYST:ERR?"), kNone);
      const std::vector<double> after = FirstPoint(c);
      ASSERT_EQ(after.size(), 2u);
      EXPECT_GT(std::fabs(after[0] - before[0]), 0.1) << "the data is not the one measured after the fault";
      EXPECT_EQ(Engine().GetLinkProblem(), "");
    }
    Emulator()->SetTestReflection(nullptr);
  });
}

// Short failures of the transfers far apart while nothing is measured (hold mode, no client
// sweeping): each later one comes back as soon as the first did, not after a pause that grows
// with every fault of the day.
TEST_F(ScpiLinkFaults, LinkComesBackAfterTransferErrorsFarApart) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    if (!Settle(c)) return;
    // Pauses that grow by seconds: 2 s, 4 s, 8 s.
    constexpr int64_t kFirstMs = 2000, kLongestMs = 8000;
    Engine().SetRenewPauses(kFirstMs, kLongestMs);
    int64_t first = 0;
    for (int blip = 0; blip < 3; ++blip) {
      SCOPED_TRACE("fault " + std::to_string(blip + 1));
      ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kLongestMs + kConnectMs + 2000)));
      // The link stays up, nothing measured, for longer than the pause it came back after.
      RunFor(kFirstMs + 1000);
      losses = TSweepWaits::LinkLosses();
      Emulator()->SetFailingTransfers(true);
      ASSERT_TRUE(AwaitLoss(2000));
      const Clock::time_point lost = Clock::now();
      RunFor(300);
      Emulator()->SetFailingTransfers(false);
      ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kLongestMs + kConnectMs + 2000)));
      const int64_t took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lost).count();
      if (blip == 0) {
        first = took;
      } else {
        EXPECT_LT(took, first + 1000) << "renewed after a longer pause than the first fault";
      }
    }
  });
}

// Every way the link ends, while the instrument sweeps and while the link is being made (a step
// of the connect sequence that fails, points lost as the sequence ends): the engine ends the
// link, names the fault, and makes the link again once the fault is over, without a plug
// notice; the sweep then comes through whole.
TEST_F(ScpiLinkFaults, EveryLinkEndLeadsToItsRenewal) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    if (!Settle(c)) return;
    EmulatorBackend& emulator = *Emulator();
    ASSERT_TRUE(c.Command("INIT:CONT ON"));
    for (const bool whileConnecting : {false, true}) {
      for (const Fault& fault : Faults()) {
        SCOPED_TRACE(std::string(fault.Name) + (whileConnecting ? ", the link being made" : ", sweeping"));
        ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)));
        if (whileConnecting) {
          // A short failure first, then the fault as the renewal's connect sequence runs.
          losses = TSweepWaits::LinkLosses();
          emulator.SetFailingTransfers(true);
          ASSERT_TRUE(AwaitLoss(2000));
          emulator.SetFailingTransfers(false);
          ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return Engine().IsConnecting(); },
                                               static_cast<int>(kMaxPauseMs + kConnectMs)));
        }
        losses = TSweepWaits::LinkLosses();
        fault.Begin(emulator);
        ASSERT_TRUE(AwaitLoss(fault.SeenWithinMs + (whileConnecting ? kConnectMs : 0)))
            << "the fault did not end the link";
        EXPECT_EQ(TSweepWaits::LastLossCause(), fault.Cause);
        EXPECT_EQ(Engine().GetLinkProblem(), fault.Cause);
        RunFor(500);
        fault.End(emulator);
        ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)))
            << "the link did not come back without a plug notice";
        const uint64_t delivered = TSweepWaits::Delivered();
        ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return TSweepWaits::Delivered() > delivered; }, 10000))
            << "no whole sweep after the fault";
        EXPECT_EQ(Engine().GetLinkProblem(), "");
      }
    }
    ASSERT_TRUE(c.Command("INIT:CONT OFF"));
    // The calibration module's link, met by the module's next request (the temperature its
    // dialog shows): it ends, names why, and is made again once the fault is over.
    std::unique_ptr<TEmulatedEcal> module = TEmulatedEcal::FromResource("EcalFlash");
    ASSERT_NE(module, nullptr);
    TECal* ecal = FoundModule(*module);
    EXPECT_NE(ecal, nullptr) << "the module was not found";
    for (const ModuleFault& fault : ModuleFaults()) {
      if (ecal == nullptr) break;
      SCOPED_TRACE(fault.Name);
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return ModuleWorks(*ecal); }, 10000));
      fault.Begin(*module);
      double degrees = 0;
      EXPECT_FALSE(ecal->GetTemperature(degrees));
      EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return !ecal->IsConnected(); }, 2000))
          << "the failed request did not end the module's link";
      EXPECT_EQ(ecal->Link->GetProblem(), fault.Cause);
      RunFor(2500);
      fault.End(*module);
      EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return ModuleWorks(*ecal); }, static_cast<int>(kMaxPauseMs + 2000)))
          << "the module's link did not come back without a plug notice";
    }
    Emulator()->AttachEcal(nullptr);
  });
  // The start's search meets the instrument failing its transfers (the instrument's return after
  // its firmware, the only notice of the start): it is searched for again by itself, named
  // meanwhile, and the link is made once the fault is over.
  RunProgram(
      [&](TScpiServer&) {
        EmulatorBackend* emulator = Emulator();
        ASSERT_NE(emulator, nullptr);
        Engine().SetRenewPauses(kFirstPauseMs, kMaxPauseMs);
        emulator->SetFailingTransfers(true);
        EXPECT_TRUE(ui::EventLoop::WaitUntil(
            [] { return Engine().GetLinkProblem() == TScanner::LinkFailsText; }, 5000))
            << "the start's failed search is not named";
        RunFor(300);
        emulator->SetFailingTransfers(false);
        EXPECT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)))
            << "the start's failed search is not renewed";
      },
      true);
  // The power meter's link, while the sweep reads it: the sweep delivers nothing without its
  // readings, the meter is opened again after the paced pauses while the fault lasts, and
  // once it is over the sweep goes on whole, no plug notice coming.
  RunPowerMeterBench([&](ScpiTestClient& c, PowerMeterBench& bench) {
    ASSERT_TRUE(c.Command("INIT:CONT ON"));
    for (const MeterFault& fault : MeterFaults()) {
      SCOPED_TRACE(fault.Name);
      const uint64_t swept = TSweepWaits::Delivered();
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return TSweepWaits::Delivered() > swept; }, 20000));
      losses = TSweepWaits::LinkLosses();
      fault.Begin(bench.sensor);
      ASSERT_TRUE(AwaitLoss(fault.SeenWithinMs)) << "the fault did not end the meter's link";
      EXPECT_EQ(TSweepWaits::LastLossCause(), TScanner::PowerMeterFailsText);
      EXPECT_EQ(Engine().GetLinkProblem(), TScanner::PowerMeterFailsText);
      // Opened at once, then after 1 s and 2 s: four opens at most in 3.5 s, however quickly
      // each fails.
      const uint64_t delivered = TSweepWaits::Delivered();
      const int opens = bench.sensor.Opens;
      RunFor(3500);
      EXPECT_LE(bench.sensor.Opens - opens, 4) << "the meter is not renewed after a pause";
      EXPECT_EQ(TSweepWaits::Delivered(), delivered) << "a sweep was delivered without its readings";
      EXPECT_EQ(Engine().GetLinkProblem(), TScanner::PowerMeterFailsText);
      fault.End(bench.sensor);
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return TSweepWaits::Delivered() > delivered; },
                                           static_cast<int>(kMaxPauseMs + 20000)))
          << "no whole sweep after the fault";
      EXPECT_EQ(Engine().GetLinkProblem(), "");
    }
    ASSERT_TRUE(c.Command("INIT:CONT OFF"));
  });
}

// Faults of the instrument's link far apart while it sweeps in power-meter mode, whole passes
// coming between them: each later fault's link comes back as soon as the first one's did, not
// after a pause that grows with every fault, though no pass of this mode has an end record.
TEST_F(ScpiLinkFaults, PowerMeterPassesResetThePause) {
  RunPowerMeterBench([&](ScpiTestClient& c, PowerMeterBench&) {
    // Pauses that grow by seconds: 3 s, 6 s, 12 s.
    constexpr int64_t kFirstMs = 3000, kLongestMs = 12000;
    Engine().SetRenewPauses(kFirstMs, kLongestMs);
    ASSERT_TRUE(c.Command("SENS:SWE:POIN 11;:INIT:CONT ON"));
    int64_t first = 0;
    for (int blip = 0; blip < 3; ++blip) {
      SCOPED_TRACE("fault " + std::to_string(blip + 1));
      ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kLongestMs + kConnectMs + 2000)));
      // Two sweeps of power-meter passes come through whole while the channel keeps sweeping.
      const uint64_t swept = TSweepWaits::Delivered();
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return TSweepWaits::Delivered() >= swept + 2; }, 30000))
          << "no whole sweep between the faults";
      ASSERT_EQ(Engine().GetState(), TScanner::MEAS);
      losses = TSweepWaits::LinkLosses();
      Emulator()->SetFailingTransfers(true);
      ASSERT_TRUE(AwaitLoss(2000));
      const Clock::time_point lost = Clock::now();
      RunFor(300);
      Emulator()->SetFailingTransfers(false);
      ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kLongestMs + kConnectMs + 2000)));
      const int64_t took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lost).count();
      if (blip == 0) {
        first = took;
      } else {
        EXPECT_LT(took, first + 1000) << "renewed after a longer pause than the first fault";
      }
    }
    ASSERT_TRUE(c.Command("INIT:CONT OFF"));
  });
}

// What a fault cuts short says why, as the status does: a client's parked *OPC? and a
// calibration measurement (COLL:ACQ, with the text it always gave and the cause after it).
TEST_F(ScpiLinkFaults, CutShortSaysWhy) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    if (!Settle(c)) return;
    EmulatorBackend& emulator = *Emulator();
    // A sweep long enough for the fault to come in the middle of it, 300 ms after the line
    // however late a loaded machine runs the fault's timer (some 1.3 s).
    ASSERT_TRUE(c.Command("SENS:SWE:POIN 401;:SENS:BAND:RES 300;:SENS:CORR:COLL:METH:SOLT1 1"));
    ASSERT_EQ(c.Query("SYST:ERR?"), kNone);
    for (const Fault& fault : Faults()) {
      for (const bool acquisition : {false, true}) {
        SCOPED_TRACE(std::string(fault.Name) + (acquisition ? ", COLL:ACQ" : ", a parked *OPC?"));
        ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)));
        // The single sweep a fault cut short is measured again once the link is back; the next
        // starts after it.
        ASSERT_TRUE(ui::EventLoop::WaitUntil(
            [] { return ScannerModule->TriggerMode == TScannerModule::Hold && Engine().GetState() == TScanner::STOP; },
            20000));
        if (acquisition) {
          driver.OnNextModal([](ui::Form&) {});
          c.Feed("SENS:CORR:COLL:ACQ:LOAD 1\n");
        } else {
          c.Feed("INIT;*OPC?\n");
        }
        losses = TSweepWaits::LinkLosses();
        platform::Tcp::NextTurn([&] { fault.Begin(emulator); }, 300);
        ASSERT_TRUE(AwaitLoss(fault.SeenWithinMs + 2000)) << "the fault did not end the link";
        const std::string cause = fault.Cause;
        if (acquisition) {
          EXPECT_EQ(c.Query("SYST:ERR?", 60000),
                    "200,\"Execution error;the calibration sweep stopped before it ended: " + cause + "\"");
        } else {
          ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return !c.Pending().empty(); }, 20000));
          EXPECT_EQ(c.TakeLine(), "1");
          EXPECT_EQ(c.Query("SYST:ERR?"), "200,\"Execution error;" + cause + "\"");
        }
        EXPECT_EQ(c.Query("SYST:ERR?"), kNone);
        fault.End(emulator);
        driver.ClearModalActions();
      }
    }
    // A bus trigger sent while the link is down (it went with the trigger system armed): no
    // sweep can come of it, and it says why rather than letting *OPC? take an old sweep for new.
    ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)));
    ASSERT_TRUE(c.Command("TRIG:SEQ:SOUR BUS;:INIT:CONT ON"));
    ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return LinkUp() && Engine().GetState() == TScanner::WAIT; }, 20000));
    losses = TSweepWaits::LinkLosses();
    emulator.SetFailingTransfers(true);
    ASSERT_TRUE(AwaitLoss(2000));
    RunFor(300);
    const uint64_t delivered = TSweepWaits::Delivered();
    EXPECT_EQ(c.Query("*TRG;*OPC?"), "1");
    EXPECT_EQ(c.Query("SYST:ERR?"), "200,\"Execution error;" + std::string(TScanner::LinkFailsText) + "\"");
    EXPECT_EQ(TSweepWaits::Delivered(), delivered);
    emulator.SetFailingTransfers(false);
    // A bus trigger sent alone, its sweep cut by a fault: the client's next *OPC?, sent while
    // the link is being made again, says why no sweep came of it, as it does while the link is
    // down.
    for (const Fault* fault : {&Faults()[0], &Faults()[2]}) {
      for (const char* trigger : {"*TRG", "TRIG:SEQ:IMM"}) {
        SCOPED_TRACE(std::string(fault->Name) + ", " + trigger + ", *OPC? while the link is made again");
        ASSERT_TRUE(
            ui::EventLoop::WaitUntil([] { return LinkUp() && Engine().GetState() == TScanner::WAIT; }, 30000));
        losses = TSweepWaits::LinkLosses();
        c.Feed(std::string(trigger) + "\n");
        platform::Tcp::NextTurn([&] { fault->Begin(emulator); }, 100);
        ASSERT_TRUE(AwaitLoss(fault->SeenWithinMs + 2000)) << "the fault did not end the link";
        fault->End(emulator);
        ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return Engine().IsConnecting(); },
                                             static_cast<int>(kMaxPauseMs + kConnectMs)));
        EXPECT_EQ(c.Query("*OPC?", 30000), "1");
        EXPECT_EQ(c.Query("SYST:ERR?"), "200,\"Execution error;" + std::string(fault->Cause) + "\"");
        EXPECT_EQ(c.Query("SYST:ERR?"), kNone);
      }
    }
    EXPECT_TRUE(c.Command("INIT:CONT OFF;:TRIG:SEQ:SOUR INT"));
  });
  // A run of the calibration module (as its dialog's button starts it) cut short by the
  // module's link: its step ends with an error naming why.
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    if (!Settle(c)) return;
    std::unique_ptr<TEmulatedEcal> module = TEmulatedEcal::FromResource("EcalFlash");
    ASSERT_NE(module, nullptr);
    TECal* ecal = FoundModule(*module);
    EXPECT_NE(ecal, nullptr) << "the module was not found";
    ui::Application* app = ui::Application::Instance();
    ASSERT_NE(app, nullptr);
    const auto shown = app->OnException;
    std::vector<std::string> errors;
    app->OnException = [&](const std::string& message) { errors.push_back(message); };
    for (const ModuleFault& fault : ModuleFaults()) {
      if (ecal == nullptr) break;
      SCOPED_TRACE(fault.Name);
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return ModuleWorks(*ecal); }, 10000));
      errors.clear();
      // The sweeps of the orientation and of the standards, each in the program's wait box.
      for (int i = 0; i < 8; ++i) driver.OnNextModal([](ui::Form&) {});
      bool ended = false, calibrated = true;
      ecal->RunAutoCal(false, [&](bool ok) {
        ended = true;
        calibrated = ok;
      });
      RunFor(300);
      fault.Begin(*module);
      EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return ended; }, 30000));
      EXPECT_FALSE(calibrated);
      EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return !errors.empty(); }, 2000)) << "the run ended without a word";
      EXPECT_EQ(errors, std::vector<std::string>({TranslateText("The calibration module's step stopped before it ended") +
                                                  ": " + TranslateText(fault.Cause)}));
      fault.End(*module);
      driver.ClearModalActions();
    }
    if (ecal != nullptr) {
      EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return ModuleWorks(*ecal); }, 10000));
    }
    app->OnException = shown;
    Emulator()->AttachEcal(nullptr);
  });
  // A sweep that reads the power meter, cut short by the meter's link or by the instrument's.
  RunPowerMeterBench([&](ScpiTestClient& c, PowerMeterBench& bench) {
    for (const MeterFault& fault : MeterFaults()) {
      SCOPED_TRACE(fault.Name);
      ASSERT_TRUE(AwaitIdle());
      ParkedWaitSaysWhy(c, [&] { fault.Begin(bench.sensor); }, TScanner::PowerMeterFailsText, fault.SeenWithinMs);
      fault.End(bench.sensor);
    }
    for (const Fault& fault : Faults()) {
      SCOPED_TRACE(std::string(fault.Name) + ", reading the power meter");
      ASSERT_TRUE(AwaitIdle());
      ParkedWaitSaysWhy(c, [&] { fault.Begin(bench.instrument); }, fault.Cause, fault.SeenWithinMs);
      fault.End(bench.instrument);
    }
    ASSERT_TRUE(AwaitIdle());
  });
}

// A host that stops running the program for longer than a time limit on a device allows (a
// loaded machine) while the device does its part all along: the check looks long after it was
// due, before the program has read what the device did meanwhile. That is no fault of the device:
// the client's sweep comes whole, without an error, and the link stays. Each row holds one limit
// through such stalls.
TEST_F(ScpiLinkFaults, CutShortSaysWhyOnlyForTheInstrumentsFault) {
  // The host stalls for ms: the program does not run.
  const auto stall = [](int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // The client's sweep answers 1 without an error.
  const auto sweepWhole = [](ScpiTestClient& c) {
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return !c.Pending().empty(); }, 30000));
    EXPECT_EQ(c.TakeLine(), "1");
    EXPECT_EQ(c.Query("SYST:ERR?"), kNone);
  };
  // The sensor's reading under way ends doneAfterMs after it began; the program runs runFirstMs
  // of that, then the host stalls for stallMs.
  const auto meterThroughStall = [&](int64_t doneAfterMs, int64_t runFirstMs, int64_t stallMs) {
    RunPowerMeterBench([&](ScpiTestClient& c, PowerMeterBench& bench) {
      FailingSensor& sensor = bench.sensor;
      const auto initiated = [&sensor] { return std::count(sensor.Calls.begin(), sensor.Calls.end(), "ChansInitiate"); };
      const auto before = initiated();
      sensor.Silent = true;
      c.Feed("INIT;*OPC?\n");
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return initiated() > before; }, 5000));
      // The readings after this one take their usual time.
      sensor.Silent = false;
      const int64_t beganMs = platform::Clock::get().steadyMs();
      sensor.CompleteAtMs = beganMs + doneAfterMs;
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return platform::Clock::get().steadyMs() >= beganMs + runFirstMs; },
                                           runFirstMs + 1000));
      stall(stallMs);
      sweepWhole(c);
      EXPECT_NE(Engine().GetLinkProblem(), TScanner::PowerMeterFailsText);
    });
  };
  constexpr int64_t kMeterLimitMs = TPowerMeter::ReadingTimeoutMs;
  const struct {
    const char* Name;
    std::function<void()> Run;
  } limits[] = {
      {"the sweep watch",
       [&] {
         RunProgram([&](TScpiServer& server) {
           ScpiTestClient c(server);
           if (!Settle(c)) return;
           EmulatorBackend& emulator = *Emulator();
           // The writer's side of the link holds until this time (steady ms): what the
           // instrument answers reaches the reader only after the program has looked.
           std::atomic<int64_t> heldUntilMs{0};
           emulator.SetSleeper([&heldUntilMs](int ms) {
             while (platform::Clock::get().steadyMs() < heldUntilMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
             std::this_thread::sleep_for(std::chrono::milliseconds(ms));
           });
           ASSERT_TRUE(c.Command("SENS:SWE:POIN 801;:SENS:BAND:RES 1000"));
           ASSERT_TRUE(AwaitIdle());
           const int64_t watchMs = std::max<int64_t>(TScanner::MinReplyTimeoutMs, 3 * 801);
           const int64_t stallMs = watchMs + 2000;
           losses = TSweepWaits::LinkLosses();
           c.Feed("INIT;*OPC?\n");
           ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return Engine().GetState() == TScanner::MEAS; }, 5000));
           // Two stalls: the watch's second look would end the link.
           for (int i = 0; i < 2; ++i) {
             // The writer holds at once; what the reader has taken so far is handled before the stall.
             heldUntilMs = platform::Clock::get().steadyMs() + 100 + stallMs + 300;
             RunFor(100);
             stall(stallMs);
             RunFor(400);
           }
           sweepWhole(c);
           EXPECT_EQ(TSweepWaits::LinkLosses(), losses) << "the link was given up for a stall of the host";
           emulator.SetSleeper([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
         });
       }},
      // The reading is complete when the program runs again.
      {"the power meter's reading done in the stall", [&] { meterThroughStall(100, 0, kMeterLimitMs + 1000); }},
      // The reading needs a second more after the stall, well inside the meter's limit.
      {"the power meter's reading done after the stall",
       [&] { meterThroughStall(kMeterLimitMs + 2000, 0, kMeterLimitMs + 1000); }},
      // The sensor completes shortly before the meter's limit, and the host stalls across that
      // moment for less than half the limit: the check after the stall comes past the limit,
      // but the reading was done within it.
      {"the power meter's reading done just before the limit, in a short stall",
       [&] { meterThroughStall(kMeterLimitMs - 1000, kMeterLimitMs - 1500, kMeterLimitMs / 2 - 300); }},
      // A client's sweep asked for while the link is being made waits for it; the host stalls
      // longer than that wait allows, before the connect sequence has gone on.
      {"the wait for the link being made",
       [&] {
         RunPowerMeterBench([&](ScpiTestClient& c, PowerMeterBench& bench) {
           losses = TSweepWaits::LinkLosses();
           bench.instrument.SetPresent(false);
           ASSERT_TRUE(AwaitLoss(5000));
           bench.instrument.SetPresent(true);
           ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return Engine().IsLinkStarting(); }, 10000));
           c.Feed("INIT;*OPC?\n");
           RunFor(100);
           ASSERT_TRUE(Engine().IsLinkStarting());
           stall(automation::kLinkStartMs + 1000);
           sweepWhole(c);
         });
       }},
  };
  for (const auto& limit : limits) {
    SCOPED_TRACE(limit.Name);
    limit.Run();
  }
}

// A sweep a client started without waiting on its line (a bus trigger, a hold-mode INIT), cut
// by a fault, then ABOR or *RST sent before the link is back: the *OPC? after it names the fault
// that cut the sweep, whether the link is down or being made again when the wait looks, never
// the causeless "stopped" of a sweep that no fault touched.
TEST_F(ScpiLinkFaults, CutShortSaysWhyAfterAbortWhileDown) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    if (!Settle(c)) return;
    EmulatorBackend& emulator = *Emulator();
    struct Start {
      const char* Settings;
      const char* Line;
    };
    const std::vector<Start> starts = {{"TRIG:SEQ:SOUR BUS;:INIT:CONT ON", "TRIG:SEQ:IMM"},
                                       {"TRIG:SEQ:SOUR BUS;:INIT:CONT ON", "*TRG"},
                                       {"TRIG:SEQ:SOUR INT;:INIT:CONT OFF", "INIT"}};
    for (const Fault* fault : {&Faults()[0], &Faults()[2]}) {
      for (const Start& start : starts) {
        for (const char* line : {"ABOR", "*RST"}) {
          SCOPED_TRACE(std::string(fault->Name) + ", " + start.Line + ", " + line + " before the link is back");
          ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)));
          ASSERT_TRUE(c.Command(std::string("SENS:SWE:POIN 401;:SENS:BAND:RES 300;:") + start.Settings));
          ASSERT_TRUE(ui::EventLoop::WaitUntil(
              [] {
                return LinkUp() && (Engine().GetState() == TScanner::WAIT ||
                                    (ScannerModule->TriggerMode == TScannerModule::Hold &&
                                     Engine().GetState() == TScanner::STOP));
              },
              20000));
          // A link that has stayed up idle counts as whole: the renewal after this fault then
          // starts at once, and the *OPC? after the ABOR meets the link being made again.
          RunFor(kMaxPauseMs + 500);
          ASSERT_EQ(c.Query("SYST:ERR?"), kNone);
          losses = TSweepWaits::LinkLosses();
          c.Feed(std::string(start.Line) + "\n");
          platform::Tcp::NextTurn([&] { fault->Begin(emulator); }, 300);
          ASSERT_TRUE(AwaitLoss(fault->SeenWithinMs + 2000)) << "the fault did not end the link";
          // The silent instrument's link is made again at once (its transfers work): the ABOR
          // comes while it is, or once it is up; the failing one's stays down.
          if (fault == &Faults()[2]) {
            EXPECT_TRUE(ui::EventLoop::WaitUntil([] { return Engine().IsConnecting() || Engine().Connected; },
                                                 static_cast<int>(kConnectMs)));
          }
          EXPECT_TRUE(c.Command(line, 40000));
          EXPECT_EQ(c.Query("SYST:ERR?"), "200,\"Execution error;" + std::string(fault->Cause) + "\"");
          EXPECT_EQ(c.Query("SYST:ERR?"), kNone);
          fault->End(emulator);
        }
      }
    }
    ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)));
    EXPECT_TRUE(c.Command("INIT:CONT OFF;:TRIG:SEQ:SOUR INT"));
  });
}

// What a fault named stays named while the link is down and goes once the link is made again
// where no sweep follows to tell (the sweep it cut was aborted, the settings preset) or where the
// sweep that follows is a new one (continuous sweeping restarted by ABOR): the status does not
// keep blaming an instrument that works.
TEST_F(ScpiLinkFaults, StatusGoesWithTheSweepItCut) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server), other(server);
    if (!Settle(c)) return;
    EmulatorBackend& emulator = *Emulator();
    // The sweep the fault cuts: a client's INIT in hold mode, parked on its *OPC?, or the
    // continuous sweep, which ABOR restarts and *RST ends.
    struct Sweep {
      const char* Mode;
      const char* Line;
    };
    const std::vector<Sweep> sweeps = {{"INIT:CONT OFF", "INIT;*OPC?"}, {"INIT:CONT ON", nullptr}};
    for (const Sweep& sweep : sweeps) {
      for (const Fault* fault : {&Faults()[3], &Faults()[2]}) {
        for (const char* line : {"ABOR", "*RST"}) {
          SCOPED_TRACE(std::string(sweep.Mode) + ", " + fault->Name + ", " + line + " while the link is down");
          ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)));
          ASSERT_TRUE(c.Command(std::string(sweep.Mode) + ";:SENS:SWE:POIN 401;:SENS:BAND:RES 300"));
          if (sweep.Line != nullptr) {
            ASSERT_TRUE(AwaitIdle());
          } else {
            ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return LinkUp() && Engine().GetState() == TScanner::MEAS; }, 20000));
          }
          losses = TSweepWaits::LinkLosses();
          if (sweep.Line != nullptr) c.Feed(std::string(sweep.Line) + "\n");
          platform::Tcp::NextTurn([&] { fault->Begin(emulator); }, 300);
          ASSERT_TRUE(AwaitLoss(fault->SeenWithinMs + 2000)) << "the fault did not end the link";
          EXPECT_EQ(Engine().GetLinkProblem(), fault->Cause);
          EXPECT_TRUE(other.Command(line));
          fault->End(emulator);
          ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)));
          RunFor(500);
          EXPECT_EQ(Engine().GetLinkProblem(), "") << "the status still blames the instrument";
          if (sweep.Line != nullptr) {
            EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return !c.Pending().empty(); }, 20000));
            c.TakeLine();
          }
          c.QueuedErrors();
          other.QueuedErrors();
        }
      }
    }
    EXPECT_TRUE(c.Command("INIT:CONT OFF"));
  });
}

// Settings of the trigger system and the reference clock, which the engine takes only from a
// connected instrument, sent while the link is down: refused with the reason, as a trigger is,
// never dropped as if taken; once the link is back they are taken again.
TEST_F(ScpiLinkFaults, SettingsSentWhileTheLinkIsDownSayWhy) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    if (!Settle(c)) return;
    EmulatorBackend& emulator = *Emulator();
    const std::vector<std::pair<std::string, std::string>> settings = {{"TRIG:SEQ:SOUR", "BUS"},
                                                                       {"SENS:ROSC:SOUR", "EXT"}};
    ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)));
    losses = TSweepWaits::LinkLosses();
    emulator.SetFailingTransfers(true);
    ASSERT_TRUE(AwaitLoss(2000));
    for (const auto& [header, value] : settings) {
      SCOPED_TRACE(header);
      EXPECT_TRUE(c.Command(header + " " + value));
      EXPECT_EQ(c.Query("SYST:ERR?"), "200,\"Execution error;" + std::string(TScanner::LinkFailsText) + "\"")
          << "dropped without a word while the link is down";
      EXPECT_EQ(c.Query(header + "?"), "INT");
    }
    emulator.SetFailingTransfers(false);
    ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)));
    for (const auto& [header, value] : settings) {
      SCOPED_TRACE(header);
      EXPECT_TRUE(c.Command(header + " " + value));
      EXPECT_EQ(c.Query("SYST:ERR?"), kNone);
      EXPECT_EQ(c.Query(header + "?"), value);
    }
    EXPECT_TRUE(c.Command("TRIG:SEQ:SOUR INT;:SENS:ROSC:SOUR INT"));
  });
}

// Every way a sweep is triggered, sent while the link is down after it went with the trigger
// system armed: none answers as if a sweep had come. Each ends with the error TRIG:SEQ:SING
// gives, naming the cause (INIT, refused as the trigger system is not in hold, with the cause
// after its own text), no sweep is counted, and the state query says the engine is stopped.
// Once the link is back, the armed trigger system takes a bus trigger again.
TEST_F(ScpiLinkFaults, TriggersWhileTheLinkIsDownSayWhy) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Settle(c);
    if (HasFatalFailure()) return;
    EmulatorBackend& emulator = *Emulator();
    // Each line sent while the link is down; INIT is refused as the trigger system is not in
    // hold, with the cause after its own text.
    const std::vector<std::pair<const char*, const char*>> lines = {
        {"*TRG;*OPC?", nullptr},
        {"TRIG:SEQ:IMM;*OPC?", nullptr},
        {"TRIG:SEQ:SING;*OPC?", nullptr},
        {"INIT;*OPC?", "213,\"Init ignored;"},
    };
    // The instrument gone first, under the bus and the external source: its renewal brings the
    // link back for the next. The failing transfers come last.
    const std::vector<std::pair<const Fault*, const char*>> rows = {
        {&Faults()[1], "BUS"}, {&Faults()[1], "EXT"}, {&Faults()[0], "BUS"}};
    for (const auto& [fault, source] : rows) {
      SCOPED_TRACE(std::string(fault->Name) + ", source " + source);
      ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)));
      ASSERT_TRUE(c.Command(std::string("TRIG:SEQ:SOUR ") + source + ";:INIT:CONT ON"));
      ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return LinkUp() && Engine().GetState() == TScanner::WAIT; }, 20000));
      ASSERT_EQ(c.Query("SYST:ERR?"), kNone);
      losses = TSweepWaits::LinkLosses();
      fault->Begin(emulator);
      ASSERT_TRUE(AwaitLoss(fault->SeenWithinMs)) << "the fault did not end the link";
      RunFor(300);
      const uint64_t delivered = TSweepWaits::Delivered();
      EXPECT_EQ(c.Query("TRIG:SEQ:STAT?"), "STOP");
      for (const auto& [line, prefix] : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(c.Query(line, 40000), "1");
        // *TRG is the bus's own trigger: under another source it asks for nothing, linked or not.
        const bool ignored = std::string(line) == "*TRG;*OPC?" && std::string(source) != "BUS";
        EXPECT_EQ(c.Query("SYST:ERR?"),
                  ignored ? kNone
                          : std::string(prefix != nullptr ? prefix : "200,\"Execution error;") + fault->Cause + "\"");
        // An INIT whose sweep would have run without a trigger: its wait ends with the cause too.
        if (prefix != nullptr && std::string(source) != "BUS") {
          EXPECT_EQ(c.Query("SYST:ERR?"), "200,\"Execution error;" + std::string(fault->Cause) + "\"");
        }
        EXPECT_EQ(c.Query("SYST:ERR?"), kNone);
      }
      EXPECT_EQ(TSweepWaits::Delivered(), delivered);
      EXPECT_EQ(c.Query("TRIG:SEQ:STAT?"), "STOP");
      fault->End(emulator);
      if (fault != &Faults()[1]) continue;
      // Back: the trigger system is armed again and takes a trigger; its sweep comes.
      ASSERT_TRUE(ui::EventLoop::WaitUntil(LinkUp, static_cast<int>(kMaxPauseMs + kConnectMs + 2000)));
      ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return LinkUp() && Engine().GetState() == TScanner::WAIT; }, 20000));
      EXPECT_EQ(c.Query("TRIG:SEQ:SING;*OPC?", 30000), "1");
      EXPECT_EQ(c.Query("SYST:ERR?"), kNone);
      EXPECT_GT(TSweepWaits::Delivered(), delivered);
    }
    ASSERT_TRUE(c.Command("INIT:CONT OFF;:TRIG:SEQ:SOUR INT"));
  });
}

}  // namespace
