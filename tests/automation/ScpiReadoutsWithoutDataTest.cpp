// A readout shows a value only where one was measured. After a pass stopped part way (made as
// the program makes it: a range change, then the sweep aborted), every readout over the points
// past its front is walked in the window (the chart painted into a picture, the texts of the
// marker table as painted) and over SCPI (the reply as before, with -230 queued beside it):
// the data line and the memory line, a marker between the front and the next point, past the
// front, right on a never-measured point, Group Delay at the first pair without data, statistics,
// the bandwidth readout, the analysis function, marker to reference level, the limit and the
// ripple report. A marker on a measured point reads a number and queues nothing.
//
// A value made from several points holds data only where every point it is made from does: a
// gate or a transform of a sweep with any point without data holds none, and every reader
// (markers, statistics, limit and ripple verdicts, data queries and stores, in the window and
// over SCPI) follows; a Pass needs every point under the line to hold data. A search over a
// domain without data finds nothing and says so, a ripple segment beside the trace tests
// nothing, and one point answers one way to every reader.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "WithoutDataRig.h"
#include "base/Colors.h"
#include "display/DrawingPlane.h"
#include "display/ViewProperties.h"
#include "platform/Paths.h"
#include "traces/LimitLine.h"
#include "traces/Marker.h"
#include "traces/MarkerList.h"
#include "traces/MeasureList.h"
#include "traces/Measurement.h"
#include "traces/RippleLine.h"
#include "ui/ImageCanvas.h"
#include "ui/RecordingCanvas.h"

using automation::ScpiTestClient;
using automation::TScpiServer;
using namespace sensetest;
using namespace withoutdata;

namespace {

class ScpiReadoutsWithoutData : public ProgramRig {};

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

bool Painted(const std::vector<std::string>& texts, const std::string& ending) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
    return t.size() >= ending.size() && t.compare(t.size() - ending.size(), ending.size(), ending) == 0;
  });
}

}  // namespace

TEST_F(ScpiReadoutsWithoutData, ReadoutsShowNoValueWithoutData) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 1601;:SENS1:BAND:RES 1000;:CALC1:SEL:FORM RLOS;*CLS"));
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

    // A limit segment over nothing measured neither fails nor passes a point, and gives no
    // verdict; a ripple segment there reports itself untested: ripple 0, flag -1, no
    // not-a-number.
    ASSERT_TRUE(c.Command(":CALC1:SEL:LIM:DATA 1,1," + PointHz(u + 10) + "," + PointHz(n - 10) +
                          ",-300,-300;:CALC1:SEL:LIM:STAT ON"));
    EXPECT_EQ(c.Query(":CALC1:SEL:LIM:FAIL?").value_or(""), "0");
    EXPECT_EQ(c.QueuedErrors(), std::vector<std::string>{kStale});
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

// The gate, the time-domain transforms (band-pass, low-pass impulse and step) and distance to
// fault over a pass stopped part way: a gate and a transform, each made from every point of
// the band, hold no data at all; every reader in the window and over SCPI follows.
TEST_F(ScpiReadoutsWithoutData, DerivedPointsHoldDataOnlyWhereAllSourcesDo) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    const int u = StoppedPass(c);
    TMeasurement& t = Trace();
    const int n = t.GetPointCount();
    ASSERT_EQ(n, 1601);
    ASSERT_GT(u, 50);
    ASSERT_LT(u, n - 200);
    const std::filesystem::path csv = std::filesystem::path(platform::Paths::folder("CSV")) / "derived.csv";
    const std::vector<std::string> stale{kStale};
    const std::string noData = TMarker::NoDataText();
    const ui::TColor line = ViewProperties->GetMainColor(t.TraceIndex);
    // A memory of the stopped pass goes through the same steps on its own points.
    ASSERT_TRUE(c.Command(":CALC1:SEL:MATH:MEM"));
    const ui::TColor memory = FadeColor(ViewProperties->GetAuxColor(t.TraceIndex), 0);
    // The scale holds the placeholders' level: what is drawn is inside the plot.
    const std::string scale = ";:DISP:WIND1:TRAC1:Y:SCAL:PDIV 30;:DISP:WIND1:TRAC1:Y:SCAL:RLEV -100";
    struct Case {
      const char* what;
      std::string setup;
      bool transform;
      bool mixed;  // a gate or a transform: every point made from every source point
    };
    const Case cases[] = {
        {"gate off", ":CALC1:SEL:FILT:GATE:TIME:STAT OFF;:CALC1:SEL:FORM RLOS" + scale, false, false},
        {"gate on", ":CALC1:SEL:FORM RLOS;:CALC1:SEL:FILT:GATE:TIME:STAT ON" + scale, false, true},
        {"band-pass", ":CALC1:SEL:FILT:GATE:TIME:STAT OFF;:CALC1:SEL:FORM DRLO;:CALC1:SEL:TRAN:TIME:TYPE BPAS" + scale,
         true, true},
        {"low-pass impulse", ":CALC1:SEL:FORM DRLO;:CALC1:SEL:TRAN:TIME:TYPE LPAS;:CALC1:SEL:TRAN:TIME:STIM IMP" + scale,
         true, true},
        {"low-pass step", ":CALC1:SEL:FORM DRLO;:CALC1:SEL:TRAN:TIME:TYPE LPAS;:CALC1:SEL:TRAN:TIME:STIM STEP" + scale,
         true, true},
        {"distance to fault SWR, gated", ":CALC1:SEL:FORM DSWR;:CALC1:SEL:FILT:GATE:TIME:STAT ON", true, true},
    };
    ASSERT_TRUE(c.Command(":DISP:FSIG ON"));
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      ASSERT_TRUE(c.Command(k.setup));
      EXPECT_EQ(c.QueuedErrors(), kNoErrors);
      ASSERT_EQ(t.IsTransformActive(), k.transform);
      const auto holds = [&](int i) { return !k.mixed && i < u; };
      int wrong = 0;
      for (int i = 0; i < n; ++i) wrong += t.PointHoldsData(i) != holds(i) ? 1 : 0;
      EXPECT_EQ(wrong, 0) << "points whose answer is not that of their sources";

      // The chart draws a line only over points with data.
      ui::RecordingCanvas drawn(900, 600);
      Chart().Paint(drawn);
      for (const ui::TColor color : {line, memory}) {
        SCOPED_TRACE(color == line ? "data" : "memory");
        if (k.mixed) {
          EXPECT_EQ(PolylinePointsFrom(drawn, Chart().PlotRect.Left, color), 0) << "a line over no data";
        } else {
          EXPECT_GT(PolylinePointsFrom(drawn, Chart().PlotRect.Left, color), 0);
          const int past = Chart().TracePoint(t, u - 1).x() + Chart().DataWidth + 3;
          EXPECT_EQ(PolylinePointsFrom(drawn, past, color), 0) << "a line past the front";
        }
      }

      // A marker on a point before the front and one past it.
      const int marked[] = {u / 2, u + (n - u) / 2};
      ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MARK1:X " + At(t, marked[0]) +
                            ";:CALC1:SEL:MARK2:STAT ON;:CALC1:SEL:MARK2:X " + At(t, marked[1])));
      for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE("marker " + std::to_string(m + 1));
        EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MARK" + std::to_string(m + 1) + ":Y?")).size(), 2u);
        EXPECT_EQ(c.QueuedErrors(), holds(marked[m]) ? kNoErrors : stale);
        EXPECT_EQ(t.Markers->FindMarker(m)->GetValueText() == noData, !holds(marked[m]));
      }

      // Statistics over the whole trace.
      ASSERT_TRUE(c.Command(":CALC1:SEL:MST:DOM:STAT OFF;:CALC1:SEL:MST:STAT ON"));
      EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MST:DATA?")).size(), 3u);
      EXPECT_EQ(c.QueuedErrors(), k.mixed ? stale : kNoErrors);
      EXPECT_EQ(t.Markers->StatHoldsData, !k.mixed);
      ASSERT_TRUE(c.Command(":CALC1:SEL:MST:STAT OFF"));

      // The data queries and the store: points without data in every case.
      for (const char* q : {":CALC1:SEL:DATA:FDAT?", ":CALC1:SEL:DATA:SDAT?"}) {
        SCOPED_TRACE(q);
        EXPECT_EQ(Numbers(c.Query(q, 20000)).size(), 2u * n);
        EXPECT_EQ(c.QueuedErrors(), stale);
      }
      std::filesystem::remove(csv);
      ASSERT_TRUE(c.Command(":MMEM:STOR:FDAT \"derived\""));
      EXPECT_EQ(c.QueuedErrors(), stale);
      EXPECT_FALSE(std::filesystem::exists(csv));

      // A limit line and a ripple segment over the whole trace that every value passes: a point
      // without data is not covered, and a Pass over part of the points is no verdict.
      ASSERT_TRUE(c.Command(":CALC1:SEL:LIM:DATA 1,1," + At(t, 0) + "," + At(t, n - 1) +
                            ",900,900;:CALC1:SEL:LIM:STAT ON;:CALC1:SEL:RLIM:DATA 1,1," + At(t, 0) + "," +
                            At(t, n - 1) + ",2000;:CALC1:SEL:RLIM:STAT ON"));
      const std::vector<double> all = Numbers(c.Query(":CALC1:SEL:LIM:REP:ALL?", 20000));
      ASSERT_EQ(all.size(), 4u * n);
      int misjudged = 0;
      for (int i = 0; i < n; ++i) misjudged += all[4 * static_cast<size_t>(i) + 1] != (holds(i) ? 1 : -1) ? 1 : 0;
      EXPECT_EQ(misjudged, 0) << "points judged against what they hold";
      EXPECT_EQ(c.Query(":CALC1:SEL:LIM:FAIL?").value_or(""), "0");
      EXPECT_EQ(c.QueuedErrors(), stale);
      EXPECT_FALSE(t.LimitLine->HasVerdict());
      const std::vector<double> ripple = Numbers(c.Query(":CALC1:SEL:RLIM:REP:DATA?"));
      ASSERT_EQ(ripple.size(), 4u);
      EXPECT_EQ(ripple[3], -1);
      EXPECT_FALSE(t.RippleLine->HasVerdict());
      const std::vector<std::string> texts = PaintedTexts();
      EXPECT_EQ(Signs(texts, true), 0);
      EXPECT_EQ(Signs(texts, false), 0);
      // A limit line over the points past the front alone gives no verdict; one over the
      // measured points alone passes where they hold data.
      ASSERT_TRUE(c.Command(":CALC1:SEL:RLIM:STAT OFF;:CALC1:SEL:LIM:DATA 1,1," + At(t, u + 10) + "," + At(t, n - 1) +
                            ",900,900"));
      EXPECT_FALSE(t.LimitLine->HasVerdict());
      EXPECT_EQ(Signs(PaintedTexts(), true), 0);
      ASSERT_TRUE(c.Command(":CALC1:SEL:LIM:DATA 1,1," + At(t, 0) + "," + At(t, u - 2) + ",900,900"));
      EXPECT_EQ(t.LimitLine->HasVerdict(), !k.mixed);
      EXPECT_EQ(Signs(PaintedTexts(), true), k.mixed ? 0 : 1);
      c.QueuedErrors();
      ASSERT_TRUE(c.Command(":CALC1:SEL:LIM:STAT OFF;:CALC1:SEL:RLIM:STAT OFF;:CALC1:SEL:MARK:COUN 0"));
      EXPECT_EQ(c.QueuedErrors(), kNoErrors);
    }

    // Measured whole, the transform holds data, and its readers read it.
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    ASSERT_TRUE(t.IsTransformActive());
    for (int i = 0; i < n; ++i) ASSERT_TRUE(t.PointHoldsData(i)) << i;
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MARK1:X " + At(t, n / 3)));
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MARK1:Y?")).size(), 2u);
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:DATA:FDAT?", 20000)).size(), 2u * n);
    ASSERT_TRUE(c.Command(":CALC1:SEL:LIM:DATA 1,1," + At(t, 0) + "," + At(t, n - 1) +
                          ",900,900;:CALC1:SEL:LIM:STAT ON;:CALC1:SEL:RLIM:STAT ON"));
    const std::vector<double> all = Numbers(c.Query(":CALC1:SEL:LIM:REP:ALL?", 20000));
    ASSERT_EQ(all.size(), 4u * n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(all[4 * static_cast<size_t>(i) + 1], 1) << i;
    EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:RLIM:REP:DATA?")).at(3), 0);
    EXPECT_EQ(Signs(PaintedTexts(), true), 1);
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);
  });
}

// A search over a domain that holds no point with data finds nothing and leaves the marker
// where it was, tracking too; a ripple segment with no point of the trace under it tests
// nothing.
TEST_F(ScpiReadoutsWithoutData, SearchesAndSegmentsWithoutDataFindNothing) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    TMeasurement& t = Trace();
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 201;:DISP:FSIG ON;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    for (const char* format : {"RLOS", "DRLO"}) {
      SCOPED_TRACE(format);
      ASSERT_TRUE(c.Command(std::string(":CALC1:SEL:FORM ") + format));
      const int n = t.GetPointCount();
      const double last = t.StimulusToHz(t.GetPointStimulus(n - 1));
      ASSERT_GT(last, 0.0);
      // A quarter and three quarters of the way from point 100 to point 101.
      const auto between = [&t](double share) {
        const double a = t.GetPointStimulus(100);
        return Hz(t.StimulusToHz(a + share * (t.GetPointStimulus(101) - a)));
      };
      struct Segment {
        const char* what;
        std::string from, to, limit;
        bool tested;
      };
      const Segment segments[] = {
          {"beyond the trace", Hz(2 * last), Hz(3 * last), "2000", false},
          {"over the trace", At(t, 0), At(t, n - 1), "2000", true},
          // Its ends read the line drawn between the points, but no point lies under it.
          {"between two points", between(0.25), between(0.75), "0.0001", false},
      };
      for (const Segment& s : segments) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(c.Command(":CALC1:SEL:RLIM:DATA 1,1," + s.from + "," + s.to + "," + s.limit +
                              ";:CALC1:SEL:RLIM:STAT ON"));
        const std::vector<double> r = Numbers(c.Query(":CALC1:SEL:RLIM:REP:DATA?"));
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(r[3], s.tested ? 0 : -1);
        EXPECT_EQ(c.Query(":CALC1:SEL:RLIM:FAIL?").value_or(""), "0");
        // A segment over no point of the trace judges nothing and awaits nothing.
        EXPECT_EQ(c.QueuedErrors(), kNoErrors);
        EXPECT_EQ(t.RippleLine->HasVerdict(), s.tested);
        EXPECT_EQ(Signs(PaintedTexts(), true), s.tested ? 1 : 0);
      }
      ASSERT_TRUE(c.Command(":CALC1:SEL:RLIM:STAT OFF"));
    }
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);

    const int u = StoppedPass(c);
    const int n = t.GetPointCount();
    ASSERT_GT(u, 50);
    ASSERT_LT(u, n - 200);
    struct Domain {
      const char* what;
      int from, to;
      double fromShare, toShare;
      bool awaitsData;  // the domain holds points, none with data: -230, else 200
    };
    // Points of the trace and the share of the way to the next one; each domain holds no point
    // with data. Marker 1 stands past the front.
    const Domain domains[] = {
        {"past the front", u + 100, n - 1, 0.0, 0.0, true},
        {"between two points with data", u - 40, u - 40, 0.25, 0.75, false},
    };
    const auto at = [&t](int i, double share) {
      const double a = t.GetPointStimulus(i);
      return share == 0.0 ? At(t, i) : Hz(t.StimulusToHz(a + share * (t.GetPointStimulus(i + 1) - a)));
    };
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MARK1:X " + At(t, u + 150) +
                          ";:CALC1:SEL:MARK1:FUNC:DOM:STAT ON"));
    const std::string x = c.Query(":CALC1:SEL:MARK1:X?").value_or("");
    ASSERT_FALSE(x.empty());
    for (const Domain& d : domains) {
      SCOPED_TRACE(d.what);
      ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:FUNC:DOM:STAR " + At(t, 0) + ";:CALC1:SEL:MARK1:FUNC:DOM:STOP " +
                            at(d.to, d.toShare) + ";:CALC1:SEL:MARK1:FUNC:DOM:STAR " + at(d.from, d.fromShare)));
      for (const char* type : {"MAX", "MIN"}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(c.Command(std::string(":CALC1:SEL:MARK1:FUNC:TYPE ") + type + ";:CALC1:SEL:MARK1:FUNC:EXEC"));
        EXPECT_EQ(c.Query(":CALC1:SEL:MARK1:X?").value_or(""), x);
        const std::vector<std::string> said = c.QueuedErrors();
        ASSERT_EQ(said.size(), 1u) << "a search that found nothing";
        if (d.awaitsData) {
          EXPECT_EQ(said[0], kStale);
        } else {
          EXPECT_EQ(said[0].rfind("200,", 0), 0u) << said[0];
        }
      }
      // Tracking searches on every new value of the trace: a recalculation.
      ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:FUNC:TYPE MAX;:CALC1:SEL:MARK1:FUNC:TRAC ON;"
                            ":CALC1:SEL:SMO:STAT ON;:CALC1:SEL:SMO:STAT OFF"));
      EXPECT_EQ(c.Query(":CALC1:SEL:MARK1:X?").value_or(""), x);
      ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:FUNC:TRAC OFF"));
    }
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:FUNC:DOM:STOP " + At(t, n - 1)));
    // A domain that holds points with data: the search finds the highest of them.
    ASSERT_TRUE(c.Command(":CALC1:SEL:MARK1:FUNC:DOM:STAR " + At(t, u - 40) + ";:CALC1:SEL:MARK1:FUNC:EXEC"));
    const double found = Number(c, ":CALC1:SEL:MARK1:X?");
    EXPECT_GE(found, Ch(0).GetPointFrequency(u - 40) * 1e6 - 1);
    EXPECT_LE(found, Ch(0).GetPointFrequency(u - 1) * 1e6 + 1);
    EXPECT_EQ(c.QueuedErrors(), kNoErrors);
  });
}

// Data - Mem where the data equal the memory: every point is zero and holds no data, and every
// reader of it says so (-230 beside the values, a store refused); with data math off, none does.
TEST_F(ScpiReadoutsWithoutData, OnePointAnswersOneWay) {
  RunProgram([&](TScpiServer& server) {
    ScpiTestClient c(server);
    TMeasurement& t = Trace();
    ASSERT_TRUE(c.Command("ABOR;:INIT:CONT OFF;:SENS1:SWE:POIN 201;:CALC1:SEL:FORM RLOS;*CLS"));
    ASSERT_EQ(c.Query(":INIT;*OPC?", 60000), "1");
    ASSERT_TRUE(c.Command(":CALC1:SEL:MATH:MEM;:CALC1:SEL:MARK1:STAT ON;:CALC1:SEL:MARK1:X " + At(t, 100)));
    const std::filesystem::path csv = std::filesystem::path(platform::Paths::folder("CSV")) / "one_way.csv";
    const std::string noData = TMarker::NoDataText();
    for (const char* math : {"SUBT", "NORM"}) {
      SCOPED_TRACE(math);
      const bool without = std::string(math) == "SUBT";
      ASSERT_TRUE(c.Command(std::string(":CALC1:SEL:MATH:FUNC ") + math));
      for (int i = 0; i < t.GetPointCount(); ++i) ASSERT_EQ(t.PointHoldsData(i), !without) << i;
      const std::vector<std::string> expected = without ? std::vector<std::string>{kStale} : kNoErrors;
      EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MARK1:Y?")).size(), 2u);
      EXPECT_EQ(c.QueuedErrors(), expected) << "MARK1:Y?";
      EXPECT_EQ(t.Markers->FindMarker(0)->GetValueText() == noData, without);
      ASSERT_TRUE(c.Command(":CALC1:SEL:MST:STAT ON"));
      EXPECT_EQ(Numbers(c.Query(":CALC1:SEL:MST:DATA?")).size(), 3u);
      EXPECT_EQ(c.QueuedErrors(), expected) << "MST:DATA?";
      ASSERT_TRUE(c.Command(":CALC1:SEL:MST:STAT OFF"));
      for (const char* q : {":CALC1:SEL:DATA:FDAT?", ":CALC1:SEL:DATA:SDAT?", ":CALC1:TRAC1:DATA:FDAT?"}) {
        SCOPED_TRACE(q);
        EXPECT_EQ(Numbers(c.Query(q, 20000)).size(), 402u);
        EXPECT_EQ(c.QueuedErrors(), expected);
      }
      std::filesystem::remove(csv);
      ASSERT_TRUE(c.Command(":MMEM:STOR:FDAT \"one_way\""));
      EXPECT_EQ(c.QueuedErrors(), expected) << "MMEM:STOR:FDAT";
      EXPECT_EQ(std::filesystem::exists(csv), !without);
    }
  });
}
