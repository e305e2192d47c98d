// Whether a point was measured travels with the state files that copy the channel's points: a
// state saved while a pass had not reached every point (by a client, by the autosave at the
// shut-down), loaded again, holds the same points never measured as the live channel did, and
// the Touchstone and CSV stores refuse it as they refuse the live trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "automation/ScpiServer.h"
#include "automation/ScpiTestClient.h"
#include "base/MemIniFile.h"
#include "dialogs/ProgramRig.h"
#include "instrument/Scanner.h"
#include "instrument/ScannerModule.h"
#include "model/Range.h"
#include "platform/AtomicFile.h"
#include "ui/EventLoop.h"
#include "ui/QtTcp.h"

namespace fs = std::filesystem;
using automation::ScpiTestClient;

namespace {


fs::path DataFolder(const char* kind) { return fs::path(platform::Paths::folder(kind)); }

bool CopiesLinkUp() {
  return MainFrm != nullptr && MainFrm->GetActiveChannel() != nullptr && ScannerModule != nullptr &&
         ScannerModule->GetScanner().Connected && !ScannerModule->GetScanner().GetStandby();
}

// The pairs of an SDAT? reply that are the value a point holds before anything was measured
// there; -1 for a reply that is no list of pairs.
int NeverMeasuredPairs(const std::string& reply) {
  std::vector<double> v;
  std::stringstream in(reply);
  for (std::string item; std::getline(in, item, ',');) v.push_back(std::stod(item));
  if (v.empty() || v.size() % 2 != 0) return -1;
  int n = 0;
  for (size_t i = 0; i < v.size(); i += 2) n += v[i] == 1e-10 && v[i + 1] == 0.0 ? 1 : 0;
  return n;
}

// The data rows of a text file: lines that start with a number.
int NumberRows(const fs::path& path) {
  std::ifstream in(path);
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    double first = 0;
    if (fields >> first) ++rows;
  }
  return rows;
}

// The rows of a one-port RI Touchstone file whose value is the never-measured one.
int NeverMeasuredRows(const fs::path& path) {
  std::ifstream in(path);
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '!' || line[0] == '#') continue;
    std::istringstream fields(line);
    double f = 0, re = 0, im = 0;
    if (fields >> f >> re >> im) rows += re == 1e-10 && im == 0.0 ? 1 : 0;
  }
  return rows;
}

class MeasuredCopies : public ProgramRig {
 protected:
  void SetUp() override {
    ProgramRig::SetUp();
    ui::InstallQtTcp();
  }

  static TScanner& Sweeper() { return ScannerModule->GetScanner(); }

  // A slow sweep of many points in hold mode, the Touchstone store set to one-port RI.
  static void SlowHeldSweep(ScpiTestClient& c, const char* saveType) {
    ASSERT_TRUE(c.Command(std::string("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 1601;:SENS1:BAND:RES 1000;"
                                      ":MMEM:STOR:SNP:FORM RI;:MMEM:STOR:SNP:TYPE:S1P 1;:MMEM:STOR:STYP ") +
                          saveType + ";*CLS"));
    ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return Sweeper().GetState() == TScanner::STOP; }, 20000));
  }

  // A change of range starts a pass in hold mode; it is left running once it has measured a
  // few dozen points, so that the rest of them still hold what a new point list holds.
  static void PassUnderWay(ScpiTestClient& c, const std::string& start) {
    ASSERT_TRUE(c.Command(":SENS1:FREQ:STAR " + start));
    ASSERT_TRUE(ui::EventLoop::WaitUntil(
        [] { return Sweeper().GetState() == TScanner::MEAS && MainFrm->GetActiveChannel()->LastPointIndex >= 40; },
        20000));
  }

  // The same pass stopped there, as a client's ABOR stops it.
  static void StoppedPass(ScpiTestClient& c, const std::string& start) {
    PassUnderWay(c, start);
    ASSERT_TRUE(c.Command("ABOR"));
    ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return Sweeper().GetState() == TScanner::STOP; }, 20000));
  }

  // The channel's never-measured points as a client reads them; the queue emptied after it.
  static int NeverMeasuredNow(ScpiTestClient& c) {
    const int n = NeverMeasuredPairs(c.Query(":CALC1:SEL:DATA:SDAT?", 20000).value_or(""));
    c.QueuedErrors();
    return n;
  }

  // The Touchstone and CSV stores of the active trace: each refused with -230 and no file, or,
  // when expected to write, a row per point and none from a point never measured.
  static void ExpectStores(ScpiTestClient& c, const std::string& name, bool written) {
    const fs::path s1p = DataFolder("Touchstone") / (name + ".s1p");
    const fs::path csv = DataFolder("CSV") / (name + ".csv");
    fs::remove(s1p);
    fs::remove(csv);
    for (const char* store : {":MMEM:STOR:SNP:DATA", ":MMEM:STOR:FDAT"}) {
      SCOPED_TRACE(store);
      ASSERT_TRUE(c.Command(std::string(store) + " \"" + name + "\""));
      const std::vector<std::string> errors = c.QueuedErrors();
      if (written) {
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
      } else {
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "-230,\"Data corrupt or stale\"");
      }
    }
    EXPECT_EQ(fs::exists(s1p), written);
    EXPECT_EQ(fs::exists(csv), written);
    if (written) {
      EXPECT_EQ(NumberRows(s1p), 1601);
      EXPECT_EQ(NeverMeasuredRows(s1p), 0);
      EXPECT_EQ(NumberRows(csv), 1601);
    }
  }
};

// A client saves states with data (save types DST and CDST, and one of them rewritten as an
// earlier version's layout) after a pass it stopped part way, and loads each again: the loaded
// channel holds the same never-measured points as before, and the stores refuse it. A state
// saved after a whole pass loads as data the stores write.
TEST_F(MeasuredCopies, MeasuredTravelsWithCopiesOfStates) {
  struct Case {
    const char* name;
    const char* saveType;
    bool stopped;  // saved after a pass stopped part way (else after a whole pass)
    bool earlier;  // the file rewritten without the keys an earlier layout lacks
    bool uncorrected;  // measured and saved with the factory correction off, loaded with it on
  };
  const Case cases[] = {
      {"dst", "DST", true, false, false},
      {"cdst", "CDST", true, false, false},
      {"earlier", "DST", true, true, false},
      {"whole", "DST", false, false, false},
      // The load switches the correction back off: its points are what the file holds.
      {"wholeuncorrected", "CDST", false, false, true},
  };
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_TRUE(ui::EventLoop::WaitUntil(CopiesLinkUp, 60000));
    automation::TScpiServer server;
    ScpiTestClient c(server);
    int k = 0;
    for (const Case& t : cases) {
      SCOPED_TRACE(t.name);
      SlowHeldSweep(c, t.saveType);
      ASSERT_TRUE(c.Command(t.uncorrected ? ":SYST:CORR:STAT OFF" : ":SYST:CORR:STAT ON"));
      const std::string start = std::to_string(100 + 10 * ++k) + "e6";
      if (t.stopped) {
        StoppedPass(c, start);
      } else {
        ASSERT_TRUE(c.Command(":SENS1:FREQ:STAR " + start));
        ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
      }
      const int before = NeverMeasuredNow(c);
      if (t.stopped) {
        ASSERT_GT(before, 0);
        ASSERT_LT(before, 1601);
      } else {
        ASSERT_EQ(before, 0);
      }
      ASSERT_TRUE(c.Command(std::string(":MMEM:STOR:STAT \"") + t.name + "\""));
      ASSERT_EQ(c.QueuedErrors(), std::vector<std::string>{});
      std::string file = std::string(t.name) + ".cfg";
      if (t.earlier) {
        // What the program wrote, without a key the earlier layout did not have.
        TMemIniFile ini;
        ASSERT_GT(ini.LoadFromFile((DataFolder("State") / file).string()).Bytes, 0u);
        std::vector<std::string> sections;
        ini.ReadSections(sections);
        for (const std::string& section : sections) ini.DeleteKey(section, "RippleSegmentCount");
        file = "earlier-layout.cfg";
        ASSERT_TRUE(static_cast<bool>(platform::AtomicFile::write((DataFolder("State") / file).string(), ini.SaveToBytes())));
      }
      // Elsewhere first, so that the load has to bring the points back.
      ASSERT_TRUE(c.Command(":SYST:CORR:STAT ON;:SENS1:FREQ:STAR 5e8"));
      ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
      ASSERT_TRUE(c.Command(":ABOR;:MMEM:LOAD:STAT \"" + file + "\""));
      ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return Sweeper().GetState() == TScanner::STOP; }, 20000));
      EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{});
      EXPECT_EQ(NeverMeasuredNow(c), before);
      ExpectStores(c, t.name, !t.stopped);
    }
  }));
}

// The autosave on (pressed in the Files dialog) with save type DST: the program closed while a
// pass it began after a change of range runs; at the next start the autosave's points never
// measured are refused by the stores as the live trace's were.
TEST_F(MeasuredCopies, MeasuredTravelsWithCopiesThroughTheAutosave) {
  fs::remove(TMainFrm::AutosavePath());
  int before = 0;
  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    OnNextDialog("TSaveRecallFrm", [this](ui::Form& form) {
      if (Value(form, "pnAutosaveValue") != " ON") Press("pnAutosave", form);
      EXPECT_EQ(Value(form, "pnAutosaveValue"), " ON");
      Press("btOk", form);
    });
    ClickLeft(TLeftPanel::kFiles);
    ASSERT_TRUE(MainFrm->AutosaveEnabled);
    ASSERT_TRUE(ui::EventLoop::WaitUntil(CopiesLinkUp, 60000));
    automation::TScpiServer server;
    ScpiTestClient c(server);
    SlowHeldSweep(c, "DST");
    PassUnderWay(c, "150e6");
    before = NeverMeasuredPairs(c.Query(":CALC1:SEL:DATA:SDAT?", 20000).value_or(""));
  }));
  ASSERT_GT(before, 0);
  ASSERT_TRUE(fs::exists(TMainFrm::AutosavePath()));

  ASSERT_TRUE(RunProgram({"DemoMode", "English"}, [&] {
    ASSERT_TRUE(ui::EventLoop::WaitUntil(CopiesLinkUp, 60000));
    automation::TScpiServer server;
    ScpiTestClient c(server);
    ASSERT_TRUE(ui::EventLoop::WaitUntil([] { return Sweeper().GetState() == TScanner::STOP; }, 20000));
    const int loaded = NeverMeasuredNow(c);
    // The pass went on until the window closed: at least the points unreached when it was read.
    EXPECT_GT(loaded, 0);
    EXPECT_LE(loaded, before);
    ExpectStores(c, "autosaved", false);
    MainFrm->SetAutosave(false);
  }));
}

}  // namespace
