// The pixel mappings, the grid step, the rectangular grid's division and stimulus lines, the
// response labels, and the circle clipping of the circular grids on the recording canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "base/NumberFormat.h"
#include "tests/display/ChartPlaneSupport.h"
#include "traces/Format.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "common/TestNumbers.h"
#include "SourceTree.h"

namespace {

using chartplane::ApplySweep;
using chartplane::Call;
using chartplane::ChartRig;
using chartplane::IsHorizontal;
using chartplane::IsVertical;
using chartplane::LinesOf;
using chartplane::Op;

// Every expected step is 1, 2 or 5 times a power of ten and gives from 5 to 10 steps over the
// span: 1000 over 100 is 10, 2500 over 500 is 5, 1.5 over 0.2 is 7.5. A reversed span gets the
// same step as the forward one, and a zero, NaN or infinite span gets 0.
TEST(ChartAxes, GridStep) {
  struct Case {
    double f1, f0, step;
  };
  const Case cases[] = {
      {1100, 100, 100}, {2600, 100, 500}, {5, 5, 0},     {100, 1100, 100}, {1.5, 0, 0.2},
      {3, 0, 0.5},      {7, 0, 1},        {0.01, 0, 0.001}, {kNaN, 0, 0},    {kInf, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(TDrawingPlane::GridStep(c.f1, c.f0), c.step, 1e-12) << c.f1 << " " << c.f0;
  }
}

// The result is the smallest multiple of the step at or above the value, so negatives round toward
// zero: -0.7 with step 0.5 becomes -0.5, and a value already on a multiple (200) is kept.
TEST(ChartAxes, RoundUpToMultiple) {
  EXPECT_DOUBLE_EQ(TDrawingPlane::RoundUpToMultiple(100, 150), 200);
  EXPECT_DOUBLE_EQ(TDrawingPlane::RoundUpToMultiple(100, 200), 200);
  EXPECT_DOUBLE_EQ(TDrawingPlane::RoundUpToMultiple(0.5, -0.7), -0.5);
}

// The limit 1 << 30 is 1073741824; NaN gives 0, and anything beyond the limit either way gives
// plus or minus the limit.
TEST(ChartAxes, TruncSatCutsTowardZeroAndSaturates) {
  EXPECT_EQ(TDrawingPlane::TruncSat(2.9), 2);
  EXPECT_EQ(TDrawingPlane::TruncSat(-2.9), -2);
  EXPECT_EQ(TDrawingPlane::TruncSat(kNaN), 0);
  EXPECT_EQ(TDrawingPlane::TruncSat(kInf), 1 << 30);
  EXPECT_EQ(TDrawingPlane::TruncSat(-kInf), -(1 << 30));
  EXPECT_EQ(TDrawingPlane::TruncSat(1e300), 1 << 30);
}

// The default rig sweeps linearly from 100 to 1100, so 600 lies halfway and maps to Left plus half
// the width, rounded; stimuli below or above the span, and NaN, land on the edges.
TEST(ChartAxes, StimulusToXLinearAndLog) {
  ChartRig rig;
  rig.Paint();
  const TDrawingPlane& chart = *rig.chart;
  const ui::Rect& p = chart.PlotRect;
  const TMeasurement& t = rig.Trace();
  const int w = p.Width();
  EXPECT_EQ(chart.StimulusToX(t, 50), p.Left);
  EXPECT_EQ(chart.StimulusToX(t, 100), p.Left);
  EXPECT_EQ(chart.StimulusToX(t, 1100), p.Right);
  EXPECT_EQ(chart.StimulusToX(t, 5000), p.Right);
  EXPECT_EQ(chart.StimulusToX(t, 600), p.Left + static_cast<int>(500.0 * w / 1000 + 0.5));
  EXPECT_EQ(chart.StimulusToX(t, kNaN), p.Left);

  // With sweep type 1 the mapping is x = Left + log10(f / 150) * w / log10(4000 / 150), rounded to
  // the nearest pixel; 1000 lands about 0.824 / 1.426, or 58%, of the way across.
  ApplySweep(rig, 1, 201, 150, 4000);
  rig.Paint();
  const double b = w / std::log10(4000.0 / 150.0);
  EXPECT_EQ(chart.StimulusToX(t, 150), p.Left);
  EXPECT_EQ(chart.StimulusToX(t, 1000), p.Left + static_cast<int>(std::log10(1000.0 / 150.0) * b + 0.5));
  EXPECT_EQ(chart.StimulusToX(t, 4001), p.Right);
}

// With start and stop both 500 there is no span to divide: a stimulus at or below the start maps
// to the left edge and any above it to the right edge.
TEST(ChartAxes, ZeroSpanMapsToTheEdges) {
  ChartRig rig;
  ApplySweep(rig, 0, 201, 500, 500);
  rig.Paint();
  const TDrawingPlane& chart = *rig.chart;
  EXPECT_EQ(chart.StimulusToX(rig.Trace(), 400), chart.PlotRect.Left);
  EXPECT_EQ(chart.StimulusToX(rig.Trace(), 500), chart.PlotRect.Left);
  EXPECT_EQ(chart.StimulusToX(rig.Trace(), 500.5), chart.PlotRect.Right);
}

// The grid calls (arcs and grid-coloured lines) of a paint.
std::vector<std::string> GridCalls(ChartRig& rig) {
  std::vector<std::string> out;
  for (const Call& c : rig.canvas->Calls()) {
    // Arcs are kept whatever their colour, but polylines only in the grid colour, so trace lines
    // stay out of the comparison.
    if (c.op == Op::Arc) {
      out.push_back("arc " + std::to_string(c.rect.Left) + " " + std::to_string(c.rect.Top) + " " +
                    std::to_string(c.rect.Right) + " " + std::to_string(c.startDeg) + " " + std::to_string(c.spanDeg));
    } else if (c.op == Op::Polyline && c.pen.Color == rig.look.GetGridColor()) {
      std::string line = "line";
      for (const ui::Point& p : c.points) line += " " + std::to_string(p.x()) + "," + std::to_string(p.y());
      out.push_back(line);
    }
  }
  return out;
}

// For each of formats 8, 12 and 13 the grid painted with ScaleDiv 0.0001 is the reference; a zero,
// negative, NaN or infinite ScaleDiv must paint exactly the same arcs and lines.
TEST(ChartAxes, CircularGridsTakeTheSmallestFullScaleForZeroOrNoNumber) {
  for (int format : {8, 12, 13}) {
    ChartRig smallest;
    smallest.Trace().SetFormat(format);
    smallest.Trace().GetFormat()->ScaleDiv = 0.0001;  // full scale 0.001 over 10 divisions
    smallest.Paint();
    const std::vector<std::string> want = GridCalls(smallest);
    ASSERT_FALSE(want.empty());
    for (double div : {0.0, -1.0, kNaN, kInf}) {
      ChartRig rig;
      rig.Trace().SetFormat(format);
      rig.Trace().GetFormat()->ScaleDiv = div;
      rig.Paint();
      EXPECT_EQ(GridCalls(rig), want) << "format " << format << " scale " << div;
    }
  }
}

// The circles of tests/peer/golden/smithgrid.txt (numpy), each found among the arcs of a unit
// Smith chart within a pixel and a half of centre and radius.
TEST(ChartAxes, SmithCirclesMatchThePeer) {
  std::ifstream in(std::string(TERVAN_SOURCE_DIR) + "/tests/peer/golden/smithgrid.txt");
  ASSERT_TRUE(in.good()) << "tests/peer/golden/smithgrid.txt is missing";
  struct Circle {
    std::string kind;
    double value, re, im, radius;
  };
  std::vector<Circle> circles;
  std::string line;
  // Each data line holds a kind, a value, the centre's real and imaginary parts and the radius,
  // all in unit-chart coordinates.
  while (std::getline(in, line)) {
    // Blank lines and lines starting with # are skipped.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Circle c;
    words >> c.kind >> c.value >> c.re >> c.im >> c.radius;
    circles.push_back(c);
  }
  ASSERT_EQ(circles.size(), 15u);

  ChartRig rig;
  rig.Trace().SetFormat(8);
  // Full scale 1 makes the plot circle the unit circle, so pixel offsets divided by r compare
  // directly with the file's values.
  rig.Trace().SetFullScale(1.0);
  ui::RecordingCanvas& canvas = rig.Paint();
  const chartplane::Circle plot(rig.chart->PlotRect);
  const double r = plot.r;
  // A pixel and a half, expressed in units of the plot radius.
  const double tolerance = 1.5 / r;
  const auto arcs = canvas.CallsOf(Op::Arc);
  for (const Circle& c : circles) {
    bool found = false;
    for (const Call& a : arcs) {
      // Arc rectangles are one pixel wider than the diameter, as in the clipping test where a
      // radius-10 circle at 200 gets Left 190 and Right 211, so (21 - 1) / 2 gives the radius back
      // and Left + radius the centre.
      const double radius = (a.rect.Width() - 1) / 2.0;
      const double re = (a.rect.Left + radius - plot.cx) / r;
      // Screen y grows downward, so the imaginary part is the negated offset from the plot centre.
      const double im = -(a.rect.Top + radius - plot.cy) / r;
      if (std::fabs(re - c.re) <= tolerance && std::fabs(im - c.im) <= tolerance &&
          std::fabs(radius / r - c.radius) <= tolerance)
        found = true;
    }
    EXPECT_TRUE(found) << c.kind << " " << c.value;
  }
}

TEST(ChartAxes, ValueToYClampsOnePixelOutsideThePlot) {
  ChartRig rig;
  rig.Paint();
  const TDrawingPlane& chart = *rig.chart;
  const TMeasurement& t = rig.Trace();
  const ui::Rect& p = chart.PlotRect;
  // Values far beyond the plot land one pixel outside it, above for high values and below for low
  // ones.
  EXPECT_EQ(chart.ValueToY(t, 1e9), p.Top - 1);
  EXPECT_EQ(chart.ValueToY(t, -1e9), p.Bottom + 1);
  // The top value sits on the top edge (plus a quarter of the line width).
  EXPECT_EQ(chart.ValueToY(t, t.GetTopValue()), p.Top + chart.DataWidth / 4);
  // The scale is (Height - DataWidth) / FullScale pixels per unit, so half a full scale below the
  // top lands half that usable height below Top, rounded.
  const double mid = t.GetTopValue() - t.GetFullScale() / 2;
  EXPECT_EQ(chart.ValueToY(t, mid),
            p.Top + static_cast<int>((t.GetTopValue() - mid) * ((p.Height() - chart.DataWidth) / t.GetFullScale()) + 0.5));
  // The unclamped mapping keeps going past the top: one full scale above the top value lands a
  // whole usable height above Top.
  EXPECT_EQ(chart.ValueToYUnclamped(t, t.GetTopValue() + t.GetFullScale()),
            p.Top + static_cast<int>(-(p.Height() - chart.DataWidth) + 0.5) + chart.DataWidth / 4);
}

// The x positions of the grid's vertical lines inside the plot.
std::set<int> StimulusLines(ChartRig& rig) {
  std::set<int> xs;
  // Only vertical lines running from the plot's bottom to its top count as stimulus lines, which
  // leaves out other vertical grid-coloured lines.
  for (const Call& c : LinesOf(*rig.canvas, rig.look.GetGridColor()))
    if (IsVertical(c) && c.points[0].y() == rig.chart->PlotRect.Bottom && c.points[1].y() == rig.chart->PlotRect.Top)
      xs.insert(c.points[0].x());
  return xs;
}

TEST(ChartAxes, LinearSweepGetsLinesAtInnerMultiplesOfTheStep) {
  ChartRig rig;
  rig.Paint();
  const ui::Rect& p = rig.chart->PlotRect;
  std::set<int> want;
  // Span 1000 gives step 100, so lines stand at 200 through 1000, while the edges at 100 and 1100
  // get none.
  for (int f = 200; f <= 1000; f += 100) want.insert(p.Left + static_cast<int>((f - 100) * p.Width() / 1000.0 + 0.5));
  EXPECT_EQ(StimulusLines(rig), want);
}

TEST(ChartAxes, LogSweepGetsLinesAtEveryDigitOfEachDecade) {
  ChartRig rig;
  ApplySweep(rig, 1, 201, 150, 4000);
  rig.Paint();
  const ui::Rect& p = rig.chart->PlotRect;
  const double b = p.Width() / std::log10(4000.0 / 150.0);
  std::set<int> want;
  // Each digit multiple inside the span gets a line: 200 to 900, then 1000, 2000 and 3000; 150 and
  // 4000 are the edges and get none.
  for (double f : {200, 300, 400, 500, 600, 700, 800, 900, 1000, 2000, 3000})
    want.insert(p.Left + static_cast<int>(std::log10(f / 150.0) * b + 0.5));
  EXPECT_EQ(StimulusLines(rig), want);
}

TEST(ChartAxes, DivisionLinesAndResponseLabels) {
  ChartRig rig;
  rig.Paint();
  const ui::Rect& p = rig.chart->PlotRect;
  std::vector<int> rows;
  for (const Call& c : LinesOf(*rig.canvas, rig.look.GetGridColor()))
    if (IsHorizontal(c) && c.points[0].x() == p.Left && c.points[1].x() == p.Right) rows.push_back(c.points[0].y());
  std::vector<int> want;
  // Nine inner rows at i * Height / 10 + Top with integer division; the plot's top and bottom
  // edges are not among them.
  for (int i = 1; i < 10; ++i) want.push_back(i * p.Height() / 10 + p.Top);
  EXPECT_EQ(rows, want);

  std::vector<Call> labels;
  for (const Call& c : rig.Texts())
    if (c.points[0].x() == p.Left + 1) labels.push_back(c);
  // Eleven labels, one per division boundary from the top value down to ten divisions below it;
  // the first sits at Top + 1 and the last at Bottom - 13.
  ASSERT_EQ(labels.size(), 11u);
  const TMeasurement& t = rig.Trace();
  EXPECT_EQ(labels.front().points[0].y(), p.Top + 1);
  EXPECT_EQ(labels.back().points[0].y(), p.Bottom - 13);
  EXPECT_EQ(labels.front().text, FormatFloat("###0.0##", t.GetTopValue()));
  EXPECT_EQ(labels.back().text, FormatFloat("###0.0##", t.GetTopValue() - 10 * t.GetScaleDiv()));
  EXPECT_EQ(labels.front().brush.Style, ui::BrushStyle::Solid);
  int widest = 0;
  // Each label is taken as 7 pixels per character, and the label column is the widest of them plus
  // one.
  for (const Call& c : labels) widest = std::max(widest, 7 * static_cast<int>(c.text.size()));
  EXPECT_EQ(rig.chart->ScaleLabelWidth, widest + 1);
}

TEST(ChartAxes, GridFollowsTheFirstRectangularTrace) {
  ChartRig rig;
  rig.Trace().SetFormat(8);                // trace 1: Smith
  rig.view.list.AddMeasurement(0, 16);     // trace 2: rectangular, active
  rig.view.list.AddMeasurement(0, 16);     // trace 3: rectangular
  // The Smith trace comes first and two rectangular traces follow; nine rows across the plot mean
  // their grid is painted once, not once per trace.
  rig.Paint();
  int rows = 0;
  const ui::Rect& p = rig.chart->PlotRect;
  for (const Call& c : LinesOf(*rig.canvas, rig.look.GetGridColor()))
    if (IsHorizontal(c) && c.points[0].x() == p.Left && c.points[1].x() == p.Right) ++rows;
  EXPECT_EQ(rows, 9) << "the rectangular grid is drawn once";
}

TEST(ChartAxes, ZeroSpanAndLogFromZeroGetNoStimulusLines) {
  {
    ChartRig rig;
    ApplySweep(rig, 0, 201, 500, 500);
    rig.Paint();
    EXPECT_TRUE(StimulusLines(rig).empty());
  }
  {
    ChartRig rig;
    ApplySweep(rig, 1, 201, 150, 4000);
    // A channel whose first point lies at 0 MHz (no model knows one, a hostile file might).
    rig.view.range->GetPoint(0)->Frequency = 0.0;
    rig.Paint();
    // A log sweep starting at 0 has no log10 of its start, so no stimulus lines are drawn.
    EXPECT_TRUE(StimulusLines(rig).empty());
  }
}

TEST(ChartAxes, ClippedCircleInsideTheSquareIsAWholeCircle) {
  ChartRig rig;
  ui::RecordingCanvas canvas(451, 304, 12, 7);
  rig.chart->BeginLayers(canvas);
  // The arguments are the circle's centre and radius, then the clip circle's centre and radius;
  // fully inside gives one 360 degree arc in the rectangle 190..211 by 140..161, right and bottom
  // one past the diameter.
  rig.chart->DrawClippedCircle(200, 150, 10, 200, 150, 100);
  rig.chart->DrawClippedCircle(200, 150, 100, 200, 150, 100);  // the plot circle itself: nothing
  rig.chart->DrawClippedCircle(500, 150, 10, 200, 150, 100);   // outside: nothing
  rig.chart->EndLayers();
  const auto arcs = canvas.CallsOf(Op::Arc);
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_EQ(arcs[0].rect, ui::Rect(190, 140, 211, 161));
  EXPECT_DOUBLE_EQ(arcs[0].spanDeg, 360);
}

TEST(ChartAxes, ClippedCircleCrossingTheClipDrawsTheInnerArc) {
  ChartRig rig;
  ui::RecordingCanvas canvas(451, 304, 12, 7);
  rig.chart->BeginLayers(canvas);
  // The +j1 reactance circle of a unit Smith chart: centre (cx + R, cy - R), radius R.
  rig.chart->DrawClippedCircle(300, 50, 100, 200, 150, 100);
  rig.chart->EndLayers();
  const auto arcs = canvas.CallsOf(Op::Arc);
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_EQ(arcs[0].rect, ui::Rect(200, -50, 401, 151));
  // A quarter from the left (180 degrees) counter-clockwise to the bottom (270 degrees).
  EXPECT_NEAR(arcs[0].startDeg, 180, 1);
  EXPECT_NEAR(arcs[0].spanDeg, 90, 1);
}

TEST(ChartAxes, HugeClippedCircleBecomesItsChord) {
  ChartRig rig;
  ui::RecordingCanvas canvas(451, 304, 12, 7);
  rig.chart->BeginLayers(canvas);
  // Radius 39990 about x = 40200 reaches x = 210, inside the clip circle; a circle this large is
  // drawn as one near-vertical line close to that edge instead of an arc.
  rig.chart->DrawClippedCircle(200 + 40000, 150, 40000 - 10, 200, 150, 100);
  rig.chart->EndLayers();
  EXPECT_TRUE(canvas.CallsOf(Op::Arc).empty());
  const auto lines = canvas.CallsOf(Op::Polyline);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].points[0].x(), 211, 2);
  EXPECT_NEAR(lines[0].points[1].x(), 211, 2);
}

TEST(ChartAxes, ClippedLineKeepsThePartInsideTheCircle) {
  struct Case {
    int x1, y1, x2, y2;
    bool drawn;
    int ya, yb;
  };
  // The line x = 200 passes through the clip centre (200, 150), so it crosses the circle at y = 50
  // and 250; x = 350 is 150 from the centre, beyond the radius 100.
  const Case cases[] = {
      {200, 100, 200, 200, true, 100, 200},  // both inside
      {200, 0, 200, 300, true, 50, 250},     // through: cut at both crossings
      {200, 150, 200, 300, true, 150, 250},  // from inside out
      {200, 0, 200, 40, false, 0, 0},        // outside, short of the circle
      {350, 0, 350, 300, false, 0, 0},       // misses the circle
  };
  for (const Case& c : cases) {
    ChartRig rig;
    ui::RecordingCanvas canvas(451, 304, 12, 7);
    rig.chart->BeginLayers(canvas);
    rig.chart->DrawClippedLine(c.x1, c.y1, c.x2, c.y2, 200, 150, 100);
    rig.chart->EndLayers();
    const auto lines = canvas.CallsOf(Op::Polyline);
    ASSERT_EQ(lines.size(), c.drawn ? 1u : 0u) << c.y1 << ".." << c.y2;
    if (!c.drawn) continue;
    const int lo = std::min(lines[0].points[0].y(), lines[0].points[1].y());
    const int hi = std::max(lines[0].points[0].y(), lines[0].points[1].y());
    EXPECT_EQ(lo, c.ya);
    EXPECT_EQ(hi, c.yb);
  }
}

}  // namespace
