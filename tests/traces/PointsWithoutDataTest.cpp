// Every calculation over a trace's points leaves the points without data out, against numpy
// (tests/peer/without_data.py), which is told by the test which points it measured and computes
// each calculation over those alone. The points without data are made as the program makes them:
// the unreached points of a pass stopped after a range change, which keep the channel's
// placeholder, and the zero points of Data - Mem where a sweep equalled the memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SourceTree.h"
#include "common/PeerScript.h"
#include "base/Numbers.h"
#include "model/FPoint.h"
#include "model/Range.h"
#include "traces/FakeTraceHost.h"
#include "traces/LimitLine.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasurementMarkerTrace.h"
#include "traces/MemoryList.h"
#include "traces/MemoryTrace.h"
#include "traces/RippleLine.h"
#include "traces/SampledTrace.h"
#include "traces/TraceAnalysis.h"
#include "traces/TraceSearch.h"
#include "traces/TraceCodes.h"
#include "traces/TraceStatistics.h"

namespace withoutdata {

using tracetest::FakeTraceHost;

constexpr int kPoints = 201;  // 100, 105, ... 1100 MHz
constexpr int kReached = 130;  // the stopped pass ends before point 130 (745 MHz)

// A fixture: the channel window with its S11 trace, and what the test knows of every point:
// the value the format reads (after data math) and whether it holds data.
struct TFixture {
  std::unique_ptr<FakeTraceHost> host;
  std::vector<TComplex> source;
  std::vector<bool> holds;
  TMeasurement& Trace() const { return host->Trace(); }
};

TComplex Stopped(int i) { return Polar(0.1 + 0.08 * std::sin(i / 9.0), -0.07 * i); }
TComplex Memory(int i) { return Polar(0.3, 0.05 * i); }
TComplex Difference(int i) { return Polar(0.01 * (1.2 + std::sin(i / 11.0)), -0.09 * i); }
bool Equalled(int i) { return i >= 30 && i <= 170 && i % 5 == 2; }

// A sweep over 100..1000 MHz, then the stop moved to 1100 MHz (fresh points), and a pass that
// stops after kReached points.
TFixture StoppedPass() {
  TFixture f;
  f.host = std::make_unique<FakeTraceHost>(kPoints, 100.0, 1000.0);
  tracetest::SweepPass(*f.host->range, kPoints, Stopped);
  f.host->range->SetStopFrequency(1100.0);
  EXPECT_EQ(f.host->range->GetCount(), kPoints);
  tracetest::SweepPass(*f.host->range, kReached, Stopped);
  for (int i = 0; i < kPoints; ++i) {
    const bool reached = i < kReached;
    // The unreached points keep the placeholder the channel made them with.
    if (!reached) {
      EXPECT_EQ(f.host->range->GetPointData(0, i), TFPoint::Floor) << i;
    }
    f.source.push_back(reached ? Stopped(i) : TFPoint::Floor);
    f.holds.push_back(reached);
  }
  return f;
}

// Data - Mem: a sweep stored to the memory, then a sweep equal to it at some points.
TFixture DataMinusMemory() {
  TFixture f;
  f.host = std::make_unique<FakeTraceHost>(kPoints, 100.0, 1100.0);
  TMeasurement& t = f.host->Trace();
  tracetest::SweepPass(*f.host->range, kPoints, Memory);
  EXPECT_TRUE(t.Memories->StoreData());
  t.SetDataMath(tracecodes::Subtract);
  const auto data = [](int i) { return Equalled(i) ? Memory(i) : Memory(i) + Difference(i); };
  tracetest::SweepPass(*f.host->range, kPoints, data);
  for (int i = 0; i < kPoints; ++i) {
    f.source.push_back(data(i) - Memory(i));
    f.holds.push_back(!Equalled(i));
  }
  return f;
}

// The peer's answer for one ask over the fixture's points in a format.
std::vector<double> Peer(const TFixture& f, int format, const std::string& ask) {
  std::ostringstream in;
  in.precision(17);
  for (int i = 0; i < kPoints; ++i) {
    const TComplex z = f.source[static_cast<size_t>(i)];
    in << "point " << i << ' ' << f.host->range->GetPointFrequency(i) << ' ' << z.Re << ' ' << z.Im << ' '
       << (f.holds[static_cast<size_t>(i)] ? 1 : 0) << '\n';
  }
  in << "format " << format << "\nask " << ask << '\n';
  const std::string output = AskPeerScript("without_data.py", in.str());
  std::istringstream words(output);
  std::string name;
  words >> name;
  EXPECT_EQ(name + " ", ask.substr(0, ask.find(' ')) + " ") << "peer said: " << output;
  std::vector<double> numbers;
  std::string word;
  while (words >> word) numbers.push_back(word == "nan" ? NAN : std::stod(word));
  return numbers;
}

void ExpectNearAll(const std::vector<double>& ours, const std::vector<double>& peer, double tolerance) {
  ASSERT_EQ(ours.size(), peer.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    if (std::isnan(peer[i])) {
      EXPECT_TRUE(std::isnan(ours[i])) << "entry " << i << ": " << ours[i];
      continue;
    }
    EXPECT_NEAR(ours[i], peer[i], tolerance * std::max(1.0, std::fabs(peer[i]))) << "entry " << i;
  }
}

// The displayed value of every point that holds data (as the test knows it), NaN elsewhere.
std::vector<double> Shown(const TFixture& f, const std::vector<TComplex>& shown, int format) {
  std::vector<double> out;
  for (int i = 0; i < kPoints; ++i) {
    // A Group Delay point holds data where both points of its pair do.
    const int k = std::max(i, 1);
    const bool holds = format == 3 ? f.holds[static_cast<size_t>(k - 1)] && f.holds[static_cast<size_t>(k)]
                                   : f.holds[static_cast<size_t>(i)];
    out.push_back(holds ? shown[static_cast<size_t>(i)].Re : NAN);
  }
  return out;
}

TMarker& AddMarker(TMeasurement& t) {
  EXPECT_TRUE(t.Markers->AddMarker());
  return *t.Markers->FindMarker(t.Markers->GetCount() - 1);
}

struct TCalculation {
  const char* name;
  // Checks our calculation on the fixture against the peer.
  std::function<void(TFixture&)> check;
};

const std::vector<TCalculation>& Calculations() {
  static const std::vector<TCalculation> table = {
      {"smoothing 5 %",
       [](TFixture& f) {
         TMeasurement& t = f.Trace();
         t.SetSmoothing(true);
         t.SetSmoothingAperture(5);
         ExpectNearAll(Shown(f, t.SmoothedData, 16), Peer(f, 16, "smooth 5"), 1e-9);
       }},
      {"Group Delay smoothed 2 %",
       [](TFixture& f) {
         TMeasurement& t = f.Trace();
         t.SetFormat(3);
         t.SetSmoothing(true);
         t.SetSmoothingAperture(2);
         ExpectNearAll(Shown(f, t.SmoothedData, 3), Peer(f, 3, "smooth 2"), 1e-9);
       }},
      {"memory smoothing 5 %",
       [](TFixture& f) {
         TMeasurement& t = f.Trace();
         // The memory copies what the trace reads before data math: the fixture's source is
         // that only where no data math runs.
         if (t.DataMath != tracecodes::Off) return;
         ASSERT_TRUE(t.Memories->StoreData());
         t.SetSmoothing(true);
         t.SetSmoothingAperture(5);
         const TMemoryTrace* memory = t.Memories->GetActiveMemory();
         ASSERT_NE(memory, nullptr);
         ExpectNearAll(Shown(f, memory->SmoothedData, 16), Peer(f, 16, "smooth 5"), 1e-9);
       }},
      {"statistics",
       [](TFixture& f) {
         TMarkerList& l = *f.Trace().Markers;
         l.SetStatistics(true);
         l.UpdateMarkers();
         ExpectNearAll({l.StatMean, l.StatDeviation, l.StatPeakToPeak}, Peer(f, 16, "stats"), 1e-9);
       }},
      {"Group Delay statistics",
       [](TFixture& f) {
         f.Trace().SetFormat(3);
         TMarkerList& l = *f.Trace().Markers;
         l.SetStatistics(true);
         l.UpdateMarkers();
         ExpectNearAll({l.StatMean, l.StatDeviation, l.StatPeakToPeak}, Peer(f, 3, "stats"), 1e-9);
       }},
      {"analysis MIN",
       [](TFixture& f) {
         TMeasurement& t = f.Trace();
         t.SetFunctionType("MIN");
         t.ExecuteFunction();
         ASSERT_EQ(t.GetFunctionPointCount(), 1);
         ExpectNearAll({t.FunctionResults[0].Re}, {Peer(f, 16, "min")[0]}, 1e-9);
       }},
      {"marker minimum search",
       [](TFixture& f) {
         TMarker& k = AddMarker(f.Trace());
         EXPECT_TRUE(k.SearchWith(1));
         const std::vector<double> peer = Peer(f, 16, "min");
         ExpectNearAll({k.Argument, k.Value}, {peer[1], peer[0]}, 1e-9);
       }},
      {"marker target search",
       [](TFixture& f) {
         TMarker& k = AddMarker(f.Trace());
         const std::vector<double> range = Peer(f, 16, "range");
         // A level every stretch of data crosses, below the lowest point's neighbours.
         const double target = range[0] + 0.3 * (range[1] - range[0]);
         k.SetArgument(100.0);
         k.SetTargetValue(target);
         EXPECT_TRUE(k.SearchWith(8));
         std::ostringstream ask;
         ask.precision(17);
         ask << "target " << k.TargetValue;
         // The marker's stimulus is kept to 1e-6 MHz.
         const std::vector<double> peer = Peer(f, 16, ask.str());
         ASSERT_EQ(peer.size(), 1u);
         EXPECT_NEAR(k.Argument, peer[0], 1e-6);
       }},
      {"passband and notch",
       [](TFixture& f) {
         TMeasurementMarkerTrace samples(&f.Trace());
         // The reference at the highest point with data.
         const std::vector<double> range = Peer(f, 16, "range");
         double x = 0;
         for (int i = 0; i < kPoints; ++i) {
           if (f.holds[static_cast<size_t>(i)] && f.Trace().GetDisplayValue(i) == range[1]) x = f.Trace().GetPointStimulus(i);
         }
         for (int kind : {0, 1}) {
           SCOPED_TRACE(kind == 0 ? "passband" : "notch");
           const TBandResult r = kind == 0 ? TTraceStatistics::Passband(samples, x, 6.0) : TTraceStatistics::Notch(samples, x, 6.0);
           std::ostringstream ask;
           ask.precision(17);
           ask << "band " << kind << ' ' << x << " 6";
           const std::vector<double> peer = Peer(f, 16, ask.str());
           ExpectNearAll({r.Found ? r.Low : NAN, r.Found ? r.High : NAN}, peer, 1e-9);
         }
       }},
      {"marker readout beside a point without data",
       [](TFixture& f) {
         // Between the last point with data before a point without data and that point: the
         // line between the two as the data query reads them, never a level measured elsewhere.
         int i = 0;
         while (i + 1 < kPoints && !(f.holds[static_cast<size_t>(i)] && !f.holds[static_cast<size_t>(i + 1)])) ++i;
         const double x = f.host->range->GetPointFrequency(i) + 2.0;
         TMarker& k = AddMarker(f.Trace());
         k.SetArgument(x);
         std::ostringstream ask;
         ask.precision(17);
         ask << "readout " << k.Argument;
         ExpectNearAll({k.Value}, Peer(f, 16, ask.str()), 1e-9);
       }},
      {"limit test",
       [](TFixture& f) {
         TMeasurement& t = f.Trace();
         const std::vector<double> range = Peer(f, 16, "range");
         const double lower = range[0] + 0.25 * (range[1] - range[0]);
         TLimitSegment s;
         s.BegArgument = 100.0;
         s.EndArgument = 1100.0;
         s.BegValue = s.EndValue = lower;
         s.LimitType = TLimitLine::kLimitLower;
         t.LimitLine->ReplaceSegments({s});
         t.SetLimitTest(true);
         std::vector<double> failing;
         for (const TLimitFailRun& r : t.LimitLine->GetFailRuns()) {
           for (int p = r.First; p <= r.Last; ++p) failing.push_back(p);
         }
         ExpectNearAll(failing, Peer(f, 16, "limit " + std::to_string(t.LimitLine->GetAbsBegValue(0))), 0);
       }},
      {"ripple test",
       [](TFixture& f) {
         TMeasurement& t = f.Trace();
         const std::vector<double> range = Peer(f, 16, "range");
         TRippleSegment s;
         s.BegArgument = 100.0;
         s.EndArgument = 1100.0;
         s.RippleLimit = 0.8 * (range[1] - range[0]);
         s.RippleType = 1;
         t.RippleLine->ReplaceSegments({s});
         t.SetRippleTest(true);
         std::vector<double> failing;
         for (int p : t.RippleLine->GetFailedPoints()) failing.push_back(p);
         std::ostringstream ask;
         ask.precision(17);
         ask << "ripple " << t.RippleLine->GetSegments()[0].RippleLimit;
         ExpectNearAll(failing, Peer(f, 16, ask.str()), 0);
       }},
      {"autoscale",
       [](TFixture& f) {
         TMeasurement& t = f.Trace();
         t.AutoScale();
         const std::vector<double> range = Peer(f, 16, "range");
         const double full = t.GetScaleDiv() * 10;
         // The grid spans the values with data and not many times more; its middle is theirs.
         EXPECT_GE(full, range[1] - range[0]);
         EXPECT_LE(full, 5 * (range[1] - range[0]));
         EXPECT_NEAR(t.GetRefValue(), (range[0] + range[1]) / 2, t.GetScaleDiv());
       }},
  };
  return table;
}

}  // namespace withoutdata

namespace wd = withoutdata;

TEST(PointsWithoutData, PointsWithoutDataStayOut) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  const struct {
    const char* name;
    wd::TFixture (*make)();
  } fixtures[] = {{"pass stopped after a range change", wd::StoppedPass}, {"zero points of Data - Mem", wd::DataMinusMemory}};
  for (const auto& fixture : fixtures) {
    for (const wd::TCalculation& c : wd::Calculations()) {
      SCOPED_TRACE(std::string(fixture.name) + ": " + c.name);
      wd::TFixture f = fixture.make();
      c.check(f);
    }
  }
}

// Max hold after a range change holds the new points' placeholders, which hold no data: the
// first measured value takes their place whatever it reads (a Phase below 0 degrees included),
// and a point the pass never reached keeps its placeholder without data.
TEST(PointsWithoutData, MaxHoldTakesTheFirstMeasuredValue) {
  tracetest::FakeTraceHost host(wd::kPoints, 100.0, 1000.0);
  TMeasurement& t = host.Trace();
  t.SetFormat(1);  // Phase
  t.SetMaxHold(true);
  tracetest::SweepPass(*host.range, wd::kPoints, wd::Stopped);
  host.range->SetStopFrequency(1100.0);
  tracetest::SweepPass(*host.range, wd::kReached, wd::Stopped);
  for (int i = 0; i < wd::kPoints; ++i) {
    if (i < wd::kReached) {
      const TComplex z = wd::Stopped(i);
      EXPECT_NEAR(t.GetDisplayValue(i), std::atan2(z.Im, z.Re) * 180.0 / M_PI, 1e-9) << "point " << i;
    }
    EXPECT_EQ(t.PointHoldsData(i), i < wd::kReached) << "point " << i;
  }
}

// A limit or ripple segment over points without data only tests nothing: no failure, and no
// verdict for the window's wd::Pass sign; over points with data it gives one.
TEST(PointsWithoutData, LinesOverNothingWithDataGiveNoVerdict) {
  wd::TFixture f = wd::StoppedPass();
  TMeasurement& t = f.Trace();
  const double unreached = f.host->range->GetPointFrequency(wd::kReached + 5);
  for (const bool withData : {false, true}) {
    SCOPED_TRACE(withData ? "segment over points with data" : "segment over unreached points");
    TLimitSegment limit;
    limit.BegArgument = withData ? 100.0 : unreached;
    limit.EndArgument = 1100.0;
    limit.BegValue = limit.EndValue = 0.0;  // every measured point reads below 0 dB
    limit.LimitType = TLimitLine::kLimitLower;
    t.LimitLine->ReplaceSegments({limit});
    t.SetLimitTest(true);
    EXPECT_EQ(t.LimitLine->HasVerdict(), withData);
    EXPECT_EQ(t.LimitLine->IsPassed(), !withData);
    TRippleSegment ripple;
    ripple.BegArgument = withData ? 100.0 : unreached;
    ripple.EndArgument = 1100.0;
    ripple.RippleLimit = 0.001;
    ripple.RippleType = 1;
    t.RippleLine->ReplaceSegments({ripple});
    t.SetRippleTest(true);
    EXPECT_EQ(t.RippleLine->HasVerdict(), withData);
    EXPECT_EQ(t.RippleLine->IsPassed(), !withData);
  }
}

// Whether a readout at a stimulus reads data: right on a point (to the stimulus rounding) or
// beyond the ends, that point's answer; between two points, both must hold data, as where the
// chart draws its line. Points at 100..150 MHz, 120 and 150 without data.
TEST(ReadoutAtStimulus, HoldsDataOnlyWhereTheLineIsDrawn) {
  TSampledTrace t = TSampledTrace::Linear(100.0, 150.0, {-10, -11, -200, -12, -13, -200});
  t.Mask = {1, 1, 0, 1, 1, 0};
  const struct {
    double x;
    bool holds;
  } cases[] = {
      {110.0, true},          // on a point with data
      {110.0 + 1e-8, true},   // on it to the rounding
      {120.0, false},         // on a point without data
      {105.0, true},          // between two points with data
      {115.0, false},         // from a point with data towards one without
      {125.0, false},         // from a point without data towards one with
      {145.0, false},         // towards the last point, which has none
      {90.0, true},           // below the first point: the first point's answer
      {160.0, false},         // beyond the last: the last point's answer
      {NAN, false},
  };
  for (const auto& c : cases) EXPECT_EQ(DataAtStimulus(t, c.x), c.holds) << c.x;
  t.Mask.clear();  // every point holds data
  for (const auto& c : cases) EXPECT_EQ(DataAtStimulus(t, c.x), !std::isnan(c.x)) << c.x;
}

// A crossing of a level over a gap of points without data is the line between two points that
// are not neighbours: every search that looks for one finds none there, whether it runs from a
// marker, for the bandwidth and notch readouts or for the analysis function's targets. Points
// at 100..200 MHz, 170 and 180 MHz without data.
TEST(ReadoutAtStimulus, NoSearchFindsACrossingOverAGap) {
  TSampledTrace peak = TSampledTrace::Linear(100.0, 200.0, {-20, -15, -10, -5, -1, 0, -1, -200, -200, -20, -30});
  peak.Mask = {1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1};
  TSampledTrace notch = TSampledTrace::Linear(100.0, 200.0, {0, 0, 0, -1, -10, -20, -10, -200, -200, 0, 0});
  notch.Mask = peak.Mask;
  double x = 0.0;
  EXPECT_FALSE(TTraceSearch::TargetRight(peak, 100.0, 200.0, 150.0, -3.0, TTraceSearch::Negative, x)) << x;
  const TBandResult band = TTraceStatistics::Passband(peak, 150.0, 3.0);
  if (band.Found) {
    EXPECT_TRUE(DataAtStimulus(peak, band.Low)) << band.Low;
    EXPECT_TRUE(DataAtStimulus(peak, band.High)) << "passband edge over the gap: " << band.High;
  }
  const TBandResult dip = TTraceStatistics::Notch(notch, 100.0, 3.0);
  if (dip.Found) {
    EXPECT_TRUE(DataAtStimulus(notch, dip.Low)) << dip.Low;
    EXPECT_TRUE(DataAtStimulus(notch, dip.High)) << "notch edge over the gap: " << dip.High;
  }
  TAnalysisSettings s;
  s.Target = -3.0;
  s.Transition = TTraceSearch::Both;
  std::vector<TComplex> targets;
  ASSERT_TRUE(TTraceAnalysis::Run(TTraceAnalysis::AllTargets, peak, s, targets));
  EXPECT_EQ(targets.size(), 1u) << "only the crossing at 135 MHz lies between points with data";
  for (const TComplex& c : targets) EXPECT_TRUE(DataAtStimulus(peak, c.Im)) << "target over the gap: " << c.Im;
}
