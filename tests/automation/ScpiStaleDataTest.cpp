// Data a channel holds from before a change of what the point path applies when it measures or
// stores a point (the user or factory correction switched, a calibration applied or cleared, the
// port extension, the reference impedance, the IF bandwidth, the power, the power level) is no
// measurement under the present settings: the stores refuse it until a sweep has measured
// again, and that sweep comes by itself. A data query of points never measured answers them and
// says so in the error queue. Points a recalled file does not span, and a Power trace's points
// without a reading, hold no data either.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "ScpiSenseRig.h"
#include "SourceTree.h"
#include "base/MemIniFile.h"
#include "common/PeerScript.h"
#include "platform/Paths.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/MemoryList.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace sensetest;

namespace {

class ScpiStaleData : public ProgramRig {};

const std::string kStale = "-230,\"Data corrupt or stale\"";

std::filesystem::path StoredS1p(const std::string& name) {
  return std::filesystem::path(platform::Paths::folder("Touchstone")) / (name + ".s1p");
}

// The values of a one-port RI Touchstone file, re and im of every row.
std::vector<double> StoredValues(const std::filesystem::path& path) {
  std::vector<double> v;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '!' || line[0] == '#') continue;
    std::istringstream fields(line);
    double f = 0, re = 0, im = 0;
    if (!(fields >> f >> re >> im)) continue;
    v.push_back(re);
    v.push_back(im);
  }
  return v;
}

bool SweepStopped() { return ScannerModule->GetScanner().GetState() == TScanner::STOP; }

// Holds the emulator's measuring while it lives (the sweep a change starts gets no further than
// its first points); afterwards the emulator goes on quietly. A line runs in slices with the
// window's turns between them, and the window takes a sweep's replies there: without the hold,
// a loaded machine can see the whole sweep a change started end between the change and a store
// in the same line.
class StaleDataMeasuringHold {
 public:
  StaleDataMeasuringHold() {
    Emulator()->SetSleeper([held = Held](int) {
      while (held->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }
  ~StaleDataMeasuringHold() {
    Held->store(false);
    Emulator()->SetSleeper([](int) {});
  }
  StaleDataMeasuringHold(const StaleDataMeasuringHold&) = delete;
  StaleDataMeasuringHold& operator=(const StaleDataMeasuringHold&) = delete;

 private:
  std::shared_ptr<std::atomic<bool>> Held = std::make_shared<std::atomic<bool>>(true);
};

// In hold mode, with a calibration of the emulator's realistic port: each change follows a
// whole pass measured under the settings before it, and a Touchstone store in the same line
// right after it is refused, or writes what a sweep under the present settings gives. The sweep
// the change starts measures the channel again; a store after it writes that.
TEST_F(ScpiStaleData, StaleAfterCorrectionChange) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(Emulator()->IsRealisticPort());
    QuietCalibrationStimulus(c);
    Steps(c, {{"MMEM:STOR:SNP:FORM RI;:MMEM:STOR:SNP:TYPE:S1P 1", "", kNone}});
    struct Case {
      const char* name;
      const char* change;  // the line's commands before the store
      bool calibrate;      // a whole calibration is measured before the change (which saves it)
    };
    const Case cases[] = {
        {"applied", "SENS:CORR:COLL:SAVE", true},
        {"off", "SENS:CORR:STAT OFF", false},
        {"on", "SENS:CORR:STAT ON", false},
        {"extension", "SENS:CORR:EXT:STAT ON;:SENS:CORR:EXT:PORT1:TIME 2e-9", false},
        {"extensionoff", "SENS:CORR:EXT:STAT OFF", false},
        {"factoryoff", "SYST:CORR:STAT OFF", false},
        {"factoryon", "SYST:CORR:STAT ON", false},
        {"cleared", "SENS:CORR:CLE", false},
    };
    for (const Case& t : cases) {
      SCOPED_TRACE(t.name);
      ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
      ASSERT_FALSE(Ch(0).HoldsUnmeasuredPoints());
      if (t.calibrate) {
        Steps(c, {{"SENS:CORR:COLL:METH:SOLT1 1", "", kNone}});
        for (const char* standard : {"OPEN", "SHOR", "LOAD"}) {
          driver.OnNextModal([](ui::Form&) {});
          Steps(c, {{std::string("SENS:CORR:COLL:ACQ:") + standard + " 1", "", kNone}});
        }
        // The run ends with a sweep of the channel, still uncorrected.
        ASSERT_TRUE(ui::EventLoop::WaitUntil(SweepStopped, 20000));
        ASSERT_FALSE(Ch(0).HoldsUnmeasuredPoints());
      }
      std::filesystem::remove(StoredS1p(t.name));
      ASSERT_TRUE(c.Command(std::string(t.change) + ";:MMEM:STOR:SNP:DATA \"" + t.name + "\""));
      const std::vector<std::string> errors = c.QueuedErrors();
      const bool refused = errors == std::vector<std::string>{kStale};
      EXPECT_EQ(refused, !std::filesystem::exists(StoredS1p(t.name))) << (errors.empty() ? "" : errors[0]);

      // The sweep the change started, then a store, and one of a sweep the client asks for.
      ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return SweepStopped() && !Ch(0).HoldsUnmeasuredPoints(); }, 20000));
      const std::string after = std::string(t.name) + "-after";
      const std::string swept = std::string(t.name) + "-swept";
      ASSERT_TRUE(c.Command(":MMEM:STOR:SNP:DATA \"" + after + "\""));
      ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
      ASSERT_TRUE(c.Command(":MMEM:STOR:SNP:DATA \"" + swept + "\""));
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
      const std::vector<double> want = StoredValues(StoredS1p(swept));
      ASSERT_EQ(want.size(), 42u);
      std::vector<std::vector<double>> compared = {StoredValues(StoredS1p(after))};
      if (!refused) compared.push_back(StoredValues(StoredS1p(t.name)));
      for (const std::vector<double>& got : compared) {
        ASSERT_EQ(got.size(), want.size());
        double worst = 0;
        for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::fabs(got[i] - want[i]));
        EXPECT_LT(worst, 1e-4);
      }
    }
  });
}

// The "point re im" lines of the scikit-rf peer's answer (tests/peer/zconversion.py) to a
// header line and the one-port RI values; empty when the peer cannot run.
std::vector<double> PeerPoints(const std::string& header, const std::vector<double>& values) {
  std::ostringstream in;
  in.precision(17);
  in << header << '\n';
  for (size_t i = 0; i + 1 < values.size(); i += 2) in << values[i] << ' ' << values[i + 1] << '\n';
  const std::string output = AskPeerScript("zconversion.py", in.str());
  std::vector<double> out;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string tag;
    double re = 0, im = 0;
    if (words >> tag >> re >> im && tag == "point") {
      out.push_back(re);
      out.push_back(im);
    }
  }
  return out;
}

// The S11 of a one-port RI file seen from another reference impedance, as scikit-rf converts
// it; empty when the peer cannot run.
std::vector<double> PeerConversion(const std::vector<double>& values, double from, double to) {
  std::ostringstream header;
  header.precision(17);
  header << "z " << from << ' ' << to;
  return PeerPoints(header.str(), values);
}

// A fixture two-port of constant S-parameters (re, im of S11, S21, S12, S22) against 50 ohm.
constexpr double kStaleFixture[8] = {0.1, 0.05, 0.8, -0.2, 0.8, -0.2, 0.12, -0.03};

// The S11 of a one-port RI file measured against the reference `to` through the fixture
// kStaleFixture on port 1, with the fixture removed after scikit-rf moved it from `from` to
// `to`; empty when the peer cannot run.
std::vector<double> PeerDeembedding(const std::vector<double>& values, double from, double to) {
  std::ostringstream header;
  header.precision(17);
  header << "deembed " << from << ' ' << to;
  for (double v : kStaleFixture) header << ' ' << v;
  return PeerPoints(header.str(), values);
}

double WorstDifference(const std::vector<double>& got, const std::vector<double>& want) {
  if (got.size() != want.size()) return INFINITY;
  double worst = 0;
  for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::fabs(got[i] - want[i]));
  return worst;
}

// Every setting the channel reads when it stores or converts a point, changed in hold mode
// after a whole pass measured under the one before, with a Touchstone store in the same line:
// the store is refused, or writes what a measurement under the new setting gives. The sweep the
// change starts measures again; that and a sweep the client asks for write it. Where the
// impedance conversion applies, scikit-rf converts the unconverted data to the new reference;
// where a fixture is removed, it moves the fixture's network to the new reference and removes
// it. A state saved with its data under one reference and loaded under another is such a
// change too: its points were converted under the reference of the save. So is a reference
// change after a Touchstone file was recalled into the channel, with the conversion off, idle or
// on: the file's values were moved to where the channel's data stood at the recall (as
// scikit-rf moves them), so they are data only there; and so is the load of a state holding
// such a file under another reference than the one of its save.
TEST_F(ScpiStaleData, EverySettingReadAtStoreTimeMakesDataStale) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    QuietCalibrationStimulus(c);
    Steps(c, {{"MMEM:STOR:SNP:FORM RI;:MMEM:STOR:SNP:TYPE:S1P 1", "", kNone}});
    // The unconverted reflection of the emulator's port, quiet enough to stand for every sweep.
    Steps(c, {{"SENS:CORR:IMP:INP:MAGN 50", "", kNone}});
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    ASSERT_TRUE(c.Command(":MMEM:STOR:SNP:DATA \"raw\""));
    const std::vector<double> raw = StoredValues(StoredS1p("raw"));
    ASSERT_EQ(raw.size(), 42u);
    struct Case {
      const char* name;
      const char* before;  // the settings the first pass is measured under
      const char* change;  // the line's commands before the store
      double from, to;     // the conversion under the new setting (0: none)
      bool deembedded;     // from, to: the fixture's file reference and the one in force
      // Nothing computes what the new setting measures, and with the emulator held while the
      // line runs no sweep under it can have ended within the line: a store accepted there
      // writes the old data.
      bool mustRefuse;
      // Not 0: a file against 60 ohm is recalled into the channel after the pass, its values
      // moved to this impedance, where the channel's data stand.
      double recalledAt = 0;
    };
    const std::string zcon = ":CALC:FSIM:SEND:ZCON:";
    const std::string convertTo75 =
        "SENS:CORR:IMP:INP:MAGN 50;" + zcon + "PORT1:Z0:R 75;" + zcon + "PORT2:Z0:R 75;" + zcon + "STAT ON";
    const std::string idleAt50 =
        "SENS:CORR:IMP:INP:MAGN 50;" + zcon + "PORT1:Z0:R 50;" + zcon + "PORT2:Z0:R 50;" + zcon + "STAT ON";
    const std::string off = "SENS:CORR:IMP:INP:MAGN 50;" + zcon + "STAT OFF";
    // A state with data saved under a 50 ohm reference, loaded under 60 ohm in the same line.
    const std::string stateUnder60 =
        "MMEM:STOR:STYP DST;:MMEM:STOR:STAT \"stale50\";:SENS:CORR:IMP:INP:MAGN 60;:MMEM:LOAD:STAT \"stale50\"";
    // A fixture file against 50 ohm removed from port 1.
    {
      std::ofstream fixture(std::filesystem::path(platform::Paths::folder("FixtureSim")) / "stalefix.s2p");
      fixture << "# MHz S RI R 50\n";
      fixture.precision(17);
      for (double f : {1.0, 500.0, 5000.0}) {
        fixture << f;
        for (double v : kStaleFixture) fixture << ' ' << v;
        fixture << '\n';
      }
    }
    const std::string deembedAt50 =
        off + ";:CALC:FSIM:SEND:DEEM:PORT1:USER:FIL \"stalefix\";:CALC:FSIM:SEND:DEEM:PORT1:STAT ON";
    // The rows of a recall start without the fixture of the row before them.
    const std::string noFixture = ";:CALC:FSIM:SEND:DEEM:PORT1:STAT OFF";
    const std::string recallOff = off + noFixture;
    const std::string recallIdle = idleAt50 + noFixture;
    const std::string recallConverting = convertTo75 + noFixture;
    // A state holding a recalled file, saved under a 50 ohm reference and loaded under 75 ohm.
    const std::string recalledStateUnder75 =
        "MMEM:STOR:STYP DST;:MMEM:STOR:STAT \"recalled50\";:SENS:CORR:IMP:INP:MAGN 75;:MMEM:LOAD:STAT \"recalled50\"";
    const Case cases[] = {
        {"reference-converting", convertTo75.c_str(), "SENS:CORR:IMP:INP:MAGN 60", 60, 75, false, false},
        {"reference-idle", idleAt50.c_str(), "SENS:CORR:IMP:INP:MAGN 75", 75, 50, false, false},
        {"kit-load", idleAt50.c_str(), "SENS:CORR:COLL:CKIT:SEL 2", 75, 50, false, false},
        {"state-other-reference", convertTo75.c_str(), stateUnder60.c_str(), 60, 75, false, false},
        {"ifbw", off.c_str(), "SENS:BAND:RES 100", 0, 0, false, true},
        {"power", off.c_str(), "SOUR:POW:LEV:IMM:AMPL -5", 0, 0, false, true},
        {"power-level", off.c_str(), "SOUR:POW:LEV:STAT LOW", 0, 0, false, true},
        {"power-level-back", off.c_str(), "SOUR:POW:LEV:STAT HIGH", 0, 0, false, true},
        {"fixture-reference", deembedAt50.c_str(), "SENS:CORR:IMP:INP:MAGN 75", 50, 75, true, false},
        {"recalled-reference-off", recallOff.c_str(), "SENS:CORR:IMP:INP:MAGN 75", 0, 0, false, true, 50},
        {"recalled-reference-idle", recallIdle.c_str(), "SENS:CORR:IMP:INP:MAGN 75", 75, 50, false, true, 50},
        {"recalled-reference-converting", recallConverting.c_str(), "SENS:CORR:IMP:INP:MAGN 60", 60, 75, false, true, 75},
        {"recalled-state-other-reference", recallOff.c_str(), recalledStateUnder75.c_str(), 0, 0, false, false, 50},
    };
    // The file for the recalled rows: a row on every point of the channel (100 to 1100 MHz).
    const std::filesystem::path recallFile =
        std::filesystem::path(platform::Paths::folder("Touchstone")) / "stale_recall.s1p";
    std::vector<double> recallValues;
    {
      std::ofstream file(recallFile);
      file << "# MHz S RI R 60\n";
      file.precision(17);
      for (int k = 0; k <= 20; ++k) {
        recallValues.push_back(0.3 - 0.01 * k);
        recallValues.push_back(0.02 * k - 0.1);
        file << 100 + 50 * k << ' ' << recallValues[recallValues.size() - 2] << ' ' << recallValues.back() << '\n';
      }
    }
    for (const Case& t : cases) {
      SCOPED_TRACE(t.name);
      Steps(c, {{std::string(t.before) + ";:SENS:CORR:COLL:CKIT:SEL 1", "", kNone}});
      ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
      ASSERT_FALSE(Ch(0).HoldsUnmeasuredPoints());
      if (t.recalledAt != 0) {
        // As the file dialog recalls it, in hold mode; a store then writes the file's values.
        ASSERT_TRUE(Ch(0).LoadTouchstoneData(recallFile.string()));
        const std::string recalled = std::string(t.name) + "-recalled";
        ASSERT_TRUE(c.Command(":MMEM:STOR:SNP:DATA \"" + recalled + "\""));
        EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
        const std::vector<double> peer = PeerConversion(recallValues, 60, t.recalledAt);
        ASSERT_EQ(peer.size(), 42u) << "the scikit-rf peer did not answer";
        EXPECT_LT(WorstDifference(StoredValues(StoredS1p(recalled)), peer), 1e-5) << "the recalled file";
      }
      std::filesystem::remove(StoredS1p(t.name));
      {
        // Where the store may go either way the line runs as it would (a state's load waits on
        // the instrument).
        std::optional<StaleDataMeasuringHold> hold;
        if (t.mustRefuse) hold.emplace();
        ASSERT_TRUE(c.Command(std::string(t.change) + ";:MMEM:STOR:SNP:DATA \"" + t.name + "\""));
      }
      const std::vector<std::string> errors = c.QueuedErrors();
      const bool refused = errors == std::vector<std::string>{kStale};
      EXPECT_EQ(refused, !std::filesystem::exists(StoredS1p(t.name))) << (errors.empty() ? "" : errors[0]);
      EXPECT_TRUE(refused || !t.mustRefuse) << "a store of data measured under the old setting";

      ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return SweepStopped() && !Ch(0).HoldsUnmeasuredPoints(); }, 20000));
      const std::string after = std::string(t.name) + "-after";
      const std::string swept = std::string(t.name) + "-swept";
      ASSERT_TRUE(c.Command(":MMEM:STOR:SNP:DATA \"" + after + "\""));
      ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
      ASSERT_TRUE(c.Command(":MMEM:STOR:SNP:DATA \"" + swept + "\""));
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
      std::vector<double> want = StoredValues(StoredS1p(swept));
      ASSERT_EQ(want.size(), 42u);
      if (t.from != 0) {
        const std::vector<double> peer = t.deembedded ? PeerDeembedding(raw, t.from, t.to) : PeerConversion(raw, t.from, t.to);
        ASSERT_EQ(peer.size(), 42u) << "the scikit-rf peer did not answer";
        EXPECT_LT(WorstDifference(want, peer), 1e-5) << "a sweep under the new reference";
        want = peer;
      }
      EXPECT_LT(WorstDifference(StoredValues(StoredS1p(after)), want), 1e-5) << "the sweep the change started";
      if (!refused) {
        EXPECT_LT(WorstDifference(StoredValues(StoredS1p(t.name)), want), 1e-5) << "the store in the change's line";
      }
    }
    Steps(c, {{"SOUR:POW:LEV:STAT HIGH;:" + off + ";:CALC:FSIM:SEND:DEEM:PORT1:STAT OFF;:MMEM:STOR:STYP STAT", "", kNone}});
  });
}

// A Power trace with no power meter (the demonstration has none): no point holds a reading, so
// its data queries answer and queue -230, its CSV store is refused and writes nothing, and its
// statistics are those over nothing, with -230. The S11 trace of the same points is data.
TEST_F(ScpiStaleData, PowerTraceWithoutReadingsHoldsNoData) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 21;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    ASSERT_FALSE(Ch(0).HoldsUnmeasuredPoints());
    const std::filesystem::path csv = std::filesystem::path(platform::Paths::folder("CSV")) / "power.csv";
    std::filesystem::remove(csv);
    Steps(c, {{"CALC1:PAR1:DEF \"Power\";:CALC1:SEL:MST:STAT ON", "", kNone}});
    for (const char* q : {":CALC1:SEL:DATA:FDAT?", ":CALC1:SEL:DATA:SDAT?", ":CALC1:TRAC1:DATA:FDAT?"}) {
      SCOPED_TRACE(q);
      EXPECT_EQ(Numbers(c.Query(q, 20000)).size(), 42u);
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
    }
    ASSERT_TRUE(c.Command(":MMEM:STOR:FDAT \"power\""));
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
    EXPECT_FALSE(std::filesystem::exists(csv));
    // Statistics over nothing read nothing, and say so as every readout without data does.
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MST:DATA?")), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});

    Steps(c, {{"CALC1:PAR1:DEF \"S11\"", "", kNone}});
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:DATA:FDAT?", 20000)).size(), 42u);
    ASSERT_TRUE(c.Command(":MMEM:STOR:FDAT \"power\""));
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(csv));
  });
}

// A Touchstone file of 1000 to 1100 MHz recalled into a channel of 900 to 1100 MHz (as the
// file dialog's recall does), and into the trace's memory: the points within the file's span
// hold its values, those below it an extrapolation that is no data. The data queries answer
// every point and queue -230, the Touchstone store is refused, and Data/Mem reads the memory's
// points without data as such; a recall that covers the channel holds data everywhere.
TEST_F(ScpiStaleData, RecalledFileHoldsDataOnlyInItsSpan) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 21;:SENS1:FREQ:STAR 9e8;STOP 1.1e9;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    Steps(c, {{"MMEM:STOR:SNP:FORM RI;:MMEM:STOR:SNP:TYPE:S1P 1", "", kNone}});
    // The file's rows fall on the channel's points from 1000 MHz on.
    const std::filesystem::path narrow = std::filesystem::path(platform::Paths::folder("Touchstone")) / "span_narrow.s1p";
    const std::filesystem::path wide = std::filesystem::path(platform::Paths::folder("Touchstone")) / "span_wide.s1p";
    std::vector<double> rows;
    {
      std::ofstream n(narrow);
      std::ofstream w(wide);
      n << "# MHz S RI R 50\n";
      w << "# MHz S RI R 50\n";
      for (int k = 0; k <= 10; ++k) {
        const double re = 0.4 - 0.01 * k;
        const double im = 0.05 * k - 0.2;
        rows.push_back(re);
        rows.push_back(im);
        n << 1000 + 10 * k << ' ' << re << ' ' << im << '\n';
      }
      w << "800 0.1 0.1\n1200 0.1 0.1\n";
    }
    const int first = 10;  // the channel's point at 1000 MHz
    for (const char* target : {"channel", "memory"}) {
      SCOPED_TRACE(target);
      TMeasurement* trace = MainFrm->GetView(0)->GetTraces()->GetMeasurement(0);
      ASSERT_NE(trace, nullptr);
      if (std::string(target) == "channel") {
        ASSERT_TRUE(Ch(0).LoadTouchstoneData(narrow.string()));
        const std::vector<double> v = Numbers(c.Query(":CALC1:SEL:DATA:SDAT?", 20000));
        ASSERT_EQ(v.size(), 42u);
        for (size_t k = 0; k < rows.size(); ++k) EXPECT_NEAR(v[2 * first + k], rows[k], 1e-12) << k;
        EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
        std::filesystem::remove(StoredS1p("recalled"));
        ASSERT_TRUE(c.Command(":MMEM:STOR:SNP:DATA \"recalled\""));
        EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
        EXPECT_FALSE(std::filesystem::exists(StoredS1p("recalled")));
        ASSERT_TRUE(Ch(0).LoadTouchstoneData(wide.string()));
        EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:DATA:SDAT?", 20000)).size(), 42u);
        EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
      } else {
        ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
        trace->Memories->Clear();
        ASSERT_TRUE(trace->Memories->LoadFromTouchstone(narrow.string()));
        const std::vector<double> v = Numbers(c.Query(":CALC1:SEL:DATA:SMEM?", 20000));
        ASSERT_EQ(v.size(), 42u);
        for (size_t k = 0; k < rows.size(); ++k) EXPECT_NEAR(v[2 * first + k], rows[k], 1e-6) << k;
        EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
        ASSERT_TRUE(c.Command(":CALC1:SEL:MATH:FUNC DIV"));
        EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:DATA:FDAT?", 20000)).size(), 42u);
        EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
        for (int i = 0; i < 21; ++i) EXPECT_EQ(trace->PointHoldsData(i), i >= first) << "point " << i;
        ASSERT_TRUE(c.Command(":CALC1:SEL:MATH:FUNC NORM"));
        trace->Memories->Clear();
        ASSERT_TRUE(trace->Memories->LoadFromTouchstone(wide.string()));
        EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:DATA:SMEM?", 20000)).size(), 42u);
        EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
      }
    }
  });
}

// A Touchstone file of 50 to 1000 MHz recalled into a channel of 100 MHz to 3 GHz (41 points,
// the first 13 within the file's span, as the file dialog's recall does), then saved as a state
// with data and loaded: as a DST and a CDST in the same run, and as the autosave the program
// writes as it ends and reads as it starts. After every load the points outside the span hold no
// data, as before the save: the data queries and a marker there queue -230, a Touchstone store
// (in the load's line) is refused and writes nothing; the points inside keep the file's values.
TEST_F(ScpiStaleData, RecallSpanSurvivesEveryStateRoundTrip) {
  constexpr int kPoints = 41;
  constexpr int kInSpan = 13;  // 100 + 12 x 72.5 = 970 MHz is the last point within 1000 MHz
  // The file has a row at every channel point within its span, and rows at its ends.
  auto re = [](double mhz) { return 0.5 - 2e-4 * mhz; };
  auto im = [](double mhz) { return -0.3 + 1e-4 * mhz; };
  std::vector<double> rows = {50};
  for (int i = 0; i < kInSpan; ++i) rows.push_back(100 + 72.5 * i);
  rows.push_back(1000);
  const std::filesystem::path file = std::filesystem::path(platform::Paths::folder("Touchstone")) / "recall_span.s1p";
  const std::filesystem::path stateFolder = platform::Paths::folder("State");
  {
    std::ofstream out(file);
    out << "# MHz S RI R 50\n";
    out.precision(17);
    for (const double mhz : rows) out << mhz << ' ' << re(mhz) << ' ' << im(mhz) << '\n';
  }
  // What the channel holds after the recall, and after every load of it. storeLine: the line
  // whose Touchstone store must be refused (with the load before it, where there is one).
  auto expectRecall = [&](ScpiTestClient& c, const std::string& how, const std::string& storeLine,
                          const std::string& stored) {
    SCOPED_TRACE(how);
    std::filesystem::remove(StoredS1p(stored));
    ASSERT_TRUE(c.Command(storeLine));
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale}) << "the store was not refused";
    EXPECT_FALSE(std::filesystem::exists(StoredS1p(stored))) << "the store wrote points without data";
    ASSERT_EQ(Ch(0).GetCount(), kPoints);
    TMeasurement* trace = MainFrm->GetView(0)->GetTraces()->GetMeasurement(0);
    ASSERT_NE(trace, nullptr);
    for (int i = 0; i < kPoints; ++i) EXPECT_EQ(trace->PointHoldsData(i), i < kInSpan) << "point " << i;
    const std::vector<double> v = Numbers(c.Query(":CALC1:SEL:DATA:SDAT?", 20000));
    ASSERT_EQ(v.size(), 2u * kPoints);
    for (int i = 0; i < kInSpan; ++i) {
      const double mhz = 100 + 72.5 * i;
      EXPECT_NEAR(v[2 * i], re(mhz), 1e-6) << "point " << i;
      EXPECT_NEAR(v[2 * i + 1], im(mhz), 1e-6) << "point " << i;
    }
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale}) << "SDAT?";
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:DATA:FDAT?", 20000)).size(), 2u * kPoints);
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale}) << "FDAT?";
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MARK1:X 2e9"));
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MARK1:Y?")).size(), 2u);
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale}) << "a marker outside the span";
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:X 5e8"));
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MARK1:Y?")).size(), 2u);
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{}) << "a marker inside the span";
  };
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 41;:SENS1:FREQ:STAR 1e8;STOP 3e9;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    Steps(c, {{"MMEM:STOR:SNP:FORM RI;:MMEM:STOR:SNP:TYPE:S1P 1", "", kNone}});
    ScannerModule->SetTriggerMode(TScannerModule::Hold);
    ASSERT_TRUE(Ch(0).LoadTouchstoneData(file.string()));
    expectRecall(c, "recalled", ":MMEM:STOR:SNP:DATA \"recalled\"", "recalled");
    for (const char* t : {"DST", "CDST"}) {
      const std::string type = t;
      const std::string name = "recall_span_" + type;
      ASSERT_TRUE(c.Command(":MMEM:STOR:STYP " + type + ";:MMEM:STOR:STAT \"" + name + "\""));
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
      expectRecall(c, type, ":MMEM:LOAD:STAT \"" + name + "\";:MMEM:STOR:SNP:DATA \"" + name + "\"", name);
      std::filesystem::remove(stateFolder / (name + ".cfg"));
    }
    // The autosave with data, written as the program ends.
    ASSERT_TRUE(c.Command(":MMEM:STOR:STYP DST"));
    MainFrm->SetAutosave(true);
  });
  ASSERT_TRUE(std::filesystem::is_regular_file(stateFolder / "Autosave.cfg"));
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    EXPECT_EQ(c.Query(":MMEM:STOR:STYP?"), "DST");
    expectRecall(c, "autosave", ":MMEM:STOR:SNP:DATA \"autosaved\"", "autosaved");
    MainFrm->SetAutosave(false);
  });
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

// A pass stopped part way after a change of range: SDAT? and FDAT? of the trace, through the
// selected trace's node and the numbered one, answer every point as before and queue -230;
// once a whole pass has measured them, they queue nothing.
TEST_F(ScpiStaleData, DataQueryOfUnmeasuredSaysSo) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 1601;:SENS1:BAND:RES 1000;*CLS"));
    ASSERT_TRUE(ui::EventLoop::WaitUntil(SweepStopped, 20000));
    ASSERT_TRUE(c.Command(":SENS1:FREQ:STAR 1.3e8"));
    ASSERT_TRUE(ui::EventLoop::WaitUntil(
        [] { return ScannerModule->GetScanner().GetState() == TScanner::MEAS && Ch(0).LastPointIndex >= 40; }, 20000));
    ASSERT_TRUE(c.Command("ABOR"));
    ASSERT_TRUE(ui::EventLoop::WaitUntil(SweepStopped, 20000));
    ASSERT_TRUE(Ch(0).HoldsUnmeasuredPoints());
    const char* const queries[] = {":CALC1:SEL:DATA:SDAT?", ":CALC1:SEL:DATA:FDAT?", ":CALC1:TRAC1:DATA:SDAT?",
                                   ":CALC1:TRAC1:DATA:FDAT?"};
    for (const char* q : queries) {
      SCOPED_TRACE(q);
      const std::vector<double> v = Numbers(c.Query(q, 20000));
      ASSERT_EQ(v.size(), 3202u);
      // The last point was never reached: it answers what a new point holds.
      if (std::string(q).find("SDAT") != std::string::npos) {
        EXPECT_EQ(v[3200], 1e-10);
        EXPECT_EQ(v[3201], 0.0);
      }
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
    }
    // A memory copied from those points keeps which were never measured, through a whole pass
    // after it, and so does data math that reads it; a copy of a whole pass says nothing.
    ASSERT_TRUE(c.Command(":CALC1:SEL:MATH:MEM"));
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    for (const char* q : queries) {
      SCOPED_TRACE(q);
      EXPECT_EQ(Numbers(c.Query(q, 20000)).size(), 3202u);
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
    }
    const char* const memoryQueries[] = {":CALC1:SEL:DATA:SMEM?", ":CALC1:SEL:DATA:FMEM?"};
    for (const char* q : memoryQueries) {
      SCOPED_TRACE(q);
      EXPECT_EQ(Numbers(c.Query(q, 20000)).size(), 3202u);
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
    }
    ASSERT_TRUE(c.Command(":CALC1:SEL:MATH:FUNC DIV"));
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:DATA:FDAT?", 20000)).size(), 3202u);
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
    ASSERT_TRUE(c.Command(":CALC1:SEL:MATH:FUNC NORM;:CALC1:SEL:MATH:MEM"));
    for (const char* q : memoryQueries) {
      SCOPED_TRACE(q);
      EXPECT_EQ(Numbers(c.Query(q, 20000)).size(), 3202u);
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
    }
  });
}

}  // namespace

// A channel whose points count as stale when the program starts with its state (stored under
// another reference impedance) is measured once the instrument is connected, in hold mode too:
// the sweep its load asked for could not run before the connection, and nothing else would
// start one. In hold mode the sweep for stale points measures only the channels that owe one,
// at the start and while connected: a channel that holds good data keeps them.
TEST_F(ScpiStaleData, EverySettingReadAtStoreTimeMakesDataStaleAlsoAtTheStart) {
  const std::filesystem::path folder = platform::Paths::folder("State");
  const std::filesystem::path saved = folder / "owed_at_start.cfg";
  const std::filesystem::path autosave = folder / "Autosave.cfg";
  const std::string zcon = ":CALC1:FSIM:SEND:ZCON:";
  std::optional<std::string> held;
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    // Channel 1's points converted to 75 ohm under a 60 ohm reference; channel 2 unconverted.
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:DISP:SPL 2;:SENS1:SWE:POIN 21;:SENS2:SWE:POIN 21;"
                          ":SENS:CORR:IMP:INP:MAGN 60;" + zcon + "PORT1:Z0:R 75;" + zcon + "PORT2:Z0:R 75;" + zcon +
                          "STAT ON;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    held = c.Query(":CALC2:SEL:DATA:SDAT?", 20000);
    ASSERT_TRUE(held);
    // While connected: the reference moves channel 1's data elsewhere; channel 2 keeps its points.
    ASSERT_TRUE(c.Command(":SENS:CORR:IMP:INP:MAGN 55"));
    EXPECT_TRUE(ui::EventLoop::WaitUntil([] { return SweepStopped() && !Ch(0).HoldsUnmeasuredPoints(); }, 20000));
    EXPECT_EQ(c.Query(":CALC2:SEL:DATA:SDAT?", 20000), held) << "a held channel that was not stale was measured again";
    ASSERT_TRUE(c.Command(":SENS:CORR:IMP:INP:MAGN 60;:INIT;*WAI"));
    ASSERT_TRUE(ui::EventLoop::WaitUntil(SweepStopped, 20000));
    held = c.Query(":CALC2:SEL:DATA:SDAT?", 20000);
    ASSERT_TRUE(c.Command(":MMEM:STOR:STYP DST;:MMEM:STOR:STAT \"owed_at_start\""));
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
    // The next start has 50 ohm in force.
    ASSERT_TRUE(c.Command(":SENS:CORR:IMP:INP:MAGN 50"));
    MainFrm->SetAutosave(true);
  });
  ASSERT_TRUE(std::filesystem::is_regular_file(saved));
  // The start reads that state as its autosave.
  std::filesystem::copy_file(saved, autosave, std::filesystem::copy_options::overwrite_existing);
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    EXPECT_EQ(c.Query(":INIT:CONT?;:SENS:CORR:IMP:INP:MAGN?"), "0;50") << "the autosave's hold mode, 50 ohm in force";
    EXPECT_GT(Ch(0).DiscardCount, 0u) << "the loaded points were not found stale";
    EXPECT_TRUE(ui::EventLoop::WaitUntil([] { return SweepStopped() && !Ch(0).HoldsUnmeasuredPoints(); }, 20000))
        << "the stale points were never measured again";
    ASSERT_TRUE(c.Query(":CALC1:SEL:DATA:SDAT?", 20000));
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
    // The state keeps points in single precision; a new sweep differs by the emulator's noise (~1e-5).
    const std::vector<double> kept = Numbers(c.Query(":CALC2:SEL:DATA:SDAT?", 20000));
    const std::vector<double> before = Numbers(held);
    ASSERT_EQ(kept.size(), before.size());
    for (size_t k = 0; k < kept.size(); ++k) {
      EXPECT_NEAR(kept[k], before[k], 1e-7) << "a held channel that was not stale was measured again, value " << k;
    }
    MainFrm->SetAutosave(false);
  });
  std::error_code ec;
  std::filesystem::remove(saved, ec);
  std::filesystem::remove(autosave, ec);
}
