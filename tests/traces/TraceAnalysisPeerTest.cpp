// Statistics and flatness against numpy (tests/peer/analysis.py wrote the golden file, with
// the 401-point trace it used).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/GoldenLines.h"
#include "traces/SampledTrace.h"
#include "traces/TraceStatistics.h"

namespace {

// Columns of the golden file, by position: Stimuli and Values are the trace points; Whole is mean,
// deviation and peak-to-peak; each Ranges row is start, stop, mean, deviation, peak-to-peak; each
// Flats row is start, stop, gain, slope, positive and negative deviation.
struct TGolden {
  std::vector<double> Stimuli;
  std::vector<double> Values;
  std::vector<double> Whole;
  std::vector<std::vector<double>> Ranges;
  std::vector<std::vector<double>> Flats;
};

const TGolden& Golden() {
  // Parsed once into a function-local static, so both tests share one read of the file.
  static const TGolden golden = [] {
    TGolden g;
    for (const TGoldenLine& line : ReadGoldenLines("analysis.txt")) {
      const std::vector<double>& numbers = line.Numbers;
      // A trace line with any other count of numbers is dropped, and the 401-point assertion below
      // then fails; numbers[0] is not used.
      if (line.Kind == "trace" && numbers.size() == 3) {
        g.Stimuli.push_back(numbers[1]);
        g.Values.push_back(numbers[2]);
      } else if (line.Kind == "whole") {
        // A later whole line replaces an earlier one.
        g.Whole = numbers;
      } else if (line.Kind == "range") {
        g.Ranges.push_back(numbers);
      } else if (line.Kind == "flat") {
        g.Flats.push_back(numbers);
      }
    }
    return g;
  }();
  return golden;
}

}  // namespace

TEST(TraceAnalysisPeer, StatisticsMatchNumpy) {
  const TGolden& g = Golden();
  // Checks the golden file before any comparison, so a short file fails here rather than as a
  // mismatch.
  ASSERT_EQ(g.Values.size(), 401u);
  const TSampledTrace t(g.Stimuli, g.Values);
  TStatisticsResult r;
  ASSERT_TRUE(TTraceStatistics::WholeTrace(t, r));
  ASSERT_EQ(g.Whole.size(), 3u);
  EXPECT_NEAR(r.Mean, g.Whole[0], 1e-12);
  EXPECT_NEAR(r.Deviation, g.Whole[1], 1e-12);
  EXPECT_NEAR(r.PeakToPeak(), g.Whole[2], 1e-12);
  ASSERT_EQ(g.Ranges.size(), 10u);
  for (const auto& c : g.Ranges) {
    ASSERT_EQ(c.size(), 5u);
    // c[0] and c[1] are the range's limits, passed as given.
    ASSERT_TRUE(TTraceStatistics::Range(t, c[0], c[1], r));
    EXPECT_NEAR(r.Mean, c[2], 1e-12) << c[0] << ".." << c[1];
    EXPECT_NEAR(r.Deviation, c[3], 1e-12) << c[0] << ".." << c[1];
    EXPECT_NEAR(r.PeakToPeak(), c[4], 1e-12) << c[0] << ".." << c[1];
  }
}

TEST(TraceAnalysisPeer, FlatnessMatchesNumpy) {
  const TGolden& g = Golden();
  const TSampledTrace t(g.Stimuli, g.Values);
  ASSERT_EQ(g.Flats.size(), 10u);
  for (const auto& c : g.Flats) {
    ASSERT_EQ(c.size(), 6u);
    TFlatnessResult r;
    // Each flatness row must be accepted before its four results are compared.
    ASSERT_TRUE(TTraceStatistics::Flatness(t, c[0], c[1], r));
    EXPECT_NEAR(r.Gain, c[2], 1e-12) << c[0] << ".." << c[1];
    EXPECT_NEAR(r.Slope, c[3], 1e-12) << c[0] << ".." << c[1];
    EXPECT_NEAR(r.PosDeviation, c[4], 1e-12) << c[0] << ".." << c[1];
    EXPECT_NEAR(r.NegDeviation, c[5], 1e-12) << c[0] << ".." << c[1];
  }
}
