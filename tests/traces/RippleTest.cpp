// The ripple line: its test over a table of traces, the limit's range, the results kept current
// after every change of the segments, the state keys and the ".rlm" file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/EAbort.h"
#include "base/MemIniFile.h"
#include "platform/AtomicFile.h"
#include "traces/LineFileFuzz.h"
#include "traces/LineTableKit.h"
#include "traces/LineTraceFake.h"
#include "traces/RippleLine.h"
#include "common/TestNumbers.h"

using linetest::FakeLineTrace;
using linetest::Folder;

namespace {

// One segment's settings as the tests give them: the range ends in stimulus units, the ripple
// limit and the type. The oracle below tests only segments of type 1.
struct Seg {
  double beg;
  double end;
  double limit;
  int type;
};

// Each range is appended through linetest::AppendRange, and the limit and type go to the index it
// returns, in the order of segs.
void AddSegments(TRippleLine& line, const std::vector<Seg>& segs) {
  for (const Seg& s : segs) {
    const int i = linetest::AppendRange(line, s.beg, s.end);
    line.SetRippleLimit(i, s.limit);
    line.SetRippleType(i, s.type);
  }
}

}  // namespace

// 201 points from 100 to 300 MHz (point k at 100 + k MHz), at -20 unless a case changes it.
TEST(RippleTest, EdgeCases) {
  // trace edits the flat fake trace before the line is built. failed lists the expected failed
  // point indices in order, with one entry for each tested segment that fails. bounds lists the
  // begin and end failure flags, all expected on segment 0.
  struct Case {
    const char* name;
    std::function<void(FakeLineTrace&)> trace;
    std::vector<Seg> segments;
    std::vector<int> failed;
    std::vector<std::pair<bool, bool>> bounds;  // of segment 0
  };
  // Worked numbers with limit 1 (0.5 either side): 201 points plus the two end samples make 203
  // samples. A point at -19.4 lifts the mean to about -19.997, so it deviates by 0.597 and point
  // 100 fails; at -19.6 it deviates by about 0.398 and passes. For the deviating end, segment
  // 100..150 holds 53 samples with mean about -20.19. Point 0 at -25 misses the 2 dB half limit,
  // and so does the begin sample read there.
  const std::vector<Case> cases = {
      {"a flat trace passes", [](FakeLineTrace&) {}, {{100, 300, 1, 1}}, {}, {}},
      {"one point 0.6 dB above the mean fails", [](FakeLineTrace& t) { t.SetValues(200, 200, -19.4); },
       {{100, 300, 1, 1}}, {100}, {}},
      {"one point 0.4 dB above the mean passes", [](FakeLineTrace& t) { t.SetValues(200, 200, -19.6); },
       {{100, 300, 1, 1}}, {}, {}},
      {"an untested segment finds nothing", [](FakeLineTrace& t) { t.SetValues(200, 200, 0); },
       {{100, 300, 1, 0}, {100, 300, 1, 2}}, {}, {}},
      {"a missing value fails", [](FakeLineTrace& t) { t.SetValues(150, 150, kNaN); }, {{100, 300, 1, 1}},
       {50}, {}},
      {"a deviating end fails its bound", [](FakeLineTrace& t) { t.SetValues(100, 100, -25); },
       {{100, 150, 4, 1}}, {0}, {{true, false}}},
      {"a point in two tested segments fails twice", [](FakeLineTrace& t) { t.SetValues(150, 150, -10); },
       {{140, 160, 1, 1}, {100, 200, 1, 1}}, {50, 50}, {}},
  };
  // A fresh trace and line for every case, so no edit or result carries into the next case.
  for (const Case& c : cases) {
    FakeLineTrace trace(201, 100, 300, -20);
    c.trace(trace);
    TRippleLine line(nullptr);
    line.SetTraceLink(&trace);
    AddSegments(line, c.segments);
    // Test runs explicitly after the segments are set, before any result is read.
    line.Test();
    EXPECT_EQ(line.GetFailedPoints(), c.failed) << c.name;
    std::vector<std::pair<bool, bool>> bounds;
    for (const TLimitFailBound& b : line.GetFailBounds()) {
      EXPECT_EQ(b.Segment, 0) << c.name;
      bounds.push_back({b.BegFailed, b.EndFailed});
    }
    EXPECT_EQ(bounds, c.bounds) << c.name;
    // The line passes only when neither a point nor a bound failed.
    EXPECT_EQ(line.IsPassed(), c.failed.empty() && c.bounds.empty()) << c.name;
  }
}

TEST(RippleTest, MeanCountsBothEndsOnceMore) {
  // Points 0..4 at 0, 1, 2, 3, 4; the range 1..3 has the samples v(1), v(3) and the points 1, 2,
  // 3: mean (1 + 3 + 1 + 2 + 3) / 5 = 2.
  FakeLineTrace trace(5, 0, 4, 0);
  trace.y = {0, 1, 2, 3, 4};
  TRippleLine line(nullptr);
  line.SetTraceLink(&trace);
  AddSegments(line, {{1, 3, 10, 1}});
  EXPECT_DOUBLE_EQ(line.GetMean(0), 2);
  EXPECT_DOUBLE_EQ(line.GetMin(0), 1);
  EXPECT_DOUBLE_EQ(line.GetMax(0), 3);
  // Ends between points take interpolated values.
  line.SetBegArgument(0, 0.5);
  // The begin at 0.5 interpolates halfway between points 0 and 1. Point 0 drops out of the range,
  // so the new end sample is the lowest value.
  EXPECT_DOUBLE_EQ(line.GetMin(0), 0.5);
  EXPECT_DOUBLE_EQ(line.GetMean(0), (0.5 + 3 + 1 + 2 + 3) / 5);
}

// The limit is clamped to the span from 0 up to the trace's maxValue minus minValue, here 10001 -
// 1 = 10000.
TEST(RippleTest, LimitRunsFromZeroToTheWholeScale) {
  FakeLineTrace trace(11, 100, 200, 1.5);
  trace.minValue = 1;  // an SWR scale
  trace.maxValue = 10001;
  TRippleLine line(nullptr);
  line.SetTraceLink(&trace);
  // On an empty line, index 0 creates the first segment.
  line.InsertSegment(0);
  line.SetRippleLimit(0, 0.5);  // a ripple below 1 is a sound SWR ripple
  EXPECT_EQ(line.GetRippleLimit(0), 0.5);
  line.SetRippleLimit(0, 20000);
  EXPECT_EQ(line.GetRippleLimit(0), 10000);
  trace.minValue = -1000;
  trace.maxValue = 1000;
  line.SetRippleLimit(0, -3);  // never negative on a dB scale
  EXPECT_EQ(line.GetRippleLimit(0), 0);
  // A NaN limit falls to 0 like a negative one.
  line.SetRippleLimit(0, kNaN);
  EXPECT_EQ(line.GetRippleLimit(0), 0);
}

// Runs once with the trace's ripple off and once with it on. Point 200 at -10 makes any tested
// segment over it fail.
TEST(RippleTest, SettersAndResultsFollowTheSegments) {
  for (bool on : {false, true}) {
    FakeLineTrace trace(201, 100, 300, -20);
    trace.SetValues(200, 200, -10);
    trace.rippleOn = on;
    TRippleLine line(nullptr);
    line.SetTraceLink(&trace);
    // On an empty line the index 5 still yields segment 0, which starts at the first point.
    line.InsertSegment(5);
    EXPECT_EQ(line.GetBegArgument(0), 100);  // the first point
    line.SetEndArgument(0, 300);
    line.SetRippleLimit(0, 1);
    line.SetRippleType(0, 1);
    ASSERT_FALSE(line.IsPassed());
    line.SetBegArgument(0, 350);  // moves the end along
    EXPECT_EQ(line.GetEndArgument(0), 350);
    line.SetEndArgument(0, 300);
    EXPECT_EQ(line.GetBegArgument(0), 300);
    line.SetBegArgument(0, 100);
    ASSERT_FALSE(line.IsPassed());
    // The copy lands at index 1 with begin 100 and type 0, and the tested original stays at index
    // 0.
    line.InsertSegment(0);  // a copy, not tested
    EXPECT_EQ(line.GetBegArgument(1), 100);
    EXPECT_EQ(line.GetRippleType(1), 0);
    // After this edit the expected result follows trace.rippleOn. With it on, the tested segment
    // keeps the line failed; with it off, the line reads as passed.
    EXPECT_EQ(line.IsPassed(), !on) << on;
    TMemIniFile ini;
    line.SaveToIni(ini, "S");
    // Deleting index 0 removes the only tested segment, leaving the untested copy, so the line
    // passes in both runs.
    line.DeleteSegment(0);
    EXPECT_TRUE(line.IsPassed()) << on;
    // Making the copy tested is overridden by the load, which restores the two saved segments.
    line.SetRippleType(0, 1);
    line.LoadFromIni(ini, "S");
    EXPECT_EQ(line.IsPassed(), !on) << on;
    line.Clear();
    EXPECT_EQ(line.GetSegmentCount(), 0);
    EXPECT_TRUE(line.IsPassed());
    // Every notification the fake trace recorded must name this line as sender.
    for (TFObject* sender : trace.senders) EXPECT_EQ(sender, &line);
  }
}

TEST(RippleTest, StateKeysRoundTrip) {
  FakeLineTrace trace(11, 100, 200, 0);
  TRippleLine line(nullptr);
  line.SetTraceLink(&trace);
  AddSegments(line, {{110.5, 120.25, 0.75, 1}, {130, 140, 2, 0}});
  TMemIniFile ini;
  line.SaveToIni(ini, "T");
  std::vector<std::string> keys;
  ini.ReadSection("T", keys);
  // Keys come in a fixed order: the count first, then four keys for each segment with its index
  // appended.
  EXPECT_EQ(keys, (std::vector<std::string>{"RippleSegmentCount", "RippleBegArgument0", "RippleEndArgument0",
                                            "RippleLimit0", "RippleType0", "RippleBegArgument1",
                                            "RippleEndArgument1", "RippleLimit1", "RippleType1"}));
  // A second line loads the section, and fractional ends and limits come back exactly.
  TRippleLine copy(nullptr);
  copy.SetTraceLink(&trace);
  copy.LoadFromIni(ini, "T");
  ASSERT_EQ(copy.GetSegmentCount(), 2);
  EXPECT_EQ(copy.GetBegArgument(0), 110.5);
  EXPECT_EQ(copy.GetEndArgument(0), 120.25);
  EXPECT_EQ(copy.GetRippleLimit(0), 0.75);
  EXPECT_EQ(copy.GetRippleType(1), 0);
}

TEST(RippleTestFile, FailSignSurvivesTheFile) {
  FakeLineTrace trace(201, 100, 300, -20);
  TRippleLine line(nullptr);
  line.SetTraceLink(&trace);
  AddSegments(line, {{120, 180, 1, 1}});
  const std::string path = Folder() + "ripple.rlm";
  // The flags read back below as Test false, Show true and ShowFailSign true.
  line.SaveFile(path, {false, true, true});
  TMemIniFile ini;
  std::string bytes;
  ASSERT_TRUE(platform::AtomicFile::read(path, bytes));
  ini.LoadFromBytes(bytes);
  // The file starts with the UTF-16 little-endian byte order mark FF FE.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(ini.ReadString("RippleLineData", "ShowRippleFailSign", ""), "1");
  EXPECT_EQ(ini.ReadString("RippleLineData", "RippleSegmentCount", ""), "1");

  TRippleLine copy(nullptr);
  copy.SetTraceLink(&trace);
  const TLineFileFlags flags = copy.LoadFile(path);
  EXPECT_FALSE(flags.Test);
  EXPECT_TRUE(flags.Show);
  EXPECT_TRUE(flags.ShowFailSign);
  ASSERT_EQ(copy.GetSegmentCount(), 1);
  EXPECT_EQ(copy.GetEndArgument(0), 180);
  // A file that cannot be read throws EAbort, and the segment already loaded stays in place.
  EXPECT_THROW(copy.LoadFile(Folder() + "absent.rlm"), EAbort);
  EXPECT_EQ(copy.GetSegmentCount(), 1);
}

TEST(RippleTestFile, HostileFiles) {
  FakeLineTrace trace(201, 100, 300, -20);
  TRippleLine source(nullptr);
  source.SetTraceLink(&trace);
  AddSegments(source, {{120, 180, 1, 1}, {200, 250, 3, 1}});
  const std::string path = Folder() + "hostile.rlm";
  source.SaveFile(path, {true, true, true});
  std::string good;
  ASSERT_TRUE(platform::AtomicFile::read(path, good));
  std::vector<std::string> inputs;
  linetest::AddPrefixes(inputs, good, 5);
  // An absurd count together with a negative infinite limit, which the loader must clamp.
  inputs.push_back("[RippleLineData]\r\nRippleSegmentCount=99999999\r\nRippleType0=1\r\nRippleLimit0=-inf\r\n");
  inputs.push_back("\xFF\xFE" + std::string(100001, 'A'));
  uint32_t s = 777;
  for (int n = 0; n < 64; ++n) {
    // Half of the random inputs start with a valid section header and count, so parsing reaches
    // segment keys before the noise.
    const std::string head = n % 2 ? "" : "[RippleLineData]\r\nRippleSegmentCount=4\r\nRippleType2=1\r\n";
    // The length of the random tail comes from s and stays below 2000.
    inputs.push_back(head + linetest::RandomBytes(s, (s >> 7) % 2000));
  }
  // Whatever the input, the loaded line must hold at most kMaxSegments segments, each with a
  // finite limit.
  linetest::LoadEach<TRippleLine>(inputs, path, trace, [](const TRippleLine& line) {
    EXPECT_LE(line.GetSegmentCount(), TRippleLine::kMaxSegments);
    for (int i = 0; i < line.GetSegmentCount(); ++i) EXPECT_TRUE(std::isfinite(line.GetRippleLimit(i)));
  });
}

namespace {

// The ripple test as first written, every point visited for every segment: the oracle.
struct OldRipple {
  std::vector<double> mean, min, max;
  std::vector<int> failed;
  std::vector<std::tuple<int, bool, bool>> bounds;
};

OldRipple WalkEveryPoint(const TRippleLine& line, const ILineTrace& t) {
  // A value or mean that is not finite always counts as a deviation; otherwise only a distance
  // strictly above the half limit fails.
  auto deviates = [](double v, double mean, double half) {
    if (!std::isfinite(v) || !std::isfinite(mean)) return true;
    return std::fabs(v - mean) > half;
  };
  OldRipple out;
  const int n = t.PointCount();
  const double first = t.PointStimulus(0);
  const double last = t.PointStimulus(n - 1);
  // Results are pushed only for type 1 segments, so out.mean, out.min and out.max run over tested
  // segments in order.
  for (int i = 0; i < line.GetSegmentCount(); ++i) {
    if (line.GetRippleType(i) != 1) continue;
    const double beg = line.GetBegArgument(i);
    const double end = line.GetEndArgument(i);
    // A segment with no point under it tests nothing, its ends included.
    bool under = false;
    for (int k = 0; k < n && !under; ++k) under = beg <= t.PointStimulus(k) && t.PointStimulus(k) <= end;
    if (!under) {
      out.mean.push_back(kNaN);
      out.min.push_back(kNaN);
      out.max.push_back(kNaN);
      continue;
    }
    // Both ends read interpolated values, even when they fall between points.
    const double vBeg = t.ValueAtStimulus(beg);
    const double vEnd = t.ValueAtStimulus(end);
    double sum = 0.0;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    int counted = 0;
    auto take = [&](double v) {
      if (!std::isfinite(v)) return;
      sum += v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      ++counted;
    };
    // An end beyond the trace reads nothing.
    if (first <= beg && beg <= last) take(vBeg);
    if (first <= end && end <= last) take(vEnd);
    for (int k = 0; k < n; ++k) {
      const double x = t.PointStimulus(k);
      if (x < beg || x > end) continue;
      take(t.DisplayValue(k));
    }
    // With no finite sample the mean is NaN. Then every point under the segment and every end
    // inside the trace fails.
    const double mean = counted > 0 ? sum / counted : kNaN;
    out.mean.push_back(mean);
    out.min.push_back(counted > 0 ? lo : kNaN);
    out.max.push_back(counted > 0 ? hi : kNaN);
    // The limit is a peak-to-peak width, so half of it is allowed on either side of the mean.
    const double half = line.GetRippleLimit(i) * 0.5;
    for (int k = 0; k < n; ++k) {
      const double x = t.PointStimulus(k);
      if (x < beg || x > end) continue;
      if (deviates(t.DisplayValue(k), mean, half)) out.failed.push_back(k);
    }
    // An end outside the trace can never fail its bound.
    const bool begFailed = first <= beg && beg <= last && deviates(vBeg, mean, half);
    const bool endFailed = first <= end && end <= last && deviates(vEnd, mean, half);
    // A bound entry is made only when at least one end failed.
    if (begFailed || endFailed) out.bounds.emplace_back(i, begFailed, endFailed);
  }
  return out;
}

// NaN-aware equality of two results of one computation.
bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

// Random traces (rising with repeats, and some that fall) against random ripple lines.
TEST(RippleTest, LimitTestLinearSameResultsAsTheWalkOverEveryPoint) {
  // A fixed seed keeps every round reproducible.
  std::mt19937 rng(1813);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  size_t failuresSeen = 0;
  for (int round = 0; round < 400; ++round) {
    // Every fifth round passes true (the falling traces), and about one value in 25 is NaN.
    FakeLineTrace trace =
        linetest::RandomTrace(rng, round % 5 == 4, [&] { return rng() % 25 == 0 ? kNaN : uniform(-3, 3); });
    TMemIniFile ini;
    // Between 0 and 29 segments go through the ini file, so the loader's clamping applies before
    // both computations.
    const int segments = static_cast<int>(rng() % 30);
    ini.WriteInteger("R", "RippleSegmentCount", segments);
    linetest::WriteRandomRanges(rng, ini, "R", "Ripple", segments, trace, [&](const std::string& k) {
      ini.WriteFloat("R", "RippleLimit" + k, uniform(0, 6));
      // Types 0 to 2, so some segments are skipped by both the line and the oracle.
      ini.WriteInteger("R", "RippleType" + k, static_cast<int>(rng() % 3));
    });
    TRippleLine line(nullptr);
    line.SetTraceLink(&trace);
    line.LoadFromIni(ini, "R");
    line.Test();
    // The oracle reads the loaded line, so it sees the same clamped ends and limits.
    const OldRipple want = WalkEveryPoint(line, trace);
    size_t tested = 0;
    for (int i = 0; i < line.GetSegmentCount(); ++i) {
      if (line.GetRippleType(i) != 1) continue;
      ASSERT_TRUE(Same(line.GetMean(i), want.mean[tested])) << "round " << round << " segment " << i;
      ASSERT_TRUE(Same(line.GetMin(i), want.min[tested])) << "round " << round << " segment " << i;
      ASSERT_TRUE(Same(line.GetMax(i), want.max[tested])) << "round " << round << " segment " << i;
      // tested walks the oracle's vectors, which hold tested segments only, in step with i.
      ++tested;
    }
    ASSERT_EQ(line.GetFailedPoints(), want.failed) << "round " << round;
    std::vector<std::tuple<int, bool, bool>> bounds;
    for (const TLimitFailBound& b : line.GetFailBounds()) bounds.emplace_back(b.Segment, b.BegFailed, b.EndFailed);
    ASSERT_EQ(bounds, want.bounds) << "round " << round;
    failuresSeen += want.failed.size();
  }
  // Over 1000 failed points across the rounds ensures the comparison is not made mostly over empty
  // lists.
  EXPECT_GT(failuresSeen, 1000u);
}
