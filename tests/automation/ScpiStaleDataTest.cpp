// Data a channel holds from before a change of what the point path applies when it stores a
// point (the user or factory correction switched, a calibration applied or cleared, the port
// extension)
// is no measurement under the present settings: the stores refuse it until a sweep has measured
// again, and that sweep comes by itself. A data query of points never measured answers them and
// says so in the error queue.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScpiSenseRig.h"
#include "platform/Paths.h"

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
