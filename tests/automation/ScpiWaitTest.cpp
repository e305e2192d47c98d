// The waits of SCPI clients in the running program, and what the commands after a wait find:
// the sweep the client asked for, or an error and no file, never points that were not measured.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRig.h"
#include "ScpiTestSteps.h"
#include "model/Range.h"
#include "platform/Paths.h"
#include "platform/Tcp.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace scpisteps;

namespace {

class ScpiWaits : public ProgramRig {};

// A point as the program makes it before anything was measured there.
bool IsPlaceholder(double re, double im) { return re == 1e-10 && im == 0.0; }

// The placeholder points of an SDAT? reply; -1 for a reply that is no list of pairs.
int PlaceholderPoints(const std::string& reply) {
  std::vector<double> v;
  std::stringstream in(reply);
  for (std::string item; std::getline(in, item, ',');) v.push_back(std::stod(item));
  if (v.empty() || v.size() % 2 != 0) return -1;
  int n = 0;
  for (size_t i = 0; i < v.size(); i += 2) n += IsPlaceholder(v[i], v[i + 1]) ? 1 : 0;
  return n;
}

std::filesystem::path TouchstonePath(const std::string& name) {
  return std::filesystem::path(platform::Paths::folder("Touchstone")) / (name + ".s1p");
}

// The rows of a one-port RI Touchstone file and how many of them are placeholders.
struct TRows {
  int Rows = 0;
  int Placeholders = 0;
};
TRows ReadRows(const std::filesystem::path& path) {
  TRows r;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '!' || line[0] == '#' || line[0] == '\r') continue;
    std::istringstream fields(line);
    double f = 0, re = 0, im = 0;
    if (!(fields >> f >> re >> im)) continue;
    ++r.Rows;
    r.Placeholders += IsPlaceholder(re, im) ? 1 : 0;
  }
  return r;
}

bool HoldsNumber(const std::vector<std::string>& errors, const std::string& number) {
  for (const std::string& e : errors) {
    if (e.rfind(number + ",", 0) == 0) return true;
  }
  return false;
}

// A sweep asked for while the link is still being made, and a state load's own sweep: *OPC?
// answers once a real sweep has been delivered, and nothing read after it is a placeholder.
TEST_F(ScpiWaits, ScpiWaitHoldsForArmedSweep) {
  RunProgram(
      [&](TScpiServer& server) {
        ScpiTestClient c(server);
        // The link is not up: what the client asks for now comes later.
        EXPECT_EQ(c.Query("READ?"), "0");
        ASSERT_FALSE(Engine().Connected);
        EXPECT_TRUE(c.Command("*RST;:INIT:CONT OFF;:SENS1:FREQ:STAR 2e8"));
        EXPECT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
        EXPECT_EQ(c.Query("READ?"), "1");
        EXPECT_EQ(PlaceholderPoints(c.Query(":CALC1:SEL:DATA:SDAT?").value_or("")), 0);
        EXPECT_EQ(c.Query("SYST:ERR?"), kNone);

        // A state load in hold mode sweeps the loaded range itself: the client's INIT is refused
        // while that runs, and its *OPC? holds for the load's sweep.
        ASSERT_TRUE(c.Command("MMEM:STOR:STAT \"armed\";:SENS1:FREQ:STAR 6e8"));
        ASSERT_TRUE(AwaitSweepState(TScanner::STOP));
        EXPECT_EQ(c.Query("MMEM:LOAD:STAT \"armed\";:INIT;*OPC?", 30000), "1");
        EXPECT_EQ(c.Query(":SENS1:FREQ:STAR?"), "2e+08");
        EXPECT_EQ(PlaceholderPoints(c.Query(":CALC1:SEL:DATA:SDAT?").value_or("")), 0);
        const std::vector<std::string> errors = c.QueuedErrors();
        EXPECT_TRUE(errors.empty() || errors == std::vector<std::string>{"213,\"Init ignored\""}) << errors.size();
      },
      true);
}

// A wait that ends before its sweep has been delivered, whatever ends it, lets nothing store a
// trace with points that were never measured; an open client learns why.
TEST_F(ScpiWaits, ScpiWaitEndedEarlyStoresNothing) {
  enum class Cause {
    OtherAborts,       // another client's ABOR during the sweep
    OwnAbortLine,      // the client's own ABOR line, sent after the store, runs ahead of it
    OtherSweepRuns,    // another client's sweep runs: this INIT is refused
    OtherRunsBetween,  // another client's *RST during the wait: it runs there and ends the sweep
  };
  struct Case {
    Cause Why;
    bool Closed;  // the client closes while its wait runs
  };
  const Case cases[] = {
      {Cause::OtherAborts, false},    {Cause::OtherAborts, true},    {Cause::OwnAbortLine, false},
      {Cause::OwnAbortLine, true},    {Cause::OtherSweepRuns, false}, {Cause::OtherSweepRuns, true},
      {Cause::OtherRunsBetween, false}, {Cause::OtherRunsBetween, true},
  };
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient other(server);
    int k = 0;
    for (const Case& t : cases) {
      ++k;
      const std::string name = "early" + std::to_string(k);
      SCOPED_TRACE(name);
      std::filesystem::remove(TouchstonePath(name));
      ASSERT_TRUE(other.Command(
          "ABOR;:INIT:CONT OFF;:TRIG:SEQ:SOUR INT;:SENS1:SWE:POIN 1601;:SENS1:BAND:RES 10000;"
          ":MMEM:STOR:SNP:FORM RI;:MMEM:STOR:SNP:TYPE:S1P 1;*CLS"));
      ASSERT_TRUE(AwaitSweepState(TScanner::STOP));
      auto client = std::make_unique<ScpiTestClient>(server);
      const std::string start = std::to_string(100 + 10 * k) + "e6";
      // Both waits of a line: *OPC? for a client that closes (its reply goes nowhere), *WAI else.
      const std::string wait = t.Closed ? "*OPC?" : "*WAI";
      const std::string line =
          ":SENS1:FREQ:STAR " + start + ";:INIT;" + wait + ";:MMEM:STOR:SNP:DATA \"" + name + "\"\n";
      if (t.Why == Cause::OtherSweepRuns) {
        other.Feed(":INIT\n");
        ASSERT_TRUE(AwaitSweepState(TScanner::MEAS));
      }
      client->Feed(line);
      // What happens during the client's wait is posted, and comes once its line is parked and
      // the client's INIT (or the other client's) measures.
      bool acted = false;
      ScpiTestClient* const waiting = client.get();
      // A poll still posted when the case ends early does nothing.
      const auto over = std::make_shared<bool>(false);
      struct TOver {
        std::shared_ptr<bool> Flag;
        ~TOver() { *Flag = true; }
      } endOfCase{over};
      std::function<void()> poll = [&, over] {
        if (*over) return;
        // The client's line is parked on its wait and the sweep it holds for measures.
        if (server.ParkedCount() == 0 || ScannerModule->TriggerMode != TScannerModule::Single ||
            Engine().GetState() != TScanner::MEAS) {
          platform::Tcp::NextTurn(poll, 2);
          return;
        }
        switch (t.Why) {
          case Cause::OtherAborts: other.Feed("ABOR\n"); break;
          case Cause::OtherRunsBetween: other.Feed("*RST\n"); break;
          case Cause::OwnAbortLine:
            // Queued behind the parked line, it runs ahead of it.
            waiting->Feed("ABOR\n");
            break;
          case Cause::OtherSweepRuns: break;
        }
        if (t.Closed) waiting->Close();
        acted = true;
      };
      const size_t before = server.ConnectionCount();
      platform::Tcp::NextTurn(poll, 0);
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return acted; }, 20000));
      std::vector<std::string> errors;
      if (t.Closed) {
        ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return server.ConnectionCount() < before; }, 20000));
      } else {
        ASSERT_EQ(client->Query("*OPC?", 20000), "1");
        errors = client->QueuedErrors();
      }
      client.reset();
      ASSERT_EQ(other.Query("*OPC?", 20000), "1");

      const bool written = std::filesystem::exists(TouchstonePath(name));
      const TRows rows = written ? ReadRows(TouchstonePath(name)) : TRows{};
      EXPECT_EQ(rows.Placeholders, 0) << "of " << rows.Rows << " rows";
      if (written) {
        EXPECT_EQ(rows.Rows, 1601);
      } else if (!t.Closed) {
        // An open client whose file was not written is told why.
        EXPECT_TRUE(HoldsNumber(errors, "-230") || HoldsNumber(errors, "200"));
      }
      // Only a sweep that was delivered is stored: the other client's, which the refused INIT
      // waited for.
      EXPECT_EQ(written, t.Why == Cause::OtherSweepRuns);
    }
  });
}

// The commands after a wait read the sweep it waited for, all of them: another client's *RST
// that comes as the sweep is delivered runs once the waiting line has ended, never between its
// stores and its query.
TEST_F(ScpiWaits, LineAfterWaitRunsToItsEnd) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient other(server);
    ScpiTestClient c(server);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(c.Command(
          "ABOR;:INIT:CONT OFF;:TRIG:SEQ:SOUR INT;:SENS1:SWE:POIN 1601;:SENS1:BAND:RES 10000;"
          ":MMEM:STOR:SNP:FORM RI;:MMEM:STOR:SNP:TYPE:S1P 1;*CLS"));
      ASSERT_TRUE(AwaitSweepState(TScanner::STOP));
      for (const char* name : {"q", "r"}) std::filesystem::remove(TouchstonePath(name));
      // The other client's *RST arrives with the sweep's delivery, while the line still waits.
      bool sent = false;
      const TScannerModule::TSweepDoneEvent previous = ScannerModule->OnSweepDone;
      ScannerModule->OnSweepDone = [&, previous](TFObject* sender) {
        if (!sent) other.Feed("*RST\n");
        sent = true;
        if (previous) previous(sender);
      };
      c.Feed(":INIT;*WAI;:MMEM:STOR:SNP:DATA \"q\";:MMEM:STOR:SNP:DATA \"r\";:CALC1:SEL:DATA:SDAT?\n");
      const bool answered =
          ui::EventLoop::WaitUntil([&] { return c.Pending().find('\n') != std::string::npos; }, 30000);
      ScannerModule->OnSweepDone = previous;
      ASSERT_TRUE(answered);
      ASSERT_TRUE(sent);
      const std::string reply = c.TakeLine().value_or("");
      EXPECT_EQ(PlaceholderPoints(reply), 0);
      EXPECT_EQ(std::count(reply.begin(), reply.end(), ','), 2 * 1601 - 1);
      for (const char* name : {"q", "r"}) {
        const TRows rows = ReadRows(TouchstonePath(name));
        EXPECT_EQ(rows.Rows, 1601) << name;
        EXPECT_EQ(rows.Placeholders, 0) << name;
      }
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
      // The *RST ran after the line.
      EXPECT_EQ(other.Query(":SENS1:SWE:POIN?"), "201");
    }
  });
}

// A script's setting change and its undo, then three waits, each with a store in its line: each
// wait ends with its own sweep measured at every point. A value set to what the channel answers
// for it (after a preset the output power reads -10 dBm, outside the power range, which the
// setter would turn into 0 dBm; the power slope) changes nothing: a store and a marker right
// after it read the sweep the waits measured, with nothing queued. Twice, from a preset each.
// Then a restart of the sweep at another channel's entry while the wait runs.
TEST_F(ScpiWaits, WaitEndsOnlyWithItsOwnMeasuredSweep) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      ASSERT_TRUE(c.Command("ABOR;*RST;:INIT:CONT OFF;:SENS1:SWE:POIN 1601;:SENS1:BAND:RES 10000;"
                            ":MMEM:STOR:SNP:FORM RI;:MMEM:STOR:SNP:TYPE:S1P 1;*CLS"));
      ASSERT_TRUE(c.Command(":SENS1:BAND:RES 3000"));
      ASSERT_TRUE(c.Command(":SENS1:BAND:RES 10000"));
      for (int k = 0; k < 3; ++k) {
        const std::string name = "own" + std::to_string(k);
        std::filesystem::remove(TouchstonePath(name));
        EXPECT_EQ(c.Query(":INIT:IMM;*OPC?;:MMEM:STOR:SNP:DATA \"" + name + "\"", 60000), "1");
        EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{}) << name;
        const TRows rows = ReadRows(TouchstonePath(name));
        EXPECT_EQ(rows.Rows, 1601) << name;
        EXPECT_EQ(rows.Placeholders, 0) << name;
      }
      const std::string power = c.Query(":SOUR1:POW:LEV:IMM:AMPL?").value_or("");
      const std::string slope = c.Query(":SOUR1:POW:LEV:SLOP:DATA?").value_or("");
      std::filesystem::remove(TouchstonePath("same"));
      ASSERT_TRUE(c.Command(":SOUR1:POW:LEV:IMM:AMPL " + power + ";:SOUR1:POW:LEV:SLOP:DATA " + slope +
                            ";:MMEM:STOR:SNP:DATA \"same\""));
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{}) << "power " << power << ", slope " << slope;
      const TRows rows = ReadRows(TouchstonePath("same"));
      EXPECT_EQ(rows.Rows, 1601);
      EXPECT_EQ(rows.Placeholders, 0);
      EXPECT_EQ(c.Query(":SOUR1:POW:LEV:IMM:AMPL?;:SOUR1:POW:LEV:SLOP:DATA?"), power + ";" + slope);
      EXPECT_TRUE(c.Query(":CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MARK1:X 2.9e9;:CALC1:SEL:MARK1:Y?"));
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{}) << "the marker read a point without data";
    }

    // Two channels, channel 1's points cleared by a change and its undo; while the wait's sweep
    // measures channel 1, another client changes channel 2 and back, which restarts the sweep at
    // channel 2. The wait still ends only once channel 1 has been measured too.
    ScpiTestClient other(server);
    ASSERT_TRUE(c.Command("ABOR;*RST;:INIT:CONT OFF;:DISP:SPL 2;:SENS1:SWE:POIN 1601;:SENS2:SWE:POIN 1601;"
                          ":SENS1:BAND:RES 1000;:SENS2:BAND:RES 1000;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE("two channels, run " + std::to_string(run));
      ASSERT_TRUE(c.Command(":SENS1:BAND:RES 3000;:SENS1:BAND:RES 1000"));
      c.Feed(":INIT;*OPC?;:CALC1:SEL:DATA:SDAT?\n");
      ASSERT_TRUE(ui::EventLoop::WaitUntil(
          [] {
            return Engine().GetState() == TScanner::MEAS && Engine().GetCurrentItem() == 0 &&
                   MainFrm->GetChannel(0)->LastPointIndex >= 100;
          },
          30000));
      ASSERT_TRUE(other.Command(":SENS2:BAND:RES 3000;:SENS2:BAND:RES 1000"));
      ASSERT_TRUE(ui::EventLoop::WaitUntil([&] { return c.Pending().find('\n') != std::string::npos; }, 60000));
      const std::string reply = c.TakeLine().value_or("");
      ASSERT_EQ(reply.rfind("1;", 0), 0u) << reply.substr(0, 40);
      EXPECT_EQ(PlaceholderPoints(reply.substr(2)), 0);
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{}) << "the wait ended before channel 1 was measured";
    }
  });
}

// A line parked on a long wait is no peer that stopped reading: the connection stays and gets
// its reply, however long the wait outlasts the stall bound.
TEST_F(ScpiWaits, ParkedLineIsNoStalledPeer) {
  RunProgram([&](TScpiServer& server) {
    server.StalledMs = 50;
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:TRIG:SEQ:SOUR INT;:SENS1:SWE:POIN 101;:SENS1:BAND:RES 300;*CLS"));
    ASSERT_TRUE(AwaitSweepState(TScanner::STOP));
    EXPECT_EQ(c.Query(":INIT;*OPC?", 20000), "1");
    EXPECT_FALSE(c.ClosedByServer());
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
  });
}

// A trigger and a calibration sweep asked for while the link is still being made wait for it as
// INIT does, then act: the sweep they asked for is measured and nothing is refused.
TEST_F(ScpiWaits, TriggerBeforeLinkWaitsForIt) {
  struct Case {
    const char* Line;
    bool Sweeps;  // the line's sweep is the channel's: its data is read after it
  };
  const Case cases[] = {
      {":TRIG:SEQ:SOUR BUS;:INIT:CONT ON;*TRG;*OPC?", true},
      {":TRIG:SEQ:SOUR BUS;:INIT:CONT ON;:TRIG:SEQ:SING;*OPC?", true},
      {":TRIG:SEQ:SOUR BUS;:INIT:CONT ON;:TRIG:SEQ:IMM;*OPC?", true},
      {":SENS1:CORR:COLL:METH:SOLT1 1;:SENS1:CORR:COLL:ACQ:OPEN 1;*OPC?", false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.Line);
    RunProgram(
        [&](TScpiServer& server) {
          ScpiTestClient c(server);
          // The calibration sweep's box runs as it comes.
          driver.OnNextModal([](ui::Form&) {});
          EXPECT_FALSE(InstrumentReady()) << "the link is up already";
          EXPECT_EQ(c.Query(t.Line, 60000), "1");
          EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
          if (t.Sweeps) {
            EXPECT_EQ(PlaceholderPoints(c.Query(":CALC1:SEL:DATA:SDAT?").value_or("")), 0);
          } else {
            EXPECT_EQ(driver.PendingModalActions(), 0u) << "no calibration sweep ran";
          }
          driver.ClearModalActions();
        },
        true);
  }
}

// A second INIT where no sweep can come says why, as the waits of the first do.
TEST_F(ScpiWaits, RefusedInitSaysWhyNoSweepComes) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;*CLS"));
    ASSERT_TRUE(AwaitSweepState(TScanner::STOP));
    Engine().SetStandby(true);
    ui::EventLoop::WaitUntil([&] { return !Engine().IsWaiting(); }, 5000);
    ASSERT_TRUE(Engine().GetStandby());
    EXPECT_EQ(c.Query(":INIT;*OPC?"), "1");
    const std::vector<std::string> first = c.QueuedErrors();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].find("standby"), std::string::npos) << first[0];
    EXPECT_EQ(c.Query(":INIT;*OPC?"), "1");
    const std::vector<std::string> second = c.QueuedErrors();
    ASSERT_FALSE(second.empty());
    for (const std::string& e : second) EXPECT_NE(e.find("standby"), std::string::npos) << e;
    Engine().SetStandby(false);
    ui::EventLoop::WaitUntil([&] { return !Engine().IsWaiting(); }, 5000);
  });
}

}  // namespace
