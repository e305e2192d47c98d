// The line primitives and the trace layers on the recording canvas: thickness kinds, nested
// rectangles, text boxes, the data trace (zero span, one point, no point), the trace number and
// reference marks, memories, limit and ripple lines with their ticks and fail marks, and the
// pass/fail sign over several traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "tests/display/ChartPlaneSupport.h"
#include "traces/LimitLine.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/MemoryList.h"
#include "traces/MemoryTrace.h"
#include "traces/RippleLine.h"
#include "traces/TraceCodes.h"
#include "common/TestNumbers.h"

namespace {

using chartplane::AddLimitSegment;
using chartplane::ApplySweep;
using chartplane::Call;
using chartplane::ChartRig;
using chartplane::LinesOf;
using chartplane::Op;

// Keeps the recorded polyline calls drawn with the given pen colour. Plain lines are recorded as
// two-point polylines, which lets tests tell them apart from traces.
std::vector<Call> PolylinesOf(const ui::RecordingCanvas& canvas, ui::TColor color) {
  std::vector<Call> out;
  for (const Call& c : canvas.CallsOf(Op::Polyline))
    if (c.pen.Color == color) out.push_back(c);
  return out;
}

TEST(TraceDrawing, ThicknessKindsAreShiftedCopies) {
  struct Case {
    int kind;
    std::set<std::pair<int, int>> offsets;
  };
  // Each kind maps to the set of copy offsets. Kinds 0 and 5 draw nothing, and 1 draws the shape
  // once. 2 draws a 2×2 block. 3 draws the eight pixels around the centre, without the centre. 4
  // draws the twelve border pixels of the 4×4 block from -1 to 2.
  const Case cases[] = {
      {0, {}},
      {1, {{0, 0}}},
      {2, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {3, {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}},
      {4, {{-1, -1}, {0, -1}, {1, -1}, {2, -1}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {-1, 2}, {-1, 1}, {-1, 0}}},
      {5, {}},
  };
  for (const Case& c : cases) {
    ChartRig rig;
    // The canvas is 451×304 with a 12-pixel text height and 7-pixel characters, as the text box
    // test's numbers show.
    ui::RecordingCanvas canvas(451, 304, 12, 7);
    rig.chart->BeginLayers(canvas);
    // A 3-pixel pen is set first so the test can check that the copies use width 1 and that the
    // width is restored afterwards.
    canvas.SetPenWidth(3);
    rig.chart->DrawLine(c.kind, 100, 100, 200, 150);
    rig.chart->Points.assign({ui::Point(10, 10), ui::Point(20, 30), ui::Point(40, 20)});
    rig.chart->DrawPolyline(c.kind, 2);
    rig.chart->DrawArc(c.kind, 0, 0, 50, 50, 0, 25, 0, 25);
    rig.chart->EndLayers();

    std::set<std::pair<int, int>> lines, polylines;
    for (const Call& call : canvas.CallsOf(Op::Polyline)) {
      EXPECT_EQ(call.pen.Width, 1) << "copies are drawn with a 1-pixel pen";
      // Offsets are measured from each shape's start: the line starts at (100, 100) and the
      // polyline at (10, 10). The arc's offset is the left and top of its rectangle.
      if (call.points.size() == 2) lines.insert({call.points[0].x() - 100, call.points[0].y() - 100});
      if (call.points.size() == 3) {
        polylines.insert({call.points[0].x() - 10, call.points[0].y() - 10});
        EXPECT_EQ(call.points[2].x() - call.points[0].x(), 30);
      }
    }
    std::set<std::pair<int, int>> arcs;
    for (const Call& call : canvas.CallsOf(Op::Arc)) arcs.insert({call.rect.Left, call.rect.Top});
    EXPECT_EQ(lines, c.offsets) << "kind " << c.kind;
    EXPECT_EQ(polylines, c.offsets) << "kind " << c.kind;
    EXPECT_EQ(arcs, c.offsets) << "kind " << c.kind;
    // Each offset gives two polyline calls, one for the line and one for the polyline. Arcs are
    // recorded as a separate operation.
    EXPECT_EQ(canvas.CallsOf(Op::Polyline).size(), 2 * c.offsets.size());
    EXPECT_EQ(canvas.GetPen().Width, 3) << "the pen width is put back";
  }
}

TEST(TraceDrawing, RectanglesAreNested) {
  struct Case {
    int kind;
    std::vector<int> insets;
  };
  // Kind 2 draws the rectangle and one inset by 1. Kind 3 adds one outset by 1. Kind 4 also adds
  // one inset by 2. Kinds 0 and 5 draw none.
  const Case cases[] = {{0, {}}, {1, {0}}, {2, {0, 1}}, {3, {-1, 0, 1}}, {4, {-1, 0, 1, 2}}, {5, {}}};
  for (const Case& c : cases) {
    ChartRig rig;
    ui::RecordingCanvas canvas(451, 304, 12, 7);
    rig.chart->BeginLayers(canvas);
    // The brush is made solid so the check can see DrawRect leave it clear.
    canvas.SetBrushStyle(ui::BrushStyle::Solid);
    rig.chart->DrawRect(c.kind, 100, 100, 120, 130);
    EXPECT_EQ(canvas.GetBrush().Style, ui::BrushStyle::Clear) << "left clear";
    rig.chart->EndLayers();
    const auto rects = canvas.CallsOf(Op::Rectangle);
    ASSERT_EQ(rects.size(), c.insets.size()) << c.kind;
    for (size_t i = 0; i < rects.size(); ++i) {
      const int d = c.insets[i];
      EXPECT_EQ(rects[i].rect, ui::Rect(100 + d, 100 + d, 120 - d, 130 - d)) << c.kind;
      EXPECT_EQ(rects[i].brush.Style, ui::BrushStyle::Clear);
    }
  }
}

TEST(TraceDrawing, TextBoxSitsInItsRow) {
  ChartRig rig;
  ui::RecordingCanvas canvas(451, 304, 12, 7);
  rig.chart->BeginLayers(canvas);
  const ui::Rect box = rig.chart->DrawTextBox(40, 50, false, "Log Mag");
  rig.chart->EndLayers();
  // The box is seven characters of 7 pixels wide for "Log Mag", and 13 pixels high, one more than
  // the 12-pixel text.
  EXPECT_EQ(box, ui::Rect(40, 50, 40 + 7 * 7, 50 + 13));
  const auto texts = canvas.CallsOf(Op::Text);
  ASSERT_EQ(texts.size(), 1u);
  // (13 - 12) / 2 is 0; at least one pixel down.
  EXPECT_EQ(texts[0].points[0], ui::Point(40, 51));
}

TEST(TraceDrawing, TraceIsOnePolylineOfItsPoints) {
  ChartRig rig;
  rig.LoadData([](double f) { return Polar(0.5, f / 100); });
  ui::RecordingCanvas& canvas = rig.Paint();
  const auto lines = PolylinesOf(canvas, rig.look.GetMainColor(0));
  ASSERT_FALSE(lines.empty());
  const Call& trace = lines.front();
  // One polyline per point, 201 in all, running from the plot's left edge to its right. Every 25th
  // point matches TracePoint.
  ASSERT_EQ(trace.points.size(), 201u);
  EXPECT_EQ(trace.points.front().x(), rig.chart->PlotRect.Left);
  EXPECT_EQ(trace.points.back().x(), rig.chart->PlotRect.Right);
  for (int j = 0; j < 201; j += 25) EXPECT_EQ(trace.points[static_cast<size_t>(j)], rig.chart->TracePoint(rig.Trace(), j));
}

TEST(TraceDrawing, ZeroSpanSpreadsThePointsEvenly) {
  ChartRig rig;
  // A zero span of 201 points, all at 500.
  ApplySweep(rig, 0, 201, 500, 500);
  // Measured points: the chart draws no line over points without data.
  rig.LoadData([](double) { return TComplex{0.5, 0.0}; });
  ASSERT_EQ(rig.Trace().GetPointStimulus(0), rig.Trace().GetPointStimulus(200));
  ui::RecordingCanvas& canvas = rig.Paint();
  const auto lines = PolylinesOf(canvas, rig.look.GetMainColor(0));
  ASSERT_FALSE(lines.empty());
  const ui::Rect& p = rig.chart->PlotRect;
  ASSERT_EQ(lines.front().points.size(), 201u);
  for (int j : {0, 1, 77, 100, 200}) {
    // The x position ignores the equal stimuli and uses the index: Left + Width·j/200, truncated.
    // So j = 100 lands at Left + Width/2.
    EXPECT_EQ(lines.front().points[static_cast<size_t>(j)].x(), static_cast<int>(p.Width() * j / 200.0 + p.Left)) << j;
  }
}

TEST(TraceDrawing, OnePointIsAHorizontalLineAndNoPointNone) {
  // Format 16 and the circular format 8 must behave the same way.
  for (int format : {16, 8}) {
    ChartRig rig;
    rig.Trace().SetFormat(format);
    rig.LoadData([](double) { return TComplex{0.2, 0.1}; });
    // Trimming SmoothedData to one entry leaves a single point. It is drawn as a level segment
    // across the whole plot at that value's height.
    rig.Trace().SmoothedData.resize(1);
    ui::RecordingCanvas& canvas = rig.Paint();
    const auto lines = PolylinesOf(canvas, rig.look.GetMainColor(0));
    ASSERT_FALSE(lines.empty()) << format;
    const ui::Rect& p = rig.chart->PlotRect;
    const int y0 = rig.chart->ValueToY(rig.Trace(), rig.Trace().GetDisplayValue(0));
    EXPECT_EQ(lines.front().points, (std::vector<ui::Point>{ui::Point(p.Left, y0), ui::Point(p.Right, y0)})) << format;
  }
  ChartRig rig;
  // With no data at all, only two-point marks remain. The number "1" then sits 8 pixels right of
  // the plot, at its top.
  rig.Trace().SmoothedData.clear();
  ui::RecordingCanvas& canvas = rig.Paint();
  for (const Call& c : PolylinesOf(canvas, rig.look.GetMainColor(0))) EXPECT_EQ(c.points.size(), 2u) << "marks only";
  const Call* number = rig.FindText("1");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->points[0], ui::Point(rig.chart->PlotRect.Right + 8, rig.chart->PlotRect.Top));
}

TEST(TraceDrawing, TraceNumberAndReferenceMarks) {
  ChartRig rig;
  rig.LoadData([](double) { return TComplex{0.1, 0.0}; });
  rig.view.list.AddMeasurement(0, 16);
  rig.view.list.SetActive(0);
  rig.LoadData([](double) { return TComplex{0.1, 0.0}; });
  ui::RecordingCanvas& canvas = rig.Paint();
  const ui::Rect& p = rig.chart->PlotRect;
  const int h = rig.chart->LineHeight;
  const TMeasurement& t = rig.Trace(0);
  const int lastY = rig.chart->TracePoint(t, 200).y();

  // Trace 1 is active: its number is inverted.
  const Call* one = rig.FindText("1");
  ASSERT_NE(one, nullptr);
  // The number is 8 pixels right of the plot, centred on the height of the trace's last point (its
  // y minus half a line).
  EXPECT_EQ(one->points[0], ui::Point(p.Right + 8, lastY - h / 2));
  // The active trace's number is inverted: text in the GetUndegroundColor colour on the trace
  // colour. Other traces use the reverse.
  EXPECT_EQ(one->font.Color, rig.look.GetUndegroundColor());
  EXPECT_EQ(one->brush.Color, rig.look.GetMainColor(0));
  const Call* two = rig.FindText("2");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->font.Color, rig.look.GetMainColor(1));
  EXPECT_EQ(two->brush.Color, rig.look.GetUndegroundColor());

  // The reference position counts tenths of the plot height, with integer division, so 5 lands at
  // the middle.
  const int y = p.Top + t.GetRefPosition() * p.Height() / 10;
  const int a = h / 2;
  // Hot areas 5 and 6 are squares half a line high on each side of the plot. The left one ends 2
  // pixels before the plot and the right one starts 1 pixel after it; these are the triangles'
  // tips.
  EXPECT_EQ(t.TitleHotAreas[5].Rect, (TScreenRect{p.Left - 2 - a, y - a, p.Left - 2, y + a}));
  EXPECT_EQ(t.TitleHotAreas[6].Rect, (TScreenRect{p.Right + 1, y - a, p.Right + 1 + a, y + a}));
  int tips = 0;
  for (const Call& c : LinesOf(canvas, rig.look.GetMainColor(0))) {
    if (c.points[0] == ui::Point(p.Left - 2, y) || c.points[1] == ui::Point(p.Left - 2, y)) ++tips;
    if (c.points[0] == ui::Point(p.Right + 1, y) || c.points[1] == ui::Point(p.Right + 1, y)) ++tips;
  }
  EXPECT_EQ(tips, 4) << "two lines of each triangle meet at its tip";
}

TEST(TraceDrawing, CircularTraceNumberFollowsTheTraceIndex) {
  ChartRig rig;
  rig.view.list.AddMeasurement(0, 8);
  rig.Paint();
  const Call* two = rig.FindText("2");
  ASSERT_NE(two, nullptr);
  const int h = rig.chart->LineHeight;
  // In the circular format the number sits in a row chosen by trace index: Top + h·index - h/2, so
  // index 1 lands at Top + h/2.
  EXPECT_EQ(two->points[0].y(), rig.chart->PlotRect.Top + h * 1 - h / 2);
}

// Traces ending at one level stack their numbers beside the plot, the active trace's at its
// level; on a chart too low for them all the ones without room are left out, never drawn over
// another or past the chart's edge.
TEST(TraceDrawing, TraceNumbersMakeWayAndStayInsideTheChart) {
  // 304 pixels is tall enough for all four numbers. 110 pixels is not, so some numbers are left
  // out.
  for (const int height : {304, 110}) {
    ChartRig rig;
    for (int i = 0; i < 3; ++i) rig.view.list.AddMeasurement(0, 0);
    for (int i = 0; i < 4; ++i) {
      rig.view.list.SetActive(i);
      // Every trace gets the same data, so all four end at one level and their numbers must stack.
      rig.LoadData([](double) { return TComplex{0.1, 0.0}; });
    }
    rig.view.list.SetActive(2);
    rig.Paint(451, height);
    const int x = rig.chart->PlotRect.Right + 8;
    std::vector<std::pair<int, std::string>> numbers;
    for (const Call& c : rig.Texts())
      if (c.points[0].x() == x && c.text.size() == 1) numbers.emplace_back(c.points[0].y(), c.text);
    ASSERT_FALSE(numbers.empty()) << height;
    const int level = rig.chart->TracePoint(rig.Trace(2), 200).y() - rig.chart->LineHeight / 2;
    for (const auto& [y, text] : numbers) {
      EXPECT_GE(y, 0) << height << " " << text;
      // 12 is the text height, so each label must fit entirely within 0..height.
      EXPECT_LE(y + 12, height) << height << " " << text;
      if (text == "3") {
        // The active trace, index 2, labelled "3", stays at its own level, clamped into the chart.
        EXPECT_EQ(y, std::clamp(level, 0, height - 12)) << height;
      }
    }
    std::sort(numbers.begin(), numbers.end());
    // Once sorted by y, neighbouring labels are at least one text height apart, so none overlaps
    // another.
    for (size_t i = 1; i < numbers.size(); ++i) EXPECT_GE(numbers[i].first, numbers[i - 1].first + 12) << height;
    if (height == 304) {
      EXPECT_EQ(numbers.size(), 4u);
    }
  }
}

TEST(TraceDrawing, MemoryDrawnOnlyWhenCompatible) {
  ChartRig rig;
  rig.LoadData([](double f) { return Polar(0.3, f / 50); });
  // StoreData copies the trace into memory 0, which is drawn in the faded first aux colour.
  ASSERT_TRUE(rig.Trace().Memories->StoreData());
  const ui::TColor memory = FadeColor(rig.look.GetAuxColor(0), 0);
  {
    ui::RecordingCanvas& canvas = rig.Paint();
    const auto lines = PolylinesOf(canvas, memory);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points.size(), 201u);
  }
  // A memory of another measured parameter is refused.
  rig.Trace().SetMeasMode(tracecodes::AbsA);
  ASSERT_FALSE(rig.Trace().Memories->GetMemory(0)->IsCompatible());
  ui::RecordingCanvas& canvas = rig.Paint();
  EXPECT_TRUE(PolylinesOf(canvas, memory).empty()) << "refused memory not drawn";
}

// The aux-coloured lines of a paint: limit and ripple lines with their ticks.
std::vector<Call> AuxLines(ChartRig& rig) { return LinesOf(*rig.canvas, rig.look.GetAuxColor(0)); }

TEST(TraceDrawing, LimitSegmentsClippedToTheSweep) {
  struct Case {
    const char* name;
    double beg, end;
    bool drawn;
    bool startsAtLeft;
  };
  // The sweep runs from 100 to 1100 MHz. A segment inside is drawn as given, and one overlapping
  // the start is cut at 100, the plot's left edge. A segment wholly outside, or one with equal
  // ends, draws nothing.
  const Case cases[] = {
      {"inside", 300, 700, true, false},
      {"overlapping the start", 0, 600, true, true},
      {"before the sweep", 0, 50, false, false},
      {"after the sweep", 1200, 1500, false, false},
      {"equal ends", 500, 500, false, false},
  };
  for (const Case& c : cases) {
    ChartRig rig;
    rig.LoadData([](double) { return TComplex{0.1, 0.0}; });
    TMeasurement& t = rig.Trace();
    // The limit value lies at mid-scale: the top value minus half the full scale.
    const double v = t.GetTopValue() - t.GetFullScale() / 2;
    AddLimitSegment(*t.LimitLine, c.beg, c.end, v, v, TLimitLine::kLimitUpper);
    t.SetShowLimit(true);
    t.SetLimitTest(true);
    rig.Paint();
    const auto lines = AuxLines(rig);
    if (!c.drawn) {
      EXPECT_TRUE(lines.empty()) << c.name;
      continue;
    }
    ASSERT_FALSE(lines.empty()) << c.name;
    const Call& line = lines.front();
    const int xa = rig.chart->StimulusToX(t, std::max(c.beg, 100.0));
    const int xb = rig.chart->StimulusToX(t, c.end);
    EXPECT_EQ(line.points[0].x(), xa) << c.name;
    EXPECT_EQ(line.points[1].x(), xb) << c.name;
    if (c.startsAtLeft) {
      EXPECT_EQ(xa, rig.chart->PlotRect.Left);
    }
    EXPECT_EQ(line.points[0].y(), rig.chart->ValueToY(t, v)) << c.name;
  }
}

TEST(TraceDrawing, LimitTicksPointToTheFailingSide) {
  for (int type : {TLimitLine::kLimitLower, TLimitLine::kLimitUpper}) {
    ChartRig rig;
    rig.LoadData([](double) { return TComplex{0.1, 0.0}; });
    TMeasurement& t = rig.Trace();
    const double v = t.GetTopValue() - t.GetFullScale() / 2;
    AddLimitSegment(*t.LimitLine, 300, 700, v, v, type);
    t.SetShowLimit(true);
    t.SetLimitTest(true);
    rig.Paint();
    const auto lines = AuxLines(rig);
    ASSERT_GT(lines.size(), 2u);
    // d = CharWidth - 1 is both the tick spacing and the tick length. Lower-limit ticks point down
    // (y + d) and upper-limit ticks point up (y - d).
    const int d = rig.chart->CharWidth - 1;
    const int y = lines.front().points[0].y();
    const int span = lines.front().points[1].x() - lines.front().points[0].x();
    // Ticks fall every d pixels including both ends, so there are span/d + 1 of them; for example,
    // 240 pixels with d = 6 gives 41. The extra line is the limit itself.
    EXPECT_EQ(static_cast<int>(lines.size()) - 1, span / d + 1) << "one tick every " << d << " pixels";
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].points[0].y(), y);
      EXPECT_EQ(lines[i].points[1].y(), type == TLimitLine::kLimitLower ? y + d : y - d) << type;
    }
  }
}

TEST(TraceDrawing, TicksOfASteepLimitStayAlongTheLine) {
  ChartRig rig;
  rig.LoadData([](double) { return TComplex{0.1, 0.0}; });
  TMeasurement& t = rig.Trace();
  // A segment from -1e300 to 1e300 is extremely steep. Every line and tick point must stay within
  // one pixel plus a tick length of the plot.
  AddLimitSegment(*t.LimitLine, 100, 1100, -1e300, 1e300, TLimitLine::kLimitLower);
  t.SetShowLimit(true);
  t.SetLimitTest(true);
  rig.Paint();
  const auto lines = AuxLines(rig);
  ASSERT_GT(lines.size(), 10u);
  const ui::Rect& p = rig.chart->PlotRect;
  const int d = rig.chart->CharWidth - 1;
  for (const Call& c : lines) {
    for (const ui::Point& q : c.points) {
      EXPECT_GE(q.y(), p.Top - 1 - d);
      EXPECT_LE(q.y(), p.Bottom + 1 + d);
    }
  }
}

TEST(TraceDrawing, LimitLeavingThePlotKeepsItsSlope) {
  ChartRig rig;
  rig.LoadData([](double) { return TComplex{0.1, 0.0}; });
  TMeasurement& t = rig.Trace();
  const double top = t.GetTopValue();
  const double fs = t.GetFullScale();
  // From the middle at 100 MHz to a full scale above the top at 1100 MHz.
  AddLimitSegment(*t.LimitLine, 100, 1100, top - fs / 2, top + fs, TLimitLine::kLimitUpper);
  t.SetShowLimit(true);
  t.SetLimitTest(true);
  rig.Paint();
  const auto lines = AuxLines(rig);
  ASSERT_FALSE(lines.empty());
  const ui::Rect& p = rig.chart->PlotRect;
  const Call& line = lines.front();
  // The line is cut where it leaves the plot, ending at Top - 1 instead of running above it.
  EXPECT_EQ(line.points[1].y(), p.Top - 1);
  // The line rises 1.5 plot heights over the plot width; it leaves the top after a third.
  EXPECT_NEAR(line.points[1].x(), p.Left + p.Width() / 3.0, 3);
}

TEST(TraceDrawing, FailMarksWithoutTheLineAndInCircularFormats) {
  for (int format : {16, 8}) {
    ChartRig rig;
    rig.Trace().SetFormat(format);
    rig.LoadData([](double) { return TComplex{0.1, 0.0}; });
    TMeasurement& t = rig.Trace();
    // The limit sits 1 below point 0's value between 300 and 400 MHz, so every point there fails.
    const double v = t.GetDisplayValue(0);
    // An upper limit below the trace from 300 to 400 MHz: a failing run.
    AddLimitSegment(*t.LimitLine, 300, 400, v - 1, v - 1, TLimitLine::kLimitUpper);
    // ShowLimit is on only for the circular format. Neither case draws a limit line, yet both must
    // still draw fail marks.
    t.SetShowLimit(format == 8);
    t.SetLimitTest(true);
    ASSERT_FALSE(t.LimitLine->IsPassed());
    ui::RecordingCanvas& canvas = rig.Paint();
    EXPECT_TRUE(AuxLines(rig).empty()) << "no limit line: " << (format == 8 ? "circular" : "ShowLimit off");
    int marks = 0;
    for (const Call& c : canvas.CallsOf(Op::Rectangle))
      if (c.pen.Color == rig.look.GetLimitColor()) ++marks;
    int failing = 0;
    for (const TLimitFailRun& run : t.LimitLine->GetFailRuns()) failing += run.Last - run.First + 1;
    int ends = 0;
    for (const TLimitFailBound& b : t.LimitLine->GetFailBounds()) ends += (b.BegFailed ? 1 : 0) + (b.EndFailed ? 1 : 0);
    EXPECT_GT(failing, 0);
    // There is one limit-coloured rectangle per failing point plus one per failed segment end, as
    // reported by BegFailed and EndFailed.
    EXPECT_EQ(marks, failing + ends) << format;
  }
}

TEST(TraceDrawing, FailMarkIsASquareAroundThePoint) {
  ChartRig rig;
  // With DataWidth 2, the mark around (100, 80) spans from 2 pixels before the point to 4 pixels
  // past it. Two rectangles are drawn, and only the first's bounds are checked.
  rig.look.DataWidth = 2;
  ui::RecordingCanvas canvas(451, 304, 12, 7);
  rig.chart->BeginLayers(canvas);
  rig.chart->FailMark(100, 80);
  rig.chart->EndLayers();
  const auto rects = canvas.CallsOf(Op::Rectangle);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].rect, ui::Rect(98, 78, 104, 84));
  EXPECT_EQ(rects[0].pen.Color, rig.look.GetLimitColor());
}

TEST(TraceDrawing, TickLoopsEndWithAOnePixelFont) {
  ChartRig rig;
  rig.LoadData([](double) { return TComplex{0.1, 0.0}; });
  TMeasurement& t = rig.Trace();
  const double v = t.GetTopValue() - t.GetFullScale() / 2;
  // A limit that falls 1000 full scales over the sweep, paired with a ripple band, so that both
  // kinds of tick loop run.
  AddLimitSegment(*t.LimitLine, 100, 1100, v, v - 1000 * t.GetFullScale(), TLimitLine::kLimitLower);
  t.SetShowLimit(true);
  t.SetLimitTest(true);
  t.RippleLine->InsertSegment(0);
  t.RippleLine->SetBegArgument(0, 100);
  t.RippleLine->SetEndArgument(0, 1100);
  t.RippleLine->SetRippleType(0, 1);
  t.RippleLine->SetRippleLimit(0, 1);
  t.SetShowRippleLimit(true);
  t.SetRippleTest(true);
  // With a 1×1 font the tick step CharWidth - 1 is zero. The line count must still stay under a
  // bound tied to the plot's width and height.
  ui::RecordingCanvas canvas(451, 304, 1, 1);
  rig.chart->Paint(canvas);
  const ui::Rect& p = rig.chart->PlotRect;
  const size_t bound = static_cast<size_t>(p.Width() + p.Height() + 2);
  EXPECT_LE(LinesOf(canvas, rig.look.GetAuxColor(0)).size(), 2 + 3 * bound);
}

TEST(TraceDrawing, RippleBandWithTicksAwayFromIt) {
  ChartRig rig;
  rig.LoadData([](double f) { return TComplex{0.1 + 0.01 * std::sin(f / 40), 0.0}; });
  TMeasurement& t = rig.Trace();
  TRippleLine& line = *t.RippleLine;
  line.InsertSegment(0);
  line.SetBegArgument(0, 300);
  line.SetEndArgument(0, 700);
  line.SetRippleType(0, 1);
  // A ripple limit of 4 gives a band of the segment mean ±2.
  line.SetRippleLimit(0, 4);
  t.SetShowRippleLimit(true);
  t.SetRippleTest(true);
  rig.Paint();
  const auto lines = AuxLines(rig);
  ASSERT_GE(lines.size(), 4u);
  const int xa = rig.chart->StimulusToX(t, 300);
  const int xb = rig.chart->StimulusToX(t, 700);
  const int yu = rig.chart->ValueToY(t, line.GetMean(0) + 2);
  const int yl = rig.chart->ValueToY(t, line.GetMean(0) - 2);
  EXPECT_EQ(lines[0].points, (std::vector<ui::Point>{ui::Point(xa, yu), ui::Point(xb, yu)}));
  EXPECT_EQ(lines[1].points, (std::vector<ui::Point>{ui::Point(xa, yl), ui::Point(xb, yl)}));
  const int d = rig.chart->CharWidth - 1;
  // Ticks start at xa and point away from the band: up from the upper line, down from the lower
  // one. There are two per step, plus the two band lines.
  EXPECT_EQ(lines[2].points, (std::vector<ui::Point>{ui::Point(xa, yu), ui::Point(xa, yu - d)}));
  EXPECT_EQ(lines[3].points, (std::vector<ui::Point>{ui::Point(xa, yl), ui::Point(xa, yl + d)}));
  EXPECT_EQ(lines.size(), 2 + 2 * static_cast<size_t>((xb - xa) / d + 1));
}

TEST(TraceDrawing, SignFailsWhenAnyTestedTraceFails) {
  struct Case {
    const char* name;
    bool failingSign;  // sign switch of the failing trace
    bool passingSign;  // sign switch of the passing trace
    const char* text;  // "" for no sign
  };
  // "Fail" appears when a trace with its switch on exists and any tested trace fails; the failing
  // trace's own switch is not required. "Pass" never appears here.
  const Case cases[] = {
      {"both switches", true, true, "Fail"},
      {"only the passing trace's switch", false, true, "Fail"},
      {"no switch", false, false, ""},
  };
  for (const Case& c : cases) {
    ChartRig rig;
    rig.view.list.AddMeasurement(0, 16);
    rig.view.list.SetActive(0);
    rig.LoadData([](double) { return TComplex{0.1, 0.0}; });
    TMeasurement& failing = rig.Trace(0);
    TMeasurement& passing = rig.Trace(1);
    // Both traces show the same data. The failing limit is 1 below point 0's value, and the
    // passing limit is 1 above it.
    const double v = failing.GetDisplayValue(0);
    AddLimitSegment(*failing.LimitLine, 100, 1100, v - 1, v - 1, TLimitLine::kLimitUpper);
    failing.SetLimitTest(true);
    failing.SetShowFailSign(c.failingSign);
    AddLimitSegment(*passing.LimitLine, 100, 1100, v + 1, v + 1, TLimitLine::kLimitUpper);
    passing.SetLimitTest(true);
    passing.SetShowFailSign(c.passingSign);
    rig.Paint();
    const Call* fail = rig.FindText("Fail");
    const Call* pass = rig.FindText("Pass");
    EXPECT_EQ(pass, nullptr) << c.name;
    if (std::string(c.text).empty()) {
      EXPECT_EQ(fail, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(fail, nullptr) << c.name;
    EXPECT_EQ(fail->font.Size, 4 * rig.look.GetFontSize());
    EXPECT_EQ(fail->font.Color, rig.look.GetLimitColor());
    const ui::Rect& p = rig.chart->PlotRect;
    // The sign's font is four times the look's size. It is placed to centre a 4×7 by 12 pixel box
    // in the plot, using the recording canvas's text metrics.
    EXPECT_EQ(fail->points[0], ui::Point((p.Left + p.Right - 4 * 7) / 2, (p.Top + p.Bottom - 12) / 2));
  }
}

// ---- Values that are no number -------------------------------------------------------------

// A trace at -20 dB whose point 100 of 201 (600 MHz) holds the given S11.
void LoadWithOneBadPoint(ChartRig& rig, const TComplex& bad) {
  // An S11 of 0.1 everywhere, then point 100 is replaced. Recalculate carries the replaced value
  // into the trace's display data.
  rig.LoadData([](double) { return TComplex{0.1, 0.0}; });
  rig.view.range->SetPointData(0, 100, bad);
  rig.Trace().Recalculate();
}

TEST(ChartNonFiniteGap, TheLineBreaksAtTheBadPointInEveryFormat) {
  struct Case {
    const char* name;
    int format;
    TComplex bad;
    int dataWidth;
  };
  // Formats 0 (rectangular), 8 (Smith) and 13 (polar), drawn 1, 2 or 3 pixels thick.
  const Case cases[] = {
      {"NaN, rectangular", 0, {kNaN, kNaN}, 1},
      {"NaN real part, rectangular, thick line", 0, {kNaN, 0.0}, 3},
      {"NaN, Smith", 8, {kNaN, 0.0}, 1},
      {"NaN imaginary part, polar", 13, {0.1, kNaN}, 2},
  };
  for (const Case& c : cases) {
    ChartRig rig;
    rig.look.DataWidth = c.dataWidth;
    rig.Trace().SetFormat(c.format);
    LoadWithOneBadPoint(rig, c.bad);
    ASSERT_EQ(rig.Trace().GetPointCount(), 201) << c.name;
    ASSERT_FALSE(rig.chart->HasPointValue(rig.Trace(), 100)) << c.name;
    ASSERT_TRUE(rig.chart->HasPointValue(rig.Trace(), 99)) << c.name;
    ui::RecordingCanvas& canvas = rig.Paint();
    const ui::Point before = rig.chart->TracePoint(rig.Trace(), 99);
    const ui::Point after = rig.chart->TracePoint(rig.Trace(), 101);
    // Every copy of the line is two polylines: points 0..99 and 101..200, nothing in between.
    std::vector<Call> runs;
    for (const Call& line : PolylinesOf(canvas, rig.look.GetMainColor(0)))
      if (line.points.size() > 2) runs.push_back(line);
    // Widths 2 and 3 use 4 and 8 shifted copies, matching thickness kinds 2 and 3 in the first
    // test.
    const size_t copies = c.dataWidth == 1 ? 1 : (c.dataWidth == 2 ? 4 : 8);
    ASSERT_EQ(runs.size(), 2 * copies) << c.name;
    // The copies of the run before the gap come first.
    for (size_t i = 0; i < runs.size(); ++i) {
      // Each run holds 100 points, either 0–99 or 101–200. The bad point joins neither run.
      ASSERT_EQ(runs[i].points.size(), 100u) << c.name;
      const bool first = i < copies;
      const ui::Point shift = runs[i].points.front() - rig.chart->TracePoint(rig.Trace(), first ? 0 : 101);
      // The shift is the copy's offset from the true trace, which stays within a few pixels.
      EXPECT_LE(std::abs(shift.x()) + std::abs(shift.y()), 4) << c.name;
      if (first) {
        EXPECT_EQ(runs[i].points.back() - shift, before) << c.name;
      } else {
        EXPECT_EQ(runs[i].points.front() - shift, after) << c.name;
      }
    }
  }
}

// An infinite value has a direction: it stays on the line, at the edge it lies beyond, as every
// value off the scale does.
TEST(ChartNonFiniteGap, AnInfiniteValueStaysOnTheLineAtThePlotsEdge) {
  ChartRig rig;
  LoadWithOneBadPoint(rig, TComplex{kInf, 0.0});
  // A +∞ value keeps the line whole as one 201-point polyline. Point 100 is drawn at Top - 1.
  ASSERT_EQ(rig.Trace().GetDisplayValue(100), kInf);
  ui::RecordingCanvas& canvas = rig.Paint();
  std::vector<Call> lines;
  for (const Call& line : PolylinesOf(canvas, rig.look.GetMainColor(0)))
    if (line.points.size() > 2) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].points.size(), 201u);
  EXPECT_EQ(lines[0].points[100].y(), rig.chart->PlotRect.Top - 1);
}

TEST(ChartNonFiniteGap, NoPixelOfTheTraceOrItsMemoryAboveTheNeighbours) {
  ChartRig rig;
  rig.look.DataWidth = 2;
  LoadWithOneBadPoint(rig, TComplex{kNaN, kNaN});
  // The memory holds the same bad point.
  ASSERT_TRUE(rig.Trace().Memories->StoreData());
  chartplane::Picture picture(rig, "chart_non_finite_gap");
  const ui::Rect& p = rig.chart->PlotRect;
  const int level = rig.chart->TracePoint(rig.Trace(), 99).y();
  ASSERT_GT(level, p.Top + 20) << "the neighbours lie well below the top";
  const ui::TColor trace = rig.look.GetMainColor(0);
  const ui::TColor memory = FadeColor(rig.look.GetAuxColor(0), 0);
  // The line itself is there on both sides of the gap.
  EXPECT_TRUE(picture.Near(rig.chart->TracePoint(rig.Trace(), 50).x(), level, trace));
  EXPECT_TRUE(picture.Near(rig.chart->TracePoint(rig.Trace(), 150).x(), level, trace));
  // Above the neighbours' level, from one pixel above the plot: nothing of either colour.
  const ui::Rect above(p.Left, p.Top - 1, p.Right, level - 1);
  EXPECT_EQ(picture.Count(above, trace), 0);
  EXPECT_EQ(picture.Count(above, memory), 0);
}

TEST(ChartNonFiniteGap, ABadPointGetsNoFailMarkButTheTestStillFails) {
  ChartRig rig;
  LoadWithOneBadPoint(rig, TComplex{kNaN, kNaN});
  TMeasurement& t = rig.Trace();
  const double v = t.GetDisplayValue(0);
  // An upper limit that every point with a value keeps.
  AddLimitSegment(*t.LimitLine, 300, 900, v + 10, v + 10, TLimitLine::kLimitUpper);
  t.SetLimitTest(true);
  t.SetShowFailSign(true);
  ASSERT_FALSE(t.LimitLine->IsPassed()) << "a point without a value fails the test";
  ui::RecordingCanvas& canvas = rig.Paint();
  for (const Call& c : canvas.CallsOf(Op::Rectangle))
    EXPECT_NE(c.pen.Color, rig.look.GetLimitColor()) << "a mark at " << c.rect.Left << "," << c.rect.Top;
  // No rectangle in the limit colour marks the NaN point, yet the test still fails, and the
  // switched-on sign reads "Fail".
  EXPECT_NE(rig.FindText("Fail"), nullptr);
}

}  // namespace
