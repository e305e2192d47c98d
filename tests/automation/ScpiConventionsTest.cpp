// What a script written for bench instruments relies on, in the running program: *OPC? and *WAI
// wait for the sweeps their connection started, also after it closed, a bus trigger waits for an
// arming trigger system, ABOR from any connection ends a wait, the lines a client sent before it
// closed all run, and the remote and hidden states end with the last connection that asked for
// them.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ProgramRig.h"
#include "ScpiTestSteps.h"
#include "display/RangeView.h"
#include "instrument/Device.h"
#include "instrument/SweepWaits.h"
#include "platform/Paths.h"
#include "platform/Tcp.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace scpisteps;

namespace {

class ScpiConventions : public ProgramRig {};

TScanner& Scanner() { return ScannerModule->GetScanner(); }

bool WaitState(int state) {
  return ui::EventLoop::WaitUntil([&] { return Scanner().GetState() == state; }, 20000);
}

// Sweeps long enough that a wait can be seen: many points at a narrow IF bandwidth.
void LongSweep(ScpiTestClient& c) {
  ASSERT_TRUE(c.Command("SENS:SWE:POIN 1601;:SENS:BAND:RES 1000"));
  ASSERT_EQ(c.Query("SYST:ERR?"), kNone);
}

TEST_F(ScpiConventions, OpcWaitsForSweep) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ScpiTestClient other(server);
    // Nothing pending: at once, even while the continuous sweep runs.
    ASSERT_TRUE(WaitState(TScanner::MEAS));
    EXPECT_EQ(c.Query("*OPC?"), "1");
    EXPECT_EQ(Scanner().GetState(), TScanner::MEAS);

    ASSERT_TRUE(c.Command("INIT:CONT OFF"));
    ASSERT_TRUE(WaitState(TScanner::STOP));
    // INIT;*OPC?: the answer comes once the single sweep has been delivered.
    uint64_t before = TSweepWaits::Delivered();
    EXPECT_EQ(c.Query("INIT;*OPC?", 60000), "1");
    EXPECT_EQ(TSweepWaits::Delivered(), before + 1);
    EXPECT_EQ(ScannerModule->TriggerMode, TScannerModule::Hold);
    // *WAI holds the rest of the line back alike.
    before = TSweepWaits::Delivered();
    EXPECT_EQ(c.Query("INIT:IMM;*WAI;:TRIG:SEQ:STAT?", 60000), "STOP");
    EXPECT_EQ(TSweepWaits::Delivered(), before + 1);
    EXPECT_EQ(c.Query("SYST:ERR?"), kNone);

    // A sweep another connection started is not this one's to wait for.
    other.Feed("INIT\n");
    ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return Scanner().GetState() == TScanner::MEAS; }, 20000));
    EXPECT_EQ(c.Query("*OPC?"), "1");
    EXPECT_EQ(Scanner().GetState(), TScanner::MEAS);
    ASSERT_EQ(other.Query("*OPC?", 60000), "1");

    // *TRG under the bus source: the triggered sweep, then WAIT again under continuous.
    ASSERT_TRUE(c.Command("TRIG:SEQ:SOUR BUS;:INIT:CONT ON"));
    ASSERT_TRUE(WaitState(TScanner::WAIT));
    before = TSweepWaits::Delivered();
    EXPECT_EQ(c.Query("*TRG;*OPC?", 60000), "1");
    EXPECT_EQ(TSweepWaits::Delivered(), before + 1);
    EXPECT_EQ(c.Query("SYST:ERR?"), kNone);
  });
}

TEST_F(ScpiConventions, TriggerWhileArming) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("INIT:CONT OFF"));
    ASSERT_TRUE(WaitState(TScanner::STOP));
    // The trigger follows the arming at once, after a preset whose restart comes in a later
    // turn: the trigger system is on its way to WAIT.
    const uint64_t before = TSweepWaits::Delivered();
    c.Feed("*RST;:TRIG:SEQ:SOUR BUS;:INIT:CONT ON;:TRIG:SEQ:SING\nTRIG:SEQ:STAT?\n");
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return !c.Pending().empty(); }, 60000));
    EXPECT_EQ(c.TakeLine(), "WAIT");
    EXPECT_EQ(TSweepWaits::Delivered(), before + 1);
    EXPECT_EQ(c.Query("SYST:ERR?"), kNone);
    // Stopped under the bus source with the restart still to come in a later turn (as after a
    // setting change): the trigger waits for WAIT instead of failing.
    ASSERT_TRUE(WaitState(TScanner::WAIT));
    ScannerModule->StopSweep();
    platform::Tcp::NextTurn([] { ScannerModule->StartSweep(0); }, 50);
    const uint64_t later = TSweepWaits::Delivered();
    c.Feed("TRIG:SEQ:SING\nTRIG:SEQ:STAT?\n");
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return !c.Pending().empty(); }, 60000));
    EXPECT_EQ(c.TakeLine(), "WAIT");
    EXPECT_EQ(TSweepWaits::Delivered(), later + 1);
    EXPECT_EQ(c.Query("SYST:ERR?"), kNone);
    // Under hold nothing arms: no wait, 211 at once.
    Step(c, "INIT:CONT OFF;:TRIG:SEQ:SING", "", "211,\"Trigger system is not in the trigger wait state\"");
  });
}

TEST_F(ScpiConventions, AbortFromAnotherClientEndsTheWaitAtOnce) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient a(server);
    ScpiTestClient b(server);
    LongSweep(a);
    ASSERT_TRUE(a.Command("TRIG:SEQ:SOUR BUS;:INIT:CONT ON"));
    ASSERT_TRUE(WaitState(TScanner::WAIT));

    // b's ABOR arrives while a waits in SINGle: the wait ends before the sweep is delivered,
    // b's query runs after it, and a learns why its sweep did not come.
    uint64_t before = TSweepWaits::Delivered();
    a.Feed("TRIG:SEQ:SING;*OPC?\n");
    uint64_t doneAtAbort = 0;
    platform::Tcp::NextTurn(
        [&] {
          doneAtAbort = TSweepWaits::Delivered();
          b.Feed("ABOR\n*IDN?\n");
        },
        20);
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return !a.Pending().empty() && !b.Pending().empty(); }, 60000));
    EXPECT_EQ(doneAtAbort, before) << "the sweep was still running when ABOR came";
    EXPECT_EQ(TSweepWaits::Delivered(), before) << "the wait ended before the sweep was delivered";
    EXPECT_EQ(a.TakeLine(), "1");
    EXPECT_EQ(b.TakeLine(), ::Device->GetIdentification());
    EXPECT_EQ(a.Query("SYST:ERR?"), "213,\"Init ignored\"");
    EXPECT_EQ(b.Query("SYST:ERR?"), kNone);

    // *OPC? waiting for a's own INIT ends the same way.
    ASSERT_TRUE(a.Command("INIT:CONT OFF;:TRIG:SEQ:SOUR INT"));
    ASSERT_TRUE(WaitState(TScanner::STOP));
    before = TSweepWaits::Delivered();
    a.Feed("INIT;*OPC?\n");
    platform::Tcp::NextTurn([&] { b.Feed("abort\n"); }, 20);
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return !a.Pending().empty(); }, 60000));
    EXPECT_EQ(a.TakeLine(), "1");
    EXPECT_EQ(TSweepWaits::Delivered(), before);
    EXPECT_EQ(a.Query("SYST:ERR?"), "213,\"Init ignored\"");

  });
}

// A client that sends its lines and goes while the sweep it started still runs (as
// fire-and-forget scripts do): its *WAI, *OPC? and SINGle still hold back its next lines until
// the sweep has been delivered, so the file it stores holds the finished sweep; another client
// is served while that line is parked, as while any other is.
TEST_F(ScpiConventions, WaitOfClosedClientHoldsItsNextLines) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient setup(server);
    ScpiTestClient other(server);
    ASSERT_TRUE(setup.Command("SENS:SWE:POIN 401;:SENS:BAND:RES 1000;:INIT:CONT OFF"));
    ASSERT_TRUE(WaitState(TScanner::STOP));
    const std::filesystem::path file = std::filesystem::path(platform::Paths::dataRoot()) / "Touchstone" / "fire.s1p";
    struct Case {
      const char* Arm;
      const char* Lines;
    };
    const Case cases[] = {
        {nullptr, "INIT;*WAI;:MMEM:STOR:SNP:DATA \"fire\"\n"},
        {nullptr, "INIT\n*OPC?\nMMEM:STOR:SNP:DATA \"fire\"\n"},
        {"TRIG:SEQ:SOUR BUS;:INIT:CONT ON", "TRIG:SEQ:SING\nMMEM:STOR:SNP:DATA \"fire\"\n"},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.Lines);
      if (k.Arm != nullptr) {
        ASSERT_TRUE(setup.Command(k.Arm));
        ASSERT_TRUE(WaitState(TScanner::WAIT));
      }
      std::filesystem::remove(file);
      const size_t connections = server.ConnectionCount();
      const uint64_t before = TSweepWaits::Delivered();
      auto c = std::make_unique<ScpiTestClient>(server);
      c->Feed(k.Lines);
      std::optional<uint64_t> atClose, atStore, atOther;
      platform::Tcp::NextTurn(
          [&] {
            atClose = TSweepWaits::Delivered();
            c->Close();
            other.Feed("*IDN?\n");
          },
          20);
      ASSERT_TRUE(ui::EventLoop::WaitUntil(
          [&] {
            if (!atStore && std::filesystem::exists(file)) atStore = TSweepWaits::Delivered();
            if (!atOther && !other.Pending().empty()) atOther = TSweepWaits::Delivered();
            return atStore && atOther && server.ConnectionCount() == connections;
          },
          60000));
      EXPECT_EQ(atClose, before) << "the client closed while its sweep ran";
      EXPECT_EQ(atStore, before + 1) << "stored once the sweep had been delivered";
      EXPECT_EQ(atOther, before) << "the other client was held by the wait";
      EXPECT_EQ(other.TakeLine(), ::Device->GetIdentification());
      if (k.Arm != nullptr) {
        ASSERT_TRUE(setup.Command("INIT:CONT OFF;:TRIG:SEQ:SOUR INT"));
        ASSERT_TRUE(WaitState(TScanner::STOP));
      }
    }
  });
}

TEST_F(ScpiConventions, LinesRunAtCloseInOrder) {
  RunProgram([&](TScpiServer& server) {
    const std::filesystem::path file = std::filesystem::path(platform::Paths::dataRoot()) / "State" / "pv1.cfg";
    std::filesystem::remove(file);
    const double phase = MainFrm->GetView(0)->GetTraces()->GetActive()->PhaseOffset;
    {
      ScpiTestClient c(server);
      // Sent and closed in one go: two commands, a query whose reply goes nowhere, and a
      // partial line that never completes.
      c.Feed("CALC1:SEL:CORR:OFFS:PHAS 45\n*IDN?\nMMEM:STOR:STAT \"pv1\"\nSYST:PRES");
      c.Close();
    }
    EXPECT_TRUE(ui::EventLoop::WaitUntil([&] { return server.ConnectionCount() == 0; }, 20000));
    EXPECT_TRUE(std::filesystem::exists(file)) << "the store after the close ran";
    EXPECT_EQ(MainFrm->GetView(0)->GetTraces()->GetActive()->PhaseOffset, 45);
    EXPECT_NE(phase, 45);
    // The partial line did not run: a preset would have put the offset back.
    ScpiTestClient d(server);
    EXPECT_EQ(d.Query("CALC1:SEL:CORR:OFFS:PHAS?"), "45");
  });
}

TEST_F(ScpiConventions, RemoteEndsWithClient) {
  RunProgram([&](TScpiServer& server) {
    auto a = std::make_unique<ScpiTestClient>(server);
    auto b = std::make_unique<ScpiTestClient>(server);
    ScpiTestClient stays(server);
    ASSERT_TRUE(a->Command("SYST:REM"));
    ASSERT_TRUE(b->Command("SYST:RWL"));
    EXPECT_EQ(MainFrm->GetRemoteState(), 2);
    a->Close();
    ui::EventLoop::WaitUntil([&] { return server.ConnectionCount() == 2; }, 5000);
    EXPECT_EQ(MainFrm->GetRemoteState(), 2) << "b still asks for it";
    b->Close();
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return server.ConnectionCount() == 1; }, 5000));
    EXPECT_EQ(MainFrm->GetRemoteState(), 0) << "local again with the last client that asked";
    EXPECT_TRUE(MainFrm->isEnabled());

    // LOC from anyone ends it for all: a later close changes nothing.
    a = std::make_unique<ScpiTestClient>(server);
    ASSERT_TRUE(a->Command("SYST:REM"));
    ASSERT_TRUE(stays.Command("SYST:LOC;:SYST:REM"));
    a->Close();
    ui::EventLoop::WaitUntil([&] { return server.ConnectionCount() == 1; }, 5000);
    EXPECT_EQ(MainFrm->GetRemoteState(), 1) << "the client that stays asked again";
    ASSERT_TRUE(stays.Command("SYST:LOC"));

    // The hidden window is shown again when its client goes.
    a = std::make_unique<ScpiTestClient>(server);
    ASSERT_TRUE(a->Command("SYST:HIDE"));
    EXPECT_FALSE(MainFrm->Visible());
    a->Close();
    ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return server.ConnectionCount() == 1; }, 5000));
    EXPECT_TRUE(MainFrm->Visible());
  });
}

// A calibration sweep's wait box over SCPI ends with an error when the sweep engine goes idle
// without delivering the sweep, and on ABOR from another client.
TEST_F(ScpiConventions, AcquisitionWaitBoundedByTheSweepEngine) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient a(server);
    ScpiTestClient b(server);
    LongSweep(a);
    ASSERT_TRUE(a.Command("SENS:CORR:COLL:METH:SOLT1 1"));
    // The engine stops after the box has started its sweep: nothing will deliver it.
    driver.OnNextModal([](ui::Form&) {});
    a.Feed("SENS:CORR:COLL:ACQ:LOAD 1\n");
    platform::Tcp::NextTurn([] { ScannerModule->StopSweep(); }, 50);
    EXPECT_EQ(a.Query("SYST:ERR?", 60000), "200,\"Execution error;the calibration sweep stopped before it ended\"");

    // ABOR from another client ends the box at once.
    driver.OnNextModal([](ui::Form&) {});
    a.Feed("SENS:CORR:COLL:ACQ:OPEN 1\n");
    platform::Tcp::NextTurn([&] { b.Feed("ABOR\n"); }, 50);
    EXPECT_EQ(a.Query("SYST:ERR?", 60000), "213,\"Init ignored\"");
    EXPECT_EQ(b.Query("SYST:ERR?"), kNone);

    // A sweep that runs to its end is no error.
    driver.OnNextModal([](ui::Form&) {});
    EXPECT_TRUE(a.Command("SENS:SWE:POIN 21;:SENS:CORR:COLL:ACQ:SHOR 1", 60000));
    EXPECT_EQ(a.Query("SYST:ERR?"), kNone);
  });
}

}  // namespace
