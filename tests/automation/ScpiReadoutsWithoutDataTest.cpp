// A readout shows a value only where one was measured. After a pass stopped part way (made as
// the program makes it: a range change, then the sweep aborted), every readout over the points
// past its front is walked in the window (the chart painted into a picture, the texts of the
// marker table as painted) and over SCPI (the reply as before, with -230 queued beside it):
// the data line and the memory line, a marker between the front and the next point, past the
// front, right on a never-measured point, Group Delay at the first pair without data, statistics,
// the bandwidth readout, the analysis function, marker to reference level, the limit and the
// ripple report. A marker on a measured point reads a number and queues nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "ScpiSenseRig.h"
#include "base/Colors.h"
#include "display/DrawingPlane.h"
#include "display/ViewProperties.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "ui/ImageCanvas.h"
#include "ui/RecordingCanvas.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace sensetest;

namespace {

class ScpiReadoutsWithoutData : public ProgramRig {};

const std::string kStale = "-230,\"Data corrupt or stale\"";
const std::vector<std::string> kNoErrors;

TRangeView& View() { return *MainFrm->GetView(0); }
TMeasurement& Trace() { return *View().GetTraces()->GetActive(); }
TDrawingPlane& Chart() { return *View().DrawingPlane; }

std::string Hz(double hz) { return FloatToText(hz); }
std::string PointHz(int i) { return Hz(Ch(0).GetPointFrequency(i) * 1e6); }

// Pixels of a colour in the plot's columns from x on (the rows just outside the plot included,
// where a value below or above the scale is drawn), on the chart as last painted into image.
int PixelsFrom(const ui::ImageCanvas& image, int x, ui::TColor color) {
  const ui::Rect& plot = Chart().PlotRect;
  int n = 0;
  for (int y = plot.Top - 2; y <= plot.Bottom + 2; ++y)
    for (int xx = std::max(x, plot.Left); xx < plot.Right; ++xx)
      if (image.Pixel(xx, y) == color) ++n;
  return n;
}

int PixelsBefore(const ui::ImageCanvas& image, int x, ui::TColor color) {
  const ui::Rect& plot = Chart().PlotRect;
  int n = 0;
  for (int y = plot.Top - 2; y <= plot.Bottom + 2; ++y)
    for (int xx = plot.Left + 1; xx < std::min(x, plot.Right); ++xx)
      if (image.Pixel(xx, y) == color) ++n;
  return n;
}

// The points of the polylines of a colour the chart painted into canvas inside the plot from
// column x on: a line drawn there, even where another line covers it in the picture.
int PolylinePointsFrom(const ui::RecordingCanvas& canvas, int x, ui::TColor color) {
  const ui::Rect& plot = Chart().PlotRect;
  int n = 0;
  for (const ui::RecordingCanvas::Call& call : canvas.CallsOf(ui::RecordingCanvas::Op::Polyline)) {
    if (call.pen.Color != color) continue;
    for (const ui::Point& p : call.points)
      if (p.x() >= x && p.x() < plot.Right && p.x() > plot.Left) ++n;
  }
  return n;
}

// The texts the chart paints, the marker table's among them.
std::vector<std::string> PaintedTexts() {
  ui::RecordingCanvas canvas(900, 600);
  Chart().Paint(canvas);
  std::vector<std::string> texts;
  for (const ui::RecordingCanvas::Call& call : canvas.CallsOf(ui::RecordingCanvas::Op::Text)) texts.push_back(call.text);
  return texts;
}

bool Painted(const std::vector<std::string>& texts, const std::string& ending) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
    return t.size() >= ending.size() && t.compare(t.size() - ending.size(), ending.size(), ending) == 0;
  });
}

}  // namespace

TEST_F(ScpiReadoutsWithoutData, ReadoutsShowNoValueWithoutData) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 1601;:SENS1:BAND:RES 1000;:CALC1:SEL:FORM MLOG;*CLS"));
    ASSERT_TRUE(AwaitSweepState(TScanner::STOP));
    ASSERT_TRUE(c.Command(":SENS1:FREQ:STAR 1.3e8"));
    ASSERT_TRUE(ui::EventLoop::WaitUntil(
        [] { return Engine().GetState() == TScanner::MEAS && Ch(0).LastPointIndex >= 200; }, 20000));
    ASSERT_TRUE(c.Command("ABOR"));
    ASSERT_TRUE(AwaitSweepState(TScanner::STOP));
    // A memory of the stopped pass: its points past the front were never measured either.
    ASSERT_TRUE(c.Command(":CALC1:SEL:MATH:MEM"));
    c.QueuedErrors();

    TMeasurement& t = Trace();
    const int n = t.GetPointCount();
    ASSERT_EQ(n, 1601);
    int u = 0;  // the first point the pass did not reach
    while (u < n && t.PointHoldsData(u)) ++u;
    ASSERT_GT(u, 50);
    ASSERT_LT(u, n - 200);
    for (int i = u; i < n; ++i) ASSERT_FALSE(t.PointHoldsData(i)) << i;

    const ui::TColor line = ViewProperties->GetMainColor(t.TraceIndex);
    const ui::TColor memory = FadeColor(ViewProperties->GetAuxColor(t.TraceIndex), 0);
    // The chart, with no marker on it: lines up to the front, none past it.
    auto expectNoLinePast = [&](int lastWithData, const char* what) {
      SCOPED_TRACE(what);
      ui::ImageCanvas image(900, 600);
      Chart().Paint(image);
      image.Flush();
      const int front = Chart().TracePoint(t, lastWithData).x();
      const int past = front + Chart().DataWidth + 3;
      EXPECT_GT(PixelsBefore(image, front, line), 0);
      EXPECT_EQ(PixelsFrom(image, past, line), 0) << "the data line past the front";
      ui::RecordingCanvas drawn(900, 600);
      Chart().Paint(drawn);
      EXPECT_EQ(PolylinePointsFrom(drawn, past, line), 0) << "the data line past the front";
      EXPECT_GT(PolylinePointsFrom(drawn, Chart().PlotRect.Left, memory), 0) << "the memory line";
      EXPECT_EQ(PolylinePointsFrom(drawn, past, memory), 0) << "the memory line past the front";
    };
    // A scale that holds the placeholders' level (-200 dB) inside the plot.
    ASSERT_TRUE(c.Command(":DISP:WIND1:TRAC1:Y:SCAL:PDIV 30;:DISP:WIND1:TRAC1:Y:SCAL:RLEV -100"));
    expectNoLinePast(u - 1, "Log Mag");

    // Marker readouts: in the window the value text, over SCPI MARK:Y? and its errors.
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:STAT ON"));
    const std::string noData = TMarker::NoDataText();
    TMarker& marker = *t.Markers->FindMarker(0);
    struct MarkerCase {
      const char* what;
      std::string hz;
      bool holds;
    };
    const double between = (Ch(0).GetPointFrequency(u - 1) + Ch(0).GetPointFrequency(u)) * 0.5e6;
    const double pastFront = (Ch(0).GetPointFrequency(u + 100) + Ch(0).GetPointFrequency(u + 101)) * 0.5e6;
    const MarkerCase markers[] = {
        {"on a measured point", PointHz(u - 10), true},
        {"between the front and the next point", Hz(between), false},
        {"past the front", Hz(pastFront), false},
        {"right on a never-measured point", PointHz(u + 50), false},
    };
    for (const MarkerCase& m : markers) {
      SCOPED_TRACE(m.what);
      ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:X " + m.hz));
      const std::vector<double> y = Numbers(c.Query(":CALC1:SEL:MARK1:Y?"));
      EXPECT_EQ(y.size(), 2u);
      EXPECT_EQ(c.QueuedErrors(), m.holds ? kNoErrors : std::vector<std::string>{kStale});
      const std::vector<std::string> texts = PaintedTexts();
      EXPECT_EQ(Painted(texts, " " + noData), !m.holds);
      EXPECT_EQ(marker.GetValueText() == noData, !m.holds) << marker.GetValueText();
    }

    // Marker to reference level takes nothing from a marker without data.
    const std::string level = c.Query(":DISP:WIND1:TRAC1:Y:SCAL:RLEV?").value_or("");
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:SET RLEV"));
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
    EXPECT_EQ(c.Query(":DISP:WIND1:TRAC1:Y:SCAL:RLEV?").value_or(""), level);

    // Statistics between two markers past the front, window and SCPI.
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK2:STAT ON;:CALC1:SEL:MARK2:X " + PointHz(u + 150)));
    ASSERT_TRUE(c.Command(":CALC1:SEL:MST:DOM:MARK:STAR 0;:CALC1:SEL:MST:DOM:MARK:STOP 1;"
                          ":CALC1:SEL:MST:DOM:STAT ON;:CALC1:SEL:MST:STAT ON"));
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MST:DATA?")).size(), 3u);
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
    EXPECT_FALSE(t.Markers->StatHoldsData);
    // Three rows (mean, deviation, peak to peak) and the marker rows show no number.
    const std::vector<std::string> statTexts = PaintedTexts();
    EXPECT_GE(std::count_if(statTexts.begin(), statTexts.end(),
                            [&](const std::string& s) { return s.size() > noData.size() && s.find(noData) != std::string::npos; }),
              3);
    ASSERT_TRUE(c.Command(":CALC1:SEL:MST:STAT OFF"));

    // The bandwidth readout from the active marker past the front.
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:ACT;:CALC1:SEL:MARK1:BWID:REF MARK;:CALC1:SEL:MARK1:BWID:STAT ON"));
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MARK1:BWID:DATA?")).size(), 4u);
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
    EXPECT_FALSE(t.Markers->SearchBandwidth().RefHoldsData);
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:BWID:STAT OFF"));

    // The analysis function over a domain past the front.
    ASSERT_TRUE(c.Command(":CALC1:SEL:FUNC:TYPE MEAN;:CALC1:SEL:FUNC:DOM:STAT ON;:CALC1:SEL:FUNC:DOM:STAR " +
                          PointHz(u + 20) + ";:CALC1:SEL:FUNC:DOM:STOP " + PointHz(u + 40) + ";:CALC1:SEL:FUNC:EXEC"));
    c.QueuedErrors();
    c.Query(":CALC1:SEL:FUNC:DATA?");
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});

    // A limit segment over nothing measured neither fails nor passes a point; a ripple segment
    // there reports itself untested: ripple 0, flag -1, no not-a-number.
    ASSERT_TRUE(c.Command(":CALC1:SEL:LIM:DATA 1,1," + PointHz(u + 10) + "," + PointHz(n - 10) +
                          ",-300,-300;:CALC1:SEL:LIM:STAT ON"));
    EXPECT_EQ(c.Query(":CALC1:SEL:LIM:FAIL?").value_or(""), "0");
    EXPECT_EQ(c.Query(":CALC1:SEL:LIM:REP:POIN?").value_or(""), "0");
    ASSERT_TRUE(c.Command(":CALC1:SEL:RLIM:DATA 2,1," + PointHz(10) + "," + PointHz(u - 10) + ",100,1," +
                          PointHz(u + 10) + "," + PointHz(n - 10) + ",0.001;:CALC1:SEL:RLIM:STAT ON"));
    const std::string report = c.Query(":CALC1:SEL:RLIM:REP:DATA?").value_or("");
    const std::vector<double> r = Numbers(report);
    ASSERT_EQ(r.size(), 7u) << report;
    EXPECT_EQ(r[0], 2);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[3], 0);  // the segment over measured points passed
    EXPECT_EQ(std::vector<double>(r.begin() + 4, r.end()), (std::vector<double>{2, 0, -1})) << report;
    EXPECT_EQ(report.find("E+37"), std::string::npos) << report;
    EXPECT_EQ(report.find("E37"), std::string::npos) << report;
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);
    ASSERT_TRUE(c.Command(":CALC1:SEL:LIM:STAT OFF;:CALC1:SEL:RLIM:STAT OFF"));

    // Group Delay without smoothing: no value at the first pair short of a point (u - 1, u).
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK:COUN 0;:CALC1:SEL:FORM GDEL;:CALC1:SEL:SMO:STAT OFF"));
    ASSERT_EQ(t.TraceFormat, 3);
    ASSERT_TRUE(t.PointHoldsData(u - 1));
    ASSERT_FALSE(t.PointHoldsData(u));
    expectNoLinePast(u - 1, "Group Delay");
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MARK1:X " + Hz(t.StimulusToHz(t.GetPointStimulus(u)))));
    c.Query(":CALC1:SEL:MARK1:Y?");
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
    EXPECT_TRUE(Painted(PaintedTexts(), " " + noData));
  });
}
