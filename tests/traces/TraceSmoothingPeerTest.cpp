// Smoothing of a trace with points that hold no data, against numpy (tests/peer/smoothing.py
// wrote the golden file with the points it used). The zero points come from Data - Mem and from
// a pass aborted after a sweep that equalled the memory; every path that smooths is walked: the
// full recalculation, the sweep's point path and the memory trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/GoldenLines.h"
#include "model/Range.h"
#include "traces/FakeTraceHost.h"
#include "traces/MemoryList.h"
#include "traces/MemoryTrace.h"
#include "traces/Smoother.h"

namespace {

using tracetest::FakeTraceHost;

struct TSmoothingGolden {
  std::vector<TComplex> Memory;
  std::vector<TComplex> Data;
  int Passed = -1;
  // (trace, format, aperture) -> the smoothed value of every point
  std::map<std::tuple<std::string, int, double>, std::vector<double>> Smoothed;
};

const TSmoothingGolden& SmoothingGolden() {
  static const TSmoothingGolden golden = [] {
    TSmoothingGolden g;
    for (const TGoldenLine& line : ReadGoldenLines("smoothing.txt")) {
      const std::vector<double>& numbers = line.Numbers;
      if (line.Kind == "point" && numbers.size() == 5) {
        g.Memory.push_back({numbers[1], numbers[2]});
        g.Data.push_back({numbers[3], numbers[4]});
      } else if (line.Kind == "passed" && numbers.size() == 1) {
        g.Passed = static_cast<int>(numbers[0]);
      } else if ((line.Kind == "datamem" || line.Kind == "aborted") && numbers.size() > 2) {
        g.Smoothed[{line.Kind, static_cast<int>(numbers[0]), numbers[1]}] =
            std::vector<double>(numbers.begin() + 2, numbers.end());
      }
    }
    return g;
  }();
  return golden;
}

// Point i as the S11 reading and as receiver A's level.
void SetPoint(TRange& range, int i, const TComplex& v) {
  range.SetPointData(0, i, v);
  range.SetPointRawLevel(0, i, v);
}

void FillPoints(TRange& range, const std::vector<TComplex>& values) {
  for (int i = 0; i < range.GetCount(); ++i) SetPoint(range, i, values[static_cast<size_t>(i)]);
}

// A trace of host in format: Log Mag on an "Abs A" trace of its own, the others on the S11 trace.
TMeasurement& TraceIn(FakeTraceHost& host, int format) {
  if (format == 0) {
    host.list.AddMeasurement(2, 0);
    return host.Trace(1);
  }
  host.Trace().SetFormat(format);
  return host.Trace();
}

// Points 0..last of got against numpy. The running sums of long windows keep about 13 digits of
// the largest value in the window.
void ExpectSmoothedAsPeer(const std::vector<TComplex>& got, const std::vector<double>& want, int last, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  const double scale = std::max(1.0, std::fabs(*std::max_element(want.begin(), want.end(), [](double a, double b) {
                                       return std::fabs(a) < std::fabs(b);
                                     })));
  for (int i = 0; i <= last; ++i) {
    const size_t p = static_cast<size_t>(i);
    ASSERT_NEAR(got[p].Re, want[p], 1e-12 * scale) << what << " point " << i;
    ASSERT_EQ(got[p].Im, 0.0) << what << " point " << i;
  }
}

// The trace of host with the memory of the channel's current points, Data - Mem, format and
// smoothing on.
TMeasurement& SubtractingTrace(FakeTraceHost& host, int format, double aperture) {
  TMeasurement& t = TraceIn(host, format);
  EXPECT_EQ(t.TraceFormat, format);
  EXPECT_TRUE(t.Memories->StoreData());
  t.SetDataMath(2);
  EXPECT_EQ(t.DataMath, 2);
  t.SetSmoothing(true);
  t.SetSmoothingAperture(aperture);
  return t;
}

}  // namespace

// Zero points stay out of every smoothing window, in the dB formats (where they read a floor)
// and the linear ones (SWR reads 1), whatever the window; a point of 0 dB that holds data stays
// in. Each trace is compared point by point with numpy.
TEST(TraceSmoothingPeer, ZeroPointStaysOutOfSmoothing) {
  const TSmoothingGolden& g = SmoothingGolden();
  ASSERT_EQ(g.Memory.size(), 201u);
  ASSERT_GT(g.Passed, 0);
  std::vector<TComplex> difference(g.Data.size());
  for (size_t i = 0; i < g.Data.size(); ++i) difference[i] = g.Data[i] - g.Memory[i];
  for (int format : {0, 16, 17, 7, 4}) {
    for (double aperture : {0.5, 2.0, 5.0, 20.0}) {
      const std::string what = "format " + std::to_string(format) + " aperture " + std::to_string(aperture);
      SCOPED_TRACE(what);
      const std::vector<double>& datamem = g.Smoothed.at({"datamem", format, aperture});
      const std::vector<double>& aborted = g.Smoothed.at({"aborted", format, aperture});
      const int last = static_cast<int>(g.Data.size()) - 1;
      {
        FakeTraceHost host(201, 100.0, 1100.0);
        FillPoints(*host.range, g.Memory);
        TMeasurement& t = SubtractingTrace(host, format, aperture);
        FillPoints(*host.range, g.Data);
        t.Recalculate();
        ExpectSmoothedAsPeer(t.SmoothedData, datamem, last, "Data - Mem");
      }
      {
        // A sweep that equalled the memory, then a pass that stops after point Passed.
        FakeTraceHost host(201, 100.0, 1100.0);
        FillPoints(*host.range, g.Memory);
        TMeasurement& t = SubtractingTrace(host, format, aperture);
        t.Recalculate();
        for (int k = 0; k <= g.Passed; ++k) {
          SetPoint(*host.range, k, g.Data[static_cast<size_t>(k)]);
          host.range->LastPointIndex = k;
          t.ProcessSweepPoint();
        }
        const int w = TSmoother::HalfWidth(201, aperture);
        ExpectSmoothedAsPeer(t.SmoothedData, aborted, g.Passed - w, "aborted pass, point path");
        t.Recalculate();
        ExpectSmoothedAsPeer(t.SmoothedData, aborted, last, "aborted pass, recalculated");
      }
      {
        // A memory whose own points are those of Data - Mem.
        FakeTraceHost host(201, 100.0, 1100.0);
        FillPoints(*host.range, difference);
        TMeasurement& t = TraceIn(host, format);
        ASSERT_TRUE(t.Memories->StoreData());
        t.SetSmoothing(true);
        t.SetSmoothingAperture(aperture);
        ExpectSmoothedAsPeer(t.Memories->GetActiveMemory()->SmoothedData, datamem, last, "memory");
      }
    }
  }
}
