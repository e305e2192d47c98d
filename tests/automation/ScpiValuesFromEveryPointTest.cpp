// A value or verdict made from every point of a trace holds only where every one of those points
// holds data. The gate (a convolution over the whole band), Expand Phase (a sum of the phase
// steps from the first point with data), the limit and ripple Pass (a verdict over every point
// under the line) and the statistics are read over a trace with points without data, made as
// the program makes them (a pass stopped part way after a range change, a memory taken from
// one, a recall narrower than the channel, a span change under the bus trigger), and compared
// with what the same device gives measured whole: every value a reader gives as data there must
// be the whole sweep's value, and every reader of a value without data says so (no line, no
// number, no sign in the window; -230 beside the value over SCPI).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "WithoutDataRig.h"
#include "base/Complex.h"
#include "common/PeerScript.h"
#include "platform/Paths.h"
#include "shell/MainFrm.h"
#include "traces/LimitLine.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/RippleLine.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace sensetest;
using namespace withoutdata;

namespace {

class ValuesFromEveryPoint : public ProgramRig {};

// The points the markers of the gate's test stand on and the span of its limit line: inside
// the part of the band every stopped pass has measured (it stops beyond point 200).
constexpr int kMarked[] = {50, 100, 150};
constexpr int kLimitFrom = 60;
constexpr int kLimitTo = 140;

// What every reader of the active trace gives, in the window and over SCPI.
struct TReading {
  std::vector<double> formatted;  // FDAT?, two numbers a point
  bool formattedStale = false;    // FDAT? queued -230
  std::vector<bool> holds;        // the window's answer for each point
  std::vector<double> markers;    // MARK<k>:Y?, the first number
  std::vector<bool> markerData;   // no -230 beside it
  std::vector<std::string> markerTexts;
  std::vector<double> stats;  // MST:DATA?
  bool statsData = false;
  std::string fail;  // LIM:FAIL?
  bool failData = false;
  int passSigns = 0;
  int failSigns = 0;
  bool stored = false;  // MMEM:STOR:FDAT wrote its file
};

TReading Read(ScpiTestClient& c) {
  TMeasurement& t = Trace();
  TReading r;
  c.QueuedErrors();
  r.formatted = Numbers(c.Query(":CALC1:SEL:DATA:FDAT?", 20000));
  r.formattedStale = c.QueuedErrors() == kStaleOnly;
  for (int i = 0; i < t.GetPointCount(); ++i) r.holds.push_back(t.PointHoldsData(i));
  for (size_t k = 0; k < std::size(kMarked); ++k) {
    const std::string m = ":CALC1:SEL:MARK" + std::to_string(k + 1);
    const std::vector<double> y = Numbers(c.Query(m + ":Y?"));
    r.markers.push_back(y.empty() ? std::nan("") : y[0]);
    r.markerData.push_back(c.QueuedErrors().empty());
    r.markerTexts.push_back(t.Markers->FindMarker(static_cast<int>(k))->GetValueText());
  }
  r.stats = Numbers(c.Query(":CALC1:SEL:MST:DATA?"));
  r.statsData = c.QueuedErrors().empty();
  r.fail = c.Query(":CALC1:SEL:LIM:FAIL?").value_or("");
  r.failData = c.QueuedErrors().empty();
  const std::vector<std::string> texts = PaintedTexts();
  r.passSigns = Signs(texts, true);
  r.failSigns = Signs(texts, false);
  const std::filesystem::path csv = std::filesystem::path(platform::Paths::folder("CSV")) / "every_point.csv";
  std::filesystem::remove(csv);
  c.Command(":MMEM:STOR:FDAT \"every_point\"");
  c.QueuedErrors();
  r.stored = std::filesystem::exists(csv);
  return r;
}

// Every value part gives as data is the one whole gives (within tol, dB): the points the window
// says hold data, the data query when it says nothing is stale, the markers, the statistics and
// the limit verdict. A value part gives as data that whole does not hold is wrong too.
void ExpectDataAsWhole(const TReading& part, const TReading& whole, double tol) {
  ASSERT_EQ(part.formatted.size(), whole.formatted.size());
  ASSERT_EQ(part.holds.size(), whole.holds.size());
  int wrong = 0;
  double worst = 0;
  for (size_t i = 0; i < part.holds.size(); ++i) {
    if (!part.holds[i] && part.formattedStale) continue;
    const double d = std::fabs(part.formatted[2 * i] - whole.formatted[2 * i]);
    if (!whole.holds[i] || !(d <= tol)) ++wrong;
    worst = std::max(worst, d);
  }
  EXPECT_EQ(wrong, 0) << "points read as data that the whole sweep reads otherwise (worst " << worst << " dB)";
  for (size_t k = 0; k < part.markers.size(); ++k) {
    if (part.markerData[k]) {
      EXPECT_NEAR(part.markers[k], whole.markers[k], tol) << "marker " << k + 1;
      EXPECT_EQ(part.markerTexts[k], whole.markerTexts[k]) << "marker " << k + 1;
    }
  }
  if (part.statsData) {
    ASSERT_EQ(part.stats.size(), 3u);
    ASSERT_EQ(whole.stats.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(part.stats[k], whole.stats[k], tol) << "statistic " << k;
  }
  if (part.failData) {
    EXPECT_EQ(part.fail, whole.fail) << "a verdict the whole sweep does not give";
  }
  if (part.passSigns + part.failSigns > 0) {
    EXPECT_EQ(part.passSigns, whole.passSigns);
    EXPECT_EQ(part.failSigns, whole.failSigns);
  }
}

// Nothing of a trace without data is given as data: every reader says so.
void ExpectNoData(const TReading& r) {
  int holding = 0;
  for (bool h : r.holds) holding += h ? 1 : 0;
  EXPECT_EQ(holding, 0) << "points shown as data";
  EXPECT_TRUE(r.formattedStale) << "FDAT? without -230";
  for (size_t k = 0; k < r.markers.size(); ++k) {
    EXPECT_FALSE(r.markerData[k]) << "marker " << k + 1 << " read " << r.markers[k] << " as data";
    EXPECT_EQ(r.markerTexts[k], TMarker::NoDataText()) << "marker " << k + 1;
  }
  EXPECT_FALSE(r.statsData) << "statistics as data";
  EXPECT_EQ(r.fail, "0");
  EXPECT_FALSE(r.failData) << "a verdict over points without data";
  EXPECT_EQ(r.passSigns + r.failSigns, 0) << "a sign over points without data";
  EXPECT_FALSE(r.stored) << "a store of points without data";
}

void ExpectWhole(const TReading& r) {
  for (size_t i = 0; i < r.holds.size(); ++i) ASSERT_TRUE(r.holds[i]) << i;
  EXPECT_FALSE(r.formattedStale);
  for (size_t k = 0; k < r.markerData.size(); ++k) EXPECT_TRUE(r.markerData[k]) << "marker " << k + 1;
  EXPECT_TRUE(r.statsData);
  EXPECT_TRUE(r.failData);
  EXPECT_TRUE(r.stored);
}

}  // namespace

// The gate over a pass stopped part way, through a memory taken from one, and over a recall
// narrower than the channel: no gated point holds data while a point of the band lacks it.
TEST_F(ValuesFromEveryPoint, GatedValuesHoldDataOnlyOverAWholeSweep) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const std::string gate = ";:CALC1:SEL:FILT:GATE:TIME:STAR -10e-9;STOP 10e-9;:CALC1:SEL:FILT:GATE:TIME:STAT ON";
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 1601;:SENS1:BAND:RES 1000;:CALC1:SEL:FORM RLOS;"
                          ":SENS1:FREQ:STAR 1.3e8;:DISP:FSIG ON;*CLS" +
                          gate));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    TMeasurement& t = Trace();
    ASSERT_TRUE(t.IsGatingActive());
    ASSERT_EQ(t.GetPointCount(), 1601);
    for (size_t k = 0; k < std::size(kMarked); ++k) {
      ASSERT_TRUE(c.Command(":CALC1:SEL:MARK" + std::to_string(k + 1) + ":STAT ON;:CALC1:SEL:MARK" +
                            std::to_string(k + 1) + ":X " + At(t, kMarked[k])));
    }
    // An upper limit just above the whole sweep's gated values: the whole sweep passes it.
    double highest = -1e9;
    for (int i = kLimitFrom; i <= kLimitTo; ++i) highest = std::max(highest, t.GetDisplayValue(i));
    ASSERT_TRUE(c.Command(":CALC1:SEL:LIM:DATA 1,1," + At(t, kLimitFrom) + "," + At(t, kLimitTo) + "," +
                          Hz(highest + 1) + "," + Hz(highest + 1) + ";:CALC1:SEL:LIM:STAT ON"));
    const TReading whole = Read(c);
    ExpectWhole(whole);
    EXPECT_EQ(whole.fail, "0");
    EXPECT_EQ(whole.passSigns, 1);

    {
      SCOPED_TRACE("a pass stopped part way");
      ASSERT_TRUE(c.Command(":SENS1:FREQ:STAR 1.2e8"));
      ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
      const int u = StoppedPass(c, gate);
      ASSERT_GT(u, kLimitTo + 10);
      ASSERT_LT(u, t.GetPointCount() - 200);
      const TReading part = Read(c);
      ExpectDataAsWhole(part, whole, 0.05);
      ExpectNoData(part);
    }
    {
      SCOPED_TRACE("data over a memory of a pass stopped part way");
      ASSERT_TRUE(c.Command(":CALC1:SEL:MATH:MEM;:CALC1:SEL:MATH:FUNC DIV"));
      ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
      const TReading overPart = Read(c);
      // The same device over a memory of a whole sweep.
      ASSERT_TRUE(c.Command(":CALC1:SEL:MATH:FUNC NORM;:CALC1:SEL:MATH:MEM;:CALC1:SEL:MATH:FUNC DIV"));
      ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
      const TReading overWhole = Read(c);
      for (size_t i = 0; i < overWhole.holds.size(); ++i) ASSERT_TRUE(overWhole.holds[i]) << i;
      ExpectDataAsWhole(overPart, overWhole, 0.05);
      ExpectNoData(overPart);
      ASSERT_TRUE(c.Command(":CALC1:SEL:MATH:FUNC NORM"));
    }
    {
      SCOPED_TRACE("a recall narrower than the channel");
      // 1 to 5 GHz of the whole sweep's points, as a Touchstone file.
      const std::filesystem::path file = std::filesystem::path(platform::Paths::folder("Touchstone")) / "narrow.s1p";
      {
        std::ofstream out(file);
        out << "# MHz S RI R 50\n";
        out.precision(17);
        for (int i = 0; i < Ch(0).GetCount(); ++i) {
          const double f = Ch(0).GetPointFrequency(i);
          if (f < 1000 || f > 5000) continue;
          const TComplex z = Ch(0).GetPoint(i)->Data[0];
          out << f << ' ' << z.Re << ' ' << z.Im << '\n';
        }
      }
      ScannerModule->SetTriggerMode(TScannerModule::Hold);
      ASSERT_TRUE(Ch(0).LoadTouchstoneData(file.string()));
      const TReading recalled = Read(c);
      ExpectDataAsWhole(recalled, whole, 0.05);
      ExpectNoData(recalled);
      ASSERT_TRUE(c.Command(":MMEM:STOR:STYP DST;:MMEM:STOR:STAT \"narrow\";:MMEM:LOAD:STAT \"narrow\""));
      EXPECT_EQ(c.QueuedErrors(), kNoErrors);
      const TReading loaded = Read(c);
      ExpectDataAsWhole(loaded, whole, 0.05);
      ExpectNoData(loaded);
      std::filesystem::remove(file);
    }
  });
}

// A recall of a 2 ns delay line over 2-4 GHz into a 100 MHz - 3 GHz channel: its points read
// the phase unwrapped from the first recalled point on (numpy's unwrap of the same points), in
// the session and after every kind of state with data (which keeps the points in single
// precision: a ten-thousandth of a degree).
TEST_F(ValuesFromEveryPoint, ExpandedPhaseStartsAtTheFirstPointWithData) {
  const std::filesystem::path file = std::filesystem::path(platform::Paths::folder("Touchstone")) / "delay2ns.s1p";
  const std::filesystem::path stateFolder = platform::Paths::folder("State");
  std::vector<double> expected;  // the peer's values of the recalled points
  int first = -1;                // the first recalled point
  const auto expectRecall = [&](ScpiTestClient& c, const std::string& what) {
    SCOPED_TRACE(what);
    TMeasurement& t = Trace();
    ASSERT_EQ(c.Query(":CALC1:SEL:FORM?").value_or(""), "UPH");
    const int n = t.GetPointCount();
    ASSERT_EQ(n, 41);
    for (int i = 0; i < n; ++i) EXPECT_EQ(t.PointHoldsData(i), i >= first) << i;
    const std::vector<double> v = Numbers(c.Query(":CALC1:SEL:DATA:FDAT?"));
    EXPECT_EQ(c.QueuedErrors(), kStaleOnly) << "points outside the file's span";
    ASSERT_EQ(v.size(), 82u);
    ASSERT_EQ(expected.size(), static_cast<size_t>(n - first)) << "the numpy peer did not answer";
    for (int i = first; i < n; ++i) EXPECT_NEAR(v[2 * static_cast<size_t>(i)], expected[size_t(i - first)], 1e-4) << i;
    // A marker on the third recalled point reads it, and it is data.
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MARK1:X " + At(t, first + 2)));
    const std::vector<double> y = Numbers(c.Query(":CALC1:SEL:MARK1:Y?"));
    ASSERT_EQ(y.size(), 2u);
    EXPECT_NEAR(y[0], expected[2], 1e-4);
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);
  };
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 41;:SENS1:FREQ:STAR 1e8;STOP 3e9;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    // The file's rows: 2 GHz, every channel point above it, and on to 4 GHz.
    std::vector<double> rows{2000};
    for (int i = 0; i < Ch(0).GetCount(); ++i) {
      const double f = Ch(0).GetPointFrequency(i);
      if (f > 2000) rows.push_back(f);
      if (f >= 2000 && first < 0) first = i;
    }
    for (double f = 3100; f <= 4000; f += 100) rows.push_back(f);
    ASSERT_EQ(first, 27);
    std::ostringstream ask;
    ask.precision(17);
    {
      std::ofstream out(file);
      out << "# MHz S RI R 50\n";
      out.precision(17);
      for (double f : rows) {
        const TComplex z = Polar(1.0, -2 * std::numbers::pi * f * 1e6 * 2e-9);
        out << f << ' ' << z.Re << ' ' << z.Im << '\n';
        if (f > 2000 && f <= Ch(0).GetPointFrequency(40) + 1e-9) ask << z.Re << ' ' << z.Im << '\n';
      }
    }
    std::istringstream lines(AskPeerScript("expand_phase.py", ask.str()));
    for (double v; lines >> v;) expected.push_back(v);
    ScannerModule->SetTriggerMode(TScannerModule::Hold);
    ASSERT_TRUE(Ch(0).LoadTouchstoneData(file.string()));
    ASSERT_TRUE(c.Command(":CALC1:SEL:FORM UPH"));
    expectRecall(c, "recalled");
    for (const char* type : {"DST", "CDST"}) {
      const std::string name = std::string("phase_") + type;
      ASSERT_TRUE(c.Command(std::string(":MMEM:STOR:STYP ") + type + ";:MMEM:STOR:STAT \"" + name + "\""));
      ASSERT_TRUE(c.Command(":CALC1:SEL:FORM RLOS;:MMEM:LOAD:STAT \"" + name + "\""));
      EXPECT_EQ(c.QueuedErrors(), kNoErrors);
      expectRecall(c, type);
      std::filesystem::remove(stateFolder / (name + ".cfg"));
    }
    // The autosave with data, written as the program ends.
    ASSERT_TRUE(c.Command(":MMEM:STOR:STYP DST"));
    MainFrm->SetAutosave(true);
  });
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    expectRecall(c, "autosave");
    MainFrm->SetAutosave(false);
  });
  std::error_code ec;
  std::filesystem::remove(file, ec);
}

// Limit segments that pass up to 7 GHz and fail above it, and a ripple segment over the whole
// trace that every value passes: over a pass whose front has not reached the failing points
// (the gate switched off mid-sweep, the limit table edited mid-sweep) and over a span changed
// under the bus trigger, no Pass stands and the verdict queries say so; the pass ends with the
// Fail that the whole sweep gives.
TEST_F(ValuesFromEveryPoint, PassNeedsEveryPointUnderTheLine) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    TMeasurement& t = Trace();
    const std::string table = ":CALC1:SEL:LIM:DATA 2,1,1e8,7e9,900,900,1,7.001e9,1.4e10,-300,-300";
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 1601;:SENS1:BAND:RES 1000;:CALC1:SEL:FORM RLOS;"
                          ":SENS1:FREQ:STAR 1e8;:DISP:FSIG ON;*CLS;" +
                          table + ";:CALC1:SEL:LIM:STAT ON;:CALC1:SEL:RLIM:DATA 1,1,1e8,1.4e10,2000;"
                                  ":CALC1:SEL:RLIM:STAT ON"));
    const auto verdicts = [&c] {
      return c.Query(":CALC1:SEL:LIM:FAIL?;:CALC1:SEL:RLIM:FAIL?").value_or("");
    };
    const auto midSweep = [] {
      return ui::EventLoop::WaitUntil(
          [] { return ScannerModule->GetScanner().GetState() == TScanner::MEAS && Ch(0).LastPointIndex >= 200; }, 20000);
    };
    struct Case {
      const char* what;
      std::function<void()> run;  // leaves the trace with points under the line not yet measured
    };
    const Case cases[] = {
        {"the gate switched off mid-sweep",
         [&] {
           ASSERT_TRUE(c.Command(":CALC1:SEL:FILT:GATE:TIME:STAT ON;:SENS1:FREQ:STAR 1.3e8"));
           ASSERT_TRUE(midSweep());
           ASSERT_TRUE(c.Command(":CALC1:SEL:FILT:GATE:TIME:STAT OFF"));
         }},
        {"the limit table edited mid-sweep",
         [&] {
           ASSERT_TRUE(c.Command(":SENS1:FREQ:STAR 1.3e8"));
           ASSERT_TRUE(midSweep());
           ASSERT_TRUE(c.Command(table));
         }},
        {"a span changed under the bus trigger",
         [&] {
           ASSERT_TRUE(c.Command(":TRIG:SEQ:SOUR BUS;:INIT:CONT ON;:SENS1:FREQ:STAR 1.3e8"));
         }},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      // Measured whole, the trace fails above 7 GHz.
      ASSERT_TRUE(c.Command(":SENS1:FREQ:STAR 1.2e8"));
      ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
      EXPECT_EQ(verdicts(), "1;0");
      EXPECT_EQ(c.QueuedErrors(), kNoErrors);
      EXPECT_EQ(Signs(PaintedTexts(), false), 1);
      k.run();
      ASSERT_TRUE(Ch(0).HoldsUnmeasuredPoints());
      EXPECT_FALSE(t.LimitLine->HasVerdict());
      EXPECT_FALSE(t.RippleLine->HasVerdict());
      EXPECT_EQ(verdicts(), "0;0");
      EXPECT_EQ(c.QueuedErrors(), (std::vector<std::string>{kStale, kStale}));
      const std::vector<std::string> texts = PaintedTexts();
      EXPECT_EQ(Signs(texts, true) + Signs(texts, false), 0) << "a sign before the points under the line were measured";
      // The pass ends with the whole sweep's verdict.
      if (ScannerModule->TriggerSource == TScannerModule::SourceBus) {
        ASSERT_EQ(c.Query("*TRG;*OPC?", 60000), "1");
      } else {
        ASSERT_TRUE(ui::EventLoop::WaitUntil(
            [] { return ScannerModule->GetScanner().GetState() == TScanner::STOP && !Ch(0).HoldsUnmeasuredPoints(); },
            60000));
      }
      ASSERT_FALSE(Ch(0).HoldsUnmeasuredPoints());
      EXPECT_EQ(verdicts(), "1;0");
      EXPECT_EQ(c.QueuedErrors(), kNoErrors);
      EXPECT_EQ(Signs(PaintedTexts(), false), 1);
      ASSERT_TRUE(c.Command(":TRIG:SEQ:SOUR INT;:INIT:CONT OFF;:CALC1:SEL:FILT:GATE:TIME:STAT OFF"));
    }
  });
}

// MST:DATA? reads the trace as it stands with the readout off; a search that finds nothing
// says so; a marker over points without data reads what the data query reads there.
TEST_F(ValuesFromEveryPoint, StatisticsAndSearchesSayWhenTheyHaveNothing) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    TMeasurement& t = Trace();
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 201;:CALC1:SEL:FORM RLOS;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    // Never switched on, then on: the same numbers, with nothing queued.
    const std::vector<double> before = Numbers(c.Query(":CALC1:SEL:MST:DATA?"));
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);
    ASSERT_TRUE(c.Command(":CALC1:SEL:MST:STAT ON"));
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MST:DATA?")), before);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_NEAR(t.Markers->StatMean, before[0], 1e-9);
    // Off, another range measured: the numbers of the trace as it stands, those the readout
    // shows once on again.
    ASSERT_TRUE(c.Command(":CALC1:SEL:MST:STAT OFF;:SENS1:FREQ:STAR 5e9"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    const std::vector<double> off = Numbers(c.Query(":CALC1:SEL:MST:DATA?"));
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);
    ASSERT_EQ(off.size(), 3u);
    EXPECT_GT(std::fabs(off[0] - before[0]), 1e-3) << "the mean of the earlier range";
    ASSERT_TRUE(c.Command(":CALC1:SEL:MST:STAT ON"));
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MST:DATA?")), off);
    EXPECT_NEAR(t.Markers->StatMean, off[0], 1e-9);
    EXPECT_NEAR(t.Markers->StatDeviation, off[1], 1e-9);
    EXPECT_NEAR(t.Markers->StatPeakToPeak, off[2], 1e-9);
    ASSERT_TRUE(c.Command(":CALC1:SEL:MST:STAT OFF"));
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);

    // Every point unmeasured (a span change under the bus trigger): the statistics say so,
    // readout off.
    ASSERT_TRUE(c.Command(":TRIG:SEQ:SOUR BUS;:INIT:CONT ON;:SENS1:FREQ:STAR 4e9"));
    ASSERT_TRUE(Ch(0).HoldsUnmeasuredPoints());
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MST:DATA?")).size(), 3u);
    EXPECT_EQ(c.QueuedErrors(), kStaleOnly);
    ASSERT_TRUE(c.Command(":TRIG:SEQ:SOUR INT;:INIT:CONT OFF;:SENS1:FREQ:STAR 1e8"));

    // A pass stopped part way: searches over the points past its front find nothing.
    const int u = StoppedPass(c);
    const int n = t.GetPointCount();
    ASSERT_GT(u, 50);
    ASSERT_LT(u, n - 200);
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MARK1:X " + At(t, u + 150) +
                          ";:CALC1:SEL:MARK1:FUNC:DOM:STAT ON;:CALC1:SEL:MARK1:FUNC:DOM:STOP " + At(t, n - 1) +
                          ";:CALC1:SEL:MARK1:FUNC:DOM:STAR " + At(t, u + 100)));
    const std::string x = c.Query(":CALC1:SEL:MARK1:X?").value_or("");
    for (const char* type : {"MAX", "MIN", "PEAK", "TARG"}) {
      SCOPED_TRACE(type);
      ASSERT_TRUE(c.Command(std::string(":CALC1:SEL:MARK1:FUNC:TYPE ") + type + ";:CALC1:SEL:MARK1:FUNC:EXEC"));
      EXPECT_EQ(c.QueuedErrors(), kStaleOnly);
      EXPECT_EQ(c.Query(":CALC1:SEL:MARK1:X?").value_or(""), x);
    }
    // Over points with data a search finds its answer and says nothing; one that finds no
    // answer there says so too.
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:FUNC:DOM:STAR " + At(t, 0) + ";:CALC1:SEL:MARK1:FUNC:DOM:STOP " +
                          At(t, u - 10) + ";:CALC1:SEL:MARK1:FUNC:TYPE MAX;:CALC1:SEL:MARK1:FUNC:EXEC"));
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);
    const std::string found = c.Query(":CALC1:SEL:MARK1:X?").value_or("");
    EXPECT_NE(found, x);
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:FUNC:TARG 500;:CALC1:SEL:MARK1:FUNC:TYPE TARG;:CALC1:SEL:MARK1:FUNC:EXEC"));
    const std::vector<std::string> none = c.QueuedErrors();
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].rfind("200,", 0), 0u) << none[0];
    EXPECT_EQ(c.Query(":CALC1:SEL:MARK1:X?").value_or(""), found);

    // A marker over points without data reads what the data query reads there: on a point,
    // or on the straight line between two, never a level measured elsewhere.
    const std::vector<double> fdat = Numbers(c.Query(":CALC1:SEL:DATA:FDAT?", 20000));
    ASSERT_EQ(fdat.size(), 2u * n);
    c.QueuedErrors();
    struct Spot {
      const char* what;
      int point;
      double share;  // of the way to the next point
    };
    const Spot spots[] = {
        {"between the front and the next point", u - 1, 0.5},
        {"half a step past a never-measured point", u + 20, 0.5},
        {"on a never-measured point", u + 40, 0.0},
    };
    for (const Spot& s : spots) {
      SCOPED_TRACE(s.what);
      const double a = t.GetPointStimulus(s.point);
      const double b = t.GetPointStimulus(s.point + 1);
      ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:X " + Hz(t.StimulusToHz(a + s.share * (b - a)))));
      const std::vector<double> y = Numbers(c.Query(":CALC1:SEL:MARK1:Y?"));
      EXPECT_EQ(c.QueuedErrors(), kStaleOnly);
      ASSERT_EQ(y.size(), 2u);
      const double y0 = fdat[2 * static_cast<size_t>(s.point)];
      const double y1 = fdat[2 * static_cast<size_t>(s.point + 1)];
      EXPECT_NEAR(y[0], y0 + s.share * (y1 - y0), 1e-6);
    }
  });
}

// Over a sweep whose every point holds data nothing answers as stale: a search whose domain lies
// between two points (the trace has a value all through it), a limit line beyond the trace and a
// ripple segment between two points. What they find or judge is another matter; -230 would send
// a script to sweep again for data it already holds.
TEST_F(ValuesFromEveryPoint, NothingIsStaleOverAWholeSweep) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    TMeasurement& t = Trace();
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 201;:SENS1:FREQ:STAR 1e8;STOP 3e9;"
                          ":CALC1:SEL:FORM RLOS;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    ASSERT_FALSE(Ch(0).HoldsUnmeasuredPoints());
    for (int i = 0; i < t.GetPointCount(); ++i) ASSERT_TRUE(t.PointHoldsData(i)) << i;
    // A third and two thirds of the way from point 60 to point 61.
    const double a = t.GetPointStimulus(60);
    const double b = t.GetPointStimulus(61);
    const std::string from = Hz(t.StimulusToHz(a + (b - a) / 3));
    const std::string to = Hz(t.StimulusToHz(a + 2 * (b - a) / 3));
    struct Case {
      std::string what;
      std::string commands;
    };
    const Case cases[] = {
        {"MAX between two points", ":CALC1:SEL:MARK1:FUNC:TYPE MAX;:CALC1:SEL:MARK1:FUNC:EXEC"},
        {"MIN between two points", ":CALC1:SEL:MARK1:FUNC:TYPE MIN;:CALC1:SEL:MARK1:FUNC:EXEC"},
        {"PEAK between two points", ":CALC1:SEL:MARK1:FUNC:TYPE PEAK;:CALC1:SEL:MARK1:FUNC:EXEC"},
        {"TARG between two points", ":CALC1:SEL:MARK1:FUNC:TYPE TARG;:CALC1:SEL:MARK1:FUNC:EXEC"},
        {"a limit line beyond the trace",
         ":CALC1:SEL:LIM:DATA 1,1,5e9,6e9,0,0;:CALC1:SEL:LIM:STAT ON;:CALC1:SEL:LIM:FAIL?"},
        {"a ripple segment between two points",
         ":CALC1:SEL:RLIM:DATA 1,1," + from + "," + to + ",10;:CALC1:SEL:RLIM:STAT ON;:CALC1:SEL:RLIM:FAIL?"},
    };
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MARK1:X 2e9;:CALC1:SEL:MARK1:FUNC:DOM:STAT ON;"
                          ":CALC1:SEL:MARK1:FUNC:DOM:STAR " + from + ";:CALC1:SEL:MARK1:FUNC:DOM:STOP " + to));
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      if (k.commands.back() == '?') {
        EXPECT_EQ(c.Query(k.commands).value_or(""), "0");
      } else {
        ASSERT_TRUE(c.Command(k.commands));
      }
      for (const std::string& e : c.QueuedErrors()) EXPECT_NE(e, kStale) << "every point holds data";
    }
  });
}

// Group Delay over two segments that share their edge frequency: every point is measured, and
// the one whose pair spans no frequency has no value. The limit and ripple lines far above the
// trace give a verdict after the whole sweep, and a target search finds no crossing inside the
// gap that point leaves (the chart draws no line there, and the marker would read no data).
TEST_F(ValuesFromEveryPoint, GroupDelayOverTouchingSegments) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    TMeasurement& t = Trace();
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SEGM:DATA 5,0,0,0,0,0,2,1e9,2e9,11,2e9,3e9,11;"
                          ":SENS1:SWE:TYPE SEGM;:CALC1:SEL:FORM GDEL;:DISP:FSIG ON;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    ASSERT_EQ(t.GetPointCount(), 22);
    ASSERT_FALSE(Ch(0).HoldsUnmeasuredPoints());
    ASSERT_FALSE(t.PointHoldsData(11)) << "the pair (10, 11) spans no frequency";
    c.QueuedErrors();
    ASSERT_TRUE(c.Command(":CALC1:SEL:LIM:DATA 1,1,1e9,3e9,1e-6,1e-6;:CALC1:SEL:LIM:STAT ON;"
                          ":CALC1:SEL:RLIM:DATA 1,1,1e9,3e9,1e-6;:CALC1:SEL:RLIM:STAT ON"));
    EXPECT_EQ(c.Query(":CALC1:SEL:LIM:FAIL?;:CALC1:SEL:RLIM:FAIL?").value_or(""), "0;0");
    EXPECT_EQ(c.QueuedErrors(), kNoErrors) << "no verdict after a whole sweep";
    EXPECT_EQ(Signs(PaintedTexts(), true), 1) << "the Pass sign";
    ASSERT_TRUE(c.Command(":CALC1:SEL:LIM:STAT OFF;:CALC1:SEL:RLIM:STAT OFF"));

    // A target halfway between the values beside the gap, in seconds.
    const double target = t.ResponseToSI((t.GetDisplayValue(10) + t.GetDisplayValue(12)) / 2);
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MARK1:X " + At(t, 5) +
                          ";:CALC1:SEL:MARK1:FUNC:TYPE TARG;:CALC1:SEL:MARK1:FUNC:TARG " + Hz(target) +
                          ";:CALC1:SEL:MARK1:FUNC:EXEC"));
    const std::vector<std::string> searched = c.QueuedErrors();
    const std::vector<double> y = Numbers(c.Query(":CALC1:SEL:MARK1:Y?"));
    const std::vector<std::string> read = c.QueuedErrors();
    ASSERT_EQ(y.size(), 2u);
    if (searched.empty()) {
      EXPECT_EQ(read, kNoErrors) << "a search that found its target left the marker over no data at "
                                 << c.Query(":CALC1:SEL:MARK1:X?").value_or("");
    }
  });
}

// The window's sign joins every test of every trace: a Pass of one test does not stand for
// another that has no verdict yet. A pass stopped part way: the limit segment over measured
// points passes, the ripple segment over the whole band (within its limit where measured) and
// a second trace's limit segment over the unmeasured points have no verdict; no Pass is shown.
TEST_F(ValuesFromEveryPoint, TheSignWaitsForEveryTest) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command(":DISP:FSIG ON;:CALC1:SEL:FORM RLOS"));
    const int u = StoppedPass(c);
    TMeasurement& t = Trace();
    ASSERT_GT(u, kLimitTo + 10);
    ASSERT_LT(u, t.GetPointCount() - 200);
    const std::string limit = ":CALC1:SEL:LIM:DATA 1,1," + At(t, kLimitFrom) + "," + At(t, kLimitTo) +
                              ",1000,1000;:CALC1:SEL:LIM:STAT ON";
    ASSERT_TRUE(c.Command(limit));
    EXPECT_EQ(c.Query(":CALC1:SEL:LIM:FAIL?").value_or(""), "0");
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);
    EXPECT_EQ(Signs(PaintedTexts(), true), 1) << "the limit test alone passes";
    {
      SCOPED_TRACE("a ripple test without a verdict beside it");
      ASSERT_TRUE(c.Command(":CALC1:SEL:RLIM:DATA 1,1," + At(t, 0) + "," + At(t, t.GetPointCount() - 1) +
                            ",2000;:CALC1:SEL:RLIM:STAT ON"));
      EXPECT_EQ(c.Query(":CALC1:SEL:RLIM:FAIL?").value_or(""), "0");
      EXPECT_EQ(c.QueuedErrors(), kStaleOnly);
      const std::vector<std::string> texts = PaintedTexts();
      EXPECT_EQ(Signs(texts, true) + Signs(texts, false), 0) << "a Pass over the ripple segment's unmeasured points";
      ASSERT_TRUE(c.Command(":CALC1:SEL:RLIM:STAT OFF"));
    }
    {
      SCOPED_TRACE("a second trace whose limit test has no verdict");
      ASSERT_TRUE(c.Command(":CALC1:PAR:COUN 2;:CALC1:PAR2:SEL;:CALC1:SEL:FORM RLOS;:CALC1:SEL:LIM:DATA 1,1," +
                            At(t, u + 50) + "," + At(t, u + 100) + ",1000,1000;:CALC1:SEL:LIM:STAT ON"));
      EXPECT_EQ(c.Query(":CALC1:SEL:LIM:FAIL?").value_or(""), "0");
      EXPECT_EQ(c.QueuedErrors(), kStaleOnly);
      const std::vector<std::string> texts = PaintedTexts();
      EXPECT_EQ(Signs(texts, true) + Signs(texts, false), 0) << "a Pass over the second trace's unmeasured points";
    }
  });
}

// A test switched off judges nothing: its verdict and reports are not the last run's, which
// the trace no longer holds (here a Fail over a range since changed and measured only in part).
TEST_F(ValuesFromEveryPoint, ATestSwitchedOffKeepsNoVerdict) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 1601;:SENS1:FREQ:STAR 1e8;STOP 3e9;"
                          ":CALC1:SEL:FORM RLOS;*CLS;:CALC1:SEL:LIM:DATA 1,1,1e8,3e9,-100,-100;:CALC1:SEL:LIM:STAT ON;"
                          ":CALC1:SEL:RLIM:DATA 1,1,1e8,3e9,0.01;:CALC1:SEL:RLIM:STAT ON"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    const std::string ask = ":CALC1:SEL:LIM:FAIL?;:CALC1:SEL:RLIM:FAIL?;:CALC1:SEL:LIM:REP:POIN?";
    ASSERT_EQ(c.Query(ask).value_or(""), "1;1;1601") << "both fail over the whole sweep";
    ASSERT_TRUE(c.Command(":CALC1:SEL:LIM:STAT OFF;:CALC1:SEL:RLIM:STAT OFF"));
    const int u = StoppedPass(c);
    ASSERT_GT(u, 0);
    EXPECT_EQ(c.Query(ask).value_or(""), "0;0;0") << "the verdicts of a test that is off, over a range since changed";
    const std::vector<double> report = Numbers(c.Query(":CALC1:SEL:RLIM:REP:DATA?"));
    ASSERT_EQ(report.size(), 4u);
    EXPECT_NE(report[3], 1.0) << "a ripple segment reported failing by a test that is off";
  });
}

// A Fail stands as soon as one measured point fails, however the test came to read them: a
// pass stopped part way over a line that every point fails gives the verdict the same test
// gives when switched off and on over the same points.
TEST_F(ValuesFromEveryPoint, AStoppedPassFailsWhereItsMeasuredPointsFail) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command(":DISP:FSIG ON;:CALC1:SEL:LIM:DATA 1,1,1e8,1.4e10,-100,-100;:CALC1:SEL:LIM:STAT ON;"
                          ":CALC1:SEL:RLIM:DATA 1,1,1e8,1.4e10,0.001;:CALC1:SEL:RLIM:STAT ON"));
    const int u = StoppedPass(c);
    ASSERT_GT(u, 10);
    ASSERT_LT(u, Trace().GetPointCount() - 10);
    // The point report reads the line as it stands: every measured point fails (verdict 0).
    const std::vector<double> all = Numbers(c.Query(":CALC1:SEL:LIM:REP:ALL?"));
    int failing = 0;
    for (size_t i = 1; i < all.size(); i += 4) failing += all[i] == 0.0 ? 1 : 0;
    EXPECT_EQ(failing, u);
    EXPECT_EQ(c.Query(":CALC1:SEL:LIM:REP:POIN?").value_or(""), std::to_string(u)) << "as LIM:REP:ALL? counts them";
    const std::string ask = ":CALC1:SEL:LIM:FAIL?;:CALC1:SEL:RLIM:FAIL?";
    EXPECT_EQ(c.Query(ask).value_or(""), "1;1") << "every one of the " << u << " measured points fails";
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);
    EXPECT_EQ(Signs(PaintedTexts(), false), 1) << "the Fail sign";
    ASSERT_TRUE(c.Command(":CALC1:SEL:LIM:STAT OFF;:CALC1:SEL:LIM:STAT ON;:CALC1:SEL:RLIM:STAT OFF;:CALC1:SEL:RLIM:STAT ON"));
    EXPECT_EQ(c.Query(ask).value_or(""), "1;1") << "the same tests switched off and on over the same points";
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);
  });
}

// The analysis function's searches over a domain where no point holds data find nothing and
// say why, as its statistics over the same domain and a marker's search there do: an empty
// list alone reads as "no peak, no crossing" in a device that was never measured there.
TEST_F(ValuesFromEveryPoint, TheAnalysisSearchesSayWhenTheirDomainHasNoData) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const int u = StoppedPass(c);
    TMeasurement& t = Trace();
    ASSERT_GT(u, 0);
    ASSERT_LT(u, t.GetPointCount() - 200);
    const std::string domain = ":CALC1:SEL:FUNC:DOM:STAT ON;:CALC1:SEL:FUNC:DOM:STAR " + At(t, u + 50) +
                               ";:CALC1:SEL:FUNC:DOM:STOP " + At(t, u + 150) + ";:CALC1:SEL:FUNC:TARG -30";
    ASSERT_TRUE(c.Command(domain));
    for (const char* type : {"MAX", "PEAK", "APE", "ATAR"}) {
      SCOPED_TRACE(type);
      ASSERT_TRUE(c.Command(std::string(":CALC1:SEL:FUNC:TYPE \"") + type + "\";:CALC1:SEL:FUNC:EXEC"));
      c.Query(":CALC1:SEL:FUNC:DATA?");
      EXPECT_EQ(c.QueuedErrors(), kStaleOnly);
    }
  });
}
