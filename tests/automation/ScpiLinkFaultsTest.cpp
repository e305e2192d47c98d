// The link to the instrument hit by every fault it meets on its cable, in the running program on
// the real event loop and real time: the emulator's transfers fail, it falls silent, loses
// points, or goes from the bus, and no plug notice comes when the fault ends. Every way the link
// ends leads to the engine's own paced renewal, and whatever the fault cut short (a client's
// parked wait, a calibration measurement) says why.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRig.h"
#include "ScpiTestSteps.h"
#include "instrument/EmulatorBackend.h"
#include "instrument/SweepWaits.h"
#include "model/Range.h"
#include "platform/Tcp.h"
#include "platform/UsbBackend.h"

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
  void Settle(ScpiTestClient& c) {
    Engine().SetRenewPauses(kFirstPauseMs, kMaxPauseMs);
    ASSERT_NE(Emulator(), nullptr);
    ASSERT_TRUE(c.Command("INIT:CONT OFF"));
    ASSERT_EQ(c.Query("SYST:ERR?"), kNone);
  }

  uint64_t losses = 0;
};

// USB transfers that fail for 0.3 s, 2 s and 10 s while the instrument stays listed: the link
// ends, is renewed without a plug notice once the transfers work again, and a client's sweep
// then comes with data measured after the fault.
TEST_F(ScpiLinkFaults, LinkComesBackAfterTransferErrors) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Settle(c);
    if (HasFatalFailure()) return;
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

// Every way the link ends, while the instrument sweeps and while the link is being made (a step
// of the connect sequence that fails, points lost as the sequence ends): the engine ends the
// link, names the fault, and makes the link again once the fault is over, without a plug
// notice; the sweep then comes through whole.
TEST_F(ScpiLinkFaults, EveryLinkEndLeadsToItsRenewal) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Settle(c);
    if (HasFatalFailure()) return;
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
  });
}

// What a fault cuts short says why, as the status does: a client's parked *OPC? and a
// calibration measurement (COLL:ACQ, with the text it always gave and the cause after it).
TEST_F(ScpiLinkFaults, CutShortSaysWhy) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    Settle(c);
    if (HasFatalFailure()) return;
    EmulatorBackend& emulator = *Emulator();
    // A sweep long enough for the fault to come in the middle of it.
    ASSERT_TRUE(c.Command("SENS:SWE:POIN 401;:SENS:BAND:RES 1000;:SENS:CORR:COLL:METH:SOLT1 1"));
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
