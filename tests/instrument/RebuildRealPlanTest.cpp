// The channel's point list with the real synthesizer plans of both models: every point of the
// usual sweeps and of both system-calibration grids can be planned.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "instrument/Device.h"
#include "instrument/SynthesizerTV.h"
#include "instrument/SynthesizerTV30.h"
#include "model/CalGrid.h"
#include "model/Range.h"
#include "model/Services.h"

namespace {

struct RealPlans {
  TSynthesizerTV k12;
  TSynthesizerTV30 k30;
  TDevice device;
  TScopedServices scope;
  explicit RealPlans(int row) : device(row) {
    scope->Device = &device;
    scope->SynthesizerTV = &k12;
    scope->SynthesizerTV30 = &k30;
  }
};

// Sets the fields directly and rebuilds, without the setters' own adjustments.
void Sweep(TRange& r, int mode, double start, double stop, int n) {
  r.SweepMode = mode;
  r.MinFrequency = start;
  r.MaxFrequency = stop;
  r.NPoints = n;
  r.RebuildPoints();
}

TEST(RebuildRealPlan, K30LinearSweepsPlanEveryPoint) {
  RealPlans plans(4);
  TRange range(nullptr);
  // A range starts with 201 points before any sweep is set.
  EXPECT_EQ(range.GetCount(), 201);
  for (int n : {201, 1601, 16001}) {
    Sweep(range, TRange::Lin, 85, 14000, n);
    EXPECT_EQ(range.GetCount(), n);
    EXPECT_TRUE(range.SynthGaps.empty()) << n;
    EXPECT_EQ(range.GetPointFrequency(0), 85);
    EXPECT_EQ(range.GetPointFrequency(n - 1), 14000);
  }
}

TEST(RebuildRealPlan, BothGridsPlanEveryPoint) {
  // Row 3 plans with the K12 synthesizer up to 5400 MHz, row 4 with the K30 up to 14000 MHz.
  for (int row : {3, 4}) {
    RealPlans plans(row);
    TRange range(nullptr);
    const int n = TSystemCalGrid::PointCount(row);
    Sweep(range, TRange::Grid, 85, row == 3 ? 5400 : 14000, n);
    EXPECT_EQ(range.GetCount(), n) << row;
    EXPECT_TRUE(range.SynthGaps.empty()) << row;
    // The interior grid points must match the calibration grid exactly; the two end points are not
    // compared.
    for (int i = 1; i < n - 1; ++i) EXPECT_EQ(range.GetPointFrequency(i), TSystemCalGrid::Frequency(row, i));
  }
}

TEST(RebuildRealPlan, K12LinearAndLogarithmicSweeps) {
  RealPlans plans(3);
  TRange range(nullptr);
  // Under row 3 a new range's top frequency is already 5400 MHz.
  EXPECT_EQ(range.MaxFrequency, 5400);
  Sweep(range, TRange::Log, 85, 5400, 1601);
  EXPECT_EQ(range.GetCount(), 1601);
  EXPECT_TRUE(range.SynthGaps.empty());
}

TEST(RebuildRealPlan, K30SegmentSweep) {
  RealPlans plans(4);
  TRange range(nullptr);
  TSegments table;
  // Ten segments of 1600 points, 1000 MHz wide, starting at 100, 1400, and so on up to 11800 MHz,
  // with 300 MHz between them.
  for (int k = 0; k < 10; ++k) {
    TSegment s;
    s.Start = 100 + k * 1300;
    s.Stop = s.Start + 1000;
    s.Points = 1600;
    table.push_back(s);
  }
  range.SweepMode = TRange::Segm;
  range.Segments = table;
  range.RebuildPoints();
  EXPECT_EQ(range.GetCount(), 16000);
  EXPECT_TRUE(range.SynthGaps.empty());
}

TEST(RebuildRealPlan, K12OffsetSearchPointsAndK30Refusal) {
  {
    RealPlans plans(3);
    TRange range(nullptr);
    // A window of ±0.48 MHz around 1000 MHz, in which K12 builds 33 points and K30 builds none and
    // returns false.
    range.MinFrequency = 1000 - 0.48;
    range.MaxFrequency = 1000 + 0.48;
    EXPECT_TRUE(range.BuildOffsetSearchPoints(1000));
    EXPECT_EQ(range.GetCount(), 33);
  }
  {
    RealPlans plans(4);
    TRange range(nullptr);
    EXPECT_FALSE(range.BuildOffsetSearchPoints(1000));
    EXPECT_EQ(range.GetCount(), 0);
  }
}

TEST(RebuildRealPlan, OffsetModeSourceAtTwiceThePointPlusTen) {
  RealPlans plans(4);
  TRange range(nullptr);
  range.SetStartFrequency(1000);
  range.SetStopFrequency(2000);
  // Multiplier 2 and offset 10 put the source at 2 × 1000 + 10 = 2010 MHz for the first point at
  // 1000 MHz.
  range.SetOffsetMultiplier(0, 2);
  range.SetOffsetValue(0, 10);
  range.SetOffsetModeEnabled(true);
  ASSERT_EQ(range.GetCount(), 201);
  EXPECT_TRUE(range.SynthGaps.empty());
  const TPointSynthSettings& s = range.GetPoint(0)->SynthSettings;
  EXPECT_NEAR(plans.k30.CalcFrequency(s.Signal), 2010, 2.5e-5);
  EXPECT_NEAR(plans.k30.CalcFrequency(s.Heterodyne), 1000.24, 2.5e-5);
}

// The same list as a channel that plans it afresh: every point's stimulus and plans, and the
// gaps.
void ExpectSameList(const TRange& kept, const TRange& fresh, const std::string& what) {
  // Counts are compared first, so points are indexed only when both lists have the same length.
  ASSERT_EQ(kept.GetCount(), fresh.GetCount()) << what;
  EXPECT_EQ(kept.SynthGaps, fresh.SynthGaps) << what;
  for (int i = 0; i < fresh.GetCount(); ++i) {
    const TFPoint& a = *kept.GetPoint(i);
    const TFPoint& b = *fresh.GetPoint(i);
    // Only the first differing point is reported, and the comparison stops there instead of
    // flooding the output.
    if (a.Frequency != b.Frequency || a.Power != b.Power || a.IFBW != b.IFBW || a.SegmentIndex != b.SegmentIndex ||
        !(a.SynthSettings == b.SynthSettings)) {
      ADD_FAILURE() << what << ": point " << i << " differs";
      return;
    }
  }
}

// A rebuild from the inputs of the last planned list takes that list; any synthesizer or
// channel setting that reaches the plans makes it plan again. Each step compares the rebuilt
// channel with one that plans the same settings afresh.
TEST(RebuildRealPlan, KeptPlanMatchesAFreshPlanAfterEverySettingChange) {
  // Per model, a 3001-point linear sweep with a power slope, so the stimulus power varies along
  // the list.
  for (int row : {3, 4}) {
    RealPlans plans(row);
    const double top = row == 3 ? 5400 : 14000;
    TRange range(nullptr);
    range.PowerSlope = 0.5;
    Sweep(range, TRange::Lin, 85, top, 3001);
    struct Step {
      const char* what;
      std::function<void()> change;
    };
    // The cast gives both branches of the conditional one type, since the two synthesizer classes
    // differ.
    TSynthesizerBase& synth = row == 3 ? static_cast<TSynthesizerBase&>(plans.k12) : plans.k30;
    const Step steps[] = {
        {"the same settings again", [] {}},
        {"intermediate frequency", [&] { synth.IntermediateFreq = 0.25; }},
        {"reference frequency", [&] { synth.ReferenceFreq = 40; }},
        {"heterodyne tolerance", [&] { synth.HeterodyneChannel.Tolerance = 1e-6; }},
        {"planning tolerance", [&] { synth.IFAccuracy = 1e-6; }},
        {"device band", [&] { synth.MinFrequency = 100; }},
        {"doubler band", [&] { plans.k30.Freq2x = 4000; }},
        {"tripler band", [&] { plans.k30.Freq3x = 9000; }},
        {"heterodyne at a third", [&] { plans.k12.Heter3x = true; }},
        {"signal at a third", [&] {
           plans.k12.Heter3x = false;
           plans.k12.Signal3x = true;
         }},
        {"offset mode", [&] {
           range.FOMState = true;
           range.FOMMultiplier[0] = 2;
           range.FOMOffset[0] = 10;
         }},
        {"offset adjustment", [&] {
           range.FOMAdjust = true;
           range.FOMAdjValue[0] = 0.5;
         }},
        {"power slope", [&] { range.PowerSlope = 1.5; }},
    };
    // Steps add up: each change stays in force for the later steps, and after each the rebuilt
    // list must equal a fresh one.
    for (const Step& step : steps) {
      step.change();
      range.RebuildPoints();
      TRange fresh(nullptr);
      fresh.CopySettingsFrom(range, true);
      ExpectSameList(range, fresh, std::string(step.what) + ", row " + std::to_string(row));
    }
  }
}

}  // namespace
