// The chart's full repaint of a busy channel window (1280 x 800, four traces of 16001 points,
// each with a memory, four markers, statistics and bandwidth readouts and the marker table),
// with the default look and with the thickest data line, and one channel point handed to the
// four traces the way the window's point event does (no paint inside). The repaint must stay
// well under the 40 ms between two repaints: the target is 10 ms.
//
// The marker searches' repaint: the same window with the filter readout on as well (pass band
// between markers 1 and 2, stop band between 3 and 4, beside statistics and bandwidth), painted
// again on the same data (a hover, a marker table's move) and painted after every trace was
// handed new data with its readouts updated, as a sweep does between two repaints (untimed), so
// that the paint finds no search result of the paint before.
//
// The peer, timed in the same iterations: plain QPainter::drawPolyline (aliased, each with the
// chart's pen, style and width) of the very polylines the chart draws, taken from a recording
// of the same paint, on an image of the same size. "ratio" is the chart's whole repaint over
// the peer's time for its lines alone.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <chrono>
#include <ctime>
#include <vector>

#include "ChartBenchRig.h"
#include "CpuClock.h"
#include "ui/QtFontMetrics.h"
#include "ui/RecordingCanvas.h"

namespace {

using benchrig::TBusyWindow;

TBusyWindow& Window() {
  static TBusyWindow* window = new TBusyWindow();
  return *window;
}

// The polylines one paint of the window draws, with their pens, measured with the real fonts
// so that the layout is the painted one.
struct TRecordedLine {
  QPen Pen;
  std::vector<QPoint> Points;
  bool operator==(const TRecordedLine&) const = default;
};

std::vector<TRecordedLine> RecordLines(TBusyWindow& w) {
  ui::RecordingCanvas recording(w.canvas->Width(), w.canvas->Height());
  ui::QtFontMetrics metrics;
  recording.SetMetrics(&metrics);
  w.view->DrawingPlane->Paint(recording);
  std::vector<TRecordedLine> lines;
  for (const ui::RecordingCanvas::Call& call : recording.Calls()) {
    if (call.op != ui::RecordingCanvas::Op::Polyline || call.pen.Style == ui::PenStyle::Clear) continue;
    QPen pen(ui::ToQColor(call.pen.Color));
    // The pen the window's canvas draws with: a thick line has round ends and joins.
    const bool thin = call.pen.Width <= 1;
    pen.setWidth(thin ? 1 : call.pen.Width);
    pen.setCapStyle(thin ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(thin ? Qt::MiterJoin : Qt::RoundJoin);
    if (call.pen.Style == ui::PenStyle::Dash) pen.setStyle(Qt::DashLine);
    if (call.pen.Style == ui::PenStyle::Dot) pen.setStyle(Qt::DotLine);
    lines.push_back(TRecordedLine{pen, std::vector<QPoint>(call.points.begin(), call.points.end())});
  }
  return lines;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}


// Times the window's paint and, in the same iterations, the peer's polylines. newData: every
// trace's displayed data and readouts change before each paint, outside the timed part.
void PaintBesidePeer(benchmark::State& state, TBusyWindow& w, bool newData) {
  // The lines are recorded from a paint like the timed ones: one paint first, so that a look
  // changed just before (the data line's width) has reached the window's layout.
  w.view->DrawingPlane->Paint(*w.canvas);
  w.canvas->Flush();
  const std::vector<TRecordedLine> lines = RecordLines(w);
  size_t points = 0;
  for (const TRecordedLine& line : lines) points += line.Points.size();
  QImage peerImage(w.canvas->Width(), w.canvas->Height(), QImage::Format_RGB32);
  peerImage.fill(Qt::white);
  TMeasureList& traces = *w.view->Measurements;
  double chart = 0;
  double peer = 0;
  double chartCpu = 0;
  double peerCpu = 0;
  for (auto _ : state) {
    if (newData) {
      for (int i = 0; i < traces.GetCount(); ++i) {
        TMeasurement& t = *traces.GetMeasurement(i);
        t.DisplayedDataChanged();
        t.UpdateReadouts();
      }
    }
    double cpuStarted = benchcpu::Thread();
    auto started = std::chrono::steady_clock::now();
    w.view->DrawingPlane->Paint(*w.canvas);
    w.canvas->Flush();
    benchmark::ClobberMemory();
    const double chartSeconds = Seconds(started);
    chartCpu += benchcpu::Thread() - cpuStarted;
    state.SetIterationTime(chartSeconds);
    chart += chartSeconds;

    cpuStarted = benchcpu::Thread();
    started = std::chrono::steady_clock::now();
    {
      QPainter painter(&peerImage);
      painter.setRenderHint(QPainter::Antialiasing, false);
      for (const TRecordedLine& line : lines) {
        painter.setPen(line.Pen);
        painter.drawPolyline(line.Points.data(), static_cast<int>(line.Points.size()));
      }
    }
    benchmark::ClobberMemory();
    peer += Seconds(started);
    peerCpu += benchcpu::Thread() - cpuStarted;
  }
  // The peer's lines stand for the chart's only while the chart draws those very lines: without
  // new data the paint after the run draws the same polylines with the same pens.
  if (!newData && RecordLines(w) != lines) {
    state.SkipWithError("the chart drew other lines than the peer's");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0 && peer > 0) {
    state.counters["peer_ms"] = 1e3 * peer / n;
    state.counters["ratio"] = chart / peer;
    state.counters["chart_cpu_ms"] = 1e3 * chartCpu / n;
    state.counters["peer_cpu_ms"] = 1e3 * peerCpu / n;
    if (peerCpu > 0) state.counters["ratio_cpu"] = chartCpu / peerCpu;
    state.counters["peer_lines"] = static_cast<double>(lines.size());
    state.counters["peer_points"] = static_cast<double>(points);
  }
}

void PaintWithWidth(benchmark::State& state, double dataWidth) {
  TBusyWindow& w = Window();
  w.look->DataWidth = dataWidth;
  PaintBesidePeer(state, w, false);
  w.look->DataWidth = 1.0;
}

void BM_ChartRepaint(benchmark::State& state) { PaintWithWidth(state, 1.0); }
BENCHMARK(BM_ChartRepaint)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChartRepaintThickness4(benchmark::State& state) { PaintWithWidth(state, 4.0); }
BENCHMARK(BM_ChartRepaintThickness4)->UseManualTime()->Unit(benchmark::kMillisecond);

TBusyWindow& SearchWindow() {
  static TBusyWindow* window = [] {
    benchrig::TBusyWindowOptions options;
    options.FilterReadout = true;
    return new TBusyWindow(options);
  }();
  return *window;
}

void BM_ChartRepaintMarkerSearches(benchmark::State& state) { PaintBesidePeer(state, SearchWindow(), false); }
BENCHMARK(BM_ChartRepaintMarkerSearches)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChartRepaintMarkerSearchesNewData(benchmark::State& state) { PaintBesidePeer(state, SearchWindow(), true); }
BENCHMARK(BM_ChartRepaintMarkerSearchesNewData)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChartPointToFourTraces(benchmark::State& state) {
  TBusyWindow& w = Window();
  TRange& range = *w.view->Range;
  int k = 0;
  for (auto _ : state) {
    range.LastPointIndex = k;
    w.view->RangeDataUpdated(&range);
    k = (k + 1) % range.GetCount();
  }
}
BENCHMARK(BM_ChartPointToFourTraces)->Unit(benchmark::kMicrosecond);

}  // namespace
